#include "platform/ui/Component.h"

#include <QVariant>
#include <QWidget>

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace {
const char* const tagProperty = "cvTag";
const char* const helpContextProperty = "cvHelpContext";
const char* const ownerProperty = "cvOwner";
} // namespace

QString ExactClassName(const QObject* object) {
    if (!object)
        return QString();
    const char* mangled = typeid(*object).name();
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                     std::free);
    QString name = QString::fromLatin1(status == 0 && demangled ? demangled.get() : mangled);
    // A class inside a namespace is still named by its own name.
    const qsizetype scope = name.lastIndexOf(QLatin1String("::"));
    if (scope >= 0 && !name.contains(QLatin1Char('<')))
        name = name.mid(scope + 2);
    return name;
}

int TagOf(const QObject* object) {
    return object ? object->property(tagProperty).toInt() : 0;
}

void SetTagOf(QObject* object, int tag) {
    if (object)
        object->setProperty(tagProperty, tag);
}

int HelpContextOf(const QObject* object) {
    return object ? object->property(helpContextProperty).toInt() : 0;
}

void SetHelpContextOf(QObject* object, int helpContext) {
    if (object)
        object->setProperty(helpContextProperty, helpContext);
}

QObject* OwnerOf(const QObject* object) {
    if (!object)
        return nullptr;
    const QVariant explicitOwner = object->property(ownerProperty);
    if (explicitOwner.isValid())
        return explicitOwner.value<QPointer<QObject>>().data();
    if (object->isWidgetType()) {
        const auto* widget = static_cast<const QWidget*>(object);
        if (widget->isWindow())
            return widget->parent();
        return widget->window();
    }
    return object->parent();
}

void SetOwnerOf(QObject* object, QObject* owner) {
    if (object)
        object->setProperty(ownerProperty, QVariant::fromValue(QPointer<QObject>(owner)));
}

QObject* FindComponent(const QObject* owner, const QString& name) {
    if (!owner || name.isEmpty())
        return nullptr;
    const QList<QObject*> all = owner->findChildren<QObject*>();
    for (QObject* child : all)
        if (child->objectName().compare(name, Qt::CaseInsensitive) == 0)
            return child;
    return nullptr;
}

TComponent::TComponent(QObject* owner) : QObject(owner) {}

TComponent::~TComponent() {
    FreeComponentsNewestFirst(this);
}

std::vector<TComponent*> TComponent::Components() const {
    std::vector<TComponent*> result;
    for (QObject* child : children())
        if (auto* component = qobject_cast<TComponent*>(child))
            result.push_back(component);
    return result;
}

void FreeComponentsNewestFirst(QObject* owner) {
    if (!owner)
        return;
    // Qt would free children oldest first; collect guarded pointers so that a component that
    // frees a sibling in its destructor is not freed twice.
    std::vector<QPointer<TComponent>> owned;
    for (QObject* child : owner->children())
        if (auto* component = qobject_cast<TComponent*>(child))
            owned.emplace_back(component);
    for (auto it = owned.rbegin(); it != owned.rend(); ++it)
        delete it->data();
}
