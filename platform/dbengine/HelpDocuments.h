// The help documents a new installation ships in rlCommon.HelpDocs: rich text as Qt HTML
// inside the rich-text envelope (a first line keeping page size and margins in twips, then the
// HTML), the form the help window reads. Each document is tens of kilobytes, so that large
// results and compression are exercised by real data.
#pragma once

#include <QList>
#include <QString>

namespace corvane::dbengine {

struct HelpDocument {
    int ID = 0; ///< the help document number (a window's tag)
    QString ShortTitle;
    QString LongTitle;
    QString Keywords;
    QString Category;
    int Index = 0; ///< order within its category
};

class HelpDocuments {
public:
    /// The documents shipped, in ID order. Number 13 is never used: it means "no document".
    static QList<HelpDocument> Shipped();
    /// The HTML body of a shipped document (empty for an unknown number).
    static QString Html(int id);
    /// The stored form: the envelope line (A4, 25.4 mm margins) followed by Html(id).
    static QString StoredText(int id);
};

} // namespace corvane::dbengine
