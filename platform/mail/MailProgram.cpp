/*
 * Passes a message to the desktop's mail opener. MailtoUrl percent-encodes the recipients, subject
 * and body into one mailto URL, and Arguments places it after the attachment options. Send checks
 * the recipient count, runs program_ with that list and waits for it to exit. Send resets the
 * mutable lastError_, lastOutput_ and lastFailure_ first and sets them only through fail, so the
 * accessors describe the latest call alone. OnRefused fires only for the too-many-recipients case.
 */
#include "platform/mail/MailProgram.h"

#include "platform/mail/MailText.h"

#include <QFileInfo>
#include <QProcess>
#include <QUrl>

namespace corvane::mail {

namespace {

// Only the joining commas stay literal, since a comma inside an entry is encoded as %2C. For
// example, "Ann Lee <a@x>" becomes "Ann%20Lee%20%3Ca@x%3E".
QString encodeAddresses(const QStringList& addresses) {
    QStringList encoded;
    for (const QString& a : addresses) {
        const QString clean = CleanHeaderValue(a).trimmed();
        if (!clean.isEmpty())
            encoded << QString::fromLatin1(QUrl::toPercentEncoding(clean, "@"));
    }
    return encoded.join(u',');
}

QString encodeText(const QString& text) {
    QString normal = text;
    // CR LF is folded before the lone CRs, so that one CR LF does not become two breaks. For
    // example, "a\rb\r\nc" gives "a\nb\nc".
    normal.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    normal.replace(u'\n', QStringLiteral("\r\n"));
    // Every break is now CR LF, so each one encodes as %0D%0A.
    return QString::fromLatin1(QUrl::toPercentEncoding(normal));
}

// This uses the same blank filter as encodeAddresses, so the count matches the addresses that
// actually end up in the URL.
int recipientCount(const MailProgramMessage& m) {
    int count = 0;
    for (const QStringList* list : {&m.to, &m.cc, &m.bcc})
        for (const QString& a : *list)
            if (!CleanHeaderValue(a).trimmed().isEmpty())
                ++count;
    return count;
}

} // namespace

QString MailProgram::MailtoUrl(const MailProgramMessage& message) {
    QStringList query;
    if (!message.cc.isEmpty())
        query << QStringLiteral("cc=") + encodeAddresses(message.cc);
    if (!message.bcc.isEmpty())
        query << QStringLiteral("bcc=") + encodeAddresses(message.bcc);
    if (!message.subject.isEmpty())
        query << QStringLiteral("subject=") +
                     QString::fromLatin1(QUrl::toPercentEncoding(CleanHeaderValue(message.subject)));
    if (!message.body.isEmpty())
        query << QStringLiteral("body=") + encodeText(message.body);
    // The To addresses form the URL path. The query items follow in the order cc, bcc, subject,
    // body, joined by '&'.
    QString url = QStringLiteral("mailto:") + encodeAddresses(message.to);
    if (!query.isEmpty())
        url += u'?' + query.join(u'&');
    return url;
}

QStringList MailProgram::Arguments(const MailProgramMessage& message) {
    // Each attachment path is its own argument after "--attach", so a path is never parsed as part
    // of the URL. The URL always comes last.
    QStringList args{QStringLiteral("--utf8")};
    for (const QString& file : message.attachments)
        args << QStringLiteral("--attach") << file;
    args << MailtoUrl(message);
    return args;
}

// Always returns false, so Send can return its result directly.
bool MailProgram::fail(MailFailure failure, const QString& reason) const {
    lastFailure_ = failure;
    lastError_ = reason;
    if (failure == MailFailure::TooManyRecipients && OnRefused)
        OnRefused(reason);
    return false;
}

bool MailProgram::Send(const MailProgramMessage& message) const {
    lastError_.clear();
    lastOutput_.clear();
    lastFailure_ = MailFailure::None;
    const int count = recipientCount(message);
    // Both recipient checks run before any process is started, so a refused message never reaches
    // the mail program.
    if (count == 0)
        return fail(MailFailure::NoRecipient, QStringLiteral("The message has no recipient."));
    if (count > kMaxRecipients)
        return fail(MailFailure::TooManyRecipients,
                    QStringLiteral("The mail program takes at most %1 recipients, not %2.")
                        .arg(kMaxRecipients)
                        .arg(count));
    QProcess process;
    process.start(program_, Arguments(message));
    if (!process.waitForStarted(10000))
        return fail(MailFailure::NotStarted, QStringLiteral("The mail program (%1) could not be started: %2")
                                                 .arg(program_, process.errorString()));
    // xdg-email returns once the mail program has the message; its own window stays open.
    if (!process.waitForFinished(60000)) {
        // After the kill, the process gets up to two seconds to end before `process` goes out of
        // scope.
        process.kill();
        process.waitForFinished(2000);
        return fail(
            MailFailure::Failed,
            QStringLiteral("The mail program (%1) did not take the message within a minute.").arg(program_));
    }
    // Catches a crash, which does not report a usable exit code.
    if (process.exitStatus() != QProcess::NormalExit)
        return fail(MailFailure::Failed,
                    QStringLiteral("The mail program (%1) stopped unexpectedly.").arg(program_));
    if (process.exitCode() != 0) {
        // What the opener said goes whole to LastOutput, for a dialog's details: cut, it would
        // stop mid-word, and it seldom tells a user what to do.
        const QString errors = QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
        const QString output = QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
        // Errors come first, separated from the output by a newline. When one of them is empty,
        // the other is used alone.
        lastOutput_ = errors.isEmpty()   ? output
                      : output.isEmpty() ? errors
                                         : errors + QStringLiteral("\n") + output;
        return fail(MailFailure::Failed,
                    QStringLiteral("No mail program answered: %1 could not hand the message to a mail "
                                   "program (exit code %2). Set up a mail program as this desktop's "
                                   "default for e-mail, then try again.")
                        .arg(QFileInfo(program_).fileName())
                        .arg(process.exitCode()));
    }
    return true;
}

} // namespace corvane::mail
