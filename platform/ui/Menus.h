// Menus as the component library has them: menu items in a tree, each with caption, shortcut,
// hint, help context, enabled, visible and checked states, optionally linked to an action, and
// a main menu whose top items become a window's menu bar. An item with sub-items runs its
// OnClick each time its menu opens, so a handler can rebuild the menu just before it shows.
#pragma once

#include "platform/ui/ActionList.h"
#include "platform/ui/Component.h"
#include "platform/os/Exceptions.h"

#include <QKeySequence>
#include <QPointer>

#include <memory>
#include <vector>

class QAction;
class QMenu;
class QMenuBar;
class QWidget;
class TMainMenu;

CORVANE_DECLARE_EXCEPTION(EMenuError, Exception); ///< a menu item put where it cannot go

class TMenuItem : public TComponent {
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(QString Hint READ Hint WRITE SetHint)
    Q_PROPERTY(bool Enabled READ Enabled WRITE SetEnabled)
    Q_PROPERTY(bool Visible READ Visible WRITE SetVisible)
    Q_PROPERTY(bool Checked READ Checked WRITE SetChecked)

public:
    /// A menu item owned (and freed) by `owner`, usually the window; it shows nowhere until it
    /// is added to another item or a main menu.
    explicit TMenuItem(QObject* owner = nullptr);
    /// Frees the item's sub-items too and takes the item out of its parent.
    ~TMenuItem() override;

    /// The caption; "&" marks the access key, "-" makes the item a separator line.
    QString Caption() const { return caption_; }
    void SetCaption(const QString& caption);
    QKeySequence ShortCut() const { return shortCut_; }
    void SetShortCut(const QKeySequence& shortCut);
    /// The hint: the text before "|" is the tool tip, the text after it becomes the program's
    /// current hint while the item is highlighted.
    QString Hint() const { return hint_; }
    void SetHint(const QString& hint);
    void SetHelpContext(int helpContext);
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    bool Visible() const { return visible_; }
    void SetVisible(bool visible);
    bool Checked() const { return checked_; }
    void SetChecked(bool checked);

    /// The linked action (not owned): the item shows the action's caption, shortcut, hint, help
    /// context and states, and clicking it runs the action. Null unlinks.
    TAction* Action() const { return action_.data(); }
    void SetAction(TAction* action);

    /// The sub-items, in menu order.
    int Count() const { return static_cast<int>(items_.size()); }
    /// The sub-item at `index`; throws EListError outside 0..Count()-1.
    TMenuItem* Items(int index) const;
    /// Appends `item` (taking it out of any other parent).
    void Add(TMenuItem* item);
    /// Puts `item` at `index` (0..Count()) among the sub-items.
    void Insert(int index, TMenuItem* item);
    /// Takes `item` out of the sub-items without freeing it.
    void Remove(TMenuItem* item);
    /// Frees the sub-item at `index`.
    void Delete(int index);
    /// Frees every sub-item.
    void Clear();
    int IndexOf(const TMenuItem* item) const;
    /// The sub-item whose caption, with the "&" marks removed, equals `caption` without regard
    /// to case; null when there is none.
    TMenuItem* Find(const QString& caption) const;
    /// The item this one is a sub-item of (null for a top item of no menu).
    TMenuItem* Parent() const { return parent_.data(); }
    /// The item's place among its parent's sub-items, -1 without a parent.
    int MenuIndex() const;

    /// Clicks the item as the user would: OnClick when set, else the linked action.
    void Click();

    /// The Qt action that shows the item in its parent's menu or in a menu bar.
    QAction* MenuAction() const { return menuAction_; }
    /// The menu of the sub-items; null while the item has none and is not a top menu.
    QMenu* SubMenu() const { return subMenu_.get(); }

    /// Runs when the item is clicked, and for an item with a menu each time that menu opens.
    TNotifyEvent OnClick;

private:
    friend class TMainMenu;
    void ensureSubMenu();
    QWidget* host() const;
    void showIn(QWidget* host, int index);
    void syncFromAction();
    void applyCaption();
    void applyChecked();
    void triggered();
    void menuOpening();

    QString caption_;
    QKeySequence shortCut_;
    QString hint_;
    bool enabled_ = true;
    bool visible_ = true;
    bool checked_ = false;
    QPointer<TAction> action_;
    QString actionHint_;    // the action's hint last copied
    QString actionCaption_; // the action's caption last copied
    QMetaObject::Connection actionChanged_;
    QPointer<TMenuItem> parent_;
    std::vector<QPointer<TMenuItem>> items_;
    QAction* menuAction_ = nullptr;
    std::unique_ptr<QMenu> subMenu_;
    QPointer<QMenuBar> menuBar_;
    bool menuRoot_ = false;
};

/// A window's main menu: its top items are the entries of the window's menu bar.
class TMainMenu : public TComponent {
    Q_OBJECT
public:
    explicit TMainMenu(QObject* owner = nullptr);
    ~TMainMenu() override;

    /// The root whose sub-items are the top menus (owned by the main menu).
    TMenuItem* Items() const { return root_; }
    /// Shows the top items in `bar` (not owned); null detaches.
    void SetMenuBar(QMenuBar* bar);
    QMenuBar* MenuBar() const;

private:
    TMenuItem* root_;
};
