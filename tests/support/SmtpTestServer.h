// A real SMTP server on 127.0.0.1 for tests that send mail: tests/support/smtp_server.py run by
// Debian's /usr/bin/python3 (python3-aiosmtpd), on a port of its own choosing, storing what it
// receives in a Maildir of a private folder.
//
//   SmtpTestServer server;                       // plain SMTP, accepts everything
//   SmtpTestServer::Options o;
//   o.tls = true; o.user = "ann"; o.password = "pw";  // STARTTLS required, login required
//   o.refusals = {"0400111222@sms.example=550"}; // RCPT refused with 550 (":1" = only once)
//   SmtpTestServer tlsServer(o);
//   ... send to 127.0.0.1:server.Port() (trust server.CertificateFile() for TLS) ...
//   auto mails = server.WaitForMessages(2);     // in arrival order, bytes as received
//   server.Stats().connections ...
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <vector>

class QProcess;

namespace corvane::test {

class SmtpTestServer {
public:
    struct Options {
        bool tls = false;             ///< offer STARTTLS with a certificate made for 127.0.0.1
        bool requireStartTls = false; ///< refuse every command but EHLO/STARTTLS before TLS
        QString user;                 ///< non-empty: a login (over TLS) is required
        QString password;
        QStringList refusals;                  ///< "address=code" or "address=code:times"
        QString mode = QStringLiteral("smtp"); ///< "smtp", or a broken server: "silent", "drop", "garbage"
    };
    /// One message as received.
    struct Message {
        QString from;     ///< the envelope sender
        QStringList to;   ///< the envelope recipients, in order
        QByteArray bytes; ///< the message as stored (dot-unstuffed, CR LF line ends)
    };
    struct Counts {
        int connections = 0;
        int logins = 0;
        int loginsTls = 0;
        int messages = 0;
    };

    /// Starts the server and waits (at most 15 s) until it accepts connections; fails the test
    /// when it cannot start.
    explicit SmtpTestServer(const Options& options);
    SmtpTestServer();
    /// Stops the server.
    ~SmtpTestServer();

    quint16 Port() const { return port_; }
    /// The PEM certificate the server presents (only with tls).
    QString CertificateFile() const;
    /// Every message received so far, in arrival order.
    std::vector<Message> Messages() const;
    /// Waits up to `timeoutMs` until at least `count` messages have arrived; returns them all.
    std::vector<Message> WaitForMessages(int count, int timeoutMs = 15000) const;
    Counts Stats() const;

    /// Makes a self-signed certificate for localhost and 127.0.0.1 with the openssl command;
    /// returns false when it failed.
    static bool MakeCertificate(const QString& certFile, const QString& keyFile);

private:
    QTemporaryDir dir_;
    std::unique_ptr<QProcess> process_;
    quint16 port_ = 0;
};

/// The header block of a message (up to the empty line), unfolded, as "Name: value" lines.
QStringList MailHeaders(const QByteArray& message);
/// The value of the first header `name` (case-insensitive) of a message, unfolded; empty when none.
QString MailHeader(const QByteArray& message, const QString& name);
/// The bytes after the empty line that ends the headers.
QByteArray MailBody(const QByteArray& message);

} // namespace corvane::test
