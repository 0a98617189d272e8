// A plain-text e-mail and its wire form: the header lines a mail client writes, a Windows-1252
// body with CR LF line ends, 7bit when that is safe and quoted-printable otherwise.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

namespace corvane::mail {

/// What one plain-text e-mail says. Mailboxes are "Name<address>", "Name <address>" or a bare
/// address; every text is cleaned of line breaks before it reaches a header.
struct MailMessage {
    QString from;        ///< From header
    QString sender;      ///< Sender header; empty: none
    QStringList replyTo; ///< Reply-To entries; empty: none
    QStringList to;      ///< To addresses, in order
    QString subject;     ///< Subject header
    QString body;        ///< the text; lines end at CR LF, CR or LF
    QDateTime date;      ///< Date header
    QString messageId;   ///< Message-ID without angle brackets
};

/// The Content-Transfer-Encoding a body needs: "7bit" for ASCII lines of at most 998 bytes,
/// else "quoted-printable" (8-bit bytes labelled 7bit are mangled in transit, and longer lines
/// break the SMTP line limit).
QByteArray TransferEncodingFor(const QByteArray& windows1252Body);

/// The message as it goes over SMTP (before dot-stuffing, which the transport adds): header
/// lines, an empty line and the body, every line ended by CR LF, the body in Windows-1252
/// with "?" for characters the code page lacks.
QByteArray ComposeMail(const MailMessage& message);

/// A new Message-ID (without angle brackets) in the domain of `address`.
QString NewMessageId(const QString& address);

} // namespace corvane::mail
