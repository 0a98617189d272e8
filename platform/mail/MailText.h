// Text rules of Internet mail: the Windows-1252 bytes of a body, quoted-printable lines,
// header values that can neither break a line nor carry raw non-ASCII text, and the address
// inside a "Name<address>" text.
#pragma once

#include "platform/os/TextFiles.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

namespace corvane::mail {

/// The Windows-1252 bytes of `text`; every character the code page lacks becomes "?"
/// (one per character, also for characters outside the basic plane).
QByteArray ToWindows1252(const QString& text);

/// The lines of `text`, split at CR LF, CR or LF (platform/os/TextFiles.h).
using ::SplitLines;

/// Quoted-printable form of `bytes` (RFC 2045): CR LF pairs stay hard line breaks; lines are
/// softly wrapped before 76 characters; blanks before a line end are encoded.
QByteArray EncodeQuotedPrintable(const QByteArray& bytes);

/// `value` without its line breaks and other control characters (tabs become blanks), so a
/// header value can never start a header line of its own.
QString CleanHeaderValue(const QString& value);

/// A header text ready to follow "Name: ": plain ASCII as it stands, otherwise RFC 2047 encoded
/// words (UTF-8, base 64) folded onto continuation lines. The value is cleaned first.
QByteArray EncodeHeaderText(const QString& value);

/// One mailbox for an address header: a "Name<address>" or "Name <address>" text becomes the
/// display name (quoted or encoded as needed), a blank and "<address>"; a bare address stays.
QByteArray EncodeMailbox(const QString& mailbox);

/// The address inside a "Name<address>" text, else the whole text trimmed.
QString AddressOf(const QString& mailbox);

/// The date as a mail Date header writes it ("Tue, 15 Dec 2026 18:50:27 +0000").
QByteArray MailDate(const QDateTime& when);

} // namespace corvane::mail
