// The help documents a new installation ships in rlCommon.HelpDocs, one for each window that
// offers help and a few on getting started, in the stored rich-text form the help window reads:
// the envelope line (page size, margins and header and footer distances in twips, the lengths of
// the parts), the header with the document's title, the footer with its page fields, the
// paragraph styles, and the body as Qt HTML.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace corvane::content {

struct HelpDocument {
    int ID = 0; ///< the help document number (a window's tag)
    QString ShortTitle;
    QString LongTitle;
    QString Keywords;
    QString Category;
    int Index = 0; ///< order within its category
};

/// A document with its stored form, as rlCommon.HelpDocs holds it.
struct ShippedHelpDocument {
    HelpDocument Head;
    QString StoredText;
};

class HelpDocuments {
public:
    /// The documents shipped, in ID order. Number 13 is never used: it means "no document".
    static QList<HelpDocument> Shipped();
    /// The HTML body of a shipped document (empty for an unknown number).
    static QString Html(int id);
    /// The stored form: A4 with the help pages' margins, a header, a "Page N of M" footer and
    /// the help paragraph styles around Html(id).
    static QString StoredText(int id);
    /// The categories the shipped documents are filed under, in the order the help window's
    /// explorer bar lists them when no list of its own is stored.
    static QStringList Categories();
    /// The texts of a shipped document's paragraphs, links written [[target|words]].
    static QStringList Paragraphs(int id);
    /// Every shipped document with its stored form, in ID order, read once.
    static QList<ShippedHelpDocument> StoredDocuments();
};

} // namespace corvane::content
