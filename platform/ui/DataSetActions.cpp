/*
 * Implements the standard data set actions, each enabled from the state of the data set behind the
 * action's own data source and each calling the matching data set method. The base class accepts
 * only its own DataSource as a target and reaches the data set through it. Each subclass pairs an
 * UpdateTarget test with an ExecuteTarget call on that data set.
 */
#include "platform/ui/DataSetActions.h"

namespace {
bool editing(const TDataSet* d) {
    return d->State() == dsEdit || d->State() == dsInsert;
}
} // namespace

bool TDataSetAction::HandlesTarget(QObject* target) {
    // Only the action's own data source qualifies, and only while it has a data set.
    return target && target == DataSource() && DataSet() != nullptr;
}

QObject* TDataSetAction::FindTarget() {
    return HandlesTarget(DataSource()) ? DataSource() : nullptr;
}

bool TDataSetAction::Update() {
    // When the base update reports the action handled, its state stands as set there.
    if (TAction::Update())
        return true;
    // No data set to act on: the action stays unusable until one is linked.
    SetEnabled(false);
    return false;
}

TDataSet* TDataSetAction::TargetDataSet(QObject* target) {
    auto* source = qobject_cast<TDataSource*>(target);
    // A target that is not a data source, or one without a data set, gives nullptr, which every
    // UpdateTarget treats as disabled.
    return source ? source->DataSet() : nullptr;
}

void TDataSetFirst::UpdateTarget(QObject* target) {
    TDataSet* d = TargetDataSet(target);
    SetEnabled(d && d->Active() && !d->Bof());
}
void TDataSetFirst::ExecuteTarget(QObject* target) {
    // ExecuteTarget does not test the enabled state again; it only needs a data set.
    if (TDataSet* d = TargetDataSet(target))
        d->First();
}

void TDataSetPrior::UpdateTarget(QObject* target) {
    TDataSet* d = TargetDataSet(target);
    SetEnabled(d && d->Active() && !d->Bof());
}
void TDataSetPrior::ExecuteTarget(QObject* target) {
    if (TDataSet* d = TargetDataSet(target))
        d->Prior();
}

void TDataSetNext::UpdateTarget(QObject* target) {
    TDataSet* d = TargetDataSet(target);
    SetEnabled(d && d->Active() && !d->Eof());
}
void TDataSetNext::ExecuteTarget(QObject* target) {
    if (TDataSet* d = TargetDataSet(target))
        d->Next();
}

void TDataSetLast::UpdateTarget(QObject* target) {
    TDataSet* d = TargetDataSet(target);
    SetEnabled(d && d->Active() && !d->Eof());
}
void TDataSetLast::ExecuteTarget(QObject* target) {
    if (TDataSet* d = TargetDataSet(target))
        d->Last();
}

void TDataSetInsert::UpdateTarget(QObject* target) {
    TDataSet* d = TargetDataSet(target);
    SetEnabled(d && d->Active() && d->CanModify());
}
void TDataSetInsert::ExecuteTarget(QObject* target) {
    if (TDataSet* d = TargetDataSet(target))
        d->Insert();
}

void TDataSetDelete::UpdateTarget(QObject* target) {
    TDataSet* d = TargetDataSet(target);
    // Bof and Eof both set means there is no row to delete.
    SetEnabled(d && d->Active() && d->CanModify() && !(d->Bof() && d->Eof()));
}
void TDataSetDelete::ExecuteTarget(QObject* target) {
    if (TDataSet* d = TargetDataSet(target))
        d->Delete();
}

void TDataSetEdit::UpdateTarget(QObject* target) {
    TDataSet* d = TargetDataSet(target);
    // Edit is off while an edit or insert is under way, and Post and Cancel below are on only
    // then.
    SetEnabled(d && d->Active() && d->CanModify() && !editing(d));
}
void TDataSetEdit::ExecuteTarget(QObject* target) {
    if (TDataSet* d = TargetDataSet(target))
        d->Edit();
}

void TDataSetPost::UpdateTarget(QObject* target) {
    TDataSet* d = TargetDataSet(target);
    SetEnabled(d && d->Active() && editing(d));
}
void TDataSetPost::ExecuteTarget(QObject* target) {
    if (TDataSet* d = TargetDataSet(target))
        d->Post();
}

void TDataSetCancel::UpdateTarget(QObject* target) {
    TDataSet* d = TargetDataSet(target);
    SetEnabled(d && d->Active() && editing(d));
}
void TDataSetCancel::ExecuteTarget(QObject* target) {
    if (TDataSet* d = TargetDataSet(target))
        d->Cancel();
}

void TDataSetRefresh::UpdateTarget(QObject* target) {
    TDataSet* d = TargetDataSet(target);
    SetEnabled(d && d->Active());
}
void TDataSetRefresh::ExecuteTarget(QObject* target) {
    if (TDataSet* d = TargetDataSet(target))
        d->Refresh();
}
