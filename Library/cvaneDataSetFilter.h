// The quick filter: an action that narrows a data set to the records in which any of a list
// of fields contains the words typed into an edit control, as an SQL-where filter run by the
// engine. Typed text reaches the SQL only inside correctly quoted string literals and matches
// literally; field names only as quoted identifiers.
#pragma once

#include "platform/ui/Controls.h"
#include "platform/ui/DataSetActions.h"

#include <QPointer>
#include <QStringList>

class TcvaneDataSetFilter : public TDataSetAction {
    Q_OBJECT
public:
    explicit TcvaneDataSetFilter(QObject* owner = nullptr) : TDataSetAction(owner) {}

    /// The edit control whose text is the search text; setting it makes FilterEditChange the
    /// control's change handler (replacing any it had).
    TEdit* FilterCtrl() const { return filterCtrl_.data(); }
    void SetFilterCtrl(TEdit* control);
    /// The fields searched (copied on assignment).
    const QStringList& FilterFields() const { return filterFields_; }
    void SetFilterFields(const QStringList& fields) { filterFields_ = fields; }

    /// Enabled while the control holds text.
    void UpdateTarget(QObject* target) override;
    /// Empties the control's text and switches the data set's filter off.
    void ExecuteTarget(QObject* target) override;
    /// Without a data source the action still follows the control's text.
    bool Update() override;

    /// Builds the mask from the fields that exist in the data set.
    void BuildFilterMask();
    /// The mask: one term per existing field, "<SearchText>" standing for the text.
    const QString& FilterMask() const { return filterMask_; }
    /// The control's change handler: builds and sets the filter for the control's text.
    void FilterEditChange(QObject* Sender);

    /// The filter text for a search text (empty when there is no word or no field), as
    /// FilterEditChange sets it.
    QString FilterFor(const QString& typed);

private:
    QString maskFor(const QString& piece) const;

    QPointer<TEdit> filterCtrl_;
    QStringList filterFields_;
    QString filterMask_;
};
