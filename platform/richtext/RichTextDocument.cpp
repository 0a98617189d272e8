#include "platform/richtext/RichTextDocument.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTextFrame>
#include <QTextImageFormat>
#include <QTextLayout>
#include <QTextList>
#include <QTextObjectInterface>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace {

const QString kEnvelopeStart = QStringLiteral("<!--corvane-richtext");

// One inch is 1440 twips; a page may be at most 100 inches on a side.
constexpr int kMaxTwips = 144000;

// The style name of a paragraph, which Qt's HTML does not keep, rides in its block format.
constexpr int kStyleNameProperty = QTextFormat::UserProperty + 0x51;

// A picture's placement rides in its character format as TPicturePlacement::Code().
constexpr int kPlacementProperty = QTextFormat::UserProperty + 0x52;

// Tab stops are stored in twips; a paragraph has at most this many (more is a damaged text).
constexpr int kMaxTabs = 64;

// Page fields are anchors of these names around the placeholder "#" (Qt's HTML keeps both).
const QString kPageNumberAnchor = QStringLiteral("cv-field-page");
const QString kPageCountAnchor = QStringLiteral("cv-field-pages");

// A chain of based-on styles is followed this far at most (a stored cycle ends there).
constexpr int kMaxStyleDepth = 16;

// Style sheets and their paragraph lists are small; a larger one is a damaged text.
constexpr int kMaxStyles = 500;

QStringList blockStyleNames(const QTextDocument& doc) {
    QStringList names;
    bool any = false;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        names << TRichTextDocument::ParagraphStyleOf(b);
        any = any || !names.back().isEmpty();
    }
    return any ? names : QStringList();
}

void applyBlockStyleNames(QTextDocument& doc, const QStringList& names) {
    if (names.isEmpty())
        return;
    QTextCursor c(&doc);
    int i = 0;
    for (QTextBlock b = doc.begin(); b.isValid() && i < names.size(); b = b.next(), ++i) {
        if (names[i].isEmpty())
            continue;
        QTextBlockFormat f;
        f.setProperty(kStyleNameProperty, names[i]);
        c.setPosition(b.position());
        c.mergeBlockFormat(f);
    }
}

// Every picture of `doc` in text order: its position and format.
template <typename F> void forEachPicture(const QTextDocument& doc, F&& f) {
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        for (QTextBlock::iterator it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            if (!format.isImageFormat())
                continue;
            // Equal pictures side by side share one fragment: each character is one picture.
            for (int i = 0; i < fragment.length(); ++i)
                f(fragment.position() + i, format.toImageFormat());
        }
}

TPicturePlacement placementOf(const QTextFormat& format) {
    return TPicturePlacement::FromCode(format.intProperty(kPlacementProperty));
}

// The pictures' placements in text order, or nothing when every picture has the default one.
QJsonArray pictureCodes(const QTextDocument* doc) {
    QJsonArray codes;
    if (!doc)
        return codes;
    bool any = false;
    forEachPicture(*doc, [&](int, const QTextImageFormat& f) {
        const int code = placementOf(f).Code();
        codes.append(code);
        any = any || code != 0;
    });
    return any ? codes : QJsonArray();
}

// Each paragraph's tab stops, by paragraph number, in twips with their kind and delimiter.
QJsonArray blockTabs(const QTextDocument* doc) {
    QJsonArray paragraphs;
    if (!doc)
        return paragraphs;
    int index = 0;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next(), ++index) {
        const QList<QTextOption::Tab> tabs = b.blockFormat().tabPositions();
        if (tabs.isEmpty())
            continue;
        QJsonArray stops;
        for (const QTextOption::Tab& t : tabs) {
            QJsonArray stop{qRound(t.position * 1440 / TRichTextDocument::kLayoutDpi), int(t.type)};
            if (t.type == QTextOption::DelimiterTab)
                stop.append(QString(t.delimiter));
            stops.append(stop);
        }
        paragraphs.append(QJsonArray{index, stops});
    }
    return paragraphs;
}

// Qt's HTML rounds a paragraph's margins and indent to whole pixels; those with a fraction are
// kept here exactly, by paragraph number: left, right, first line, before, after.
QJsonArray blockMargins(const QTextDocument* doc) {
    QJsonArray paragraphs;
    if (!doc)
        return paragraphs;
    int index = 0;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next(), ++index) {
        const QTextBlockFormat f = b.blockFormat();
        const double values[] = {f.leftMargin(), f.rightMargin(), f.textIndent(), f.topMargin(),
                                 f.bottomMargin()};
        if (std::all_of(std::begin(values), std::end(values), [](double v) { return v == std::round(v); }))
            continue;
        QJsonArray entry{index};
        for (double v : values)
            entry.append(std::round(v * 1000) / 1000);
        paragraphs.append(entry);
    }
    return paragraphs;
}

void applyBlockMargins(QTextDocument& doc, const QJsonValue& stored) {
    QTextCursor c(&doc);
    for (const QJsonValue& v : stored.toArray()) {
        const QJsonArray entry = v.toArray();
        const QTextBlock b = doc.findBlockByNumber(entry.at(0).toInt(-1));
        if (entry.size() != 6 || !b.isValid())
            continue;
        double values[5];
        bool sane = true;
        for (int i = 0; i < 5; ++i) {
            values[i] = entry.at(i + 1).toDouble();
            sane = sane && std::abs(values[i]) <= TRichTextDocument::TwipsToLayout(kMaxTwips);
        }
        if (!sane)
            continue;
        QTextBlockFormat f;
        f.setLeftMargin(values[0]);
        f.setRightMargin(values[1]);
        f.setTextIndent(values[2]);
        f.setTopMargin(values[3]);
        f.setBottomMargin(values[4]);
        c.setPosition(b.position());
        c.mergeBlockFormat(f);
    }
}

void applyBlockTabs(QTextDocument& doc, const QJsonValue& stored) {
    const QJsonArray paragraphs = stored.toArray();
    QTextCursor c(&doc);
    for (const QJsonValue& v : paragraphs) {
        const QJsonArray entry = v.toArray();
        const QTextBlock b = doc.findBlockByNumber(entry.at(0).toInt(-1));
        if (entry.size() != 2 || !b.isValid())
            continue;
        QList<QTextOption::Tab> tabs;
        for (const QJsonValue& s : entry.at(1).toArray()) {
            const QJsonArray stop = s.toArray();
            const int twips = stop.at(0).toInt(-1);
            const int kind = stop.at(1).toInt(-1);
            if (tabs.size() >= kMaxTabs || twips < 0 || twips > kMaxTwips || kind < 0 || kind > 3)
                continue;
            const QString delimiter = stop.at(2).toString();
            tabs << QTextOption::Tab(TRichTextDocument::TwipsToLayout(twips), QTextOption::TabType(kind),
                                     delimiter.isEmpty() ? QChar() : delimiter.at(0));
        }
        QTextBlockFormat f;
        f.setTabPositions(tabs);
        c.setPosition(b.position());
        c.mergeBlockFormat(f);
    }
}

QJsonObject styleToJson(const TParagraphStyle& s) {
    QJsonObject o;
    o["name"] = s.Name;
    if (!s.BasedOn.isEmpty())
        o["basedOn"] = s.BasedOn;
    if (!s.FontFamily.isEmpty())
        o["font"] = s.FontFamily;
    if (s.PointSize > 0)
        o["size"] = s.PointSize;
    if (s.Bold)
        o["bold"] = *s.Bold;
    if (s.Italic)
        o["italic"] = *s.Italic;
    if (s.Underline)
        o["underline"] = *s.Underline;
    if (s.Color.isValid())
        o["color"] = s.Color.name();
    return o;
}

TParagraphStyle styleFromJson(const QJsonObject& o) {
    TParagraphStyle s;
    s.Name = o["name"].toString();
    s.BasedOn = o["basedOn"].toString();
    s.FontFamily = o["font"].toString();
    s.PointSize = qBound(0.0, o["size"].toDouble(), 1638.0);
    if (o.contains("bold"))
        s.Bold = o["bold"].toBool();
    if (o.contains("italic"))
        s.Italic = o["italic"].toBool();
    if (o.contains("underline"))
        s.Underline = o["underline"].toBool();
    if (o.contains("color"))
        s.Color = QColor(o["color"].toString());
    return s;
}

QStringList namesFromJson(const QJsonValue& v) {
    QStringList names;
    for (const QJsonValue& n : v.toArray())
        names << n.toString();
    return names;
}

void applyStyle(QTextCharFormat& f, const TParagraphStyle& s) {
    if (!s.FontFamily.isEmpty())
        f.setFontFamilies({s.FontFamily});
    if (s.PointSize > 0)
        f.setFontPointSize(s.PointSize);
    if (s.Bold)
        f.setFontWeight(*s.Bold ? QFont::Bold : QFont::Normal);
    if (s.Italic)
        f.setFontItalic(*s.Italic);
    if (s.Underline)
        f.setFontUnderline(*s.Underline);
    if (s.Color.isValid())
        f.setForeground(s.Color);
}

// Gives every fragment of `doc` its paragraph's style format, keeping links and pictures.
void resetCharacterFormats(QTextDocument& doc, const TRichTextDocument& sheet) {
    struct Change {
        int position;
        int length;
        QTextCharFormat format;
    };
    // Fragments merge and split as formats change: collect first, then change.
    QList<Change> changes;
    QList<QPair<int, QTextCharFormat>> blocks;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        const QTextCharFormat style = sheet.StyleCharFormat(TRichTextDocument::ParagraphStyleOf(b));
        blocks.push_back({b.position(), style});
        for (QTextBlock::iterator it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat old = fragment.charFormat();
            if (old.isImageFormat())
                continue;
            QTextCharFormat f = style;
            if (old.isAnchor()) {
                f.setAnchor(true);
                f.setAnchorHref(old.anchorHref());
                f.setAnchorNames(old.anchorNames());
            }
            changes.push_back({fragment.position(), fragment.length(), f});
        }
    }
    QTextCursor c(&doc);
    c.beginEditBlock();
    for (const auto& [position, style] : blocks) {
        c.setPosition(position);
        c.setBlockCharFormat(style);
    }
    for (const Change& change : changes) {
        c.setPosition(change.position);
        c.setPosition(change.position + change.length, QTextCursor::KeepAnchor);
        c.setCharFormat(change.format);
    }
    c.endEditBlock();
}

// Makes `to` hold the text of `from` with every format (tab stops and the pictures' placements
// included, which HTML would drop).
void copyText(QTextDocument& to, const QTextDocument& from) {
    to.clear();
    QTextCursor(&to).insertFragment(QTextDocumentFragment(&from));
    // The first paragraph takes the format of the paragraph it went into; give it its own.
    QTextCursor(&to).setBlockFormat(from.begin().blockFormat());
}

bool hasContent(const QTextDocument* doc) {
    return doc && (!doc->isEmpty() || doc->blockCount() > 1 || doc->begin().begin() != doc->begin().end());
}

} // namespace

namespace {

QImage pictureImage(QTextDocument* doc, const QTextImageFormat& format) {
    const QVariant v = doc->resource(QTextDocument::ImageResource, QUrl(format.name()));
    if (v.userType() == QMetaType::QImage)
        return v.value<QImage>();
    return {};
}

// The picture's size in the text: the format's width and height, either taken from the picture
// in its proportions when only one is given.
QSizeF naturalSize(QTextDocument* doc, const QTextImageFormat& f) {
    double w = f.width() > 0 ? f.width() : -1;
    double h = f.height() > 0 ? f.height() : -1;
    if (w > 0 && h > 0)
        return QSizeF(w, h);
    const QImage image = pictureImage(doc, f);
    if (image.isNull() || image.width() == 0 || image.height() == 0)
        return QSizeF(qMax(0.0, w), qMax(0.0, h));
    if (w < 0 && h < 0)
        return image.size();
    if (w < 0)
        w = image.width() * h / image.height();
    if (h < 0)
        h = image.height() * w / image.width();
    return QSizeF(w, h);
}

// The width of the lines of the paragraph at `position`: the text area less its indents.
double lineWidthAt(QTextDocument* doc, int position) {
    const QTextBlock block = doc->findBlock(position);
    const QTextBlockFormat bf = block.blockFormat();
    const QTextFrameFormat root = doc->rootFrame()->frameFormat();
    double width = (doc->pageSize().width() > 0 ? doc->pageSize().width() : doc->textWidth()) -
                   root.leftMargin() - root.rightMargin() - 2 * doc->documentMargin();
    int indent = bf.indent();
    if (block.textList())
        indent += block.textList()->format().indent();
    width -= bf.leftMargin() + bf.rightMargin() + indent * doc->indentWidth();
    return qMax(1.0, width);
}

// Where a picture on a line of its own stands within its line, by its paragraph's alignment.
double ownLineOffset(QTextDocument* doc, int position, double lineWidth, double pictureWidth) {
    const Qt::Alignment a = doc->findBlock(position).blockFormat().alignment();
    const double room = qMax(0.0, lineWidth - pictureWidth);
    if (a & Qt::AlignHCenter)
        return room / 2;
    if (a & Qt::AlignRight)
        return room;
    return 0;
}

} // namespace

// Draws pictures from the document's resources only. Qt's own picture handler loads a file of
// the picture's name when the document has no such resource, which would let a stored text read
// files of the machine it is shown on. The handler also gives each picture the size of its
// placement's form: a picture on a line of its own takes the whole line, one under the text no
// room at all (the document draws those before the text).
class TEmbeddedPictures : public QObject, public QTextObjectInterface {
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)
public:
    using QObject::QObject;

    QSizeF intrinsicSize(QTextDocument* doc, int position, const QTextFormat& format) override {
        const QTextImageFormat f = format.toImageFormat();
        const QSizeF size = naturalSize(doc, f);
        switch (placementOf(f).Form()) {
        case TPictureForm::UnderText:
            return QSizeF(0, 0);
        case TPictureForm::OwnLine:
            return QSizeF(qMax(size.width(), lineWidthAt(doc, position)), size.height());
        default:
            return size;
        }
    }

    void drawObject(QPainter* painter, const QRectF& rect, QTextDocument* doc, int position,
                    const QTextFormat& format) override {
        const QTextImageFormat f = format.toImageFormat();
        const TPictureForm form = placementOf(f).Form();
        if (form == TPictureForm::UnderText)
            return;
        const QImage image = pictureImage(doc, f);
        if (image.isNull())
            return;
        if (form == TPictureForm::OwnLine) {
            const QSizeF size = naturalSize(doc, f);
            const double x = rect.left() + ownLineOffset(doc, position, rect.width(), size.width());
            painter->drawImage(QRectF(QPointF(x, rect.top()), size), image);
            return;
        }
        painter->drawImage(rect, image);
    }
};

QFont TRichTextDocument::FixedDefaultFont() {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(10);
    return font;
}

TRichTextDocument::TRichTextDocument(QObject* parent)
    : QTextDocument(parent), layoutDevice_(1, 1, QImage::Format_RGB32) {
    const int dotsPerMeter = qRound(kLayoutDpi / 0.0254);
    layoutDevice_.setDotsPerMeterX(dotsPerMeter);
    layoutDevice_.setDotsPerMeterY(dotsPerMeter);
    // Design metrics: glyph advances come from the font's outlines, not from hinting at the
    // layout resolution, so a painted line is as long at 96 dpi as at 600.
    setUseDesignMetrics(true);
    setDefaultFont(FixedDefaultFont());
    documentLayout()->setPaintDevice(&layoutDevice_);
    documentLayout()->registerHandler(QTextFormat::ImageObject, new TEmbeddedPictures(this));
    setDocumentMargin(0);
    applyPage();
    watchRemovedFloats();
}

void TRichTextDocument::watchRemovedFloats() {
    connect(this, &QTextDocument::contentsChange, this, [this](int, int removed, int) {
        if (removed > 0 && hasFloats_ && !forgetting_) {
            forgetting_ = true;
            forgetRemovedFloats();
            forgetting_ = false;
        }
    });
}

TRichTextDocument::TRichTextDocument(PartTag, QObject* parent)
    : QTextDocument(parent), layoutDevice_(1, 1, QImage::Format_RGB32), isPart_(true) {
    const int dotsPerMeter = qRound(kLayoutDpi / 0.0254);
    layoutDevice_.setDotsPerMeterX(dotsPerMeter);
    layoutDevice_.setDotsPerMeterY(dotsPerMeter);
    documentLayout()->setPaintDevice(&layoutDevice_);
    documentLayout()->registerHandler(QTextFormat::ImageObject, new TEmbeddedPictures(this));
    setDocumentMargin(0);
    if (auto* owner = qobject_cast<TRichTextDocument*>(parent))
        setDefaultFont(owner->defaultFont());
    watchRemovedFloats();
}

TRichTextDocument* TRichTextDocument::Header() {
    if (!header_) {
        header_ = new TRichTextDocument(PartTag{}, this);
        header_->setTextWidth(TwipsToLayout(page_.width - page_.marginLeft - page_.marginRight));
    }
    return header_;
}

TRichTextDocument* TRichTextDocument::Footer() {
    if (!footer_) {
        footer_ = new TRichTextDocument(PartTag{}, this);
        footer_->setTextWidth(TwipsToLayout(page_.width - page_.marginLeft - page_.marginRight));
    }
    return footer_;
}

bool TRichTextDocument::HasHeader() const {
    return hasContent(header_);
}

bool TRichTextDocument::HasFooter() const {
    return hasContent(footer_);
}

void TRichTextDocument::SetStyleSheet(const QList<TParagraphStyle>& styles) {
    styles_ = styles;
}

std::optional<TParagraphStyle> TRichTextDocument::Style(const QString& name) const {
    for (const TParagraphStyle& s : styles_)
        if (s.Name == name)
            return s;
    return std::nullopt;
}

QTextCharFormat TRichTextDocument::StyleCharFormat(const QString& name) const {
    const TRichTextDocument* sheet = this;
    if (isPart_)
        if (auto* owner = qobject_cast<const TRichTextDocument*>(parent()))
            sheet = owner;
    QList<TParagraphStyle> chain;
    QString next = name;
    while (!next.isEmpty() && chain.size() < kMaxStyleDepth) {
        const std::optional<TParagraphStyle> s = sheet->Style(next);
        if (!s)
            break;
        chain.prepend(*s);
        next = s->BasedOn;
    }
    QTextCharFormat f;
    f.setFont(sheet->defaultFont(), QTextCharFormat::FontPropertiesAll);
    for (const TParagraphStyle& s : chain)
        applyStyle(f, s);
    return f;
}

QString TRichTextDocument::ParagraphStyleOf(const QTextBlock& block) {
    return block.blockFormat().property(kStyleNameProperty).toString();
}

void TRichTextDocument::ApplyParagraphStyle(QTextCursor& cursor, const QString& name) {
    QTextCursor c(cursor);
    const int start = c.selectionStart();
    const int end = c.selectionEnd();
    c.beginEditBlock();
    QTextBlockFormat bf;
    bf.setProperty(kStyleNameProperty, name);
    c.mergeBlockFormat(bf);
    // Only what the style sets: the text's own formats (italic words, say) stay.
    QTextCharFormat style;
    QList<TParagraphStyle> chain;
    for (QString next = name; !next.isEmpty() && chain.size() < kMaxStyleDepth;) {
        const std::optional<TParagraphStyle> s = Style(next);
        if (!s)
            break;
        chain.prepend(*s);
        next = s->BasedOn;
    }
    for (const TParagraphStyle& s : chain)
        applyStyle(style, s);
    c.setPosition(cursor.document()->findBlock(start).position());
    const QTextBlock last = cursor.document()->findBlock(end);
    c.setPosition(last.position() + last.length() - 1, QTextCursor::KeepAnchor);
    c.mergeCharFormat(style);
    c.mergeBlockCharFormat(style);
    c.endEditBlock();
}

void TRichTextDocument::ClearCharacterFormatting() {
    resetCharacterFormats(*this, *this);
    if (header_)
        resetCharacterFormats(*header_, *this);
    if (footer_)
        resetCharacterFormats(*footer_, *this);
}

void TRichTextDocument::InsertPageField(QTextCursor& cursor, TPageField field) {
    QTextCharFormat f = cursor.charFormat();
    f.setAnchor(true);
    f.setAnchorNames({field == TPageField::PageNumber ? kPageNumberAnchor : kPageCountAnchor});
    cursor.insertText(QStringLiteral("#"), f);
    QTextCharFormat after = f;
    after.setAnchor(false);
    after.setAnchorNames({});
    cursor.setCharFormat(after);
}

std::unique_ptr<TRichTextDocument> TRichTextDocument::FilledPart(TRichTextDocument& part, int page,
                                                                 int pages) {
    std::unique_ptr<TRichTextDocument> filled(new TRichTextDocument(PartTag{}, part.parent()));
    filled->setParent(nullptr);
    filled->setDefaultFont(part.defaultFont());
    copyText(*filled, part);
    filled->setTextWidth(part.textWidth());
    struct Field {
        int position;
        int length;
        QString text;
    };
    QList<Field> fields;
    for (QTextBlock b = filled->begin(); b.isValid(); b = b.next())
        for (QTextBlock::iterator it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QStringList names = fragment.charFormat().anchorNames();
            if (names.contains(kPageNumberAnchor))
                fields.push_back({fragment.position(), fragment.length(), QString::number(page)});
            else if (names.contains(kPageCountAnchor))
                fields.push_back({fragment.position(), fragment.length(), QString::number(pages)});
        }
    QTextCursor c(filled.get());
    for (qsizetype i = fields.size() - 1; i >= 0; --i) {
        c.setPosition(fields[i].position);
        c.setPosition(fields[i].position + fields[i].length, QTextCursor::KeepAnchor);
        QTextCharFormat f = c.charFormat();
        f.setAnchor(false);
        f.setAnchorNames({});
        c.insertText(fields[i].text, f);
    }
    return filled;
}

QString TRichTextDocument::styleData() const {
    QJsonObject o;
    QJsonObject standard;
    standard["font"] = defaultFont().family();
    standard["size"] = defaultFont().pointSizeF();
    o["standard"] = standard;
    QJsonArray sheet;
    for (const TParagraphStyle& s : styles_)
        sheet.append(styleToJson(s));
    o["styles"] = sheet;
    const auto names = [](const QTextDocument* doc) {
        return doc ? QJsonArray::fromStringList(blockStyleNames(*doc)) : QJsonArray();
    };
    o["body"] = names(this);
    o["header"] = names(header_);
    o["footer"] = names(footer_);
    const auto extras = [&o](const char* key, const QTextDocument* doc) {
        const QJsonArray tabs = blockTabs(doc);
        const QJsonArray pictures = pictureCodes(doc);
        const QJsonArray margins = blockMargins(doc);
        if (!margins.isEmpty())
            o[QStringLiteral("%1Margins").arg(QLatin1String(key))] = margins;
        if (!tabs.isEmpty())
            o[QStringLiteral("%1Tabs").arg(QLatin1String(key))] = tabs;
        if (!pictures.isEmpty())
            o[QStringLiteral("%1Pictures").arg(QLatin1String(key))] = pictures;
    };
    extras("body", this);
    extras("header", header_);
    extras("footer", footer_);
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

QString TRichTextDocument::AsString() const {
    const TRichTextPage plain;
    const bool simple =
        !HasHeader() && !HasFooter() && styles_.isEmpty() && blockStyleNames(*this).isEmpty() &&
        blockTabs(this).isEmpty() && blockMargins(this).isEmpty() && pictureCodes(this).isEmpty() &&
        page_.headerDistance == plain.headerDistance && page_.footerDistance == plain.footerDistance;
    if (simple)
        return QStringLiteral("%1 1 page=%2x%3 margins=%4,%5,%6,%7-->\n")
                   .arg(kEnvelopeStart)
                   .arg(page_.width)
                   .arg(page_.height)
                   .arg(page_.marginLeft)
                   .arg(page_.marginTop)
                   .arg(page_.marginRight)
                   .arg(page_.marginBottom) +
               toHtml();
    const QString header = HasHeader() ? header_->toHtml() : QString();
    const QString footer = HasFooter() ? footer_->toHtml() : QString();
    const QString styles = styleData();
    return QStringLiteral("%1 2 page=%2x%3 margins=%4,%5,%6,%7 distances=%8,%9 parts=%10,%11,%12-->\n")
               .arg(kEnvelopeStart)
               .arg(page_.width)
               .arg(page_.height)
               .arg(page_.marginLeft)
               .arg(page_.marginTop)
               .arg(page_.marginRight)
               .arg(page_.marginBottom)
               .arg(page_.headerDistance)
               .arg(page_.footerDistance)
               .arg(header.size())
               .arg(footer.size())
               .arg(styles.size()) +
           header + footer + styles + toHtml();
}

void TRichTextDocument::SetAsString(const QString& stored) {
    TRichTextPage page;
    QString body = stored;
    QString header;
    QString footer;
    QJsonObject styles;
    if (stored.startsWith(kEnvelopeStart)) {
        static const QRegularExpression envelope1(
            QStringLiteral("^<!--corvane-richtext 1 page=(\\d{1,6})x(\\d{1,6}) "
                           "margins=(\\d{1,6}),(\\d{1,6}),(\\d{1,6}),(\\d{1,6})-->\\r?\\n?"));
        static const QRegularExpression envelope2(QStringLiteral(
            "^<!--corvane-richtext 2 page=(\\d{1,6})x(\\d{1,6}) "
            "margins=(\\d{1,6}),(\\d{1,6}),(\\d{1,6}),(\\d{1,6}) distances=(\\d{1,6}),(\\d{1,6}) "
            "parts=(\\d{1,9}),(\\d{1,9}),(\\d{1,9})-->\\r?\\n?"));
        QRegularExpressionMatch m = envelope1.match(stored);
        const bool second = !m.hasMatch();
        if (second)
            m = envelope2.match(stored);
        if (!m.hasMatch())
            throw ERichTextError(QStringLiteral("The stored rich text has a broken page envelope."));
        page = {m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(),
                m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt()};
        if (page.width < 1 || page.height < 1 || page.width > kMaxTwips || page.height > kMaxTwips ||
            page.marginLeft + page.marginRight >= page.width ||
            page.marginTop + page.marginBottom >= page.height)
            throw ERichTextError(
                QStringLiteral(
                    "The stored rich text has a page of %1 x %2 twips with margins that do not fit.")
                    .arg(page.width)
                    .arg(page.height));
        body = stored.mid(m.capturedLength());
        if (second) {
            page.headerDistance = m.captured(7).toInt();
            page.footerDistance = m.captured(8).toInt();
            if (page.headerDistance >= page.height || page.footerDistance >= page.height)
                throw ERichTextError(
                    QStringLiteral("The stored rich text has header or footer distances beyond its page."));
            const qint64 h = m.captured(9).toLongLong();
            const qint64 f = m.captured(10).toLongLong();
            const qint64 st = m.captured(11).toLongLong();
            if (h + f + st > body.size())
                throw ERichTextError(QStringLiteral("The stored rich text is cut short."));
            header = body.left(h);
            footer = body.mid(h, f);
            const QString styleText = body.mid(h + f, st);
            body = body.mid(h + f + st);
            if (!styleText.isEmpty()) {
                QJsonParseError error;
                const QJsonDocument json = QJsonDocument::fromJson(styleText.toUtf8(), &error);
                if (error.error != QJsonParseError::NoError || !json.isObject())
                    throw ERichTextError(QStringLiteral("The stored rich text has broken style data."));
                styles = json.object();
            }
        }
    }
    QList<TParagraphStyle> sheet;
    for (const QJsonValue& v : styles["styles"].toArray())
        if (sheet.size() < kMaxStyles && v.isObject())
            sheet << styleFromJson(v.toObject());
    const QJsonObject standard = styles["standard"].toObject();
    QFont font = defaultFont();
    if (!standard.isEmpty()) {
        if (!standard["font"].toString().isEmpty())
            font.setFamily(standard["font"].toString());
        const double size = standard["size"].toDouble();
        if (size > 0 && size < 1638)
            font.setPointSizeF(size);
    }
    setDefaultFont(font);
    styles_ = sheet;
    if (Qt::mightBeRichText(body)) {
        setHtml(body);
        hasFloats_ = hasFloats_ || body.contains(QLatin1String("float"));
    } else
        setPlainText(body);
    applyBlockStyleNames(*this, namesFromJson(styles["body"]));
    const auto loadPart = [&](TRichTextDocument* (TRichTextDocument::*make)(), TRichTextDocument* existing,
                              const QString& html, const char* key) {
        if (html.isEmpty()) {
            if (existing)
                existing->clear();
            return;
        }
        TRichTextDocument* part = (this->*make)();
        part->setDefaultFont(font);
        part->setHtml(html);
        applyBlockStyleNames(*part, namesFromJson(styles[QLatin1String(key)]));
        applyBlockTabs(*part, styles[QStringLiteral("%1Tabs").arg(QLatin1String(key))]);
        applyBlockMargins(*part, styles[QStringLiteral("%1Margins").arg(QLatin1String(key))]);
        part->applyPictureCodes(styles[QStringLiteral("%1Pictures").arg(QLatin1String(key))]);
    };
    loadPart(&TRichTextDocument::Header, header_, header, "header");
    loadPart(&TRichTextDocument::Footer, footer_, footer, "footer");
    applyBlockTabs(*this, styles["bodyTabs"]);
    applyBlockMargins(*this, styles["bodyMargins"]);
    ConvertFormFeeds();
    page_ = page;
    applyPage();
    applyPictureCodes(styles["bodyPictures"]);
}

void TRichTextDocument::applyPictureCodes(const QJsonValue& stored) {
    const QJsonArray codes = stored.toArray();
    if (codes.isEmpty())
        return;
    std::vector<int> positions;
    forEachPicture(*this,
                   [&positions](int position, const QTextImageFormat&) { positions.push_back(position); });
    // Loading is no step the user could undo.
    const bool undo = isUndoRedoEnabled();
    setUndoRedoEnabled(false);
    for (size_t i = 0; i < positions.size() && i < size_t(codes.size()); ++i) {
        const int code = codes.at(qsizetype(i)).toInt();
        if (code != 0)
            placePicture(positions[i], TPicturePlacement::FromCode(code), false);
    }
    setUndoRedoEnabled(undo);
}

bool TRichTextDocument::SetAsStringOrPlainText(const QString& stored, const TRichTextPage& fallback) {
    if (stored.startsWith(kEnvelopeStart)) {
        try {
            SetAsString(stored);
            return true;
        } catch (const ERichTextError&) {
        }
    }
    styles_.clear();
    if (header_)
        header_->clear();
    if (footer_)
        footer_->clear();
    setDefaultFont(FixedDefaultFont());
    setPlainText(stored);
    ConvertFormFeeds();
    page_ = fallback;
    applyPage();
    return false;
}

void TRichTextDocument::CopyFrom(const TRichTextDocument& source) {
    pictures_ = source.pictures_;
    styles_ = source.styles_;
    setDefaultFont(source.defaultFont());
    hasFloats_ = hasFloats_ || source.hasFloats_;
    copyText(*this, source);
    const auto copyPart = [](const TRichTextDocument* from, TRichTextDocument* existing,
                             TRichTextDocument* (TRichTextDocument::*make)(), TRichTextDocument& to) {
        if (hasContent(from))
            copyText(*(to.*make)(), *from);
        else if (existing)
            existing->clear();
    };
    copyPart(source.header_, header_, &TRichTextDocument::Header, *this);
    copyPart(source.footer_, footer_, &TRichTextDocument::Footer, *this);
    page_ = source.page_;
    applyPage();
}

void TRichTextDocument::Relayout() {
    markContentsDirty(0, characterCount());
    documentLayout()->documentSize(); // lays out now
}

namespace {

// A value's line breaks, of any kind, break the line within its paragraph.
QString withLineBreaks(const QString& value) {
    QString text = value;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    for (QChar& c : text)
        if (c == u'\r' || c == u'\n' || c == QChar::ParagraphSeparator)
            c = QChar::LineSeparator;
    return text;
}

// Puts `value` in place of the selection of `cursor`, in the format of the selection's first
// character.
void placeValue(QTextCursor& cursor, const QString& value) {
    QTextCursor probe(cursor.document());
    probe.setPosition(cursor.selectionStart() + 1);
    const QTextCharFormat format = probe.charFormat();
    cursor.insertText(withLineBreaks(value), format);
}

} // namespace

int TRichTextDocument::ReplaceAll(const QString& search, const QString& value) {
    if (search.isEmpty())
        return 0;
    int count = 0;
    QTextCursor edit(this);
    edit.beginEditBlock();
    QTextCursor found = find(search, 0);
    while (!found.isNull()) {
        placeValue(found, value);
        ++count;
        found = find(search, found.position());
    }
    edit.endEditBlock();
    return count;
}

int TRichTextDocument::ReplacePlaceholders(const QHash<QString, QString>& values) {
    if (values.isEmpty())
        return 0;
    struct Match {
        int position;
        int length;
        const QString* value;
    };
    std::vector<Match> matches;
    for (QTextBlock b = begin(); b.isValid(); b = b.next()) {
        const QString text = b.text();
        qsizetype open = text.indexOf(u'[');
        while (open >= 0) {
            const qsizetype close = text.indexOf(u']', open + 1);
            if (close < 0)
                break;
            const qsizetype nested = text.indexOf(u'[', open + 1);
            if (nested >= 0 && nested < close) {
                open = nested; // "[[NAME]": the inner bracket opens the placeholder
                continue;
            }
            const auto it = values.constFind(text.mid(open + 1, close - open - 1).toUpper());
            if (it != values.constEnd())
                matches.push_back({b.position() + int(open), int(close - open + 1), &it.value()});
            open = text.indexOf(u'[', close + 1);
        }
    }
    if (matches.empty())
        return 0;
    QTextCursor edit(this);
    edit.beginEditBlock();
    // From the last to the first, so that the positions found stay true.
    for (auto m = matches.rbegin(); m != matches.rend(); ++m) {
        QTextCursor cursor(this);
        cursor.setPosition(m->position);
        cursor.setPosition(m->position + m->length, QTextCursor::KeepAnchor);
        placeValue(cursor, *m->value);
    }
    edit.endEditBlock();
    return int(matches.size());
}

void TRichTextDocument::ConvertFormFeeds() {
    for (QTextBlock b = begin(); b.isValid(); b = b.next()) {
        const qsizetype at = b.text().indexOf(u'\f');
        if (at < 0)
            continue;
        QTextCursor cursor(this);
        cursor.setPosition(b.position() + int(at));
        cursor.deleteChar();
        QTextBlockFormat format = cursor.blockFormat();
        format.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
        cursor.insertBlock(format);
        b = cursor.block().previous(); // the new paragraph is looked at next
    }
}

void TRichTextDocument::SetPage(const TRichTextPage& page) {
    page_ = page;
    applyPage();
}

void TRichTextDocument::applyPage() {
    if (isPart_)
        return;
    const double width = TwipsToLayout(page_.width - page_.marginLeft - page_.marginRight);
    if (header_)
        header_->setTextWidth(width);
    if (footer_)
        footer_->setTextWidth(width);
    setPageSize(QSizeF(TwipsToLayout(page_.width), TwipsToLayout(page_.height)));
    QTextFrameFormat format = rootFrame()->frameFormat();
    format.setLeftMargin(TwipsToLayout(page_.marginLeft));
    format.setTopMargin(TwipsToLayout(page_.marginTop));
    format.setRightMargin(TwipsToLayout(page_.marginRight));
    format.setBottomMargin(TwipsToLayout(page_.marginBottom));
    rootFrame()->setFrameFormat(format);
}

int TRichTextDocument::PageCount() {
    // Qt's own count takes the bottom margin after the last line as one more page when the
    // text ends near a page's foot; the page of the last line is the one that counts.
    const QTextBlock last = lastBlock();
    const QRectF box = documentLayout()->blockBoundingRect(last);
    const QTextLayout* layout = last.layout();
    double top = box.top();
    if (layout && layout->lineCount() > 0)
        top += layout->lineAt(layout->lineCount() - 1).y();
    return qMax(1, static_cast<int>(top / pageSize().height()) + 1);
}

void TRichTextDocument::PaintPage(QPainter& painter, int index, const QRectF& target) {
    const QSizeF page = pageSize();
    painter.save();
    painter.translate(target.topLeft());
    painter.scale(target.width() / page.width(), target.height() / page.height());
    painter.setClipRect(QRectF(QPointF(0, 0), page));
    painter.save();
    painter.translate(0, -index * page.height());
    drawPageContent(painter, QRectF(QPointF(0, index * page.height()), page), QColor());
    painter.restore();
    if (!isPart_ && (HasHeader() || HasFooter())) {
        const int pages = PageCount();
        if (HasHeader())
            paintPart(painter, *header_, index + 1, pages, true);
        if (HasFooter())
            paintPart(painter, *footer_, index + 1, pages, false);
    }
    painter.restore();
}

void TRichTextDocument::paintPart(QPainter& painter, TRichTextDocument& part, int page, int pages, bool top) {
    const std::unique_ptr<TRichTextDocument> filled = FilledPart(part, page, pages);
    const double height = filled->documentLayout()->documentSize().height();
    const double y = top ? TwipsToLayout(page_.headerDistance)
                         : TwipsToLayout(page_.height - page_.footerDistance) - height;
    painter.save();
    painter.translate(TwipsToLayout(page_.marginLeft), y);
    QAbstractTextDocumentLayout::PaintContext context;
    context.clip = QRectF(QPointF(0, 0), QSizeF(filled->textWidth(), height));
    filled->DrawLayout(painter, context);
    painter.restore();
}

QRectF TRichTextDocument::BodyRect() const {
    return QRectF(TwipsToLayout(page_.marginLeft), TwipsToLayout(page_.marginTop),
                  TwipsToLayout(page_.width - page_.marginLeft - page_.marginRight),
                  TwipsToLayout(page_.height - page_.marginTop - page_.marginBottom));
}

void TRichTextDocument::PaintPageAt(QPainter& painter, int index, const QPointF& topLeft, double dpiX,
                                    double dpiY) {
    const QSizeF page = pageSize();
    painter.save();
    painter.translate(topLeft);
    painter.scale(dpiX / kLayoutDpi, dpiY / kLayoutDpi);
    painter.setClipRect(QRectF(QPointF(0, 0), page), Qt::IntersectClip);
    painter.translate(0, -index * page.height());
    drawPageContent(painter, QRectF(QPointF(0, index * page.height()), page), Qt::black);
    painter.restore();
}

namespace {

// The lines of a laid-out paragraph in layout units of the whole document.
struct LaidOutLine {
    double top;
    double bottom;
};

// Those of `block` when it reaches into `page`; none otherwise.
std::vector<LaidOutLine> linesOf(QAbstractTextDocumentLayout& layout, const QTextBlock& block,
                                 const QRectF& page) {
    std::vector<LaidOutLine> lines;
    const QTextLayout* text = block.layout();
    if (!text || !block.isVisible())
        return lines;
    const QRectF rect = layout.blockBoundingRect(block);
    if (rect.bottom() < page.top() || rect.top() > page.bottom())
        return lines;
    const double origin = rect.top();
    for (int i = 0; i < text->lineCount(); ++i) {
        const QTextLine line = text->lineAt(i);
        lines.push_back({origin + line.y(), origin + line.y() + line.height()});
    }
    return lines;
}

// Whether a frame inside `frame` (at `offset`) lies across the page but wholly outside `clip`:
// the layout would leave it out.
bool frameLeftOut(QAbstractTextDocumentLayout& layout, QTextFrame* frame, QPointF offset, const QRectF& page,
                  const QRectF& clip) {
    for (QTextFrame* child : frame->childFrames()) {
        const QRectF rect = layout.frameBoundingRect(child).translated(offset);
        const bool onPage = rect.bottom() >= page.top() && rect.top() <= page.bottom();
        const bool inClip = rect.bottom() >= clip.top() && rect.top() <= clip.bottom();
        if ((onPage && !inClip) || frameLeftOut(layout, child, rect.topLeft(), page, clip))
            return true;
    }
    return false;
}

} // namespace

QRectF TRichTextDocument::pageLayoutClip(const QRectF& page) {
    // Qt draws of a paragraph the lines from the last one wholly above the clip down to the
    // last one starting on or above its bottom edge; a painter's clip only hides them, and a PDF
    // keeps hidden text in its text layer. A line belongs to the page its middle lies on: the
    // clip's top goes just below the first such line of a paragraph carried over from the page
    // before, its bottom just above the first line of the next page.
    QAbstractTextDocumentLayout& layout = *documentLayout();
    const auto belongs = [&](const LaidOutLine& line) {
        const double middle = (line.top + line.bottom) / 2;
        return middle >= page.top() && middle < page.bottom();
    };
    // Qt compares in 1/64 of a unit: a tenth of one keeps a line clear of the edge.
    constexpr double kNudge = 0.1;
    double top = page.top();
    double bottom = page.bottom() - kNudge;
    for (QTextBlock block = begin(); block.isValid(); block = block.next()) {
        const std::vector<LaidOutLine> lines = linesOf(layout, block, page);
        for (size_t i = 0; i < lines.size(); ++i) {
            if (i > 0 && belongs(lines[i]) && !belongs(lines[i - 1]))
                top = std::max(top, lines[i].bottom + kNudge);
            if (lines[i].top <= bottom && !belongs(lines[i]) && lines[i].bottom > page.bottom())
                bottom = std::min(bottom, lines[i].top - kNudge);
        }
    }
    const QRectF clip(QPointF(page.left(), top), QPointF(page.right(), bottom));
    if (top == page.top() && bottom == page.bottom() - kNudge)
        return clip;
    // The narrowed clip must draw exactly the lines of the page and leave out nothing else that
    // is on it; where it cannot (paragraphs side by side in table cells), the page it is.
    for (QTextBlock block = begin(); block.isValid(); block = block.next()) {
        const std::vector<LaidOutLine> lines = linesOf(layout, block, page);
        if (lines.empty())
            continue;
        const bool drawn = lines.back().bottom >= clip.top() && lines.front().top <= clip.bottom();
        size_t first = 0;
        size_t last = lines.size();
        for (size_t i = 0; i < lines.size(); ++i) {
            if (lines[i].top > clip.bottom()) {
                last = i;
                break;
            }
            if (lines[i].bottom < clip.top())
                first = i;
        }
        for (size_t i = 0; i < lines.size(); ++i)
            if (belongs(lines[i]) != (drawn && i >= first && i < last))
                return page;
    }
    if (frameLeftOut(layout, rootFrame(), QPointF(), page, clip))
        return page;
    return clip;
}

void TRichTextDocument::drawPageContent(QPainter& painter, const QRectF& page, const QColor& text) {
    QAbstractTextDocumentLayout::PaintContext context;
    context.clip = pageLayoutClip(page);
    if (text.isValid())
        context.palette.setColor(QPalette::Text, text);
    drawLayout(painter, context, page);
}

void TRichTextDocument::DrawLayout(QPainter& painter,
                                   const QAbstractTextDocumentLayout::PaintContext& context) {
    drawLayout(painter, context, context.clip);
}

void TRichTextDocument::drawLayout(QPainter& painter,
                                   const QAbstractTextDocumentLayout::PaintContext& context,
                                   const QRectF& pictureArea) {
    forEachPicture(*this, [&](int position, const QTextImageFormat& f) {
        if (placementOf(f).Form() != TPictureForm::UnderText)
            return;
        const QRectF rect = PictureRect(position);
        if (!pictureArea.isValid() || rect.intersects(pictureArea)) {
            const QImage image = pictureImage(this, f);
            if (!image.isNull())
                painter.drawImage(rect, image);
        }
    });
    documentLayout()->draw(&painter, context);
}

std::optional<TPicturePlacement> TRichTextDocument::PicturePlacement(int position) const {
    QTextCursor c(const_cast<TRichTextDocument*>(this));
    if (position < 0 || position + 1 >= characterCount())
        return std::nullopt;
    c.setPosition(position + 1);
    const QTextCharFormat f = c.charFormat();
    if (!f.isImageFormat() || characterAt(position) != QChar::ObjectReplacementCharacter)
        return std::nullopt;
    return placementOf(f);
}

bool TRichTextDocument::SetPicturePlacement(int position, TPicturePlacement placement) {
    if (!PicturePlacement(position))
        return false;
    placePicture(position, placement, placement.Wrap == TPictureWrap::Automatic);
    return true;
}

void TRichTextDocument::placePicture(int position, const TPicturePlacement& wanted, bool sideFromLayout) {
    TPicturePlacement placement = wanted;
    if (sideFromLayout && placement.Position != TPicturePosition::Character) {
        const QRectF rect = PictureRect(position);
        const double middle = isPart_
                                  ? textWidth() / 2
                                  : TwipsToLayout(page_.marginLeft) +
                                        TwipsToLayout(page_.width - page_.marginLeft - page_.marginRight) / 2;
        placement.Right = !rect.isEmpty() && rect.center().x() > middle;
    }
    QTextCursor c(this);
    c.setPosition(position);
    c.setPosition(position + 1, QTextCursor::KeepAnchor);
    QTextImageFormat f = c.charFormat().toImageFormat();
    f.setObjectIndex(-1);
    f.setProperty(kPlacementProperty, placement.Code());
    switch (placement.Form()) {
    case TPictureForm::FloatLeft:
        c.insertImage(f, QTextFrameFormat::FloatLeft);
        break;
    case TPictureForm::FloatRight:
        c.insertImage(f, QTextFrameFormat::FloatRight);
        break;
    default:
        c.insertImage(f);
        break;
    }
    if (placement.Form() == TPictureForm::FloatLeft || placement.Form() == TPictureForm::FloatRight)
        hasFloats_ = true;
    forgetRemovedFloats();
}

void TRichTextDocument::forgetRemovedFloats() {
    // Qt's layout keeps a floating picture's room after the picture is gone, even through a
    // full relayout; only new layout data of the frames lets it go.
    const std::function<void(QTextFrame*)> reset = [&reset](QTextFrame* frame) {
        for (QTextFrame* child : frame->childFrames())
            reset(child);
        frame->setLayoutData(nullptr);
    };
    reset(rootFrame());
    markContentsDirty(0, characterCount());
}

int TRichTextDocument::SelectedPicture(const QTextCursor& cursor) {
    if (cursor.selectionEnd() - cursor.selectionStart() != 1 || !cursor.document())
        return -1;
    const int position = cursor.selectionStart();
    QTextCursor c(cursor.document());
    c.setPosition(position + 1);
    return c.charFormat().isImageFormat() &&
                   cursor.document()->characterAt(position) == QChar::ObjectReplacementCharacter
               ? position
               : -1;
}

QRectF TRichTextDocument::PictureRect(int position) {
    const std::optional<TPicturePlacement> placement = PicturePlacement(position);
    if (!placement)
        return {};
    // The cursor's formats leave out the object a floating picture is laid out by.
    QTextImageFormat f;
    const QTextBlock of = findBlock(position);
    for (QTextBlock::iterator it = of.begin(); !it.atEnd(); ++it)
        if (it.fragment().contains(position))
            f = it.fragment().charFormat().toImageFormat();
    documentLayout()->documentSize(); // lays out what is pending
    const QSizeF size = naturalSize(this, f);
    const TPictureForm form = placement->Form();
    if (form == TPictureForm::FloatLeft || form == TPictureForm::FloatRight) {
        if (auto* frame = qobject_cast<QTextFrame*>(objectForFormat(f)))
            return documentLayout()->frameBoundingRect(frame);
        return {};
    }
    const QTextBlock block = findBlock(position);
    const QTextLayout* layout = block.layout();
    if (!layout)
        return {};
    const int inBlock = position - block.position();
    const QTextLine line = layout->lineForTextPosition(inBlock);
    if (!line.isValid())
        return {};
    const QPointF origin = layout->position();
    double x = origin.x() + line.cursorToX(inBlock);
    double y = origin.y() + line.y();
    if (form == TPictureForm::OwnLine)
        x += ownLineOffset(this, position, lineWidthAt(this, position), size.width());
    if (form == TPictureForm::Inline || form == TPictureForm::OwnLine)
        y += line.ascent() - size.height();
    return QRectF(QPointF(x, y), size);
}

int TRichTextDocument::PictureAt(const QPointF& point) {
    int over = -1;
    int under = -1;
    std::vector<std::pair<int, bool>> pictures;
    forEachPicture(*this, [&pictures](int position, const QTextImageFormat& f) {
        pictures.push_back({position, placementOf(f).UnderText});
    });
    for (const auto& [position, isUnder] : pictures)
        if (PictureRect(position).contains(point))
            (isUnder ? under : over) = position;
    return over >= 0 ? over : under;
}

QString TRichTextDocument::DataUriOf(const QImage& image) {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64());
}

QVariant TRichTextDocument::loadResource(int type, const QUrl& name) {
    if (type != QTextDocument::ImageResource ||
        name.scheme().compare(QLatin1String("data"), Qt::CaseInsensitive) != 0)
        return {};
    const QString text = name.toString(QUrl::FullyEncoded);
    const auto known = pictures_.constFind(text);
    if (known != pictures_.constEnd())
        return known.value();
    const qsizetype comma = text.indexOf(u',');
    if (comma < 0)
        return {};
    const QString meta = text.mid(5, comma - 5);
    const QByteArray data = QByteArray::fromPercentEncoding(text.mid(comma + 1).toLatin1());
    const QByteArray bytes =
        meta.endsWith(QLatin1String(";base64"), Qt::CaseInsensitive) ? QByteArray::fromBase64(data) : data;
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    if (!size.isValid() || qint64(size.width()) * size.height() > kMaxPicturePixels)
        return {};
    const QImage image = reader.read();
    if (image.isNull())
        return {};
    pictures_.insert(text, image);
    return image;
}

#include "RichTextDocument.moc"
