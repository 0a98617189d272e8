/*
 * Fills an image list from bitmap resources whose names start with the upper-cased prefix, and
 * keeps each resource name in names_ at its picture's index, so an index from FindBitmap is a
 * picture index. Setting the prefix reloads the list; while designing, pictures come from the
 * library path, otherwise from the program.
 */
#include "Library/cvImageList.h"

#include "Library/cvResUtils.h"

#include <QFileInfo>

TcvImageList::TcvImageList(QObject* owner) : TImageList(owner) {
    // The environment variable is taken only when it names an existing file, and before
    // SetResPrefix, so the first load can already use it.
    const QString designLibrary = qEnvironmentVariable("CV_GLYFSDLL");
    if (!designLibrary.isEmpty() && QFileInfo::exists(designLibrary))
        resDllPath_ = designLibrary;
    SetResPrefix(QStringLiteral("CVTBTN24S"));
}

void TcvImageList::SetResPrefix(const QString& prefix) {
    resPrefix_ = prefix.toUpper();
    LoadBitmaps();
}

void TcvImageList::SetResDllPath(const QString& path) {
    if (QFileInfo::exists(path))
        resDllPath_ = path;
}

void TcvImageList::LoadBitmaps() {
    LoadBitmapsFrom(Designing() ? resDllPath_ : QString());
}

void TcvImageList::LoadBitmapsFrom(const QString& ModulePath) {
    Clear();
    names_.clear();
    // "CVTBTN24S": the 7th and 8th characters give the picture size.
    if (resPrefix_.startsWith(QLatin1String("CVTBTN"))) {
        bool ok = false;
        // For "CVTBTN24S", mid(6, 2) is "24", giving 24×24 pictures; a pair that is not a number
        // keeps the current size.
        const int size = resPrefix_.mid(6, 2).toInt(&ok);
        if (ok && size > 0)
            SetSize(size, size);
    }
    QStringList resources;
    GetResourceList(QStringLiteral("BITMAP"), resources, ModulePath);
    for (const QString& name : resources) {
        // An empty prefix matches no name, so the list stays empty.
        if (resPrefix_.isEmpty() || !name.startsWith(resPrefix_, Qt::CaseSensitive))
            continue;
        QImage picture = LoadBitmapResource(name, ModulePath);
        if (picture.isNull()) {
            // Keep the place: the same index must name the same picture in every state's list.
            picture = QImage(Width(), Height(), QImage::Format_RGB32);
            picture.fill(clFuchsia);
        }
        AddMasked(picture, clFuchsia, name);
        names_ << name;
    }
}

int TcvImageList::FindBitmap(const QString& BitmapName) const {
    if (BitmapName.isEmpty())
        return -1;
    const QString wanted = BitmapName.toUpper();
    for (int i = 0; i < names_.size(); ++i)
        if (names_[i].contains(wanted))
            return i;
    return -1;
}
