#include "tests/support/SmtpTestServer.h"

#include "tests/support/TestSupport.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>

namespace corvane::test {

SmtpTestServer::SmtpTestServer() : SmtpTestServer(Options{}) {}

SmtpTestServer::SmtpTestServer(const Options& options) {
    if (!dir_.isValid()) {
        ADD_FAILURE() << "no folder for the SMTP test server";
        return;
    }
    QStringList args{sourceDir() + "/tests/support/smtp_server.py", "--dir", dir_.path(), "--mode",
                     options.mode};
    if (options.tls) {
        const QString cert = dir_.filePath("cert.pem");
        const QString key = dir_.filePath("key.pem");
        if (!MakeCertificate(cert, key)) {
            ADD_FAILURE() << "openssl could not make the test certificate";
            return;
        }
        args << "--cert" << cert << "--key" << key;
        if (options.requireStartTls)
            args << "--require-starttls";
    }
    if (!options.user.isEmpty())
        args << "--user" << options.user << "--password" << options.password;
    for (const QString& r : options.refusals)
        args << "--refuse" << r;

    process_ = std::make_unique<QProcess>();
    process_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_->start("/usr/bin/python3", args);
    if (!process_->waitForStarted(10000)) {
        ADD_FAILURE() << "the SMTP test server did not start: " << process_->errorString().toStdString();
        return;
    }
    QDeadlineTimer deadline(15000);
    QByteArray out;
    while (!deadline.hasExpired() && !out.contains('\n')) {
        process_->waitForReadyRead(200);
        out += process_->readAllStandardOutput();
        if (process_->state() == QProcess::NotRunning)
            break;
    }
    if (!out.startsWith("READY ")) {
        ADD_FAILURE() << "the SMTP test server did not become ready: " << out.toStdString();
        return;
    }
    port_ = static_cast<quint16>(out.mid(6).trimmed().toUInt());
}

SmtpTestServer::~SmtpTestServer() {
    if (!process_)
        return;
    process_->closeWriteChannel();
    process_->terminate();
    if (!process_->waitForFinished(5000)) {
        process_->kill();
        process_->waitForFinished(2000);
    }
}

QString SmtpTestServer::CertificateFile() const {
    return dir_.filePath("cert.pem");
}

std::vector<SmtpTestServer::Message> SmtpTestServer::Messages() const {
    std::vector<Message> messages;
    QFile log(dir_.filePath("messages.jsonl"));
    if (!log.open(QIODevice::ReadOnly))
        return messages;
    for (const QByteArray& line : log.readAll().split('\n')) {
        if (line.trimmed().isEmpty())
            continue;
        const QJsonObject o = QJsonDocument::fromJson(line).object();
        Message m;
        m.from = o.value("from").toString();
        for (const QJsonValue& v : o.value("to").toArray())
            m.to << v.toString();
        QFile file(dir_.filePath(o.value("file").toString()));
        if (file.open(QIODevice::ReadOnly))
            m.bytes = file.readAll();
        messages.push_back(m);
    }
    return messages;
}

std::vector<SmtpTestServer::Message> SmtpTestServer::WaitForMessages(int count, int timeoutMs) const {
    QDeadlineTimer deadline(timeoutMs);
    std::vector<Message> messages = Messages();
    while (static_cast<int>(messages.size()) < count && !deadline.hasExpired()) {
        QThread::msleep(20);
        messages = Messages();
    }
    return messages;
}

SmtpTestServer::Counts SmtpTestServer::Stats() const {
    Counts c;
    QFile file(dir_.filePath("stats.json"));
    if (!file.open(QIODevice::ReadOnly))
        return c;
    const QJsonObject o = QJsonDocument::fromJson(file.readAll()).object();
    c.connections = o.value("connections").toInt();
    c.logins = o.value("logins").toInt();
    c.loginsTls = o.value("logins_tls").toInt();
    c.messages = o.value("messages").toInt();
    return c;
}

bool SmtpTestServer::MakeCertificate(const QString& certFile, const QString& keyFile) {
    QProcess openssl;
    openssl.start("openssl", {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                              "-nodes", "-keyout", keyFile, "-out", certFile, "-days", "2", "-subj",
                              "/CN=localhost", "-addext", "subjectAltName=DNS:localhost,IP:127.0.0.1"});
    return openssl.waitForFinished(30000) && openssl.exitStatus() == QProcess::NormalExit &&
           openssl.exitCode() == 0;
}

QStringList MailHeaders(const QByteArray& message) {
    const qsizetype end = message.indexOf("\r\n\r\n");
    const QByteArray head = end < 0 ? message : message.left(end);
    QStringList headers;
    for (const QByteArray& line : head.split('\n')) {
        QString text = QString::fromUtf8(line);
        if (text.endsWith(u'\r'))
            text.chop(1);
        if ((text.startsWith(u' ') || text.startsWith(u'\t')) && !headers.isEmpty())
            headers.last() += text;
        else
            headers << text;
    }
    return headers;
}

QString MailHeader(const QByteArray& message, const QString& name) {
    for (const QString& h : MailHeaders(message))
        if (h.section(u':', 0, 0).compare(name, Qt::CaseInsensitive) == 0)
            return h.section(u':', 1).trimmed();
    return {};
}

QByteArray MailBody(const QByteArray& message) {
    const qsizetype end = message.indexOf("\r\n\r\n");
    return end < 0 ? QByteArray() : message.mid(end + 4);
}

} // namespace corvane::test
