// The record action list of every record-editing window: the standard data-set actions and the
// in-house delete, duplicate, close and help actions, wired to two data sources, each action
// given its tool-button picture by looking its caption up in the program's image list.
#pragma once

#include "platform/ui/DataSetActions.h"

#include <QPointer>

#include <initializer_list>

class TToolBar;
class QWidget;

/// The action list. It owns no actions; the window declares them inside it.
class TcvDbActionList : public TActionList {
    Q_OBJECT
public:
    explicit TcvDbActionList(QObject* owner = nullptr) : TActionList(owner) {}

    TDataSource* NavDatasource() const { return navDatasource_.data(); }
    /// Stores the source and gives it to the list's first, prior, next and last actions.
    void SetNavDataSource(TDataSource* source);
    TDataSource* EditDatasource() const { return editDatasource_.data(); }
    /// Stores the source and gives it to the list's close, delete, duplicate, insert, edit,
    /// post, cancel and refresh actions.
    void SetEditDataSource(TDataSource* source);

    /// The first action whose exact class name equals className (case ignored); null when none.
    TAction* FindActionByClassName(const QString& className) const;

    /// Sets the image list; a TcvImageList also gives every action the index of the picture its
    /// caption names (-1 when none), any other list leaves the indexes as they are.
    void SetImages(TImageList* images) override;

private:
    QPointer<TDataSource> navDatasource_;
    QPointer<TDataSource> editDatasource_;
};

/// Base of the in-house actions: they accept only tool buttons as targets.
class TcvCustomAction : public TAction {
    Q_OBJECT
public:
    explicit TcvCustomAction(QObject* owner = nullptr) : TAction(owner) {}
    bool HandlesTarget(QObject* target) override;
};

/// Posts a pending edit and ends the window (modal: result OK; else closed).
class TcvCloseFormAction : public TcvCustomAction {
    Q_OBJECT
public:
    explicit TcvCloseFormAction(QObject* owner = nullptr) : TcvCustomAction(owner) {}
    TDataSource* Datasource() const { return datasource_.data(); }
    void SetDatasource(TDataSource* source) { datasource_ = source; }
    void ExecuteTarget(QObject* target) override;

private:
    QPointer<TDataSource> datasource_;
};

/// Appends a copy of the current record, leaving fields of unique indexes and auto-increment
/// fields empty; asks first.
class TcvDuplicateRecordAction : public TcvCustomAction {
    Q_OBJECT
public:
    explicit TcvDuplicateRecordAction(QObject* owner = nullptr) : TcvCustomAction(owner) {}
    TDataSource* Datasource() const { return datasource_.data(); }
    void SetDatasource(TDataSource* source) { datasource_ = source; }
    /// Enabled when the source's data set is open, has rows and is neither edited nor inserted.
    void UpdateTarget(QObject* target) override;
    void ExecuteTarget(QObject* target) override;

private:
    QPointer<TDataSource> datasource_;
};

/// Deletes the current record after the confirmation DeleteWarning.
class TcvDataSetDelete : public TcvCustomAction {
    Q_OBJECT
    Q_PROPERTY(QString DeleteWarning READ DeleteWarning WRITE SetDeleteWarning)
public:
    explicit TcvDataSetDelete(QObject* owner = nullptr);
    TDataSource* Datasource() const { return datasource_.data(); }
    void SetDatasource(TDataSource* source) { datasource_ = source; }
    QString DeleteWarning() const { return deleteWarning_; }
    void SetDeleteWarning(const QString& warning) { deleteWarning_ = warning; }
    /// Enabled when the source's data set is open and has rows (editing does not matter).
    void UpdateTarget(QObject* target) override;
    void ExecuteTarget(QObject* target) override;

private:
    QPointer<TDataSource> datasource_;
    QString deleteWarning_;
};

/// Says that the window has no help, unless the window gives it a handler.
class TcvHelpAction : public TcvCustomAction {
    Q_OBJECT
public:
    explicit TcvHelpAction(QObject* owner = nullptr) : TcvCustomAction(owner) {}
    void ExecuteTarget(QObject* target) override;
};

/// The thirteen record actions of a record window, in list order.
struct TcvRecordActions {
    TDataSetFirst* First;
    TDataSetPrior* Prior;
    TDataSetNext* Next;
    TDataSetLast* Last;
    TDataSetInsert* Insert;
    TcvDataSetDelete* Delete;
    TDataSetEdit* Edit;
    TDataSetPost* Post;
    TDataSetCancel* Cancel;
    TDataSetRefresh* Refresh;
    TcvDuplicateRecordAction* Duplicate;
    TcvCloseFormAction* Close;
    TcvHelpAction* Help;
};

/// Makes the standard record actions in `list`, owned by `window`, with their captions
/// (picture names), hints and categories, named after the list's number ("DataSetFirst1" ...
/// "HelpAction1" for 1); the delete action warns "Delete the current record?".
TcvRecordActions MakeRecordActions(QObject* window, TcvDbActionList* list, int number = 1);

/// Hands the record actions to the window's members of the standard names (DataSetFirst1 ...
/// HelpAction1).
template <class Window> void AssignRecordActions(Window& window, const TcvRecordActions& actions) {
    window.DataSetFirst1 = actions.First;
    window.DataSetPrior1 = actions.Prior;
    window.DataSetNext1 = actions.Next;
    window.DataSetLast1 = actions.Last;
    window.DataSetInsert1 = actions.Insert;
    window.DataSetDelete1 = actions.Delete;
    window.DataSetEdit1 = actions.Edit;
    window.DataSetPost1 = actions.Post;
    window.DataSetCancel1 = actions.Cancel;
    window.DataSetRefresh1 = actions.Refresh;
    window.DuplicateRecordAction1 = actions.Duplicate;
    window.CloseFormAction1 = actions.Close;
    window.HelpAction1 = actions.Help;
}

/// Points the list's moving and editing actions at `source` and, when the glyph module is
/// loaded, gives them the program's 24-pixel pictures (found by the names in their captions).
void BindRecordActions(TcvDbActionList* list, TDataSource* source);

/// A record window's title-bar close, run through its Close action so that a pending edit is
/// posted first and a refused post keeps the window open. `closing` is the window's own flag
/// that lets the action's close through when it comes back to the window's close query.
void CloseThroughAction(TcvCloseFormAction* close, QObject* window, bool& closing, bool& canClose);

/// A record window's tool bar "ToolBar1" in `parent`, laid out: buttons of 31 x 30 pixels with
/// the program's 24-pixel pictures (normal, disabled and hot) when the glyph module is loaded,
/// one per action in order, nullptr giving a separator, named "ToolButton1", "ToolButton2" ...
TToolBar* MakeRecordToolBar(QWidget* parent, std::initializer_list<TAction*> actions);
