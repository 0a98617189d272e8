#include "Library/cvRecordFrm.h"

#include "platform/os/FormStorage.h"
#include "platform/ui/StatusBar.h"
#include "platform/ui/ToolBar.h"

#include <algorithm>

TcvRecordFrm::TcvRecordFrm(QWidget* owner) : TcvSmartFrm(owner) {}

TcvRecordFrm::~TcvRecordFrm() = default;

void TcvRecordFrm::MakeRecordActions() {
    cvDbActionList1 = new TcvDbActionList(this);
    cvDbActionList1->setObjectName(QStringLiteral("cvDbActionList1"));
    AssignRecordActions(*this, ::MakeRecordActions(this, cvDbActionList1));
}

void TcvRecordFrm::BindRecordActions(TDataSource* source) {
    ::BindRecordActions(cvDbActionList1, source);
}

void TcvRecordFrm::MakeToolBar(std::initializer_list<TAction*> actions) {
    ControlBar1 = new TControlBar(this);
    ControlBar1->setObjectName(QStringLiteral("ControlBar1"));
    ToolBar1 = MakeRecordToolBar(ControlBar1, actions);
}

void TcvRecordFrm::MakeStatusBar() {
    StatusBar1 = new TStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->SetSimplePanel(true);
    StatusBar1->SetAutoHint(true);
}

void TcvRecordFrm::CloseThroughCloseAction() {
    OnCloseQuery = [this](QObject*, bool& canClose) {
        CloseThroughAction(CloseFormAction1, this, closingByAction_, canClose);
    };
}

void TcvRecordFrm::KeepPlace(const QString& registryKey, const QString& section,
                             const QStringList& properties) {
    vault_ = std::make_unique<TRegistryVault>(registryKey, section);
    storage_ = std::make_unique<TFormStorage>(vault_.get(), this);
    if (!properties.isEmpty())
        storage_->SetStoredProperties(properties);
}

void TcvRecordFrm::RestorePlace() {
    if (storage_)
        storage_->Restore();
}

void TcvRecordFrm::LayOut() {
    // Resizes can come before the bars exist (while a derived window is still being made).
    if (!ToolBar1 || !StatusBar1)
        return;
    const int w = width();
    const int barHeight = std::max(ToolBar1->ButtonHeight() + 4, ToolBar1->sizeHint().height());
    ControlBar1->setGeometry(0, 0, w, barHeight);
    ToolBar1->setGeometry(0, 0, w, barHeight);
    const int statusHeight = StatusBar1->sizeHint().height();
    StatusBar1->setGeometry(0, height() - statusHeight, w, statusHeight);
    LayOutClient(QRect(0, barHeight, w, height() - barHeight - statusHeight));
}

void TcvRecordFrm::LayOutClient(const QRect&) {}

void TcvRecordFrm::resizeEvent(QResizeEvent* event) {
    TcvSmartFrm::resizeEvent(event);
    LayOut();
}

void TcvRecordFrm::hideEvent(QHideEvent* event) {
    if (storage_)
        storage_->Save();
    TcvSmartFrm::hideEvent(event);
}
