// Data sources and data links: how data-aware controls observe a data set. A data source sits
// between one data set and any number of links (one per control); the data set tells its data
// sources what happened (rows changed, the current row moved, a field changed, the state or
// the active flag changed) unless its controls are disabled.
#pragma once

#include <QObject>
#include <QPointer>

#include <functional>
#include <vector>

#include "platform/db/DataSet.h"

class TDataLink;

using TDataChangeEvent = std::function<void(QObject* Sender, TField* Field)>;
using TDataSourceNotifyEvent = std::function<void(QObject* Sender)>;

/// Connects one data set to the controls that show it.
class TDataSource : public QObject {
    Q_OBJECT
    Q_PROPERTY(int Tag READ Tag WRITE SetTag)

public:
    explicit TDataSource(QObject* owner = nullptr);
    ~TDataSource() override;

    QString Name() const { return objectName(); }
    void SetName(const QString& name) { setObjectName(name); }
    int Tag() const;
    void SetTag(int tag);

    TDataSet* DataSet() const { return dataSet_.data(); }
    /// Attaches to a data set (nullptr detaches); the links are told the active state changed.
    void SetDataSet(TDataSet* dataSet);
    /// A disabled data source passes nothing on and its links see no data set.
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    /// Controls may put the data set in edit when the user types.
    bool AutoEdit() const { return autoEdit_; }
    void SetAutoEdit(bool autoEdit) { autoEdit_ = autoEdit; }
    /// The data set's state (dsInactive without one).
    TDataSetState State() const;
    /// Puts the data set in edit when AutoEdit and it is browsing.
    void Edit();

    /// The current row moved or a field changed (Field is nullptr for a whole-row change).
    TDataChangeEvent OnDataChange;
    /// The data set's state changed.
    TDataSourceNotifyEvent OnStateChange;
    /// The data set is about to post: controls write their pending text into fields.
    TDataSourceNotifyEvent OnUpdateData;

    /// The links attached, in order.
    const std::vector<TDataLink*>& Links() const { return links_; }

private:
    friend class TDataSet;
    friend class TDataLink;
    using Event = TDataEvent;
    void dataEvent(Event event, TField* field);

    QPointer<TDataSet> dataSet_;
    bool enabled_ = true;
    bool autoEdit_ = true;
    std::vector<TDataLink*> links_;
};

/// The observer a data-aware control owns. Subclasses override the notifications they need.
class TDataLink {
public:
    TDataLink() = default;
    virtual ~TDataLink();
    TDataLink(const TDataLink&) = delete;
    TDataLink& operator=(const TDataLink&) = delete;

    TDataSource* DataSource() const { return source_.data(); }
    void SetDataSource(TDataSource* source);
    /// The data set behind the source (nullptr when none or the source is disabled).
    TDataSet* DataSet() const;
    /// True when there is an open data set.
    bool Active() const;
    /// True when the data set is in edit or insert state.
    bool Editing() const;
    /// Asks for edit state (through the source's AutoEdit); answers Editing().
    bool Edit();
    /// Stops UpdateData calls back into this link while it writes into a field itself.
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool readOnly) { readOnly_ = readOnly; }

protected:
    /// The data set opened or closed, or the link got another data set.
    virtual void ActiveChanged() {}
    /// Rows changed as a whole (opened, refreshed, filtered, controls enabled again, a post).
    virtual void DataSetChanged() {}
    /// The current row moved; by default the same as DataSetChanged.
    virtual void DataSetScrolled(int distance) {
        (void)distance;
        DataSetChanged();
    }
    /// A field of the current row changed (nullptr: the whole row).
    virtual void RecordChanged(TField* field) { (void)field; }
    /// The state changed (browse, edit, insert).
    virtual void EditingChanged() {}
    /// Before a post: write the control's pending value into its field.
    virtual void UpdateData() {}

private:
    friend class TDataSource;
    QPointer<TDataSource> source_;
    bool readOnly_ = false;
};

/// A data link whose notifications are plain handlers, for code that observes without a class.
class TFunctionDataLink : public TDataLink {
public:
    std::function<void()> OnActiveChanged;
    std::function<void()> OnDataSetChanged;
    std::function<void(int)> OnDataSetScrolled;
    std::function<void(TField*)> OnRecordChanged;
    std::function<void()> OnEditingChanged;
    std::function<void()> OnUpdateData;

protected:
    void ActiveChanged() override {
        if (OnActiveChanged)
            OnActiveChanged();
    }
    void DataSetChanged() override {
        if (OnDataSetChanged)
            OnDataSetChanged();
    }
    void DataSetScrolled(int distance) override {
        if (OnDataSetScrolled)
            OnDataSetScrolled(distance);
        else
            DataSetChanged();
    }
    void RecordChanged(TField* field) override {
        if (OnRecordChanged)
            OnRecordChanged(field);
    }
    void EditingChanged() override {
        if (OnEditingChanged)
            OnEditingChanged();
    }
    void UpdateData() override {
        if (OnUpdateData)
            OnUpdateData();
    }
};
