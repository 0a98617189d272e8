// The main window's SMS sending: one text message, composed in the SMS window, goes as e-mails
// to the mail server of the SMS gateway, to the mobiles of the saved filter the grid shows or to
// the current contact's mobile. The controller owns the sender of the last send, which runs on
// its own thread until its queue is sent, stopped or refused, and the SMS log window.
#pragma once

#include "platform/ui/Component.h"

#include <QPointer>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>

class QWidget;
class TcvProgressMgr;
class TcvSMS;
class TdmCR;
class TSMSLogForm;

class TSMSSendController {
public:
    /// `window` owns the log window; `progress` shows the send; `onTerminate` is the sender's
    /// termination handler (the window's, which calls Finished); `sendingChanged` runs whenever
    /// a send starts or ends, so that the window can enable its SMS commands.
    TSMSSendController(TdmCR& dm, TcvProgressMgr& progress, QWidget& window, TNotifyEvent onTerminate,
                       std::function<void()> sendingChanged);
    /// Waits for the running send to end (see Close).
    ~TSMSSendController();
    TSMSSendController(const TSMSSendController&) = delete;
    TSMSSendController& operator=(const TSMSSendController&) = delete;

    /// Composes and sends one text message: to the mobiles of the saved filter `gridFilterID`
    /// (the grid's; null for the default SQL, then to every mobile) when `toAll`, else to the
    /// current contact's mobile. Whatever stops it before the sender starts is shown, and no
    /// sender is left.
    void Send(bool toAll, const QVariant& gridFilterID);
    /// The end of a send, on the sender's termination: the progress stops and the SMS commands
    /// come back; a refused login is told to the user.
    void Finished(QObject* sender);
    /// Asks the running send to stop after its current e-mail.
    void Stop();
    /// Frees the sender (waiting for its thread to end) and the log window.
    void Close();

    /// The sender of the last send; null before the first, after Close and after a send that
    /// could not start.
    TcvSMS* Sender() const { return sender_.get(); }
    /// The SMS log window; null until it is first needed.
    TSMSLogForm* LogForm() const;
    /// Shows the SMS log window, made on first use.
    void ShowLog();

    /// The parts of a message: with SendAsMultipleMessages, the trimmed text cut into trimmed
    /// parts of at most MaxCharacters characters; else (or with a maximum below 1) the trimmed
    /// text whole.
    static QStringList SMSMessageParts(const QString& Msg, int MaxCharacters, bool SendAsMultipleMessages);
    /// Queues every part to every number, the part's batches of at most BatchSize numbers in
    /// the numbers' order, part after part; returns the count of e-mails queued.
    static int FillSMSQueue(TcvSMS& SMS, const QStringList& Parts, const QStringList& Numbers, int BatchSize);

private:
    TSMSLogForm& logForm();
    /// The message parts under the current SMS profile.
    QStringList messageParts(const QString& message) const;

    TdmCR& dm_;
    TcvProgressMgr& progress_;
    QWidget& window_;
    TNotifyEvent onTerminate_;
    std::function<void()> sendingChanged_;
    std::unique_ptr<TcvSMS> sender_;
    QPointer<TSMSLogForm> logForm_;
};
