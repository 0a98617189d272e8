// The SMS log window: a small stay-on-top tool window holding the lines the SMS sender logs,
// with Clear, Copy (to the clipboard) and Stop (asks the current send to end). Made once by the
// main window and kept until it goes, so that it keeps the lines of every send until cleared.
#pragma once

#include "REPOSITORY/cvSmartForm.h"
#include "Util Units/cvSMS.h"
#include "platform/ui/Controls.h"

#include <QPointer>

#include <memory>

class TFormStorage;
class TRegistryVault;

class TSMSLogForm : public TcvSmartFrm {
    Q_OBJECT
public:
    /// Makes the window (not shown) and puts back its stored position and size.
    explicit TSMSLogForm(QWidget* owner = nullptr);
    ~TSMSLogForm() override;

    TMemo* SMSlogMemo;
    TButton* ClearBtn;
    TButton* CopyBtn;
    TButton* StopBtn;

    /// The sender whose send "Stop" ends (not owned; none when it has gone).
    TcvSMS* SMSThread() const { return FSMSThread.data(); }
    void SetSMSThread(TcvSMS* thread) { FSMSThread = thread; }
    /// Appends a log line; one that holds line breaks becomes several lines.
    void AddLine(const QString& line);

    void ClearBtnClick(QObject* Sender);
    void CopyBtnClick(QObject* Sender);
    /// With a send under way: asks "Stop the current SMS send process?" and on Yes asks the
    /// sender to stop after its current e-mail or pause.
    void StopBtnClick(QObject* Sender);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void layOut();
    QPointer<TcvSMS> FSMSThread;
    std::unique_ptr<TRegistryVault> vault_;
    std::unique_ptr<TFormStorage> storage_;
};
