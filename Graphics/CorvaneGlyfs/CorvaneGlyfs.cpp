#include "Graphics/CorvaneGlyfs/CorvaneGlyfs.h"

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
