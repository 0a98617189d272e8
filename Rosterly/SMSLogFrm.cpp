#include "Rosterly/SMSLogFrm.h"

#include "Util Units/cvSMS.h"
#include "platform/os/DialogService.h"
#include "platform/os/FormStorage.h"
#include "platform/os/TextFiles.h"

#include <QScrollBar>

TSMSLogForm::TSMSLogForm(QWidget* owner) : TcvSmartFrm(owner) {
    setObjectName(QStringLiteral("SMSLogForm"));
    SetCaption(QStringLiteral("SMS Log"));
    setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setSizeGripEnabled(true);
    resize(350, 215);

    SMSlogMemo = new TMemo(this);
    SMSlogMemo->setObjectName(QStringLiteral("SMSlogMemo"));
    SMSlogMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    SMSlogMemo->setReadOnly(true);
    const auto button = [this](const char* name, const QString& caption,
                               void (TSMSLogForm::*handler)(QObject*)) {
        auto* b = new TButton(this);
        b->setObjectName(QLatin1String(name));
        b->setText(caption);
        b->OnClick = [this, handler](QObject* sender) { (this->*handler)(sender); };
        return b;
    };
    ClearBtn = button("ClearBtn", QStringLiteral("Clear"), &TSMSLogForm::ClearBtnClick);
    CopyBtn = button("CopyBtn", QStringLiteral("Copy"), &TSMSLogForm::CopyBtnClick);
    StopBtn = button("StopBtn", QStringLiteral("Stop"), &TSMSLogForm::StopBtnClick);

    vault_ = std::make_unique<TRegistryVault>(QStringLiteral("\\software\\corvane systems\\rosterly"),
                                              QStringLiteral("Form Positions"));
    storage_ = std::make_unique<TFormStorage>(vault_.get(), this);
    storage_->Restore();
    DoCreate();
    layOut();
}

TSMSLogForm::~TSMSLogForm() = default;

void TSMSLogForm::layOut() {
    const int margin = 6;
    const int buttonHeight = 25;
    const int buttonWidth = 75;
    const int buttonsTop = height() - margin - buttonHeight;
    SMSlogMemo->setGeometry(margin, margin, std::max(40, width() - 2 * margin),
                            std::max(30, buttonsTop - 2 * margin));
    int x = margin;
    for (TButton* b : {ClearBtn, CopyBtn}) {
        b->setGeometry(x, buttonsTop, buttonWidth, buttonHeight);
        x += buttonWidth + margin;
    }
    StopBtn->setGeometry(std::max(x, width() - margin - buttonWidth), buttonsTop, buttonWidth, buttonHeight);
}

void TSMSLogForm::resizeEvent(QResizeEvent* event) {
    TcvSmartFrm::resizeEvent(event);
    layOut();
}

void TSMSLogForm::hideEvent(QHideEvent* event) {
    storage_->Save();
    TcvSmartFrm::hideEvent(event);
}

void TSMSLogForm::AddLine(const QString& line) {
    const QStringList lines = SplitLines(line);
    for (const QString& each : lines)
        SMSlogMemo->appendPlainText(each);
    SMSlogMemo->verticalScrollBar()->setValue(SMSlogMemo->verticalScrollBar()->maximum());
}

void TSMSLogForm::ClearBtnClick(QObject*) {
    SMSlogMemo->clear();
}

void TSMSLogForm::CopyBtnClick(QObject*) {
    SMSlogMemo->selectAll();
    SMSlogMemo->copy();
}

void TSMSLogForm::StopBtnClick(QObject*) {
    if (!FSMSThread || !FSMSThread->isRunning())
        return;
    if (MessageDlg(QStringLiteral("Stop the current SMS send process?"), mtConfirmation,
                   Buttons({mbYes, mbNo})) == mrYes &&
        FSMSThread)
        FSMSThread->Terminate();
}
