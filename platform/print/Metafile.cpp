/*
 * Records label drawing into a page's QPicture: the canvas opens a QPainter on its own recording,
 * maps each call's logical coordinates through the current map mode into page space, and hands the
 * picture to the page only in its destructor, so all drawing must happen while the canvas lives.
 */
#include "platform/print/Metafile.h"

#include "platform/print/PictureReplay.h"

#include <QFontMetrics>

// A resolution of zero or less falls back to 96 per inch, which also keeps SetMapMode from
// dividing by zero.
TMetafileCanvas::TMetafileCanvas(TMetafile& page, int referenceDpiX, int referenceDpiY)
    : FPage(page), FReferenceDpiX(referenceDpiX > 0 ? referenceDpiX : 96),
      FReferenceDpiY(referenceDpiY > 0 ? referenceDpiY : 96), FPen(Qt::black),
      FBrush(Qt::white, Qt::SolidPattern) {
    FPen.setWidth(1);
    FPainter.begin(&FRecording);
    SetMapMode(MM_TEXT);
}

TMetafileCanvas::~TMetafileCanvas() {
    // The painter is ended before the copy, so the page receives the finished recording.
    FPainter.end();
    FPage.SetPicture(FRecording);
}

void TMetafileCanvas::SetMapMode(TMapMode mode) {
    FMapMode = mode;
    FPainter.resetTransform();
    // One printer pixel becomes 2540/dpi hundredths of a millimetre: at 300 dpi, x = 300 lands at
    // 2540, one inch. MM_HIMETRIC needs no scale, only the sign of y turned in toPainter.
    if (mode == MM_TEXT)
        FPainter.scale(2540.0 / FReferenceDpiX, 2540.0 / FReferenceDpiY);
}

QPointF TMetafileCanvas::toPainter(int x, int y) const {
    // MM_HIMETRIC's y grows upward; the painter works in page space with y downward.
    if (FMapMode == MM_HIMETRIC)
        return QPointF(x, -double(y));
    return QPointF(x, y);
}

QRectF TMetafileCanvas::rectToPainter(int x1, int y1, int x2, int y2) const {
    // Turning y's sign swaps top and bottom, hence normalized(): MM_HIMETRIC corners (0, 0) and
    // (100, -50) become (0, 0) to (100, 50).
    return QRectF(toPainter(x1, y1), toPainter(x2, y2)).normalized();
}

void TMetafileCanvas::applyPen() {
    QPen pen = FPen;
    if (pen.widthF() <= 1) {
        // A cosmetic pen of width 0 stays one device pixel under any scale; otherwise an MM_TEXT
        // width of 1 would be scaled to 2540/dpi page units.
        pen.setWidth(0);
        pen.setCosmetic(true);
    }
    FPainter.setPen(pen);
}

void TMetafileCanvas::applyBrush() {
    FPainter.setBrush(FBrush);
}

QFont TMetafileCanvas::painterFont() const {
    QFont font = FFont;
    // A pixel-sized font is read at 96 per inch; 10 points at FontPixelsPerInch 2540 gives 352
    // logical units, and anything below 1 becomes 1.
    const double points = FFont.pointSizeF() > 0 ? FFont.pointSizeF() : FFont.pixelSize() * 72.0 / 96.0;
    const int pixels = static_cast<int>(points * FFontPixelsPerInch / 72.0);
    font.setPixelSize(pixels > 0 ? pixels : 1);
    return font;
}

void TMetafileCanvas::MoveTo(int x, int y) {
    FPenPos = QPoint(x, y);
}

void TMetafileCanvas::LineTo(int x, int y) {
    applyPen();
    FPainter.drawLine(toPainter(FPenPos.x(), FPenPos.y()), toPainter(x, y));
    FPenPos = QPoint(x, y);
}

void TMetafileCanvas::Rectangle(int x1, int y1, int x2, int y2) {
    applyPen();
    applyBrush();
    FPainter.drawRect(rectToPainter(x1, y1, x2, y2));
}

void TMetafileCanvas::RoundRect(int x1, int y1, int x2, int y2, int w, int h) {
    applyPen();
    applyBrush();
    const QRectF rect = rectToPainter(x1, y1, x2, y2);
    if (w <= 0 || h <= 0) {
        FPainter.drawRect(rect);
        return;
    }
    // Radii are half the corner ellipse, capped at half the rectangle: w = 40, h = 20 on a 100 x
    // 30 rectangle gives radii 20 and 10.
    FPainter.drawRoundedRect(rect, qMin(w / 2.0, rect.width() / 2), qMin(h / 2.0, rect.height() / 2),
                             Qt::AbsoluteSize);
}

void TMetafileCanvas::Polygon(const QPolygon& points) {
    applyPen();
    applyBrush();
    QPolygonF mapped;
    for (const QPoint& p : points)
        mapped << toPainter(p.x(), p.y());
    FPainter.drawPolygon(mapped);
}

void TMetafileCanvas::TextOut(int x, int y, const QString& text) {
    const QFont font = painterFont();
    FPainter.setFont(font);
    FPainter.setPen(QPen(FFontColor));
    FPainter.setBackgroundMode(Qt::TransparentMode);
    const QFontMetrics metrics(font, FPainter.device());
    const QPointF topLeft = toPainter(x, y);
    // drawText puts the baseline at the point, so the ascent is added to bring the text's top to
    // y; the pen set above is replaced by the next shape's applyPen().
    FPainter.drawText(QPointF(topLeft.x(), topLeft.y() + metrics.ascent()), text);
}

int TMetafileCanvas::TextWidth(const QString& text) {
    return QFontMetrics(painterFont(), FPainter.device()).horizontalAdvance(text);
}

int TMetafileCanvas::TextHeight(const QString& text) {
    Q_UNUSED(text);
    return QFontMetrics(painterFont(), FPainter.device()).height();
}

void TMetafileCanvas::DrawPagePicture(const QPicture& picture, const QSize& pageSize, const QRectF& target) {
    FPainter.save();
    // With the transform reset, target is in page space in either map mode; restore() brings back
    // the mode's scaling.
    FPainter.resetTransform();
    StretchDrawPicture(FPainter, target, picture, pageSize);
    FPainter.restore();
}

QPainter& TMetafileCanvas::Painter() {
    return FPainter;
}
