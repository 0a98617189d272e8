// The suite's rich-text document: Qt's HTML inside a small envelope that keeps what Qt's HTML
// drops: the page size, the margins and the header and footer distances in twips, the header
// and the footer, and the named paragraph styles with the style name of every paragraph.
// Stored documents never reach outside themselves: pictures come only from embedded data URIs,
// and every file or network resource they name is refused.
#pragma once

#include "platform/richtext/PicturePlacement.h"

#include "platform/os/Exceptions.h"

#include <QAbstractTextDocumentLayout>
#include <QColor>
#include <QHash>
#include <QImage>
#include <QJsonValue>
#include <QList>
#include <QMarginsF>
#include <QSizeF>
#include <QTextCharFormat>
#include <QTextDocument>

#include <memory>
#include <optional>

class QPainter;
class QTextBlock;
class QTextCursor;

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
    int headerDistance = 720; ///< from the top edge to the header
    int footerDistance = 720; ///< from the bottom edge to the foot of the footer
    bool operator==(const TRichTextPage&) const = default;
};

/// A named paragraph style: the character format it gives its paragraphs, on top of the style
/// it is based on (or the document's standard font). Unset values come from the base.
struct TParagraphStyle {
    QString Name;
    QString BasedOn;
    QString FontFamily;
    double PointSize = 0; ///< 0: from the base
    std::optional<bool> Bold;
    std::optional<bool> Italic;
    std::optional<bool> Underline;
    QColor Color; ///< invalid: from the base
    bool operator==(const TParagraphStyle&) const = default;
};

/// The fields a header or footer can hold; each is shown as the number of its page.
enum class TPageField { PageNumber, PageCount };

class TRichTextDocument : public QTextDocument {
    Q_OBJECT
public:
    /// The layout resolution: twips become layout units at this many per inch, and fonts are
    /// measured at it whatever screen the program runs on.
    static constexpr int kLayoutDpi = 96;
    /// Text without a font of its own is set in this font (DejaVu Sans, 10 points), whatever
    /// the desktop's is.
    static QFont FixedDefaultFont();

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

    /// The header and footer printed on every page (made empty on first use; owned here).
    TRichTextDocument* Header();
    TRichTextDocument* Footer();
    /// True when the document has a header (or footer) with any text or picture in it.
    bool HasHeader() const;
    bool HasFooter() const;
    /// True for a header or footer, which is laid out as one unpaged column.
    bool IsPart() const { return isPart_; }

    /// The named paragraph styles.
    QList<TParagraphStyle> StyleSheet() const { return styles_; }
    void SetStyleSheet(const QList<TParagraphStyle>& styles);
    /// The style called `name`, if the sheet has one.
    std::optional<TParagraphStyle> Style(const QString& name) const;
    /// The character format a paragraph of style `name` has: the standard font with the style
    /// and the styles it is based on applied, base first. Unknown names give the standard font.
    QTextCharFormat StyleCharFormat(const QString& name) const;
    /// The style name of a paragraph (empty when it has none).
    static QString ParagraphStyleOf(const QTextBlock& block);
    /// Gives the paragraphs of `cursor`'s selection (or of its position) style `name` and the
    /// style's character format.
    void ApplyParagraphStyle(QTextCursor& cursor, const QString& name);
    /// Removes the direct character formatting of every paragraph, here and in the header and
    /// footer: the text takes its paragraph style's format. Links and pictures stay what they are;
    /// paragraph formats stay.
    void ClearCharacterFormatting();

    /// Inserts a page field at `cursor` (in a header or footer).
    static void InsertPageField(QTextCursor& cursor, TPageField field);
    /// The header or footer `part` with its page fields showing `page` (from 1) of `pages`.
    static std::unique_ptr<TRichTextDocument> FilledPart(TRichTextDocument& part, int page, int pages);

    /// Number of laid-out pages (at least 1).
    int PageCount();
    /// Paints laid-out page `index` (from 0) with its header and footer, scaled into `target`
    /// (in the painter's units). A line is painted on one page only, the one its middle lies on:
    /// a clip hides but leaves in a PDF's text what lies beyond it.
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
    /// The body's area on every page, in layout units from the page's top-left corner.
    QRectF BodyRect() const;

    /// The embedded PNG data URI of a picture, the only form in which pictures are stored.
    static QString DataUriOf(const QImage& image);
    /// Embedded pictures larger than this many pixels are not decoded (a picture of huge
    /// dimensions in a few bytes would take the memory of the machine).
    static constexpr qint64 kMaxPicturePixels = qint64(32) * 1024 * 1024;

    /// Draws the laid-out document as its layout would, in layout units of the whole document
    /// (pages one below the other), with the pictures that lie under the text drawn first.
    /// Every view of a document paints through here, so that the pictures stand the same
    /// everywhere.
    void DrawLayout(QPainter& painter, const QAbstractTextDocumentLayout::PaintContext& context);

    /// The placement of the picture at character `position`; nothing when there is none there.
    std::optional<TPicturePlacement> PicturePlacement(int position) const;
    /// Gives the picture at `position` `placement` (one undo step) and lays it out in the form
    /// of the placement. Automatic wrap floats the picture on the side of the text area where it
    /// stands now. False when there is no picture at `position`.
    bool SetPicturePlacement(int position, TPicturePlacement placement);
    /// The position of the picture `cursor` selects: its selection is that one picture. -1 when
    /// the selection is anything else.
    static int SelectedPicture(const QTextCursor& cursor);
    /// Where the picture at `position` is drawn, in layout units of the whole document (empty
    /// when there is no picture there).
    QRectF PictureRect(int position);
    /// The position of the picture drawn at `point` (layout units of the whole document); -1
    /// when there is none. Pictures on top win over those under the text.
    int PictureAt(const QPointF& point);

    /// Twips to layout units and back.
    static double TwipsToLayout(int twips) { return twips * kLayoutDpi / 1440.0; }

protected:
    /// Only data URIs of pictures load; files, network addresses and style sheets are refused.
    QVariant loadResource(int type, const QUrl& name) override;

private:
    struct PartTag {};
    TRichTextDocument(PartTag, QObject* parent);
    void applyPage();
    QString styleData() const;
    void paintPart(QPainter& painter, TRichTextDocument& part, int page, int pages, bool top);
    /// The clip to give the layout so that it draws of page `page` (layout units of the whole
    /// document) exactly the lines whose middle lies on it.
    QRectF pageLayoutClip(const QRectF& page);
    /// Draws the body of page `page` (layout units of the whole document); an invalid `text`
    /// keeps the palette's text colour.
    void drawPageContent(QPainter& painter, const QRectF& page, const QColor& text);
    /// DrawLayout, with the pictures under the text drawn where they meet `pictureArea`.
    void drawLayout(QPainter& painter, const QAbstractTextDocumentLayout::PaintContext& context,
                    const QRectF& pictureArea);
    void placePicture(int position, const TPicturePlacement& placement, bool sideFromLayout);
    void applyPictureCodes(const QJsonValue& stored);
    void watchRemovedFloats();
    void forgetRemovedFloats();

    TRichTextPage page_;
    QHash<QString, QImage> pictures_; ///< embedded pictures decoded so far, by data URI
    QImage layoutDevice_;             ///< gives the layout a fixed resolution
    bool isPart_ = false;
    bool hasFloats_ = false; ///< a picture floated here once (a loaded HTML float counts)
    bool forgetting_ = false;
    TRichTextDocument* header_ = nullptr;
    TRichTextDocument* footer_ = nullptr;
    QList<TParagraphStyle> styles_;
};
