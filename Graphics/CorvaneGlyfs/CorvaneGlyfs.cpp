/*
 * Builds the glyph module's three image lists, one per picture state, and turns a normal-state
 * tool-button bitmap into a two-size window icon with its fuchsia cut out.
 */
#include "Graphics/CorvaneGlyfs/CorvaneGlyfs.h"

#include "Library/cvResUtils.h"

#include <QIcon>
#include <QImage>
#include <QPixmap>

QPointer<TcvGlyfs> cvGlyfs;

TcvGlyfs::TcvGlyfs(QObject* owner) : TDataModule(owner) {
    setObjectName(QStringLiteral("cvGlyfs"));
    const auto makeList = [this](const char* name, const char* prefix) {
        auto* list = new TcvImageList(this);
        list->setObjectName(QString::fromLatin1(name));
        if (list->ResPrefix() != QLatin1String(prefix))
            list->SetResPrefix(QString::fromLatin1(prefix));
        return list;
    };
    cvImageList24S = makeList("cvImageList24S", "CVTBTN24S");
    cvImageList24H = makeList("cvImageList24H", "CVTBTN24H");
    cvImageList24D = makeList("cvImageList24D", "CVTBTN24D");
}

QIcon ProgramIcon(const QString& glyph) {
    QImage picture =
        LoadBitmapResource(QStringLiteral("CVTBTN24S_") + glyph).convertToFormat(QImage::Format_ARGB32);
    QIcon icon;
    // A missing or unreadable bitmap yields an empty icon.
    if (picture.isNull())
        return icon;
    const QRgb fuchsia = qRgb(255, 0, 255);
    // Alpha is masked off, so any pixel whose RGB is 255,0,255 becomes fully transparent.
    for (int y = 0; y < picture.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < picture.width(); ++x)
            if ((line[x] & 0xFFFFFF) == (fuchsia & 0xFFFFFF))
                line[x] = qRgba(0, 0, 0, 0);
    }
    icon.addPixmap(QPixmap::fromImage(picture));
    // Scaling 24 to 48 without smoothing turns each pixel into a 2x2 block, so no blended edge
    // colours appear.
    icon.addPixmap(QPixmap::fromImage(picture.scaled(48, 48, Qt::IgnoreAspectRatio, Qt::FastTransformation)));
    return icon;
}
