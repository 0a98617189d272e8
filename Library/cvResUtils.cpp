#include "Library/cvResUtils.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QResource>

#include <map>

// The glyph pictures are compiled into the suite's static library; a static library's
// resources must be registered by hand before the first lookup.
static void initProgramResources() {
    static const bool done = [] {
        Q_INIT_RESOURCE(CorvaneGlyfs);
        return true;
    }();
    (void)done;
}

namespace {

// The root under which a module's resources appear; empty when the module cannot be used.
QString moduleRoot(const QString& modulePath) {
    if (modulePath.isEmpty()) {
        initProgramResources();
        return QStringLiteral(":/resources");
    }
    static std::map<QString, QString> registered;
    const QString canonical = QFileInfo(modulePath).canonicalFilePath();
    if (canonical.isEmpty())
        return QString();
    const auto it = registered.find(canonical);
    if (it != registered.end())
        return it->second;
    const QString mapRoot =
        QStringLiteral("/cvmodule/") +
        QString::fromLatin1(QCryptographicHash::hash(canonical.toUtf8(), QCryptographicHash::Sha1).toHex());
    const QString root = QLatin1Char(':') + mapRoot + QStringLiteral("/resources");
    if (!QResource::registerResource(canonical, mapRoot))
        return registered[canonical] = QString();
    return registered[canonical] = root;
}

// The folder of a resource type under a root, its name matched without regard to case.
QString typeFolder(const QString& root, const QString& resType) {
    if (root.isEmpty() || resType.isEmpty())
        return QString();
    const QStringList types = QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& type : types)
        if (type.compare(resType, Qt::CaseInsensitive) == 0)
            return root + QLatin1Char('/') + type;
    return QString();
}

} // namespace

void GetResourceList(const QString& ResType, QStringList& ResList, const QString& ModulePath) {
    ResList.clear();
    const QString folder = typeFolder(moduleRoot(ModulePath), ResType);
    if (folder.isEmpty())
        return;
    QFile directory(folder + QStringLiteral("/directory.txt"));
    if (directory.open(QIODevice::ReadOnly)) {
        const QStringList lines = QString::fromLatin1(directory.readAll()).split(QLatin1Char('\n'));
        for (const QString& line : lines) {
            const QString name = line.trimmed();
            if (!name.isEmpty())
                ResList << name;
        }
        return;
    }
    // Without an explicit directory the names come in ascending order of character codes.
    QStringList names = QDir(folder).entryList(QDir::Files, QDir::Unsorted);
    std::sort(names.begin(), names.end());
    ResList = names;
}

QImage LoadBitmapResource(const QString& name, const QString& ModulePath) {
    const QString folder = typeFolder(moduleRoot(ModulePath), QStringLiteral("BITMAP"));
    if (folder.isEmpty() || name.isEmpty() || name.contains(QLatin1Char('/')))
        return QImage();
    return QImage(folder + QLatin1Char('/') + name);
}
