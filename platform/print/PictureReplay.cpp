#include "platform/print/PictureReplay.h"

#include <QPaintDevice>
#include <QPainter>
#include <QPicture>

void StretchDrawPicture(QPainter& painter, const QRectF& target, const QPicture& picture,
                        const QSize& pageSize) {
    if (pageSize.width() <= 0 || pageSize.height() <= 0 || !painter.isActive())
        return;
    const QPaintDevice* device = painter.device();
    const int deviceDpiX = device ? device->logicalDpiX() : 0;
    const int deviceDpiY = device ? device->logicalDpiY() : 0;
    if (deviceDpiX <= 0 || deviceDpiY <= 0)
        return;
    painter.save();
    painter.translate(target.topLeft());
    painter.scale(target.width() / pageSize.width(), target.height() / pageSize.height());
    // QPicture::play multiplies the transform by the device's dpi over the picture's own (96 on
    // most screens); undo that factor so the stretch above is the whole mapping.
    painter.scale(double(picture.logicalDpiX()) / deviceDpiX, double(picture.logicalDpiY()) / deviceDpiY);
    painter.drawPicture(QPointF(0, 0), picture);
    painter.restore();
}
