#include "platform/db/DataSource.h"

#include <algorithm>

namespace {
const char* const tagProperty = "cvTag";
}

TDataSource::TDataSource(QObject* owner) : QObject(owner) {}

TDataSource::~TDataSource() {
    if (dataSet_)
        dataSet_->detachSource(this);
    const auto links = links_;
    for (TDataLink* link : links)
        link->source_ = nullptr;
}

int TDataSource::Tag() const {
    return property(tagProperty).toInt();
}
void TDataSource::SetTag(int tag) {
    setProperty(tagProperty, tag);
}

void TDataSource::SetDataSet(TDataSet* dataSet) {
    if (dataSet == dataSet_)
        return;
    if (dataSet_)
        dataSet_->detachSource(this);
    dataSet_ = dataSet;
    if (dataSet_)
        dataSet_->attachSource(this);
    dataEvent(Event::ActiveChanged, nullptr);
}

void TDataSource::SetEnabled(bool enabled) {
    if (enabled == enabled_)
        return;
    enabled_ = enabled;
    const auto links = links_;
    for (TDataLink* link : links)
        link->ActiveChanged();
}

TDataSetState TDataSource::State() const {
    return dataSet_ && enabled_ ? dataSet_->State() : dsInactive;
}

void TDataSource::Edit() {
    if (autoEdit_ && dataSet_ && dataSet_->State() == dsBrowse)
        dataSet_->Edit();
}

void TDataSource::dataEvent(Event event, TField* field) {
    if (!enabled_)
        return;
    const auto links = links_; // a link may detach itself while handling
    auto alive = [this](TDataLink* link) {
        return std::find(links_.begin(), links_.end(), link) != links_.end();
    };
    switch (event) {
    case Event::DataSetChanged:
        for (TDataLink* link : links)
            if (alive(link))
                link->DataSetChanged();
        if (OnDataChange)
            OnDataChange(this, nullptr);
        break;
    case Event::Scrolled:
        for (TDataLink* link : links)
            if (alive(link))
                link->DataSetScrolled(0);
        if (OnDataChange)
            OnDataChange(this, nullptr);
        break;
    case Event::RecordChanged:
        for (TDataLink* link : links)
            if (alive(link))
                link->RecordChanged(field);
        if (OnDataChange)
            OnDataChange(this, field);
        break;
    case Event::StateChanged:
        for (TDataLink* link : links)
            if (alive(link))
                link->EditingChanged();
        if (OnStateChange)
            OnStateChange(this);
        break;
    case Event::ActiveChanged:
        for (TDataLink* link : links)
            if (alive(link))
                link->ActiveChanged();
        if (OnStateChange)
            OnStateChange(this);
        break;
    case Event::UpdateData:
        for (TDataLink* link : links)
            if (alive(link) && !link->ReadOnly())
                link->UpdateData();
        if (OnUpdateData)
            OnUpdateData(this);
        break;
    }
}

TDataLink::~TDataLink() {
    SetDataSource(nullptr);
}

void TDataLink::SetDataSource(TDataSource* source) {
    if (source == source_)
        return;
    if (source_) {
        auto& links = source_->links_;
        links.erase(std::remove(links.begin(), links.end(), this), links.end());
    }
    source_ = source;
    if (source_)
        source_->links_.push_back(this);
    ActiveChanged();
}

TDataSet* TDataLink::DataSet() const {
    return source_ && source_->Enabled() ? source_->DataSet() : nullptr;
}

bool TDataLink::Active() const {
    TDataSet* ds = DataSet();
    return ds && ds->Active();
}

bool TDataLink::Editing() const {
    TDataSet* ds = DataSet();
    return ds && (ds->State() == dsEdit || ds->State() == dsInsert);
}

bool TDataLink::Edit() {
    if (source_ && !Editing())
        source_->Edit();
    return Editing();
}
