#include "HelpDocuments.h"

#include <QStringList>

namespace corvane::dbengine {

namespace {

struct Topic {
    const char* Heading;
    const char* Text;
};

// Paragraphs every document draws on; each document arranges them around its own subject.
const Topic kTopics[] = {
    {"Finding a contact",
     "Type part of a surname, a first name or a company into the quick search box of the tool bar and press "
     "Enter. The grid then shows only the contacts whose fields hold the text, whatever its letter case. "
     "Clear "
     "the box to see every contact of the current filter again. The fields that the quick search looks at "
     "are "
     "set on the General page of the preferences."},
    {"Saved filters",
     "A saved filter chooses which contacts the grid shows, which columns it shows and in which order. Pick "
     "a "
     "category on the left of the filter box to shorten the list, then pick the filter itself. Filter Clear "
     "returns to every contact in the order of their contact numbers. Filters are kept in the contact "
     "database, "
     "so every user of the database sees the same filters."},
    {"Field expressions", "A field expression gives a name to a piece of SQL, for example a full name made "
                          "of the first name and the "
                          "surname. Write the name of the expression in a filter's columns, conditions or "
                          "order and it is replaced by "
                          "its SQL when the filter runs; in the grid the column is titled with the "
                          "expression's display name. Text "
                          "after two slashes on a line of an expression is a comment and is left out."},
    {"Editing a contact", "Click a contact in the grid and change its fields in the editor below the grid. "
                          "The change is stored when "
                          "you move to another contact, press the Post button or close the window. Press "
                          "Escape to abandon a change "
                          "that has not been stored yet. Leading and trailing blanks are removed from every "
                          "field when the contact "
                          "is stored, and empty fields are stored as empty."},
    {"Postal addresses",
     "The postal address of a contact is made from its street address by the address format of its country. "
     "Formats are kept in the common database and can be changed in the address formats editor. When a "
     "postal "
     "address has to be written by hand, tick Manual postal address: the program then never replaces it. The "
     "maintenance script Recompute postal addresses applies the current formats to every contact."},
    {"Tagging contacts",
     "The user tag marks contacts for a later task, such as printing labels for a mailing. Tag the contacts "
     "of "
     "the current filter at once from the Records menu, or tick the tag of a single contact in the editor. A "
     "saved filter on the tag shows the tagged contacts; clearing every tag is one of the maintenance "
     "scripts."},
    {"Label printing",
     "Labels are printed on sheets whose layout is described once: page size, margins, the size of a label, "
     "its "
     "corner radius and how many labels fit across and down. A label design adds the text of each label as a "
     "rich-text template with field names in it. The preview shows every sheet before it goes to the printer "
     "or "
     "to a PDF file, and positions already used on a sheet can be skipped."},
    {"SMS messages",
     "Short messages are sent as e-mails to the gateway of an SMS profile, one e-mail per mobile number. The "
     "profile gives the gateway's address mask, the subject line, the longest message and whether longer "
     "texts "
     "are cut into several messages. The counter below the message shows how many characters are left; the "
     "colours of the text show where each message part ends."},
    {"Importing contacts",
     "The CSV import reads a comma or TAB separated file into a table of its own and lets you write, for "
     "every "
     "field of a contact, an SQL expression over the file's columns. Each expression is tried at once on the "
     "current row of the file, and its result is shown beside it. When every expression is valid the import "
     "adds one contact for every row of the file. An import definition file (.cvSQL) keeps the expressions for the next "
     "file of the same kind."},
    {"Maintenance scripts",
     "Maintenance scripts are stored SQL texts that tidy the contacts: trimming blanks, capitalising names, "
     "recomputing postal addresses and clearing tags. Run the current script with the lightning button, or "
     "run "
     "a script file from disk. A script runs as one transaction: when one of its statements fails, nothing "
     "of it "
     "is kept. Scripts can change every contact at once, so make a copy of the database first."},
    {"Databases", "Rosterly works on the contact database. In advanced mode it can switch to the private "
                  "database, and every "
                  "user can open the sample database to try things out without touching real contacts. All "
                  "three share the "
                  "common database, which holds the address formats, label sheets, SMS profiles, maintenance "
                  "scripts and this "
                  "help."},
    {"Keyboard", "F1 opens the help document of the control under the mouse pointer or of the menu item last "
                 "highlighted. "
                 "Enter moves to the next field of the editor, Escape abandons the change of the current "
                 "contact, and the "
                 "arrow keys move through the grid. Ctrl+F moves to the quick search box."},
};

struct DocumentText {
    int ID;
    const char* Short;
    const char* Long;
    const char* Keywords;
    const char* Category;
    int Index;
    const char* Intro;
};

const DocumentText kDocuments[] = {
    {1, "Welcome", "Welcome to Rosterly", "welcome, introduction, start", "Getting Started", 1,
     "Rosterly keeps the names, addresses, phone numbers and notes of the people and companies you deal "
     "with, "
     "prints labels for them and sends them e-mail and SMS messages."},
    {18, "Main window", "The main window: filters, grid and contact editor",
     "main window, grid, filter, editor", "Getting Started", 2,
     "The main window shows the contacts of the current filter in a grid and the current contact in the "
     "editor "
     "below it. Its tool bars reach every feature of the program."},
    {49, "Address formats", "Address formats of the countries", "address, postal, country, format",
     "Contacts", 1,
     "An address format is an SQL expression over the fields of a contact that gives its postal address. The "
     "format of a contact is chosen by its country; contacts without a country use the format whose country "
     "is "
     "empty."},
    {51, "Maintenance", "Running maintenance scripts", "maintenance, script, SQL, tidy", "Administration", 1,
     "The maintenance window pages through the stored scripts that are offered to users and runs the current "
     "one, or runs a script file."},
    {52, "Notes templates", "Notes templates and their tokens", "notes, template, token, keywords",
     "Contacts", 2,
     "A notes template is a text inserted into a contact's notes. Lines of a name, an equals sign and values "
     "can "
     "hold tokens that are replaced by the date, the time, your user name or values you are asked for."},
    {63, "CSV import", "Importing contacts from CSV files", "import, CSV, TAB, definition",
     "Administration", 2,
     "The CSV import window loads a file of contacts and turns each of its rows into a new contact by the "
     "expressions you give."},
    {69, "Label designer", "Designing labels", "label, design, template, rich text", "Labels", 1,
     "The label designer edits the text of a label as rich text with field names and expressions in it, "
     "chooses "
     "the sheet and the print direction, and previews the result."},
    {70, "Expressions", "Field expressions", "expression, SQL, display name, identifier", "Contacts", 3,
     "The expressions editor keeps the named field expressions that filters and label templates use."},
    {72, "Label layout", "Label sheet layouts", "label, sheet, layout, margins, pitch", "Labels", 2,
     "The label layout editor describes a sheet of labels: the page, its margins, the size of one label and "
     "the "
     "number of labels across and down."},
    {76, "Sending SMS", "Sending SMS messages", "SMS, mobile, profile, gateway", "Messages", 1,
     "The SMS dialog sends one message to the mobile numbers of the current filter or of the current "
     "contact, "
     "through the gateway of the chosen profile."},
};

QString escaped(const char* text) {
    return QString::fromUtf8(text).toHtmlEscaped();
}

} // namespace

QList<HelpDocument> HelpDocuments::Shipped() {
    QList<HelpDocument> docs;
    for (const DocumentText& d : kDocuments) {
        docs.push_back({d.ID, QString::fromUtf8(d.Short), QString::fromUtf8(d.Long),
                        QString::fromUtf8(d.Keywords), QString::fromUtf8(d.Category), d.Index});
    }
    return docs;
}

QString HelpDocuments::Html(int id) {
    const DocumentText* doc = nullptr;
    for (const DocumentText& d : kDocuments) {
        if (d.ID == id) {
            doc = &d;
        }
    }
    if (!doc) {
        return QString();
    }
    QStringList html;
    html << QStringLiteral("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0//EN\" "
                           "\"http://www.w3.org/TR/REC-html40/strict.dtd\">")
         << QStringLiteral("<html><head><meta name=\"qrichtext\" content=\"1\" /><meta charset=\"utf-8\" />"
                           "<style type=\"text/css\">p, li { white-space: pre-wrap; }</style></head>")
         << QStringLiteral("<body style=\" font-family:'DejaVu Sans'; font-size:10pt;\">")
         << QStringLiteral(
                "<h1 style=\" margin-top:12px; margin-bottom:8px;\"><span style=\" font-size:16pt; "
                "font-weight:700; color:#1f3a60;\">%1</span></h1>")
                .arg(escaped(doc->Long))
         << QStringLiteral("<p style=\" margin-top:0px; margin-bottom:10px;\">%1</p>")
                .arg(escaped(doc->Intro));
    // Each document walks all topics in its own order, in several rounds with worked examples,
    // which gives it the size of a real manual chapter.
    const int topics = int(std::size(kTopics));
    for (int round = 0; round < 4; ++round) {
        for (int k = 0; k < topics; ++k) {
            const Topic& t = kTopics[(k + doc->ID + round * 5) % topics];
            html << QStringLiteral(
                        "<h2 style=\" margin-top:14px; margin-bottom:6px;\"><span style=\" font-size:12pt; "
                        "font-weight:700;\">%1.%2 %3</span></h2>")
                        .arg(round + 1)
                        .arg(k + 1)
                        .arg(escaped(t.Heading));
            html << QStringLiteral("<p style=\" margin-top:0px; margin-bottom:8px;\">%1</p>")
                        .arg(escaped(t.Text));
            if ((k + round) % 3 == 0) {
                html << QStringLiteral("<ul style=\" margin-top:0px; margin-bottom:8px;\">"
                                       "<li>Choose the %1 item of the %2 menu.</li>"
                                       "<li>Check the result in the grid before you go on.</li>"
                                       "<li>Press F1 at any time to come back to this page.</li></ul>")
                            .arg(escaped(t.Heading).toLower(), escaped(doc->Short));
            }
            if ((k + round) % 4 == 1) {
                html << QStringLiteral(
                            "<p style=\" margin-top:0px; margin-bottom:8px; background-color:#f2f2f2;\">"
                            "<span style=\" font-family:'DejaVu Sans Mono'; font-size:9pt;\">"
                            "SELECT Firstname, Surname, Company FROM Contact WHERE Surname LIKE "
                            "'%1%' IGNORE CASE ORDER BY Surname</span></p>")
                            .arg(QString::fromUtf8(t.Heading).left(1).toHtmlEscaped());
            }
        }
    }
    html << QStringLiteral(
                "<p style=\" margin-top:12px; margin-bottom:0px;\"><span style=\" font-style:italic;\">"
                "See also the documents of the Getting Started category.</span></p>")
         << QStringLiteral("</body></html>");
    return html.join(QStringLiteral("\n"));
}

QString HelpDocuments::StoredText(int id) {
    const QString html = Html(id);
    if (html.isEmpty()) {
        return QString();
    }
    // The rich-text envelope: A4 (11906 x 16838 twips) with 1440-twip margins.
    return QStringLiteral("<!--corvane-richtext 1 page=11906x16838 margins=1440,1440,1440,1440-->\n") + html;
}

} // namespace corvane::dbengine
