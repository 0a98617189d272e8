// The standard edit actions (Undo, Cut, Copy, Paste, Delete, Select All) with their captions
// and shortcuts, acting on the focused editor (a one-line edit, a plain or rich multi-line
// text, an editable combo box) and enabled as that editor allows. A window or data module owns
// one TEditActions and links its menu items and pop-up menus to the actions.
#pragma once

#include "platform/ui/ActionList.h"

#include <QPointer>

class QWidget;
class TEditActions;

/// An action of the edit set. Its target is the set's explicit target when one is set (the
/// editor a pop-up menu was opened on), else the focused editor; with neither it is disabled.
class TEditAction : public TAction {
    Q_OBJECT
public:
    explicit TEditAction(QObject* owner = nullptr) : TAction(owner) {}

    /// True for editors: one-line edits, plain and rich multi-line texts, editable combo boxes.
    bool HandlesTarget(QObject* target) override;
    /// Without a target the action is disabled.
    bool Update() override;
    /// Looks at the editor first: the action runs only when the editor allows it now (a
    /// shortcut may come before the next idle update).
    bool Execute() override;

    /// The set whose explicit target the action follows (not owned).
    void SetEditActions(TEditActions* set) { set_ = set; }

protected:
    QObject* FindTarget() override;

private:
    QPointer<TEditActions> set_;
};

class TEditUndo : public TEditAction {
    Q_OBJECT
public:
    using TEditAction::TEditAction;
    void UpdateTarget(QObject* target) override;
    void ExecuteTarget(QObject* target) override;
};

class TEditCut : public TEditAction {
    Q_OBJECT
public:
    using TEditAction::TEditAction;
    void UpdateTarget(QObject* target) override;
    void ExecuteTarget(QObject* target) override;
};

class TEditCopy : public TEditAction {
    Q_OBJECT
public:
    using TEditAction::TEditAction;
    void UpdateTarget(QObject* target) override;
    void ExecuteTarget(QObject* target) override;
};

class TEditPaste : public TEditAction {
    Q_OBJECT
public:
    using TEditAction::TEditAction;
    void UpdateTarget(QObject* target) override;
    void ExecuteTarget(QObject* target) override;
};

class TEditDelete : public TEditAction {
    Q_OBJECT
public:
    using TEditAction::TEditAction;
    void UpdateTarget(QObject* target) override;
    void ExecuteTarget(QObject* target) override;
};

class TEditSelectAll : public TEditAction {
    Q_OBJECT
public:
    using TEditAction::TEditAction;
    void UpdateTarget(QObject* target) override;
    void ExecuteTarget(QObject* target) override;
};

/// The six edit actions in one list, made with their captions ("&Undo", "Cu&t", "&Copy",
/// "&Paste", "&Delete", "Select &All"), hints and shortcuts (Ctrl+Z, Ctrl+X, Ctrl+C, Ctrl+V,
/// Ctrl+D, Ctrl+A), category "Edit". The list updates them whenever the program is idle.
class TEditActions : public TActionList {
    Q_OBJECT
public:
    explicit TEditActions(QObject* owner = nullptr);

    /// The editor the actions act on instead of the focused one, while a pop-up menu opened on
    /// it shows; null goes back to the focused editor. The actions are updated at once.
    void SetTarget(QWidget* editor);
    QWidget* Target() const { return target_.data(); }

    TEditUndo* EditUndo1;
    TEditCut* EditCut1;
    TEditCopy* EditCopy1;
    TEditPaste* EditPaste1;
    TEditDelete* EditDelete1;
    TEditSelectAll* EditSelectAll1;

private:
    QPointer<QWidget> target_;
};
