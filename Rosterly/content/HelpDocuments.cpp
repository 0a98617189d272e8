/*
 * Reads the shipped help documents from one JSON resource and turns them into the forms callers
 * need: headers, raw paragraph texts, Qt rich-text HTML, and the stored envelope form. Each public
 * call runs load() afresh, which parses every document, checks numbers and paragraph shapes and
 * throws Exception on any damage; find() then picks one document by number from that local copy.
 * htmlOf renders the paragraphs through spanStyle and inlineHtml. storedTextOf wraps that HTML
 * with a title header, a page footer and a style list built by styleOf, one entry per paragraph in
 * the same order. No state survives between calls.
 */
#include "Rosterly/content/HelpDocuments.h"

#include "Rosterly/content/ShippedResources.h"
#include "platform/os/Exceptions.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringList>

#include <iterator>

namespace corvane::content {

namespace {

// One paragraph of a document: its kind gives its paragraph style. Text may hold links written
// [[target|words]].
enum Kind { Heading, Sub, Body, Bullet, Warning, Important, Code };

// One paragraph as read; its text still holds the [[target|words]] link markup, which only
// inlineHtml turns into links.
struct Para {
    Kind kind;
    QString text;
};

// A document's header fields plus its paragraphs, in the order the file lists them.
struct DocumentText {
    HelpDocument Head;
    QList<Para> Paras;
};

// The categories and documents in file order; nothing here sorts them.
struct ShippedDocuments {
    QStringList Categories;
    QList<DocumentText> Documents;
};

// Every check in load and kindOf ends here, so a damaged file throws one Exception rather than
// yielding a partial list.
[[noreturn]] void malformed(const QString& what) {
    throw Exception(QStringLiteral("The shipped help documents are damaged: %1").arg(what));
}

// names[] lists the kinds in enum order, so index k casts straight to Kind(k); e.g. "Bullet" sits
// at index 3 and gives Bullet. The match is case-sensitive, so "body" throws.
Kind kindOf(const QString& name) {
    static const char* const names[] = {"Heading", "Sub", "Body", "Bullet", "Warning", "Important", "Code"};
    for (int k = 0; k < int(std::size(names)); ++k)
        if (name == QLatin1String(names[k]))
            return Kind(k);
    // malformed never returns, so this path needs no return value.
    malformed(QStringLiteral("unknown paragraph kind \"%1\"").arg(name));
}

// The documents as the resources hold them, read anew on each call: they are read when an
// installation is made and when the help window opens, and nothing keeps them in between.
ShippedDocuments load() {
    // Missing keys read as empty arrays, so a file without "Categories" or "Documents" yields
    // empty lists rather than an error.
    const QJsonObject root = ShippedResources::Json(QStringLiteral("help-documents.json")).object();
    ShippedDocuments shipped;
    for (const QJsonValue& c : root.value(QLatin1String("Categories")).toArray())
        shipped.Categories << c.toString();
    for (const QJsonValue& value : root.value(QLatin1String("Documents")).toArray()) {
        const QJsonObject d = value.toObject();
        DocumentText doc;
        // A missing or non-numeric ID reads as 0 and is rejected below; duplicate numbers are not
        // checked, and find returns the first.
        doc.Head.ID = d.value(QLatin1String("ID")).toInt();
        doc.Head.ShortTitle = d.value(QLatin1String("ShortTitle")).toString();
        doc.Head.LongTitle = d.value(QLatin1String("LongTitle")).toString();
        doc.Head.Keywords = d.value(QLatin1String("Keywords")).toString();
        doc.Head.Category = d.value(QLatin1String("Category")).toString();
        doc.Head.Index = d.value(QLatin1String("Index")).toInt();
        if (doc.Head.ID <= 0)
            malformed(QStringLiteral("a document without a number"));
        for (const QJsonValue& p : d.value(QLatin1String("Paragraphs")).toArray()) {
            const QJsonArray pair = p.toArray();
            // Each paragraph must be exactly [kind, text] with a string text; a non-string kind
            // reads as empty text and kindOf rejects it.
            if (pair.size() != 2 || !pair.at(1).isString())
                malformed(QStringLiteral("a paragraph of document %1 is not [kind, text]").arg(doc.Head.ID));
            doc.Paras.push_back({kindOf(pair.at(0).toString()), pair.at(1).toString()});
        }
        shipped.Documents.push_back(doc);
    }
    return shipped;
}

// Linear search, first match wins. The pointer points into `shipped`, so it is valid only while
// that object lives; every caller keeps it in a local for this reason.
const DocumentText* find(const ShippedDocuments& shipped, int id) {
    for (const DocumentText& d : shipped.Documents)
        if (d.Head.ID == id)
            return &d;
    return nullptr;
}

// These names must match entries of kStyles. Body and Bullet share Body1, because the bullet is
// drawn as a prefix and indent in htmlOf.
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

// Inline CSS that repeats what kStyles defines for each style, e.g. Heading gets Header1's Arial
// 12pt bold #000080, and Body and Bullet fall through to Body1's Arial 10pt.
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
QString inlineHtml(const QString& source) {
    // The target excludes '|' and ']', and the words exclude ']'. For example, "See
    // [[12|Contacts]]." becomes "See <a href=\"12\">Contacts</a>.", while a "[[12]]" without a bar
    // matches nothing and stays as escaped text.
    static const QRegularExpression link(QStringLiteral("\\[\\[([^|\\]]+)\\|([^\\]]+)\\]\\]"));
    QString html;
    qsizetype at = 0;
    for (QRegularExpressionMatchIterator it = link.globalMatch(source); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        // `at` marks how much of the source is already emitted; the plain text before this match
        // is escaped so that '<' or '&' in it cannot open markup.
        html += source.mid(at, m.capturedStart() - at).toHtmlEscaped();
        html += QStringLiteral("<a href=\"%1\">%2</a>")
                    .arg(m.captured(1).toHtmlEscaped(), m.captured(2).toHtmlEscaped());
        at = m.capturedEnd();
    }
    // The text after the last link, or all of it when there are no links.
    return html + source.mid(at).toHtmlEscaped();
}

// The shared opening of the body, header and footer pages; each one closes with </body></html>.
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

// One <p> per paragraph. Headings and subheadings get 12px above them, and bullets are indented
// 18px with a "• " prefix. A document with no paragraphs yields only the head and closing tags.
QString htmlOf(const DocumentText& doc) {
    QString html = kHtmlHead;
    for (const Para& p : doc.Paras) {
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

// Builds the header with the escaped LongTitle and a right-aligned footer whose two named anchors
// precede the page number and page count placeholders.
QString storedTextOf(const DocumentText& doc) {
    const QString body = htmlOf(doc);
    const QString header =
        kHtmlHead +
        QStringLiteral(
            "<p style=\" margin-top:0px; margin-bottom:0px;\"><span style=\" font-family:"
            "'Arial'; font-size:12pt; font-weight:700; color:#000080;\">%1</span></p></body></html>")
            .arg(doc.Head.LongTitle.toHtmlEscaped());
    const QString footer =
        kHtmlHead +
        QStringLiteral("<p align=\"right\" style=\" margin-top:0px; margin-bottom:0px;\"><span style=\" "
                       "font-family:'Arial'; font-size:11pt; color:#808080;\">Page <a name=\"cv-field-page\">"
                       "</a>#"
                       " of <a name=\"cv-field-pages\"></a>#</span></p></body></html>");
    // One style name per paragraph, in paragraph order, so the style list lines up with the body's
    // paragraphs one for one.
    QStringList names;
    for (const Para& p : doc.Paras)
        names << QStringLiteral("\"%1\"").arg(QString::fromLatin1(styleOf(p.kind)));
    // The single %1 in kStyles takes the list; e.g. paragraphs Heading, Body, Bullet give
    // "Header1","Body1","Body1". The envelope counts header, footer and styles in QString units,
    // and the body has no count because it runs to the end.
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

} // namespace

// Headers only, in file order.
QList<HelpDocument> HelpDocuments::Shipped() {
    QList<HelpDocument> docs;
    for (const DocumentText& d : load().Documents)
        docs.push_back(d.Head);
    return docs;
}

QStringList HelpDocuments::Categories() {
    // The order a reader meets them in: first steps, the daily work, then the tasks of whoever
    // looks after the installation.
    const ShippedDocuments shipped = load();
    // Listed categories keep their own order. A document's category missing from the list is
    // appended once, in document order, and so is an empty category.
    QStringList categories = shipped.Categories;
    // A category a document names and the list forgot still gets its section.
    for (const DocumentText& d : shipped.Documents)
        if (!categories.contains(d.Head.Category))
            categories << d.Head.Category;
    return categories;
}

// The raw texts with their link markup. An unknown number gives an empty list.
QStringList HelpDocuments::Paragraphs(int id) {
    QStringList texts;
    const ShippedDocuments shipped = load();
    if (const DocumentText* doc = find(shipped, id))
        for (const Para& p : doc->Paras)
            texts << p.text;
    return texts;
}

// Empty for an unknown number, as is StoredText.
QString HelpDocuments::Html(int id) {
    const ShippedDocuments shipped = load();
    const DocumentText* doc = find(shipped, id);
    return doc ? htmlOf(*doc) : QString();
}

QString HelpDocuments::StoredText(int id) {
    const ShippedDocuments shipped = load();
    const DocumentText* doc = find(shipped, id);
    return doc ? storedTextOf(*doc) : QString();
}

// One load for all documents, where calling StoredText for each number would parse the resource
// once per document.
QList<ShippedHelpDocument> HelpDocuments::StoredDocuments() {
    QList<ShippedHelpDocument> stored;
    for (const DocumentText& d : load().Documents)
        stored.push_back({d.Head, storedTextOf(d)});
    return stored;
}

} // namespace corvane::content
