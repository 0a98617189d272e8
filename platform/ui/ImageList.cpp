/*
 * Holds pictures of one size as pixmaps, with a name list kept parallel to them so that index i of
 * images_ and names_ is the same picture. Each change emits Changed. AddMasked turns a key colour
 * transparent and then goes through Add, which scales to the list's size.
 */
#include "platform/ui/ImageList.h"

#include <QPainter>

TImageList::TImageList(QObject* owner) : TComponent(owner) {}

void TImageList::SetSize(int width, int height) {
    // An unchanged size keeps the pictures; any new size empties the list, e.g. 16x16 to 24x24
    // leaves Count() at 0.
    if (width == width_ && height == height_)
        return;
    width_ = width;
    height_ = height;
    Clear();
}

int TImageList::AddMasked(const QImage& image, const TColor& transparent, const QString& name) {
    if (image.isNull())
        return -1;
    QImage masked = image.convertToFormat(QImage::Format_ARGB32);
    // Only the RGB bits are compared, so the key matches a pixel whatever alpha it got from the
    // ARGB32 conversion.
    const QRgb key = transparent.rgb() & 0xFFFFFF;
    for (int y = 0; y < masked.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(masked.scanLine(y));
        for (int x = 0; x < masked.width(); ++x)
            if ((line[x] & 0xFFFFFF) == key)
                line[x] = 0;
    }
    return Add(masked, name);
}

int TImageList::Add(const QImage& image, const QString& name) {
    if (image.isNull())
        return -1;
    QImage sized = image;
    if (sized.width() != width_ || sized.height() != height_)
        sized = sized.scaled(width_, height_, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    images_.push_back(QPixmap::fromImage(sized));
    names_ << name;
    emit Changed();
    // The new picture is always last, so its index is Count() - 1.
    return Count() - 1;
}

void TImageList::Clear() {
    images_.clear();
    names_.clear();
    emit Changed();
}

QPixmap TImageList::Pixmap(int index) const {
    if (index < 0 || index >= Count())
        return QPixmap();
    return images_[static_cast<size_t>(index)];
}

QString TImageList::NameOf(int index) const {
    return index >= 0 && index < Count() ? names_[index] : QString();
}

int TImageList::IndexOfName(const QString& name) const {
    // With duplicate names the first one added wins.
    for (int i = 0; i < names_.size(); ++i)
        if (names_[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

void TImageList::Draw(QPainter& painter, int x, int y, int index) const {
    if (index >= 0 && index < Count())
        painter.drawPixmap(x, y, images_[static_cast<size_t>(index)]);
}
