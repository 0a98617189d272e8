#include "RichTextDocument.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QPainter>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTextFrame>
#include <QTextImageFormat>
#include <QTextLayout>
#include <QTextObjectInterface>
#include <QUrl>

#include <vector>

namespace {

const QString kEnvelopeStart = QStringLiteral("<!--corvane-richtext");

// One inch is 1440 twips; a page may be at most 100 inches on a side.
constexpr int kMaxTwips = 144000;

} // namespace

// Draws pictures from the document's resources only. Qt's own picture handler loads a file of
// the picture's name when the document has no such resource, which would let a stored text read
// files of the machine it is shown on.
class TEmbeddedPictures : public QObject, public QTextObjectInterface {
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)
public:
    using QObject::QObject;

    QSizeF intrinsicSize(QTextDocument* doc, int, const QTextFormat& format) override {
        const QTextImageFormat f = format.toImageFormat();
        const QImage image = picture(doc, f);
        double w = f.width() > 0 ? f.width() : -1;
        double h = f.height() > 0 ? f.height() : -1;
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

    void drawObject(QPainter* painter, const QRectF& rect, QTextDocument* doc, int,
                    const QTextFormat& format) override {
        const QImage image = picture(doc, format.toImageFormat());
        if (!image.isNull())
            painter->drawImage(rect, image);
    }

private:
    static QImage picture(QTextDocument* doc, const QTextImageFormat& format) {
        const QVariant v = doc->resource(QTextDocument::ImageResource, QUrl(format.name()));
        if (v.userType() == QMetaType::QImage)
            return v.value<QImage>();
        if (v.userType() == QMetaType::QByteArray)
            return QImage::fromData(v.toByteArray());
        return {};
    }
};

TRichTextDocument::TRichTextDocument(QObject* parent)
    : QTextDocument(parent), layoutDevice_(1, 1, QImage::Format_RGB32) {
    const int dotsPerMeter = qRound(kLayoutDpi / 0.0254);
    layoutDevice_.setDotsPerMeterX(dotsPerMeter);
    layoutDevice_.setDotsPerMeterY(dotsPerMeter);
    // Design metrics: glyph advances come from the font's outlines, not from hinting at the
    // layout resolution, so a painted line is as long at 96 dpi as at 600.
    setUseDesignMetrics(true);
    // Text without a font of its own is set in one fixed font, whatever the desktop's is.
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(10);
    setDefaultFont(font);
    documentLayout()->setPaintDevice(&layoutDevice_);
    documentLayout()->registerHandler(QTextFormat::ImageObject, new TEmbeddedPictures(this));
    setDocumentMargin(0);
    applyPage();
}

QString TRichTextDocument::AsString() const {
    return QStringLiteral("%1 1 page=%2x%3 margins=%4,%5,%6,%7-->\n")
               .arg(kEnvelopeStart)
               .arg(page_.width)
               .arg(page_.height)
               .arg(page_.marginLeft)
               .arg(page_.marginTop)
               .arg(page_.marginRight)
               .arg(page_.marginBottom) +
           toHtml();
}

void TRichTextDocument::SetAsString(const QString& stored) {
    TRichTextPage page;
    QString body = stored;
    if (stored.startsWith(kEnvelopeStart)) {
        static const QRegularExpression envelope(
            QStringLiteral("^<!--corvane-richtext 1 page=(\\d{1,6})x(\\d{1,6}) "
                           "margins=(\\d{1,6}),(\\d{1,6}),(\\d{1,6}),(\\d{1,6})-->\\r?\\n?"));
        const QRegularExpressionMatch m = envelope.match(stored);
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
    }
    if (Qt::mightBeRichText(body))
        setHtml(body);
    else
        setPlainText(body);
    ConvertFormFeeds();
    page_ = page;
    applyPage();
}

bool TRichTextDocument::SetAsStringOrPlainText(const QString& stored, const TRichTextPage& fallback) {
    if (stored.startsWith(kEnvelopeStart)) {
        try {
            SetAsString(stored);
            return true;
        } catch (const ERichTextError&) {
        }
    }
    setPlainText(stored);
    ConvertFormFeeds();
    page_ = fallback;
    applyPage();
    return false;
}

void TRichTextDocument::CopyFrom(const TRichTextDocument& source) {
    pictures_ = source.pictures_;
    clear();
    QTextCursor(this).insertFragment(QTextDocumentFragment(&source));
    // The first paragraph takes the format of the paragraph it went into; give it its own.
    QTextCursor(this).setBlockFormat(source.begin().blockFormat());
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
    painter.translate(0, -index * page.height());
    QAbstractTextDocumentLayout::PaintContext context;
    context.clip = QRectF(QPointF(0, index * page.height()), page);
    documentLayout()->draw(&painter, context);
    painter.restore();
}

void TRichTextDocument::PaintPageAt(QPainter& painter, int index, const QPointF& topLeft, double dpiX,
                                    double dpiY) {
    const QSizeF page = pageSize();
    painter.save();
    painter.translate(topLeft);
    painter.scale(dpiX / kLayoutDpi, dpiY / kLayoutDpi);
    painter.setClipRect(QRectF(QPointF(0, 0), page), Qt::IntersectClip);
    painter.translate(0, -index * page.height());
    QAbstractTextDocumentLayout::PaintContext context;
    context.clip = QRectF(QPointF(0, index * page.height()), page);
    context.palette.setColor(QPalette::Text, Qt::black);
    documentLayout()->draw(&painter, context);
    painter.restore();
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
    const QImage image = QImage::fromData(bytes);
    if (image.isNull())
        return {};
    pictures_.insert(text, image);
    return image;
}

#include "RichTextDocument.moc"
