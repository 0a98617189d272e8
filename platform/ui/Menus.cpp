/*
 * Builds menus as a tree of TMenuItem, each driving one QAction that stands for it in its parent's
 * QMenu or in a menu bar. An item gets its own QMenu lazily once it has sub-items, and each top
 * item of a main menu gets one as soon as it is added. The root item hosts its children in a
 * QMenuBar instead. Freeing an item frees its sub-items and takes it out of its parent. A linked
 * action's Changed signal copies its caption, shortcut, hint, states and icon into the item.
 */
#include "platform/ui/Menus.h"

#include "platform/ui/Application.h"
#include "platform/os/Exceptions.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

TMenuItem::TMenuItem(QObject* owner) : TComponent(owner), menuAction_(new QAction(this)) {
    connect(menuAction_, &QAction::triggered, this, [this] { triggered(); });
}

TMenuItem::~TMenuItem() {
    // The sub-items go with their menu, as the component library frees them.
    std::vector<QPointer<TMenuItem>> items;
    // Emptying items_ first means each child's destructor, calling Remove on this item, finds
    // nothing and leaves the vector being walked alone.
    items.swap(items_);
    for (const QPointer<TMenuItem>& item : items)
        delete item.data();
    if (TMenuItem* parent = parent_.data())
        parent->Remove(this);
    if (subMenu_)
        menuAction_->setMenu(static_cast<QMenu*>(nullptr));
}

void TMenuItem::SetCaption(const QString& caption) {
    caption_ = caption;
    applyCaption();
}

void TMenuItem::applyCaption() {
    const QString& caption = caption_;
    // A separator carries no text: Qt draws a separator with text as a titled section, which
    // would show the "-" as an item of its own.
    const bool separator = caption == QLatin1String("-");
    menuAction_->setSeparator(separator);
    menuAction_->setText(separator ? QString() : caption);
    // A top item's caption is also its drop-down menu's title.
    if (subMenu_)
        subMenu_->setTitle(caption);
}

void TMenuItem::SetShortCut(const QKeySequence& shortCut) {
    shortCut_ = shortCut;
    menuAction_->setShortcut(shortCut);
}

void TMenuItem::SetHint(const QString& hint) {
    hint_ = hint;
    TApplication::SetHintOf(this, hint);
    TApplication::SetHintOf(menuAction_, hint);
}

void TMenuItem::SetHelpContext(int helpContext) {
    TComponent::SetHelpContext(helpContext);
    SetHelpContextOf(menuAction_, helpContext);
}

void TMenuItem::SetEnabled(bool enabled) {
    enabled_ = enabled;
    menuAction_->setEnabled(enabled);
}

void TMenuItem::SetVisible(bool visible) {
    visible_ = visible;
    menuAction_->setVisible(visible);
}

void TMenuItem::SetChecked(bool checked) {
    checked_ = checked;
    applyChecked();
}

void TMenuItem::applyChecked() {
    // An unchecked item is made non-checkable, so it shows no check indicator at all.
    menuAction_->setCheckable(checked_);
    menuAction_->setChecked(checked_);
}

void TMenuItem::SetAction(TAction* action) {
    if (actionChanged_)
        disconnect(actionChanged_);
    action_ = action;
    actionHint_ = QString();
    // Cleared so that syncFromAction copies any non-empty caption of the new action.
    actionCaption_ = QString();
    if (action) {
        // The hint is recorded as already copied, so the first syncFromAction does not set it
        // again.
        SetHint(action->Hint());
        actionHint_ = action->Hint();
        actionChanged_ = connect(action, &TAction::Changed, this, [this] { syncFromAction(); });
        syncFromAction();
    } else {
        // Unlinking keeps the item's current caption and shows it again.
        applyCaption();
    }
}

void TMenuItem::syncFromAction() {
    TAction* action = action_.data();
    if (!action)
        return;
    // The item takes the action's caption when that changes; a caption set on the item since
    // stays until then.
    if (action->Caption() != actionCaption_) {
        // Example: after the action gave "&Open", an item caption set to "Open" stays until the
        // action's caption becomes something other than "&Open".
        actionCaption_ = action->Caption();
        caption_ = actionCaption_;
    }
    applyCaption();
    SetShortCut(action->ShortCut());
    // A hint the window built for the item stays until the action's own hint changes.
    if (action->Hint() != actionHint_) {
        actionHint_ = action->Hint();
        SetHint(actionHint_);
    }
    SetHelpContext(action->HelpContext());
    SetEnabled(action->Enabled());
    SetVisible(action->Visible());
    SetChecked(action->Checked());
    QIcon icon;
    // The icon comes only from the action's list's image list and a non-negative index; otherwise
    // an empty icon clears one shown before.
    if (TActionList* list = action->ActionList(); list && list->Images() && action->ImageIndex() >= 0)
        icon = QIcon(list->Images()->Pixmap(action->ImageIndex()));
    menuAction_->setIcon(icon);
}

TMenuItem* TMenuItem::Items(int index) const {
    if (index < 0 || index >= Count())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    return items_[static_cast<size_t>(index)].data();
}

void TMenuItem::Add(TMenuItem* item) {
    Insert(Count(), item);
}

void TMenuItem::Insert(int index, TMenuItem* item) {
    if (!item || item == this)
        return;
    // Walks up from this item through its parents and throws when `item` is one of them, since
    // inserting it would make a cycle.
    for (const TMenuItem* p = this; p; p = p->parent_.data())
        if (p == item)
            throw EMenuError(QStringLiteral("Cannot insert a menu item into itself"));
    if (TMenuItem* old = item->parent_.data())
        old->Remove(item);
    if (index < 0 || index > Count())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    // A non-root parent needs its own QMenu to hold the child; under the root, the child gets a
    // menu because every top item opens a drop-down in the bar.
    if (!menuRoot_)
        ensureSubMenu();
    else
        item->ensureSubMenu();
    // Inserted before showIn runs, so showIn finds the following sibling at index + 1.
    items_.insert(items_.begin() + index, item);
    item->parent_ = this;
    if (QWidget* widget = host())
        item->showIn(widget, index);
}

void TMenuItem::showIn(QWidget* widget, int index) {
    QAction* before = nullptr;
    if (TMenuItem* parent = parent_.data(); parent && index + 1 < parent->Count())
        before = parent->Items(index + 1)->menuAction_;
    widget->insertAction(before, menuAction_);
}

void TMenuItem::Remove(TMenuItem* item) {
    const int index = IndexOf(item);
    if (index < 0)
        return;
    items_.erase(items_.begin() + index);
    item->parent_ = nullptr;
    if (QWidget* widget = host())
        widget->removeAction(item->menuAction_);
}

void TMenuItem::Delete(int index) {
    delete Items(index);
}

void TMenuItem::Clear() {
    while (!items_.empty())
        delete items_.back().data();
}

int TMenuItem::IndexOf(const TMenuItem* item) const {
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i].data() == item)
            return static_cast<int>(i);
    return -1;
}

TMenuItem* TMenuItem::Find(const QString& caption) const {
    QString wanted = caption;
    // "&" marks are removed on both sides, so "E&xit" matches "exit".
    wanted.remove(QLatin1Char('&'));
    for (const QPointer<TMenuItem>& item : items_) {
        QString text = item->Caption();
        text.remove(QLatin1Char('&'));
        if (text.compare(wanted, Qt::CaseInsensitive) == 0)
            return item.data();
    }
    return nullptr;
}

int TMenuItem::MenuIndex() const {
    return parent_ ? parent_->IndexOf(this) : -1;
}

void TMenuItem::Click() {
    if (OnClick)
        OnClick(this);
    else if (TAction* action = action_.data())
        action->Execute();
}

void TMenuItem::ensureSubMenu() {
    if (subMenu_)
        return;
    // The menu has no Qt parent; subMenu_ alone owns it.
    subMenu_ = std::make_unique<QMenu>(caption_);
    subMenu_->setObjectName(objectName());
    connect(subMenu_.get(), &QMenu::aboutToShow, this, [this] { menuOpening(); });
    menuAction_->setMenu(subMenu_.get());
    // Sub-items already held are shown in the new menu in their order.
    for (int i = 0; i < Count(); ++i)
        items_[static_cast<size_t>(i)]->showIn(subMenu_.get(), i);
}

QWidget* TMenuItem::host() const {
    // The root hosts its children in the menu bar, which is null while detached.
    if (menuRoot_)
        return menuBar_.data();
    return subMenu_.get();
}

void TMenuItem::triggered() {
    // Qt toggles a checkable action by itself; the component library leaves the check mark to
    // the handler.
    applyChecked();
    // An item with a menu opens it instead of clicking; its OnClick runs from menuOpening.
    if (!subMenu_)
        Click();
}

void TMenuItem::menuOpening() {
    // Runs on aboutToShow, before the menu appears, so a handler can rebuild the sub-items first.
    if (OnClick)
        OnClick(this);
}

TMainMenu::TMainMenu(QObject* owner) : TComponent(owner), root_(new TMenuItem(this)) {
    // Marks the root so that Insert and host use the menu bar instead of a QMenu.
    root_->menuRoot_ = true;
}

TMainMenu::~TMainMenu() {
    delete root_;
}

void TMainMenu::SetMenuBar(QMenuBar* bar) {
    if (QMenuBar* old = root_->menuBar_.data())
        for (int i = 0; i < root_->Count(); ++i)
            old->removeAction(root_->Items(i)->menuAction_);
    root_->menuBar_ = bar;
    if (bar)
        for (int i = 0; i < root_->Count(); ++i)
            root_->Items(i)->showIn(bar, i);
}

QMenuBar* TMainMenu::MenuBar() const {
    return root_->menuBar_.data();
}
