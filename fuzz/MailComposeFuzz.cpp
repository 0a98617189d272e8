// Texts from settings and the message editor become mail headers and a body: whatever they
// hold, the composed mail keeps its fixed header lines, has no bare line feed, and its
// quoted-printable body decodes back to the text's bytes.
#include "platform/mail/MailMessage.h"
#include "platform/mail/MailText.h"

#include <QTimeZone>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace corvane::mail;

namespace {

QByteArray decodeQuotedPrintable(const QByteArray& in) {
    QByteArray out;
    for (qsizetype i = 0; i < in.size(); ++i) {
        if (in[i] == '=' && i + 2 < in.size() && in[i + 1] == '\r' && in[i + 2] == '\n') {
            i += 2;
        } else if (in[i] == '=' && i + 2 < in.size()) {
            out += static_cast<char>(QByteArray::fromHex(in.mid(i + 1, 2)).at(0));
            i += 2;
        } else {
            out += in[i];
        }
    }
    return out;
}

[[noreturn]] void fail(int line, const QByteArray& mail) {
    std::fprintf(stderr, "check at line %d failed:\n%s\n", line,
                 mail.toPercentEncoding(" \r\n=:;,<>@\"").constData());
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QList<QByteArray> parts =
        QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)).split('\0');
    auto part = [&](int i) { return i < parts.size() ? QString::fromUtf8(parts[i]) : QString(); };
    MailMessage m;
    m.from = part(0);
    m.sender = m.from;
    m.replyTo = {m.from};
    m.to = part(1).split(u',');
    m.subject = part(2);
    m.body = part(3);
    m.date = QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), QTimeZone::utc());
    m.messageId = part(4);
    const QByteArray mail = ComposeMail(m);

    if (QByteArray(mail).replace("\r\n", "").contains('\n') ||
        QByteArray(mail).replace("\r\n", "").contains('\r'))
        fail(__LINE__, mail);
    const qsizetype end = mail.indexOf("\r\n\r\n");
    if (end < 0)
        fail(__LINE__, mail);
    int headers = 0;
    for (const QByteArray& line : mail.left(end).split('\n'))
        if (!line.startsWith(' ') && !line.startsWith('\t'))
            ++headers;
    // From, To, Subject, Date, Message-ID, MIME-Version, type and encoding, and Sender and
    // Reply-To when given: never one more.
    const bool named = !CleanHeaderValue(m.from).trimmed().isEmpty();
    const int given = (m.sender.isEmpty() ? 0 : 1) + (named ? 1 : 0);
    if (headers != 8 + given)
        fail(__LINE__, mail);

    QByteArray expected;
    for (const QString& line : SplitLines(m.body))
        expected += ToWindows1252(line) + "\r\n";
    QByteArray body = mail.mid(end + 4);
    if (TransferEncodingFor(expected) == "quoted-printable")
        body = decodeQuotedPrintable(body);
    if (body != expected)
        fail(__LINE__, mail);
    return 0;
}
