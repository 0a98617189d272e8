// An SMTP client over libcurl: one connection kept for many e-mails, STARTTLS with certificate
// checks whenever a user name is set, bounded connect and reply times, and an abort that any
// thread may call to end an exchange under way at once.
#pragma once

#include "platform/os/Exceptions.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

namespace corvane::mail {

/// A failed SMTP exchange. `Permanent()` tells a refusal that a retry cannot mend (a 5xx
/// reply, TLS required but not offered, a certificate that fails its check) from a transient
/// one (no connection, a time-out, a 4xx reply, a broken exchange). `LoginRefused()` tells a
/// refusal of the account (the login denied, or a login the server requires) from a refusal
/// of one message: every later exchange with the same settings would be refused too.
class ESmtpError : public Exception {
public:
    ESmtpError(QString message, bool permanent, int replyCode, bool loginRefused = false)
        : Exception(std::move(message)), permanent_(permanent), replyCode_(replyCode),
          loginRefused_(loginRefused) {}
    QString ClassName() const override { return QStringLiteral("ESmtpError"); }
    bool Permanent() const noexcept { return permanent_; }
    /// The last SMTP reply code received (0 when none).
    int ReplyCode() const noexcept { return replyCode_; }
    bool LoginRefused() const noexcept { return loginRefused_; }

private:
    bool permanent_;
    int replyCode_;
    bool loginRefused_;
};

/// Where and how to reach the mail server.
struct SmtpSettings {
    QString host;
    quint16 port = 25;
    QString userName; ///< non-empty: STARTTLS is required and the login is sent over TLS
    QString password;
    QString trustedCertificates;     ///< a PEM file of certificates to trust; empty: the system's
    int connectTimeoutMs = 30000;    ///< to open the TCP connection
    int responseTimeoutSeconds = 60; ///< longest wait for one server reply
    int exchangeTimeoutMs = 300000;  ///< longest time for one whole exchange (connect or send)
};

/// One SMTP session. Not thread-safe except for Abort(); use it from one thread.
class SmtpClient {
public:
    explicit SmtpClient(SmtpSettings settings);
    ~SmtpClient();
    SmtpClient(const SmtpClient&) = delete;
    SmtpClient& operator=(const SmtpClient&) = delete;

    const SmtpSettings& Settings() const { return settings_; }

    /// Opens the connection when none is open: the greeting, EHLO, STARTTLS and the login when a
    /// user name is set, and a NOOP that proves the session answers. Raises ESmtpError.
    void Connect();
    /// True after a successful Connect or Send, until Disconnect or a failure.
    bool Connected() const { return connected_; }
    /// Sends one message to every recipient (envelope sender `from`, a bare address) over the
    /// open connection, opening one when needed. Returns when the server has accepted it; any
    /// refusal, of any recipient, raises ESmtpError and sends nothing.
    void Send(const QString& from, const QStringList& recipients, const QByteArray& message);
    /// Says QUIT and closes the connection; nothing happens when none is open.
    void Disconnect();
    /// Ends the exchange under way, and refuses every later one, from any thread.
    void Abort();
    bool Aborted() const { return aborted_ || (cancelCheck_ && cancelCheck_()); }
    /// A test polled (every 100 ms at most) during every exchange; true aborts it as Abort does.
    void SetCancelCheck(std::function<bool()> check) { cancelCheck_ = std::move(check); }

private:
    struct Curl;
    void perform(const char* what);
    void releaseHandles();
    [[noreturn]] void fail(int code, const char* what);

    SmtpSettings settings_;
    std::mutex handleMutex_; ///< guards curl_ against Abort from another thread
    std::unique_ptr<Curl> curl_;
    bool connected_ = false;
    std::atomic<bool> aborted_{false};
    std::function<bool()> cancelCheck_;
};

/// True when `host` is a plain host name, IPv4 address or bracketed IPv6 address that can go
/// into an SMTP URL without changing it.
bool ValidSmtpHost(const QString& host);

} // namespace corvane::mail
