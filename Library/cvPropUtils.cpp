#include "cvPropUtils.h"

#include "platform/ui/Component.h"

#include <QMetaObject>
#include <QMetaProperty>
#include <QObject>

bool HasProperty(const QObject* object, const QString& propertyName) {
    if (!object)
        return false;
    const QMetaObject* meta = object->metaObject();
    for (int i = 0; i < meta->propertyCount(); ++i)
        if (QString::fromLatin1(meta->property(i).name()).compare(propertyName, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QString NextComponentName(const QObject* owner, const QString& name) {
    for (int n = 1;; ++n) {
        const QString candidate = name + QString::number(n);
        if (!owner || !FindComponent(owner, candidate))
            return candidate;
    }
}
