#include "Util Units/cvSMS.h"

#include "Library/cvProgressMgr.h"
#include "platform/mail/MailMessage.h"
#include "platform/mail/MailText.h"
#include "platform/os/Application.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QLocale>
#include <QRegularExpression>

bool GSMSSending = false;

using corvane::mail::ESmtpError;
using corvane::mail::SmtpClient;

QByteArray BuildSMSEmail(const TSMSEmail& email) {
    corvane::mail::MailMessage m;
    m.from = email.from;
    m.sender = email.from;
    m.replyTo = QStringList{email.from};
    m.to = email.to;
    m.subject = email.subject;
    m.body = email.message;
    m.date = email.date;
    m.messageId = email.messageId;
    return corvane::mail::ComposeMail(m);
}

TcvSMS::TcvSMS(QObject* parent) : QThread(parent) {
    setObjectName(QStringLiteral("cvSMS")); // the thread's name for debuggers
    // Log lines and progress cross to the GUI thread as queued signals carrying their text:
    // the worker never waits for the GUI thread, so freeing a running sender cannot deadlock.
    connect(this, &TcvSMS::logLineReady, this, &TcvSMS::UpdateLog, Qt::QueuedConnection);
    connect(this, &TcvSMS::progressStep, this, &TcvSMS::UpdateProgress, Qt::QueuedConnection);
    connect(
        this, &QThread::finished, this,
        [this] {
            if (terminateHandled_)
                return;
            terminateHandled_ = true;
            if (OnTerminate)
                OnTerminate(this);
        },
        Qt::QueuedConnection);
    if (QCoreApplication* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &TcvSMS::ApplicationTerminating,
                Qt::DirectConnection);
}

TcvSMS::~TcvSMS() {
    if (isRunning()) {
        Terminate();
        wait();
    }
    // What the thread posted before it ended still reaches the log, the progress bar and the
    // termination handler, as a wait for the end of a thread delivers them.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

void TcvSMS::SetHost(const QString& host) {
    const QString name = host.trimmed();
    // A blank server or a placeholder such as "<Enter your SMTP server>" is refused here, before
    // anything is queued, rather than retried for every item of the send.
    static const QString label = QStringLiteral("[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?");
    static const QRegularExpression hostName(QStringLiteral("^%1(?:\\.%1)*\\.?$").arg(label));
    if (name.isEmpty())
        throw ESMSError(QStringLiteral("No SMTP server is set."));
    if (QHostAddress(name).isNull() && (name.size() > 253 || !hostName.match(name).hasMatch()))
        throw ESMSError(QStringLiteral("The SMTP server \"%1\" is not a host name or address.").arg(name));
    settings_.host = name;
}

void TcvSMS::SetPort(int port) {
    if (port < 1 || port > 65535)
        throw ESMSError(QStringLiteral("The SMTP port must be between 1 and 65535, not %1.").arg(port));
    settings_.port = static_cast<quint16>(port);
}

void TcvSMS::SetEmailUsername(const QString& userName) {
    settings_.userName = userName;
}

void TcvSMS::SetEmailPassword(const QString& password) {
    settings_.password = password;
}

void TcvSMS::SetTrustedCertificates(const QString& path) {
    settings_.trustedCertificates = path;
}

void TcvSMS::SetSmtpTimeouts(int connectMs, int replySeconds, int exchangeMs) {
    settings_.connectTimeoutMs = qMax(1, connectMs);
    settings_.responseTimeoutSeconds = qMax(1, replySeconds);
    settings_.exchangeTimeoutMs = qMax(1, exchangeMs);
}

void TcvSMS::SetFromAddress(const QString& from) {
    from_ = from;
}

void TcvSMS::SetMsgSubject(const QString& subject) {
    subject_ = subject;
}

TcvProgressMgr* TcvSMS::ProgMgr() const {
    return progMgr_.data();
}

void TcvSMS::SetProgMgr(TcvProgressMgr* progMgr) {
    progMgr_ = progMgr;
}

void TcvSMS::SetPauses(int startMs, int connectMs, int retryMs) {
    startPause_ = qMax(0, startMs);
    connectPause_ = qMax(0, connectMs);
    retryPause_ = qMax(0, retryMs);
}

namespace {

bool isDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

// Appends the digits of `line` to `out`, a run of digits at a time; answers how many there were.
qsizetype appendDigits(QString& out, QStringView line) {
    qsizetype count = 0;
    const qsizetype n = line.size();
    for (qsizetype i = 0; i < n;) {
        if (!isDigit(line[i])) {
            ++i;
            continue;
        }
        qsizetype end = i + 1;
        while (end < n && isDigit(line[end]))
            ++end;
        out.append(line.mid(i, end - i));
        count += end - i;
        i = end;
    }
    return count;
}

} // namespace

QString TcvSMS::ParsePhoneNo(const QString& Value) {
    QString digits;
    digits.reserve(Value.size());
    appendDigits(digits, Value);
    return digits;
}

void TcvSMS::checkMask(const QString& mask) {
    // The mask is filled by replacing its "%s" as text, never used as a format: any other "%"
    // is refused rather than guessed at.
    if (mask.count(QStringLiteral("%s")) != 1 || mask.count(u'%') != 1)
        throw ESMSError(
            QStringLiteral("The SMS address mask \"%1\" must hold exactly one \"%s\" and no other \"%\".")
                .arg(mask));
    QString rest = mask;
    rest.remove(QStringLiteral("%s"));
    for (QChar c : rest)
        if (c.isSpace() || c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
            throw ESMSError(
                QStringLiteral("The SMS address mask \"%1\" holds a blank or a control character.")
                    .arg(mask));
    if (rest.count(u'@') != 1)
        throw ESMSError(
            QStringLiteral("The SMS address mask \"%1\" must give an address with exactly one \"@\".")
                .arg(mask));
}

void TcvSMS::Add(const QString& SMSPhoneNo, const QString& SMSMsg) {
    if (isRunning())
        throw ESMSError(QStringLiteral("The SMS queue cannot change while it is being sent."));
    if (!maskChecked_) {
        checkMask(mask_);
        maskChecked_ = true;
    }
    // The mask holds exactly one "%s": an address is the text before it, the number's digits
    // and the text after it. The addresses are written straight into the item's recipient text
    // (one per line), since queues of many thousands of numbers are filled while the user waits.
    const qsizetype at = mask_.indexOf(QStringLiteral("%s"));
    const QStringView before = QStringView(mask_).left(at);
    const QStringView after = QStringView(mask_).mid(at + 2);
    // Written through a pointer into room for the most the lines can need: every character a
    // digit, every line break ending a line.
    const qsizetype lines = SMSPhoneNo.count(u'\r') + SMSPhoneNo.count(u'\n') + 1;
    QString recipients(SMSPhoneNo.size() + lines * (before.size() + after.size() + 2), Qt::Uninitialized);
    QChar* const out = recipients.data();
    qsizetype used = 0;
    const auto put = [&](QStringView piece) {
        std::copy(piece.begin(), piece.end(), out + used);
        used += piece.size();
    };
    const auto addLine = [&](QStringView line) {
        const qsizetype mark = used;
        if (mark > 0)
            put(u"\r\n");
        put(before);
        qsizetype digits = 0;
        for (const QChar c : line)
            if (isDigit(c)) {
                out[used++] = c;
                ++digits;
            }
        if (digits == 0) {
            used = mark;
            UpdateLog(QStringLiteral("Skipped> \"%1\" holds no digit: no address").arg(line.toString()));
            return;
        }
        put(after);
    };
    // Lines end at CR LF, CR or LF; an empty last line is no line.
    const QStringView text(SMSPhoneNo);
    const qsizetype n = text.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c == u'\r' || c == u'\n') {
            addLine(text.mid(start, i - start));
            if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n')
                ++i;
            start = i + 1;
        }
    }
    if (start < n)
        addLine(text.mid(start));
    recipients.truncate(used);
    if (recipients.isEmpty()) {
        UpdateLog(QStringLiteral("Skipped> a message with no address was not queued"));
        return;
    }
    recipientList_.append(recipients);
    messageList_.append(SMSMsg);
}

QStringList TcvSMS::RecipientList() const {
    return recipientList_;
}

QStringList TcvSMS::MessageList() const {
    return messageList_;
}

void TcvSMS::Terminate() {
    // A stop is noticed at the loop tests only; it shortens no pause.
    terminated_ = true;
}

void TcvSMS::ApplicationTerminating() {
    appTerminating_ = true;
    {
        std::lock_guard lock(clientMutex_);
        if (client_)
            client_->Abort();
    }
    std::lock_guard lock(waitMutex_);
    waitCondition_.notify_all();
}

bool TcvSMS::applicationTerminating() const {
    return appTerminating_ || ApplicationTerminated();
}

bool TcvSMS::stopRequested() const {
    return terminated_ || applicationTerminating();
}

void TcvSMS::pause(int ms) {
    // Polled as well as signalled: the program may be told to end without a quit signal.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    std::unique_lock lock(waitMutex_);
    while (!applicationTerminating()) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            return;
        waitCondition_.wait_until(lock, std::min(deadline, now + std::chrono::milliseconds(50)));
    }
}

void TcvSMS::UpdateLog(const QString& line) {
    if (log_ && !line.isEmpty())
        log_(line);
}

void TcvSMS::UpdateProgress() {
    if (!progMgr_)
        return;
    progMgr_->IncrementValue();
    progMgr_->SetText(QStringLiteral("[%1 of %2]").arg(progMgr_->Value()).arg(progMgr_->Max()));
}

void TcvSMS::log(const QString& line) {
    emit logLineReady(line);
}

QString TcvSMS::nowText() {
    const QLocale locale;
    QString timeFormat = locale.timeFormat(QLocale::LongFormat);
    timeFormat.remove(QLatin1Char('t'));
    const QDateTime now = QDateTime::currentDateTime();
    return locale.toString(now.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
           locale.toString(now.time(), timeFormat.trimmed());
}

void TcvSMS::ResetSMTP() {
    auto fresh = std::make_unique<SmtpClient>(settings_);
    std::unique_ptr<SmtpClient> old;
    {
        std::lock_guard lock(clientMutex_);
        old = std::move(client_);
        client_ = std::move(fresh);
        client_->SetCancelCheck([this] { return applicationTerminating(); });
        if (applicationTerminating())
            client_->Abort();
    }
}

SmtpClient& TcvSMS::client() {
    if (!client_)
        ResetSMTP();
    return *client_;
}

QString TcvSMS::blockText(int index) const {
    const QString block = recipientList_.at(index);
    const int count = static_cast<int>(corvane::mail::SplitLines(block).size());
    return QStringLiteral("To: %1 Recipients\r\n").arg(count) + block;
}

void TcvSMS::dropFirstItem(const QString& reason) {
    log(QStringLiteral("Not sent> ") + reason + QStringLiteral("\r\n") + blockText(0));
    recipientList_.removeFirst();
    messageList_.removeFirst();
    emit progressStep();
}

void TcvSMS::sendFirstItem(int& sentCount) {
    int attempts = 0;
    while (!client().Connected()) {
        ++attempts;
        client().Connect();
        if (client().Connected()) {
            if (debug_)
                log(QStringLiteral("Connected: %1\r\n").arg(attempts));
            else
                pause(connectPause_);
        }
    }
    TSMSEmail email;
    email.from = from_;
    email.subject = subject_;
    email.to = corvane::mail::SplitLines(recipientList_.first());
    email.message = messageList_.first();
    email.date = QDateTime::currentDateTime();
    email.messageId = corvane::mail::NewMessageId(from_);
    client().Send(corvane::mail::AddressOf(from_), email.to, BuildSMSEmail(email));

    // The server has the e-mail: from here on nothing may send it again, so the item leaves the
    // queue even when closing the connection fails.
    const QString sentLine =
        QStringLiteral("Message sent> ") + email.message + QStringLiteral("\r\n") + blockText(0);
    recipientList_.removeFirst();
    messageList_.removeFirst();
    if (disconnectAfterSend_) {
        try {
            client().Disconnect();
        } catch (const std::exception& e) {
            log(QStringLiteral("Disconnect> ") + QString::fromUtf8(e.what()).trimmed());
        }
    }
    log(sentLine);
    ++sentCount;
    emit progressStep();
    pause(sendDelay_);
}

void TcvSMS::Execute() {
    int sentCount = 0;
    pause(startPause_);
    while (!recipientList_.isEmpty() && !stopRequested()) {
        try {
            log((sentCount == 0 ? QStringLiteral("Start> ") : QStringLiteral("Re-started> ")) + nowText());
            if (debug_) {
                log(QStringLiteral("Host: ") + settings_.host);
                log(QStringLiteral("Username: ") + settings_.userName);
                log(settings_.password.trimmed().isEmpty() ? QStringLiteral("Password: <Password not set>")
                                                           : QStringLiteral("Password: ********"));
                log(QStringLiteral("From: ") + from_);
                log(QStringLiteral("Subject: ") + subject_);
                log(QStringLiteral("Send delay: %1 milliseconds").arg(sendDelay_));
            }
            try {
                while (!recipientList_.isEmpty() && !stopRequested()) {
                    try {
                        sendFirstItem(sentCount);
                    } catch (const ESmtpError& e) {
                        if (e.LoginRefused() && !applicationTerminating()) {
                            // The account is refused, not this item: every item would meet the
                            // same refusal, and a mail server locks an account after a few
                            // failed logins. The send ends here, naming what was not sent.
                            log(e.Message().trimmed());
                            loginRefusal_ = e.Message().trimmed();
                            ResetSMTP();
                            while (!recipientList_.isEmpty())
                                dropFirstItem(QStringLiteral("SMTP login refused."));
                            break;
                        }
                        log(QStringLiteral("2: ") + e.Message().trimmed());
                        ResetSMTP();
                        if (e.Permanent() && !applicationTerminating()) {
                            // A refusal that no retry can mend ends this item only.
                            dropFirstItem(e.Message().trimmed());
                            if (!recipientList_.isEmpty())
                                pause(sendDelay_);
                        } else if (!recipientList_.isEmpty()) {
                            pause(retryPause_);
                        }
                    } catch (const std::exception& e) {
                        log(QStringLiteral("2: ") + QString::fromUtf8(e.what()).trimmed());
                        ResetSMTP();
                        if (!recipientList_.isEmpty())
                            pause(retryPause_);
                    }
                }
            } catch (...) {
                if (client_ && client_->Connected())
                    client_->Disconnect();
                throw;
            }
            if (client_ && client_->Connected())
                client_->Disconnect();
        } catch (const std::exception& e) {
            log(QStringLiteral("1: ") + QString::fromUtf8(e.what()).trimmed());
            ResetSMTP();
            if (!recipientList_.isEmpty())
                pause(retryPause_);
        }
    }
    sentCount_ = sentCount;
    log(nowText() + QStringLiteral("> %1 messages sent.").arg(sentCount));
}

void TcvSMS::run() {
    // The throw hook has already recorded anything raised here in the exception log; what
    // escapes the send is logged, and the termination handler still runs.
    try {
        Execute();
    } catch (const std::exception& e) {
        log(QStringLiteral("1: ") + QString::fromUtf8(e.what()).trimmed());
    } catch (...) {
        log(QStringLiteral("1: Unknown exception."));
    }
}
