// Actions and action lists as the component library has them: an action with caption, hint,
// picture index and enabled state, update and execute handlers, and a dispatch that offers the
// action to targets of its window; lists that hold actions in order and update them when the
// program is idle.
#pragma once

#include "platform/ui/Application.h"
#include "platform/ui/Component.h"
#include "platform/ui/ImageList.h"

#include <QKeySequence>
#include <QPointer>

#include <vector>

class TActionList;

class TAction : public TComponent {
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(QString Hint READ Hint WRITE SetHint)
    Q_PROPERTY(QString Category READ Category WRITE SetCategory)
    Q_PROPERTY(int ImageIndex READ ImageIndex WRITE SetImageIndex)
    Q_PROPERTY(bool Enabled READ Enabled WRITE SetEnabled)

public:
    explicit TAction(QObject* owner = nullptr);
    ~TAction() override;

    QString Caption() const { return caption_; }
    void SetCaption(const QString& caption);
    QString Hint() const { return hint_; }
    void SetHint(const QString& hint);
    QString Category() const { return category_; }
    void SetCategory(const QString& category) { category_ = category; }
    /// The picture of the action in its list's image list; -1 for none.
    int ImageIndex() const { return imageIndex_; }
    void SetImageIndex(int index);
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    bool Visible() const { return visible_; }
    void SetVisible(bool visible);
    bool Checked() const { return checked_; }
    void SetChecked(bool checked);
    /// The key that runs the action from a menu item linked to it (empty for none).
    QKeySequence ShortCut() const { return shortCut_; }
    void SetShortCut(const QKeySequence& shortCut);
    /// The help context number, shown by the controls and menu items linked to the action.
    void SetHelpContext(int helpContext);

    /// The list that holds the action (not owned); setting it moves the action to the end of it.
    TActionList* ActionList() const { return list_.data(); }
    void SetActionList(TActionList* list);
    /// The action's place in its list, -1 outside one.
    int Index() const;

    /// Runs the action: its OnExecute handler when it has one, else the built-in execution on
    /// the first target that it handles. Returns whether anything ran.
    virtual bool Execute();
    /// Updates the action: its OnUpdate handler, else the built-in rule on its target.
    virtual bool Update();

    /// Whether the action accepts `target` for its built-in update and execution.
    virtual bool HandlesTarget(QObject* target);
    /// The built-in enabling rule on a target.
    virtual void UpdateTarget(QObject* target);
    /// The built-in execution on a target.
    virtual void ExecuteTarget(QObject* target);

    TNotifyEvent OnExecute;
    TNotifyEvent OnUpdate;

signals:
    /// A property that linked controls show changed.
    void Changed();

protected:
    /// The target offered to the built-in update and execution: the focused control, the
    /// window, then the visible controls of the window in tree order; null when none fits.
    virtual QObject* FindTarget();
    /// The window the action works in (its owner's window, else the active window).
    QWidget* ActionWindow() const;

private:
    friend class TActionList;
    QString caption_;
    QString hint_;
    QString category_;
    int imageIndex_ = -1;
    bool enabled_ = true;
    bool visible_ = true;
    bool checked_ = false;
    QKeySequence shortCut_;
    QPointer<TActionList> list_;
};

class TActionList : public TComponent, public TIdleClient {
    Q_OBJECT
public:
    explicit TActionList(QObject* owner = nullptr);
    ~TActionList() override;

    /// The image list of the actions' pictures (not owned).
    TImageList* Images() const { return images_.data(); }
    virtual void SetImages(TImageList* images);

    int ActionCount() const { return static_cast<int>(actions_.size()); }
    /// The action at `index`; throws EListError outside the list.
    TAction* Actions(int index) const;
    /// The actions in list order.
    std::vector<TAction*> AllActions() const;

    /// Updates every action (what the program's idle time does).
    void UpdateActions();
    void IdleUpdate() override { UpdateActions(); }

    /// Runs when the list was loaded: the window made all its actions.
    virtual void Loaded() {}

private:
    friend class TAction;
    void addAction(TAction* action);
    void removeAction(TAction* action);

    QPointer<TImageList> images_;
    std::vector<QPointer<TAction>> actions_;
};
