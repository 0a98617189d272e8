#include "platform/os/FormStorage.h"

#include <QMetaProperty>
#include <QRect>
#include <QWidget>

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
        window_->setGeometry(stored);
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
