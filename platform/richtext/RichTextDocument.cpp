#include "RichTextDocument.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QPainter>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextFrame>
#include <QTextImageFormat>
#include <QTextLayout>
#include <QTextObjectInterface>
#include <QUrl>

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
    page_ = page;
    applyPage();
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
    return image;
}

#include "RichTextDocument.moc"
