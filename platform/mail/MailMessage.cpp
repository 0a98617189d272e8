/*
 * Turns a MailMessage into the bytes sent over SMTP. The body becomes Windows-1252 lines ending in
 * CR LF, and TransferEncodingFor then decides whether it must be quoted-printable. Each header is
 * built with the MailText helpers, which strip control characters from the message's text fields,
 * and the header block is put in front of the body. NewMessageId builds an id from the sender's
 * domain.
 */
#include "platform/mail/MailMessage.h"

#include "platform/mail/MailText.h"

#include <QUuid>

namespace corvane::mail {

namespace {

// Entries that are blank once cleaned are skipped, and the rest are joined by a folded comma. For
// example, {"a@x", "", "B <b@y>"} gives "a@x,\r\n B <b@y>".
QByteArray addressList(const QStringList& mailboxes) {
    QByteArray out;
    for (const QString& m : mailboxes) {
        if (CleanHeaderValue(m).trimmed().isEmpty())
            continue;
        if (!out.isEmpty())
            out += ",\r\n ";
        out += EncodeMailbox(m);
    }
    return out;
}

} // namespace

// CR is not counted toward the line length. A line of 998 bytes stays 7bit, while 999 bytes, or
// any byte above 0x7F, gives quoted-printable.
QByteArray TransferEncodingFor(const QByteArray& windows1252Body) {
    int column = 0;
    for (char c : windows1252Body) {
        if (static_cast<unsigned char>(c) > 0x7F)
            return "quoted-printable";
        if (c == '\n')
            column = 0;
        else if (c != '\r' && ++column > 998)
            return "quoted-printable";
    }
    return "7bit";
}

QByteArray ComposeMail(const MailMessage& message) {
    QByteArray body;
    for (const QString& line : SplitLines(message.body))
        body += ToWindows1252(line) + "\r\n";
    // The check runs on the converted bytes, because those are what gets sent.
    const QByteArray encoding = TransferEncodingFor(body);
    if (encoding == "quoted-printable")
        body = EncodeQuotedPrintable(body);

    QByteArray head;
    head += "From: " + EncodeMailbox(message.from) + "\r\n";
    if (!message.sender.isEmpty())
        head += "Sender: " + EncodeMailbox(message.sender) + "\r\n";
    if (const QByteArray replyTo = addressList(message.replyTo); !replyTo.isEmpty())
        head += "Reply-To: " + replyTo + "\r\n";
    head += "To: " + addressList(message.to) + "\r\n";
    head += "Subject: " + EncodeHeaderText(message.subject) + "\r\n";
    head += "Date: " + MailDate(message.date) + "\r\n";
    head += "Message-ID: <" + CleanHeaderValue(message.messageId).remove(u' ').toLatin1() + ">\r\n";
    head += "MIME-Version: 1.0\r\n";
    head += "Content-Type: text/plain; charset=\"Windows-1252\"\r\n";
    head += "Content-Transfer-Encoding: " + encoding + "\r\n";
    return head + "\r\n" + body;
}

QString NewMessageId(const QString& address) {
    QString domain = AddressOf(address).section(u'@', -1);
    if (domain.isEmpty() || domain == AddressOf(address))
        domain = QStringLiteral("localhost");
    return QUuid::createUuid().toString(QUuid::Id128) + u'@' + domain;
}

} // namespace corvane::mail
