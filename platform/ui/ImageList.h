// Image lists as the component library has them: pictures of one size, added with a
// transparent colour, found by index and, where names were given, by name.
#pragma once

#include "platform/ui/Component.h"
#include "platform/ui/Graphics.h"

#include <QImage>
#include <QPixmap>
#include <QStringList>

#include <vector>

class QPainter;

class TImageList : public TComponent {
    Q_OBJECT
public:
    explicit TImageList(QObject* owner = nullptr);

    int Width() const { return width_; }
    int Height() const { return height_; }
    /// Sets the picture size; clears the list when it changes (as the component library does).
    void SetSize(int width, int height);
    void SetWidth(int width) { SetSize(width, height_); }
    void SetHeight(int height) { SetSize(width_, height); }

    int Count() const { return static_cast<int>(images_.size()); }
    /// Adds a picture whose pixels of `transparent` become transparent; returns its index, or
    /// -1 when the picture is empty. A picture of another size is scaled to the list's size so
    /// that it still takes exactly one place.
    int AddMasked(const QImage& image, const TColor& transparent, const QString& name = QString());
    /// Adds a picture as it is (its own alpha); returns its index.
    int Add(const QImage& image, const QString& name = QString());
    /// Removes every picture.
    void Clear();
    /// The picture at `index` (a null pixmap outside the list).
    QPixmap Pixmap(int index) const;
    /// The name given with the picture at `index` (empty outside the list).
    QString NameOf(int index) const;
    /// The index of the picture named `name` (compared without regard to case), -1 when none.
    int IndexOfName(const QString& name) const;
    /// Draws picture `index` with its top-left corner at (x, y); nothing outside the list.
    void Draw(QPainter& painter, int x, int y, int index) const;

signals:
    /// The pictures changed (controls showing them repaint).
    void Changed();

private:
    int width_ = 16;
    int height_ = 16;
    std::vector<QPixmap> images_;
    QStringList names_;
};
