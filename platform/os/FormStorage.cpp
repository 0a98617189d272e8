#include "platform/os/FormStorage.h"

#include <QGuiApplication>
#include <QMetaProperty>
#include <QRect>
#include <QScreen>
#include <QStyle>
#include <QWidget>

#include <algorithm>

namespace {

// Property names as the component library compares them: without regard to case.
int propertyIndex(const QObject* object, const QByteArray& name) {
    const QMetaObject* meta = object->metaObject();
    for (int i = 0; i < meta->propertyCount(); ++i)
        if (qstricmp(meta->property(i).name(), name.constData()) == 0)
            return i;
    return -1;
}

} // namespace

TRegistryVault::TRegistryVault(const QString& registryKey, const QString& activeSection, TRootKey root,
                               QObject* parent)
    : QObject(parent), key_(registryKey), section_(activeSection),
      store_(std::make_unique<TRegistryIniFile>(registryKey, root)) {}

TRegistryVault::~TRegistryVault() = default;

TFormStorage::TFormStorage(TRegistryVault* vault, QWidget* window, QObject* parent)
    : QObject(parent), vault_(vault), window_(window) {}

QString TFormStorage::section() const {
    return vault_->ActiveSection() + u'\\' + window_->objectName();
}

QObject* TFormStorage::target(const QString& path, QByteArray* property) const {
    const qsizetype dot = path.lastIndexOf(u'.');
    const QString control = dot < 0 ? QString() : path.left(dot);
    *property = (dot < 0 ? path : path.mid(dot + 1)).toLatin1();
    if (control.isEmpty())
        return window_;
    for (QObject* child : window_->findChildren<QObject*>())
        if (child->objectName().compare(control, Qt::CaseInsensitive) == 0)
            return child;
    return nullptr;
}

bool TFormStorage::Restore() {
    if (!vault_ || !window_)
        return false;
    TRegistryIniFile& store = vault_->Store();
    const QString s = section();
    if (!store.ValueExists(s, "Width"))
        return false;
    const QRect now = window_->geometry();
    const QRect stored(store.ReadInteger(s, "Left", now.x()), store.ReadInteger(s, "Top", now.y()),
                       store.ReadInteger(s, "Width", now.width()),
                       store.ReadInteger(s, "Height", now.height()));
    if (stored.width() > 0 && stored.height() > 0)
        window_->setGeometry(FitIntoScreen(stored, FrameOf(*window_)));
    switch (store.ReadInteger(s, "State", 0)) {
    case 1:
        window_->setWindowState(Qt::WindowMinimized);
        break;
    case 2:
        window_->setWindowState(Qt::WindowMaximized);
        break;
    default:
        break;
    }
    for (const QString& path : properties_) {
        QByteArray name;
        QObject* object = target(path, &name);
        if (!object || !store.ValueExists(s, path))
            continue;
        const int index = propertyIndex(object, name);
        if (index < 0)
            continue;
        const QMetaProperty property = object->metaObject()->property(index);
        QVariant value = store.GetDataType(s, path) == rdInteger
                             ? QVariant(store.ReadInteger(s, path, 0))
                             : QVariant(store.ReadString(s, path, QString()));
        if (value.convert(property.metaType()))
            property.write(object, value);
    }
    return true;
}

QRect TFormStorage::FitInto(const QRect& window, const QRect& available) {
    if (available.isEmpty())
        return window;
    QRect fitted(window.topLeft(), QSize(std::min(window.width(), available.width()),
                                         std::min(window.height(), available.height())));
    fitted.moveLeft(std::clamp(fitted.left(), available.left(), available.right() - fitted.width() + 1));
    fitted.moveTop(std::clamp(fitted.top(), available.top(), available.bottom() - fitted.height() + 1));
    return fitted;
}

QMargins TFormStorage::FrameOf(const QWidget& window) {
    const QRect frame = window.frameGeometry();
    const QRect client = window.geometry();
    if (frame != client)
        return QMargins(client.left() - frame.left(), client.top() - frame.top(),
                        frame.right() - client.right(), frame.bottom() - client.bottom());
    // Not framed yet: the window manager's frame is not known before the window is shown. On
    // a desktop that draws frames the style's title bar stands in for it, so that the title
    // bar stays on the screen where the window can be taken hold of.
    if (QGuiApplication::platformName() != QLatin1String("xcb") &&
        QGuiApplication::platformName() != QLatin1String("wayland"))
        return {};
    const int title = window.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &window);
    const int border = window.style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, &window);
    return QMargins(border, title + border, border, border);
}

QRect TFormStorage::FitIntoScreen(const QRect& client, const QMargins& frame) {
    const QRect window = client.marginsAdded(frame);
    const QScreen* best = nullptr;
    qint64 bestArea = 0;
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QRect common = screen->availableGeometry().intersected(window);
        const qint64 area = common.isEmpty() ? 0 : qint64(common.width()) * common.height();
        if (area > bestArea) {
            best = screen;
            bestArea = area;
        }
    }
    if (!best)
        best = QGuiApplication::primaryScreen();
    return best ? FitInto(window, best->availableGeometry()).marginsRemoved(frame) : client;
}

void TFormStorage::Save() {
    if (!vault_ || !window_)
        return;
    TRegistryIniFile& store = vault_->Store();
    const QString s = section();
    // The normal geometry, so a maximised window comes back to its old size when restored.
    const QRect normal =
        window_->isMaximized() || window_->isMinimized() ? window_->normalGeometry() : window_->geometry();
    store.WriteInteger(s, "Left", normal.x());
    store.WriteInteger(s, "Top", normal.y());
    store.WriteInteger(s, "Width", normal.width());
    store.WriteInteger(s, "Height", normal.height());
    store.WriteInteger(s, "State", window_->isMinimized() ? 1 : window_->isMaximized() ? 2 : 0);
    for (const QString& path : properties_) {
        QByteArray name;
        QObject* object = target(path, &name);
        if (!object)
            continue;
        const int index = propertyIndex(object, name);
        if (index < 0)
            continue;
        const QVariant value = object->metaObject()->property(index).read(object);
        if (!value.isValid())
            continue;
        switch (value.typeId()) {
        case QMetaType::Bool:
            store.WriteInteger(s, path, value.toBool() ? 1 : 0);
            break;
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
            store.WriteInteger(s, path, value.toInt());
            break;
        default:
            store.WriteString(s, path, value.toString());
            break;
        }
    }
}
