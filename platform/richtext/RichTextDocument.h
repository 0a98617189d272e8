// The suite's rich-text document: Qt's HTML inside a small envelope that keeps the page size and
// margins in twips. Stored documents never reach outside themselves: pictures come only from
// embedded data URIs, and every file or network resource they name is refused.
#pragma once

#include "platform/os/Exceptions.h"

#include <QHash>
#include <QImage>
#include <QMarginsF>
#include <QSizeF>
#include <QTextDocument>

class QPainter;

/// A stored rich text that cannot be read (a broken envelope).
CORVANE_DECLARE_EXCEPTION(ERichTextError, Exception);

/// Page size and margins in twips (1/1440 inch).
struct TRichTextPage {
    int width = 11906; ///< A4
    int height = 16838;
    int marginLeft = 1440;
    int marginTop = 1440;
    int marginRight = 1440;
    int marginBottom = 1440;
    bool operator==(const TRichTextPage&) const = default;
};

class TRichTextDocument : public QTextDocument {
    Q_OBJECT
public:
    /// The layout resolution: twips become layout units at this many per inch, and fonts are
    /// measured at it whatever screen the program runs on.
    static constexpr int kLayoutDpi = 96;
    // Text without a font of its own is set in DejaVu Sans at 10 points.

    explicit TRichTextDocument(QObject* parent = nullptr);

    /// The document in its storage form: the envelope line, then Qt's HTML.
    QString AsString() const;
    /// Loads a stored document. A text without the envelope is read as HTML when it looks like
    /// it, else as plain text, on the default page. A broken envelope raises ERichTextError and
    /// leaves the document as it was.
    void SetAsString(const QString& stored);

    /// Loads a stored document, or, when the text is not in the envelope or its envelope is
    /// broken, the whole text as plain text on `fallback`. Returns false when it fell back.
    bool SetAsStringOrPlainText(const QString& stored, const TRichTextPage& fallback);
    /// Makes this document a copy of `source`: text, formats, pictures and page.
    void CopyFrom(const TRichTextDocument& source);

    /// Page size and margins; applying them lays the document out again.
    TRichTextPage Page() const { return page_; }
    void SetPage(const TRichTextPage& page);

    /// Number of laid-out pages (at least 1).
    int PageCount();
    /// Paints laid-out page `index` (from 0) scaled into `target` (in the painter's units).
    void PaintPage(QPainter& painter, int index, const QRectF& target);
    /// Paints laid-out page `index` at its natural size on a device of dpiX x dpiY pixels per
    /// inch (the painter's units), its top-left corner at `topLeft`. Only that page's content is
    /// painted and no background: where the page is blank, what lies below shows through.
    void PaintPageAt(QPainter& painter, int index, const QPointF& topLeft, double dpiX, double dpiY);

    /// Lays the document out now.
    void Relayout();

    /// Replaces every occurrence of `search` (compared without regard to case) by `value`,
    /// each taking the character format of the first character it replaces; a match may span
    /// format changes within a paragraph. Line breaks in the value break the line within the
    /// paragraph. What was put in is not searched again. Returns the count.
    int ReplaceAll(const QString& search, const QString& value);
    /// Replaces, in one pass over the text, every "[NAME]" whose NAME (upper-cased) is a key of
    /// `values` by its value, as ReplaceAll places values; other bracketed texts stay. Values
    /// are never searched for placeholders. Returns the count.
    int ReplacePlaceholders(const QHash<QString, QString>& values);

    /// Turns every form feed in the text into a page break: the text after it starts a new
    /// paragraph at the top of the next page. Loading runs it; editors run it after a paste.
    void ConvertFormFeeds();

    /// The embedded PNG data URI of a picture, the only form in which pictures are stored.
    static QString DataUriOf(const QImage& image);

    /// Twips to layout units and back.
    static double TwipsToLayout(int twips) { return twips * kLayoutDpi / 1440.0; }

protected:
    /// Only data URIs of pictures load; files, network addresses and style sheets are refused.
    QVariant loadResource(int type, const QUrl& name) override;

private:
    void applyPage();

    TRichTextPage page_;
    QHash<QString, QImage> pictures_; ///< embedded pictures decoded so far, by data URI
    QImage layoutDevice_;             ///< gives the layout a fixed resolution
};
