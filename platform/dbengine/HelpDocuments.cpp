#include "platform/dbengine/HelpDocuments.h"

#include <QRegularExpression>
#include <QStringList>

#include <span>

namespace corvane::dbengine {

namespace {

// One paragraph of a document: its kind gives its paragraph style. Text may hold links written
// [[target|words]].
enum Kind { Heading, Sub, Body, Bullet, Warning, Important, Code };

struct Para {
    Kind kind;
    const char* text;
};

struct DocumentText {
    int ID;
    const char* Short;
    const char* Long;
    const char* Keywords;
    const char* Category;
    int Index;
    std::span<const Para> Paras;
};

// ---- the documents ----------------------------------------------------------------------

const Para kWelcome[] = {
    {Heading, "Welcome to Rosterly"},
    {Body,
     "Rosterly keeps the people and companies your office deals with in one shared contact database: "
     "names, addresses, phone numbers, e-mail and web addresses, and free notes. Everyone in the office "
     "works on the same contacts at the same time, so a change made at one desk is seen at every other."},
    {Sub, "What you can do"},
    {Bullet, "Find contacts with the quick search box or with a saved filter, and edit them in the contact "
             "editor ([[JUMPTO:18|the main window]])."},
    {Bullet, "Print address labels for the contacts of a filter on any sheet of labels "
             "([[JUMPTO:69|designing labels]] and [[JUMPTO:72|label sheets]])."},
    {Bullet, "Write to the contacts of a filter through your own mail program, or send them a text message "
             "([[JUMPTO:76|sending SMS]])."},
    {Bullet, "Bring in contacts from spreadsheets and other programs ([[JUMPTO:63|importing CSV files]]) and "
             "write them out again with Export."},
    {Sub, "Finding your way in this help"},
    {Body,
     "The bar on the left lists the help documents by category; click a category to open it and a title "
     "to read that document. Words drawn in bold blue are links: they open another document, a web page "
     "or a new e-mail. The arrow buttons go back and forward through the documents you have read, and "
     "the zoom buttons show a page at full size, a whole page, the page's width or several pages side "
     "by side."},
    {Body, "Press F1 in any window to open the help document of the control under the mouse pointer. The "
           "status bar at the foot of each window describes the control the pointer rests on."},
    {Important, "Questions this help does not answer go to your office's help desk: "
                "[[MAILTO:helpdesk@example.com|helpdesk@example.com]]."},
};

const Para kLinkprobe[] = {
    {Heading, "Linkprobe, the connection analyser"},
    {Body, "Linkprobe checks that this computer can reach the office's Corvane Database Server and shows how "
           "fast the connection is. Run it when Rosterly reports that it cannot connect, or when it is slow, "
           "and send the log it writes to whoever looks after the server."},
    {Sub, "The settings grid"},
    {Body,
     "The grid on the left holds the connection settings, one per line: the transports to try and their "
     "order (S for this computer's own installation, N for a server on this computer, R for a server "
     "at a fixed address, W for a search of the local network), the server name, the remote address, "
     "the time-out and the compression. Change a value by typing over it; the values are used for the "
     "next connection only and are not stored. Set Defaults puts every value back as it was when "
     "Linkprobe started."},
    {Sub, "Connecting"},
    {Body, "Connect (Dis-connect while connected) tries the transports in the order given and writes each "
           "attempt to the log pane. When a "
           "server answers, the window shows the sample contacts and this help document, read over the "
           "connection, as proof that data flows both ways."},
    {Sub, "The diagnostics run"},
    {Body,
     "Run diagnostics connects once over every transport letter, with several time-outs and every kind of "
     "compression, and times each round trip. The table it adds to the log shows at a glance which "
     "transports work from this desk and which settings are fastest."},
    {Bullet, "A transport that fails at every time-out is blocked or has no server behind it."},
    {Bullet, "A transport that works only at long time-outs points to a slow or crowded network."},
    {Bullet,
     "Compression helps on slow links; on a fast office network the plain connection is usually quickest."},
    {Sub, "Saving and sending the log"},
    {Body, "Save Log writes the log to a text file you name, starting in your documents folder. Email Log "
           "opens a new message in your own mail program with the log attached; you check it and send it "
           "yourself. Clear Log empties the pane."},
    {Warning, "Linkprobe never shows or logs the server key or the database passwords, so its log is safe to "
              "send."},
};

const Para kMainWindow[] = {
    {Heading, "The main window"},
    {Body,
     "The main window shows the contacts of the current saved filter in the grid and the current contact "
     "in the editor. Everything else in Rosterly is opened from its tool bars and menus."},
    {Sub, "Choosing which contacts you see"},
    {Body,
     "The category box and the filter box on the tool bar choose a saved filter. Pick a category to "
     "shorten the list of filters, then pick a filter: the grid shows its contacts, with its columns and "
     "in its order. Filter Clear goes back to every contact in the order of their contact numbers. "
     "Filter Edit opens the filter editor, where filters are written and changed."},
    {Body,
     "The quick search box narrows the grid as you type: it keeps the contacts whose first name, "
     "surname or company holds the text you typed, whatever the letter case. A % in the text stands for "
     "any run of characters and an _ for any one character. The Clear button beside the box empties it."},
    {Sub, "Editing a contact"},
    {Body, "Change the fields of the current contact in the editor. The change is stored when you post it, "
           "or when you move to another contact; Cancel throws it away. Insert starts a new contact, "
           "Duplicate starts one with the fields of the current contact, and Delete removes the current "
           "contact after asking."},
    {Body,
     "The postal address is made from the street address by the address format of the contact's "
     "country ([[JUMPTO:49|address formats]]). Tick POSTAL ADDRESS to write an address by hand that the "
     "formats leave alone. The notes field has a pop-up menu with the notes templates "
     "([[JUMPTO:52|notes templates]])."},
    {Sub, "Keys"},
    {Code, "Ctrl+F  first contact        Ctrl+P  prior contact"},
    {Code, "Ctrl+N  next contact         Ctrl+L  last contact"},
    {Code, "Ctrl+Ins  new contact        Ctrl+D  duplicate     Ctrl+Del  delete"},
    {Sub, "Tags, mail and messages"},
    {Body,
     "The tag marks contacts for a later task: tag them one at a time in the editor, or all contacts of "
     "the filter at once with Tag; Un-Tag All clears the tags of the filter's contacts. Mail All and Mail "
     "Current start a message "
     "in your mail program to the contacts of the filter or to the current contact. SMS All sends a text "
     "message to the mobiles of the filter's contacts ([[JUMPTO:76|sending SMS]])."},
    {Sub, "The menus"},
    {Body, "The Setup menu holds the filter editor, the field expressions ([[JUMPTO:70|expressions]]), the "
           "address formats, the Template Editor and the import and export of business rules. The Tools menu "
           "holds the preferences, the import and export of contacts, the maintenance scripts "
           "([[JUMPTO:51|maintenance]]) and the advanced login, which asks for the administration password "
           "and opens the tools that need it. The Print menu reaches the label designs, and the Help menu "
           "switches to the sample database, where you can try things out without touching real contacts."},
    {Body,
     "When you close the window it remembers its size and place, the positions of its tool bars and the "
     "widths of the grid's columns for the next start."},
};

const Para kAddressFormats[] = {
    {Heading, "Address formats"},
    {Body,
     "Countries write addresses in different orders: the post code before the town in one, after the "
     "state in another. An address format is the rule for one country, written as an SQL expression over "
     "the fields of a contact, that gives the lines of the postal address."},
    {Sub, "Which format a contact gets"},
    {Body,
     "A contact takes the format whose country matches its own. Contacts without a country, and contacts "
     "of a country without a format, take the format whose country is empty, so keep one such format for "
     "your own country."},
    {Sub, "Writing a format"},
    {Body, "Each field name in the expression stands for that field of the contact; || joins texts, and "
           "COALESCE(field, '') keeps an empty field from blanking the whole line. A line break inside the "
           "text starts a new line of the address. For example:"},
    {Code, "COALESCE(STREET, '') || CHR(13) || CHR(10) || COALESCE(CITY, '') || ' ' || COALESCE(STATE, '') "
           "|| '  ' || COALESCE(POSTCODE, '')"},
    {Body,
     "The editor tests the expression when you post it: a format with a mistake is refused, with the line "
     "and position of the mistake, and nothing is stored until it works."},
    {Sub, "Bringing addresses up to date"},
    {Body,
     "A changed format applies to contacts as they are next stored. To apply it to every contact at once, "
     "run the maintenance script that recomputes the postal addresses ([[JUMPTO:51|maintenance]]); "
     "addresses marked as written by hand are left as they are."},
};

const Para kMaintenance[] = {
    {Heading, "Maintenance scripts"},
    {Body,
     "The maintenance window runs stored SQL scripts that tidy the contact database: trimming stray "
     "blanks from names, capitalising them, recomputing postal addresses from the address formats and "
     "clearing tags. The arrow buttons page through the scripts; the title and description say what the "
     "current one does."},
    {Sub, "Running a script"},
    {Body, "The lightning button runs the current script after asking. Run SQL File runs a script file of "
           "your own instead; the window remembers the folder you took it from. While a script runs, the "
           "status bar shows its title."},
    {Body, "A script runs as one piece of work: when one of its statements fails, everything the script had "
           "changed is undone, and an error box gives the statement's message. The grid then shows the "
           "contacts again, on the contact you were on."},
    {Warning, "A script can change every contact at once and cannot be undone after it has finished. Ask "
              "whoever looks after the database for a copy first."},
    {Body, "The script that recomputes postal addresses is written afresh from the current address formats "
           "each time the window opens ([[JUMPTO:49|address formats]])."},
};

const Para kTemplates[] = {
    {Heading, "Notes templates"},
    {Body, "Notes templates save typing in the notes of a contact. Right-click the notes field of the main "
           "window and choose a template from the Template menu: its text is put in at the caret."},
    {Sub, "Tokens"},
    {Body, "Lines written as a name, an equals sign and a value can hold tokens that are filled in as the "
           "template is used: today's date, the time, your user name, or a value Rosterly asks you for. A "
           "call-back template might read:"},
    {Code, "Called=<date> <time>"},
    {Code, "By=<user>"},
    {Body, "The Template Editor, on the Setup menu, keeps the list of templates: each has the name shown in "
           "the menu and its text. Templates are stored in the contact database and shared by everyone who "
           "uses it."},
};

const Para kImport[] = {
    {Heading, "Importing contacts from CSV files"},
    {Body, "The import brings in contacts from a file that another program or a spreadsheet wrote, with one "
           "contact a line and its values separated by commas or TABs."},
    {Sub, "Step by step"},
    {Bullet,
     "Open the file. Its lines fill the table at the top, the first line giving the column names when "
     "you say so."},
    {Bullet, "For every field of a contact, write an SQL expression over the file's columns, or keep the one "
             "offered. Each expression is tried at once on the current line of the file and its result is "
             "shown beside it, so mistakes show before anything is imported."},
    {Bullet, "Import, when every expression works. Each line of the file becomes a new contact."},
    {Body,
     "After the import the maintenance scripts tidy the new contacts and compute their postal addresses "
     "([[JUMPTO:51|maintenance]])."},
    {Sub, "Import definitions"},
    {Body,
     "An import definition file (.cvSQL) keeps the expressions, so that next month's file from the same "
     "source is imported with a click. Save it from the import window and open it again with the next "
     "file."},
    {Important, "Look at a few imported contacts before you delete the file you imported from."},
};

const Para kLabelDesigner[] = {
    {Heading, "Designing labels"},
    {Body, "A label design is the text of one label, written as formatted text in an editor whose page is "
           "exactly one label of the chosen sheet. Field names in the text are replaced by each contact's "
           "values when the labels are printed."},
    {Sub, "Writing the label"},
    {Body, "Type and format the text as in a word processor, and insert placeholders for contact fields and "
           "field expressions from the menus ([[JUMPTO:70|expressions]]). Pictures, such as a logo, are kept "
           "inside the design."},
    {Sub, "Sheet and print direction"},
    {Body, "Choose the label sheet the design is printed on; a right click on the sheet box opens the sheet "
           "layouts ([[JUMPTO:72|label sheets]]). The print direction says whether labels fill the sheet "
           "across the rows or down the columns. When a sheet has been used before, the design can ask which "
           "positions to leave empty."},
    {Sub, "Preview and print"},
    {Body, "The preview shows every sheet as it will be printed, with the outline of each label. From it you "
           "print the sheets, or save them as a PDF file to print elsewhere."},
};

const Para kExpressions[] = {
    {Heading, "Field expressions"},
    {Body, "A field expression gives a short name to a piece of SQL, such as a full name made of the first "
           "name and the surname. Filters and label designs use the name; Rosterly puts in the SQL when the "
           "filter runs or the label prints."},
    {Sub, "The editor"},
    {Body, "The grid lists the expressions by identifier and display name; the box below holds the current "
           "expression. Its pop-up menu inserts field names and function templates. The display name titles "
           "the column of the grid in the main window."},
    {Code, "TRIM(COALESCE(FIRSTNAME, '') || ' ' || COALESCE(SURNAME, ''))"},
    {Body,
     "Text after two slashes on a line is a comment and is left out. Each expression is tested when you "
     "post it and refused, with the place of the mistake, until it works."},
    {Body, "The functions that expressions may use are those of the database's SQL; a list of them is at "
           "[[https://www.sqlite.org/lang_corefunc.html|www.sqlite.org]]."},
};

const Para kLabelLayout[] = {
    {Heading, "Label sheets"},
    {Body,
     "The label layout window describes the sheets of labels your office buys: the page size, the four "
     "margins, the size of one label, its corner radius and how many labels fit across and down, all in "
     "millimetres. Measure them on a sheet, or take them from the maker's box."},
    {Body, "The drawing beside the fields shows the sheet with every label outlined. While you edit a field, "
           "a red arrow in the drawing shows what that field measures, so a margin is never mistaken for the "
           "gap between labels."},
    {Important,
     "Print one sheet on plain paper and hold it against a label sheet before printing on labels."},
    {Body, "Label designs name the sheet they print on ([[JUMPTO:69|designing labels]])."},
};

const Para kSms[] = {
    {Heading, "Sending SMS messages"},
    {Body,
     "Rosterly sends text messages through an e-mail to SMS gateway: each message goes out as an e-mail "
     "to the gateway's address for the mobile number, and the gateway passes it on to the phone."},
    {Sub, "Writing the message"},
    {Body,
     "The button beside a contact's mobile number writes to that contact; SMS All writes to the mobiles "
     "of every contact of the current filter. Choose the SMS profile of your gateway, type the message "
     "and press Send. The counter shows how many characters are left."},
    {Sub, "Profiles"},
    {Body, "A profile gives the gateway's address pattern, the subject line, the longest message the gateway "
           "takes, and whether a longer message is cut into parts. The profiles are set up once by whoever "
           "looks after Rosterly."},
    {Body, "While messages are sent, the progress bar of the main window counts them and the SMS log lists "
           "each number; the log window can stop the run."},
};

const DocumentText kDocuments[] = {
    {1, "Welcome", "Welcome to Rosterly", "welcome, introduction, start, help", "Getting Started", 1,
     kWelcome},
    {2, "Linkprobe", "Linkprobe: checking the connection to the database server",
     "Linkprobe, connection, server, diagnostics, log", "Getting Started", 4, kLinkprobe},
    {18, "Main window", "The main window: filters, grid and contact editor",
     "main window, grid, filter, editor", "Getting Started", 2, kMainWindow},
    {49, "Address formats", "Address formats of the countries", "address, postal, country, format",
     "Contacts", 1, kAddressFormats},
    {51, "Maintenance", "Running maintenance scripts", "maintenance, script, SQL, tidy", "Administration", 1,
     kMaintenance},
    {52, "Notes templates", "Notes templates and their tokens", "notes, template, token", "Contacts", 2,
     kTemplates},
    {63, "CSV import", "Importing contacts from CSV files", "import, CSV, TAB, definition", "Getting Started",
     3, kImport},
    {69, "Label designer", "Designing labels", "label, design, template, rich text", "Labels", 1,
     kLabelDesigner},
    {70, "Expressions", "Field expressions", "expression, SQL, display name, identifier", "Contacts", 3,
     kExpressions},
    {72, "Label sheets", "Label sheet layouts", "label, sheet, layout, margins", "Labels", 2, kLabelLayout},
    {76, "Sending SMS", "Sending SMS messages", "SMS, mobile, profile, gateway", "Messages", 1, kSms},
};

const DocumentText* find(int id) {
    for (const DocumentText& d : kDocuments)
        if (d.ID == id)
            return &d;
    return nullptr;
}

const char* styleOf(Kind kind) {
    switch (kind) {
    case Heading:
        return "Header1";
    case Sub:
        return "Sub Heading";
    case Warning:
        return "Warning";
    case Important:
        return "Important Info";
    case Code:
        return "Code";
    case Body:
    case Bullet:
        break;
    }
    return "Body1";
}

const char* spanStyle(Kind kind) {
    switch (kind) {
    case Heading:
        return "font-family:'Arial'; font-size:12pt; font-weight:700; color:#000080;";
    case Sub:
        return "font-family:'Arial'; font-size:10pt; text-decoration: underline;";
    case Warning:
        return "font-family:'Arial'; font-size:10pt; font-style:italic; color:#ff0000;";
    case Important:
        return "font-family:'Arial'; font-size:10pt; font-weight:700;";
    case Code:
        return "font-family:'Courier New'; font-size:10pt;";
    case Body:
    case Bullet:
        break;
    }
    return "font-family:'Arial'; font-size:10pt;";
}

// The paragraph's text as HTML: escaped, with [[target|words]] as links.
QString inlineHtml(const char* text) {
    static const QRegularExpression link(QStringLiteral("\\[\\[([^|\\]]+)\\|([^\\]]+)\\]\\]"));
    const QString source = QString::fromUtf8(text);
    QString html;
    qsizetype at = 0;
    for (QRegularExpressionMatchIterator it = link.globalMatch(source); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        html += source.mid(at, m.capturedStart() - at).toHtmlEscaped();
        html += QStringLiteral("<a href=\"%1\">%2</a>")
                    .arg(m.captured(1).toHtmlEscaped(), m.captured(2).toHtmlEscaped());
        at = m.capturedEnd();
    }
    return html + source.mid(at).toHtmlEscaped();
}

const QString kHtmlHead = QStringLiteral(
    "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0//EN\" \"http://www.w3.org/TR/REC-html40/strict.dtd\">\n"
    "<html><head><meta name=\"qrichtext\" content=\"1\" /><meta charset=\"utf-8\" /><style "
    "type=\"text/css\">\n"
    "p, li { white-space: pre-wrap; }\n</style></head>"
    "<body style=\" font-family:'Times New Roman'; font-size:11pt; font-weight:400; font-style:normal;\">\n");

// The paragraph styles of help documents, as the help window's default page defines them.
const QString kStyles = QStringLiteral(
    "{\"standard\":{\"font\":\"Times New Roman\",\"size\":11},\"styles\":["
    "{\"name\":\"Body1\",\"font\":\"Arial\",\"size\":10},"
    "{\"name\":\"Header1\",\"basedOn\":\"Body1\",\"size\":12,\"bold\":true,\"color\":\"#000080\"},"
    "{\"name\":\"Footer1\",\"basedOn\":\"Body1\",\"color\":\"#808080\"},"
    "{\"name\":\"Warning\",\"basedOn\":\"Body1\",\"italic\":true,\"color\":\"#ff0000\"},"
    "{\"name\":\"ImageDenote1\",\"basedOn\":\"Body1\",\"size\":8,\"color\":\"#808080\"},"
    "{\"name\":\"Important Info\",\"basedOn\":\"Body1\",\"bold\":true},"
    "{\"name\":\"Sub Heading\",\"basedOn\":\"Body1\",\"underline\":true},"
    "{\"name\":\"Code\",\"basedOn\":\"Body1\",\"font\":\"Courier New\"}],"
    "\"body\":[%1],\"header\":[\"Header1\"],\"footer\":[\"Footer1\"]}");

} // namespace

QList<HelpDocument> HelpDocuments::Shipped() {
    QList<HelpDocument> docs;
    for (const DocumentText& d : kDocuments)
        docs.push_back({d.ID, QString::fromUtf8(d.Short), QString::fromUtf8(d.Long),
                        QString::fromUtf8(d.Keywords), QString::fromUtf8(d.Category), d.Index});
    return docs;
}

QStringList HelpDocuments::Categories() {
    // The order a reader meets them in: first steps, the daily work, then the tasks of whoever
    // looks after the installation.
    static const char* const order[] = {"Getting Started", "Contacts", "Messages", "Labels",
                                        "Administration"};
    QStringList categories;
    for (const char* name : order)
        categories << QString::fromUtf8(name);
    // A category a document names and the list above forgot still gets its section.
    for (const DocumentText& d : kDocuments)
        if (!categories.contains(QString::fromUtf8(d.Category)))
            categories << QString::fromUtf8(d.Category);
    return categories;
}

QStringList HelpDocuments::Paragraphs(int id) {
    QStringList texts;
    if (const DocumentText* doc = find(id))
        for (const Para& p : doc->Paras)
            texts << QString::fromUtf8(p.text);
    return texts;
}

QString HelpDocuments::Html(int id) {
    const DocumentText* doc = find(id);
    if (!doc)
        return QString();
    QString html = kHtmlHead;
    for (const Para& p : doc->Paras) {
        const bool bullet = p.kind == Bullet;
        const int top = p.kind == Sub || p.kind == Heading ? 12 : 0;
        html += QStringLiteral("<p style=\" margin-top:%1px; margin-bottom:6px; margin-left:%2px;\">"
                               "<span style=\" %3\">%4%5</span></p>\n")
                    .arg(top)
                    .arg(bullet ? 18 : 0)
                    .arg(QString::fromLatin1(spanStyle(p.kind)),
                         bullet ? QStringLiteral("\u2022 ") : QString(), inlineHtml(p.text));
    }
    return html + QStringLiteral("</body></html>");
}

QString HelpDocuments::StoredText(int id) {
    const DocumentText* doc = find(id);
    if (!doc)
        return QString();
    const QString body = Html(id);
    const QString header =
        kHtmlHead +
        QStringLiteral(
            "<p style=\" margin-top:0px; margin-bottom:0px;\"><span style=\" font-family:"
            "'Arial'; font-size:12pt; font-weight:700; color:#000080;\">%1</span></p></body></html>")
            .arg(QString::fromUtf8(doc->Long).toHtmlEscaped());
    const QString footer =
        kHtmlHead +
        QStringLiteral("<p align=\"right\" style=\" margin-top:0px; margin-bottom:0px;\"><span style=\" "
                       "font-family:'Arial'; font-size:11pt; color:#808080;\">Page <a name=\"cv-field-page\">"
                       "</a>#"
                       " of <a name=\"cv-field-pages\"></a>#</span></p></body></html>");
    QStringList names;
    for (const Para& p : doc->Paras)
        names << QStringLiteral("\"%1\"").arg(QString::fromLatin1(styleOf(p.kind)));
    const QString styles = kStyles.arg(names.join(u','));
    // The stored form: A4 with the help pages' margins and header and footer distances, then the
    // header, the footer, the styles and the body, each part counted in characters.
    return QStringLiteral(
               "<!--corvane-richtext 2 page=11906x16838 margins=1417,1417,850,850 distances=850,567 "
               "parts=%1,%2,%3-->\n")
               .arg(header.size())
               .arg(footer.size())
               .arg(styles.size()) +
           header + footer + styles + body;
}

} // namespace corvane::dbengine
