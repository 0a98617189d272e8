// Components as the component library has them: an owner and a name apart from the Qt parent,
// Tag and HelpContext, case-insensitive lookup by name and freeing newest first.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <vector>

/// The component library's plain event: one handler, read, replaced, cleared and put back
/// by assignment.
using TNotifyEvent = std::function<void(QObject* Sender)>;

/// The exact class name of an object (its most derived C++ class, without namespaces), as the
/// component library's ClassName gives it; subclasses without Q_OBJECT report their own name.
QString ExactClassName(const QObject* object);

/// Tag and HelpContext of any object (widgets included), kept as dynamic properties.
int TagOf(const QObject* object);
void SetTagOf(QObject* object, int tag);
int HelpContextOf(const QObject* object);
void SetHelpContextOf(QObject* object, int helpContext);

/// The owner of a component: the owner given explicitly (SetOwnerOf), else for a widget its
/// window, else its Qt parent.
QObject* OwnerOf(const QObject* object);
/// Records `owner` as the owner of `object` without changing its Qt parent.
void SetOwnerOf(QObject* object, QObject* owner);

/// The object named `name` (compared without regard to case) among the objects below `owner`;
/// nullptr when there is none.
QObject* FindComponent(const QObject* owner, const QString& name);

/// A non-visual component. Its Qt parent is its owner, which frees it. The components it owns
/// are freed newest first (the order the system's data modules rely on).
class TComponent : public QObject {
    Q_OBJECT
    Q_PROPERTY(int Tag READ Tag WRITE SetTag)

public:
    explicit TComponent(QObject* owner = nullptr);
    ~TComponent() override;

    QObject* Owner() const { return parent(); }
    QString Name() const { return objectName(); }
    void SetName(const QString& name) { setObjectName(name); }
    int Tag() const { return TagOf(this); }
    void SetTag(int tag) { SetTagOf(this, tag); }
    int HelpContext() const { return HelpContextOf(this); }
    void SetHelpContext(int helpContext) { SetHelpContextOf(this, helpContext); }

    /// True while the component is open in a form designer; never at run time here.
    bool Designing() const { return false; }

    /// The components this one owns, in creation order.
    std::vector<TComponent*> Components() const;
};

/// Frees the components `owner` owns (its TComponent children), newest first.
void FreeComponentsNewestFirst(QObject* owner);

/// A data module: a non-visual container of components, freed newest first.
class TDataModule : public TComponent {
    Q_OBJECT
public:
    explicit TDataModule(QObject* owner = nullptr) : TComponent(owner) {}
    TNotifyEvent OnCreate;
    TNotifyEvent OnDestroy;
};
