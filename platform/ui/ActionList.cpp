#include "platform/ui/ActionList.h"

#include "platform/os/Exceptions.h"

#include <QApplication>
#include <QWidget>

#include <algorithm>

TAction::TAction(QObject* owner) : TComponent(owner) {}

TAction::~TAction() {
    if (list_)
        list_->removeAction(this);
}

void TAction::SetCaption(const QString& caption) {
    if (caption == caption_)
        return;
    caption_ = caption;
    emit Changed();
}

void TAction::SetHint(const QString& hint) {
    if (hint == hint_)
        return;
    hint_ = hint;
    emit Changed();
}

void TAction::SetShortCut(const QKeySequence& shortCut) {
    if (shortCut == shortCut_)
        return;
    shortCut_ = shortCut;
    emit Changed();
}

void TAction::SetHelpContext(int helpContext) {
    if (helpContext == HelpContext())
        return;
    TComponent::SetHelpContext(helpContext);
    emit Changed();
}

void TAction::SetImageIndex(int index) {
    if (index == imageIndex_)
        return;
    imageIndex_ = index;
    emit Changed();
}

void TAction::SetEnabled(bool enabled) {
    if (enabled == enabled_)
        return;
    enabled_ = enabled;
    emit Changed();
}

void TAction::SetVisible(bool visible) {
    if (visible == visible_)
        return;
    visible_ = visible;
    emit Changed();
}

void TAction::SetChecked(bool checked) {
    if (checked == checked_)
        return;
    checked_ = checked;
    emit Changed();
}

void TAction::SetActionList(TActionList* list) {
    if (list_)
        list_->removeAction(this);
    list_ = list;
    if (list)
        list->addAction(this);
}

int TAction::Index() const {
    if (!list_)
        return -1;
    const std::vector<TAction*> all = list_->AllActions();
    const auto it = std::find(all.begin(), all.end(), this);
    return it == all.end() ? -1 : static_cast<int>(it - all.begin());
}

bool TAction::Execute() {
    if (!enabled_)
        return false;
    if (OnExecute) {
        OnExecute(this);
        return true;
    }
    if (QObject* target = FindTarget()) {
        ExecuteTarget(target);
        return true;
    }
    return false;
}

bool TAction::Update() {
    if (OnUpdate) {
        OnUpdate(this);
        return true;
    }
    if (QObject* target = FindTarget()) {
        UpdateTarget(target);
        return true;
    }
    return false;
}

bool TAction::HandlesTarget(QObject*) {
    return false;
}

void TAction::UpdateTarget(QObject*) {}

void TAction::ExecuteTarget(QObject*) {}

QWidget* TAction::ActionWindow() const {
    for (QObject* o = OwnerOf(this); o; o = OwnerOf(o))
        if (o->isWidgetType())
            return static_cast<QWidget*>(o)->window();
    return QApplication::activeWindow();
}

QObject* TAction::FindTarget() {
    QWidget* window = ActionWindow();
    if (!window)
        return nullptr;
    QWidget* focused = QApplication::focusWidget();
    if (focused && focused->window() == window && HandlesTarget(focused))
        return focused;
    if (HandlesTarget(window))
        return window;
    for (QWidget* control : window->findChildren<QWidget*>())
        if (control->isVisibleTo(window) && HandlesTarget(control))
            return control;
    return nullptr;
}

TActionList::TActionList(QObject* owner) : TComponent(owner) {
    Application().AddIdleClient(this);
}

TActionList::~TActionList() {
    Application().RemoveIdleClient(this);
    for (const QPointer<TAction>& action : actions_)
        if (action)
            action->list_ = nullptr;
}

void TActionList::SetImages(TImageList* images) {
    images_ = images;
}

TAction* TActionList::Actions(int index) const {
    const std::vector<TAction*> all = AllActions();
    if (index < 0 || index >= static_cast<int>(all.size()))
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    return all[static_cast<size_t>(index)];
}

std::vector<TAction*> TActionList::AllActions() const {
    std::vector<TAction*> all;
    for (const QPointer<TAction>& action : actions_)
        if (action)
            all.push_back(action.data());
    return all;
}

void TActionList::UpdateActions() {
    for (TAction* action : AllActions())
        action->Update();
}

void TActionList::addAction(TAction* action) {
    actions_.emplace_back(action);
}

void TActionList::removeAction(TAction* action) {
    actions_.erase(std::remove_if(actions_.begin(), actions_.end(),
                                  [action](const QPointer<TAction>& a) { return !a || a.data() == action; }),
                   actions_.end());
}
