// An image list filled from the program's bitmap resources chosen by a name prefix; a picture
// is found by (part of) its name, so an action whose caption is a picture name gets its picture.
#pragma once

#include "platform/ui/ImageList.h"

#include <QStringList>

class TcvImageList : public TImageList {
    Q_OBJECT
    Q_PROPERTY(QString ResPrefix READ ResPrefix WRITE SetResPrefix)
    Q_PROPERTY(QString ResDllPath READ ResDllPath WRITE SetResDllPath)

public:
    /// Makes the list with the prefix "CVTBTN24S" and loads its pictures.
    explicit TcvImageList(QObject* owner = nullptr);

    /// Prefix of the resource names that fill the list; stored upper-cased. Setting it loads the
    /// pictures of the new prefix.
    QString ResPrefix() const { return resPrefix_; }
    void SetResPrefix(const QString& prefix);
    /// Resource library used only while the list is being designed; accepted only when the
    /// file exists.
    QString ResDllPath() const { return resDllPath_; }
    void SetResDllPath(const QString& path);

    /// The full resource name of every picture, in picture order.
    const QStringList& NameList() const { return names_; }

    /// Fills the list with the bitmaps whose resource names begin with ResPrefix, in the order
    /// of the resource directory. Every such name takes exactly one place: a picture of another
    /// size is fitted, one that cannot be read is left blank, so indexes never shift.
    void LoadBitmaps();
    /// As LoadBitmaps, from the resource module ModulePath (empty: the program itself); the
    /// designer's way of showing a resource library's pictures.
    void LoadBitmapsFrom(const QString& ModulePath);
    /// The index of the first picture whose name contains BitmapName (upper-cased); -1 when none
    /// does, also for an empty text.
    int FindBitmap(const QString& BitmapName) const;

private:
    QString resPrefix_;
    QString resDllPath_;
    QStringList names_;
};
