// The SMS sender: a worker thread that sends queued text messages as e-mails to an
// e-mail-to-SMS gateway over SMTP, one after the other with a pause between them, retrying
// after transient failures, and reports each step to the GUI thread as a log line and a
// progress step. Also the program-wide flag GSMSSending.
#pragma once

#include "platform/mail/SmtpClient.h"
#include "platform/ui/Component.h"

#include <QByteArray>
#include <QDateTime>
#include <QPointer>
#include <QStringList>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

class TcvProgressMgr;

/// True while a send is under way. Written on the GUI thread only.
extern bool GSMSSending;

/// A set-up or queue that the sender refuses (a bad address mask, a change while sending).
CORVANE_DECLARE_EXCEPTION(ESMSError, Exception);

/// What one SMS e-mail says; BuildSMSEmail turns it into the bytes sent.
struct TSMSEmail {
    QString from;      ///< the From text, "Name<address>"
    QString subject;   ///< the Subject
    QStringList to;    ///< the gateway addresses of one queue item, in order
    QString message;   ///< the text message
    QDateTime date;    ///< the Date header
    QString messageId; ///< the Message-ID, without angle brackets
};

/// The SMS e-mail as it goes to the server: From, Sender and the one Reply-To entry are the
/// From text, To every address, the Subject, Date, Message-ID, MIME-Version, Content-Type
/// text/plain in Windows-1252 and the transfer encoding; the body's lines end in CR LF.
QByteArray BuildSMSEmail(const TSMSEmail& email);

/// Where the sender's log lines go, on the GUI thread; empty: lines are dropped.
using TcvSMSLog = std::function<void(const QString& line)>;

class TcvSMS : public QThread {
    Q_OBJECT
public:
    /// An idle sender with an empty queue; set it up and fill it, then Start() it.
    explicit TcvSMS(QObject* parent = nullptr);
    /// When still running: asks it to stop and waits until it has ended (it never waits on the
    /// GUI thread, so this cannot deadlock); the log lines, progress steps and termination
    /// handler still pending are delivered before the object goes.
    ~TcvSMS() override;

    /// The mail server's host name or address; a blank one or one that is neither raises ESMSError.
    void SetHost(const QString& host);
    /// The mail server's port, 1 to 65535 (25 at construction); anything else raises ESMSError.
    void SetPort(int port);
    /// User name for the login; non-empty also requires STARTTLS with a verified certificate.
    void SetEmailUsername(const QString& userName);
    /// Password for the login; never logged.
    void SetEmailPassword(const QString& password);
    /// A PEM file of certificates to trust beside the system's (an office's own mail server).
    void SetTrustedCertificates(const QString& path);
    /// Time limits of the SMTP exchange: opening the connection, one server reply, one exchange.
    void SetSmtpTimeouts(int connectMs, int replySeconds, int exchangeMs);
    /// From, Sender and the only Reply-To entry of every e-mail.
    void SetFromAddress(const QString& from);
    /// Subject of every e-mail of this sender.
    void SetMsgSubject(const QString& subject);
    /// Detailed log lines on or off.
    void SetDebug(bool debug) { debug_ = debug; }

    /// The mask that turns a phone number into a gateway address: exactly one "%s" and no other
    /// "%"; checked by Add.
    QString MsgToAddressMask() const { return mask_; }
    void SetMsgToAddressMask(const QString& mask) {
        mask_ = mask;
        maskChecked_ = false;
    }
    /// Pause in ms after each e-mail (1000 at construction).
    int SendDelay() const { return sendDelay_; }
    void SetSendDelay(int ms) { sendDelay_ = qMax(0, ms); }
    /// Close the connection after each e-mail (off at construction).
    bool DisconnectAftersend() const { return disconnectAfterSend_; }
    void SetDisconnectAftersend(bool on) { disconnectAfterSend_ = on; }
    /// The progress bar advanced after each e-mail (not owned; none: no progress).
    TcvProgressMgr* ProgMgr() const;
    void SetProgMgr(TcvProgressMgr* progMgr);
    /// Where log lines go (must stay valid until the sender is freed).
    void SetLog(TcvSMSLog log) { log_ = std::move(log); }
    /// The pauses of a send: before the first e-mail (2000 ms), after a connection when not
    /// debugging (1000 ms) and after a failure (5000 ms). Only tests shorten them.
    void SetPauses(int startMs, int connectMs, int retryMs);

    /// Queues one e-mail: every line of SMSPhoneNo is reduced to its digits and put into the
    /// mask for its "%s"; a line without a digit is left out and logged, and an item left with
    /// no address is not queued. Raises ESMSError for a bad mask or while sending.
    void Add(const QString& SMSPhoneNo, const QString& SMSMsg);
    /// The digits of Value, in their order.
    static QString ParsePhoneNo(const QString& Value);
    /// Items still queued (their address blocks, one address per line joined by CR LF).
    QStringList RecipientList() const;
    QStringList MessageList() const;

    /// Starts the thread (after set-up and filling the queue).
    void Start() { start(); }
    /// Asks the thread to stop after the current e-mail or pause.
    void Terminate();
    bool Terminated() const { return terminated_; }
    /// Waits until the thread has ended.
    void WaitFor() { wait(); }

    /// Runs on the GUI thread once the thread has ended.
    TNotifyEvent OnTerminate;
    /// After the thread has ended: the e-mails the server took.
    int SentCount() const { return sentCount_; }
    /// After the thread has ended: the mail server's answer when it refused the login and so
    /// ended the send; empty otherwise.
    QString LoginRefusal() const { return loginRefusal_; }

signals:
    void logLineReady(const QString& line);
    void progressStep();

protected:
    void run() override;
    /// The send: see the class comment.
    void Execute();

private:
    void UpdateLog(const QString& line);
    void UpdateProgress();
    void ResetSMTP();
    void ApplicationTerminating();
    void log(const QString& line);
    bool stopRequested() const;
    bool applicationTerminating() const;
    void pause(int ms);
    corvane::mail::SmtpClient& client();
    void sendFirstItem(int& sentCount);
    void dropFirstItem(const QString& reason);
    QString blockText(int index) const;
    static QString nowText();
    static void checkMask(const QString& mask);

    corvane::mail::SmtpSettings settings_;
    std::mutex clientMutex_; ///< guards replacing client_ against an abort from the GUI thread
    std::unique_ptr<corvane::mail::SmtpClient> client_;
    QString from_;
    QString subject_;
    QString mask_;
    bool maskChecked_ = false; ///< mask_ passed checkMask (an item checks it only once)
    QStringList recipientList_;
    QStringList messageList_;
    TcvSMSLog log_;
    QPointer<TcvProgressMgr> progMgr_;
    bool debug_ = false;
    int sendDelay_ = 1000;
    bool disconnectAfterSend_ = false;
    int startPause_ = 2000;
    int connectPause_ = 1000;
    int retryPause_ = 5000;
    bool terminateHandled_ = false;
    int sentCount_ = 0;
    QString loginRefusal_;

    std::atomic<bool> terminated_{false};
    std::atomic<bool> appTerminating_{false};
    std::mutex waitMutex_;
    std::condition_variable waitCondition_;
};
