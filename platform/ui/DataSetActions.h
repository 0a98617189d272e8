// The component library's standard data-set actions: first, prior, next, last, insert, delete,
// edit, post, cancel and refresh on the data set of a data source, with the library's enabling
// rules (evaluated on every idle update).
#pragma once

#include "platform/ui/ActionList.h"

#include "platform/db/DataSource.h"

#include <QPointer>

/// An action bound to a data source; its target is the data source when it has a data set.
class TDataSetAction : public TAction {
    Q_OBJECT
public:
    explicit TDataSetAction(QObject* owner = nullptr) : TAction(owner) {}

    TDataSource* DataSource() const { return dataSource_.data(); }
    void SetDataSource(TDataSource* source) { dataSource_ = source; }
    /// The data set of the data source (null without either).
    TDataSet* DataSet() const { return dataSource_ ? dataSource_->DataSet() : nullptr; }

    /// True for the action's data source when it has a data set.
    bool HandlesTarget(QObject* target) override;
    /// Without a data set the action is disabled (there is nothing it could act on).
    bool Update() override;

protected:
    QObject* FindTarget() override;
    /// The data set of a target (the data source) or null.
    static TDataSet* TargetDataSet(QObject* target);

private:
    QPointer<TDataSource> dataSource_;
};

class TDataSetFirst : public TDataSetAction {
    Q_OBJECT
public:
    using TDataSetAction::TDataSetAction;
    void UpdateTarget(QObject* target) override;
    void ExecuteTarget(QObject* target) override;
};

class TDataSetPrior : public TDataSetAction {
    Q_OBJECT
public:
    using TDataSetAction::TDataSetAction;
    void UpdateTarget(QObject* target) override;
    void ExecuteTarget(QObject* target) override;
};

class TDataSetNext : public TDataSetAction {
    Q_OBJECT
public:
    using TDataSetAction::TDataSetAction;
    void UpdateTarget(QObject* target) override;
    void ExecuteTarget(QObject* target) override;
};

class TDataSetLast : public TDataSetAction {
    Q_OBJECT
public:
    using TDataSetAction::TDataSetAction;
    void UpdateTarget(QObject* target) override;
    void ExecuteTarget(QObject* target) override;
};

class TDataSetInsert : public TDataSetAction {
    Q_OBJECT
public:
    using TDataSetAction::TDataSetAction;
    void UpdateTarget(QObject* target) override;
    void ExecuteTarget(QObject* target) override;
};

/// Deletes without asking (the in-house delete action asks first).
class TDataSetDelete : public TDataSetAction {
    Q_OBJECT
public:
    using TDataSetAction::TDataSetAction;
    void UpdateTarget(QObject* target) override;
    void ExecuteTarget(QObject* target) override;
};

class TDataSetEdit : public TDataSetAction {
    Q_OBJECT
public:
    using TDataSetAction::TDataSetAction;
    void UpdateTarget(QObject* target) override;
    void ExecuteTarget(QObject* target) override;
};

class TDataSetPost : public TDataSetAction {
    Q_OBJECT
public:
    using TDataSetAction::TDataSetAction;
    void UpdateTarget(QObject* target) override;
    void ExecuteTarget(QObject* target) override;
};

class TDataSetCancel : public TDataSetAction {
    Q_OBJECT
public:
    using TDataSetAction::TDataSetAction;
    void UpdateTarget(QObject* target) override;
    void ExecuteTarget(QObject* target) override;
};

class TDataSetRefresh : public TDataSetAction {
    Q_OBJECT
public:
    using TDataSetAction::TDataSetAction;
    void UpdateTarget(QObject* target) override;
    void ExecuteTarget(QObject* target) override;
};
