// The suite's rich-text document: Qt's HTML inside a small envelope that keeps the page size and
// margins in twips. Stored documents never reach outside themselves: pictures come only from
// embedded data URIs, and every file or network resource they name is refused.
#pragma once

#include "platform/os/Exceptions.h"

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

    explicit TRichTextDocument(QObject* parent = nullptr);

    /// The document in its storage form: the envelope line, then Qt's HTML.
    QString AsString() const;
    /// Loads a stored document. A text without the envelope is read as HTML when it looks like
    /// it, else as plain text, on the default page. A broken envelope raises ERichTextError and
    /// leaves the document as it was.
    void SetAsString(const QString& stored);

    /// Page size and margins; applying them lays the document out again.
    TRichTextPage Page() const { return page_; }
    void SetPage(const TRichTextPage& page);

    /// Number of laid-out pages (at least 1).
    int PageCount();
    /// Paints laid-out page `index` (from 0) scaled into `target` (in the painter's units).
    void PaintPage(QPainter& painter, int index, const QRectF& target);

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
    QImage layoutDevice_; ///< gives the layout a fixed resolution
};
