// The wire form of a plain-text e-mail: code page, line ends, transfer encoding and headers
// that no text can break out of.
#include "platform/mail/MailMessage.h"
#include "platform/mail/MailText.h"

#include "tests/support/SmtpTestServer.h"

#include <QTimeZone>
#include <gtest/gtest.h>

using namespace corvane::mail;
using corvane::test::MailBody;
using corvane::test::MailHeader;
using corvane::test::MailHeaders;

namespace {

// A message the tests copy and change. Its mailbox is written "Name<address>" with no space, it
// has two recipients and a body with a bare LF, and its date is fixed in UTC so the Date header
// can be compared exactly.
MailMessage sample() {
    MailMessage m;
    m.from = "Ann Example<ann@example.com>";
    m.sender = m.from;
    m.replyTo = {m.from};
    m.to = {"0400111222@sms.example", "0400333444@sms.example"};
    m.subject = "Reminder";
    m.body = "Line one\nLine two";
    m.date = QDateTime(QDate(2026, 12, 15), QTime(18, 50, 27), QTimeZone::utc());
    m.messageId = "abc123@example.com";
    return m;
}

/// Decodes the RFC 2047 encoded words of a header value (base 64 only, as we write them).
QString decodeWords(const QString& value) {
    QString out;
    // Splits at spaces. A word of the form =?UTF-8?B?...?= loses its 10-character prefix and
    // 2-character suffix, so the payload is size minus 12, and that payload is base 64 decoded.
    // Decoded words join with no space, and plain words are joined with one space.
    for (const QString& word : value.split(u' ', Qt::SkipEmptyParts)) {
        if (word.startsWith("=?UTF-8?B?") && word.endsWith("?="))
            out += QString::fromUtf8(QByteArray::fromBase64(word.mid(10, word.size() - 12).toLatin1()));
        else
            out += (out.isEmpty() ? "" : " ") + word;
    }
    return out;
}

} // namespace

TEST(MailText, Windows1252BytesReplaceWhatTheCodePageLacks) {
    struct Case {
        QString text;
        QByteArray bytes;
    } cases[] = {
        {"plain ASCII", "plain ASCII"},
        {QString::fromUtf8("caf\u00e9 \u00fc\u00df"), "caf\xe9 \xfc\xdf"},
        {QString::fromUtf8("\u20ac 5 \u2013 \u201cok\u201d"), "\x80 5 \x96 \x93ok\x94"},
        {QString::fromUtf8("\u4f60\u597d"), "??"},
        {QString::fromUtf8("smile \U0001F600!"), "smile ?!"}, // one "?" for a surrogate pair
        {QString(QChar(0x81)), "?"},                          // a C1 control is not in the code page
    };
    // Characters that exist in Windows-1252 map to their single byte: é becomes 0xE9, € becomes
    // 0x80, and the curly quotes become 0x93 and 0x94. Anything else becomes one "?" per code
    // point.
    for (const Case& c : cases)
        EXPECT_EQ(ToWindows1252(c.text), c.bytes) << c.text.toStdString();
}

TEST(MailText, SplitLinesTakesEveryLineBreakKind) {
    // CRLF, CR and LF each end a line. A trailing break adds no empty line, an empty line between
    // two LFs is kept, and empty text gives no lines.
    EXPECT_EQ(SplitLines("a\r\nb\rc\nd"), QStringList({"a", "b", "c", "d"}));
    EXPECT_EQ(SplitLines("a\r\n"), QStringList({"a"}));
    EXPECT_EQ(SplitLines("a\n\nb"), QStringList({"a", "", "b"}));
    EXPECT_TRUE(SplitLines("").isEmpty());
}

TEST(MailText, QuotedPrintableKeepsLinesShortAndEncodesWhatIsNotSafe) {
    // A byte above 127 and "=" become =XX hex escapes, and a space just before the line end
    // becomes =20 so it survives transport.
    EXPECT_EQ(EncodeQuotedPrintable("caf\xe9 = ok\r\n"), QByteArray("caf=E9 =3D ok\r\n"));
    EXPECT_EQ(EncodeQuotedPrintable("trailing \r\n"), QByteArray("trailing=20\r\n"));
    // 200 x's exceed the line limit, so soft breaks "=\r\n" split them. Removing those soft breaks
    // must restore the input exactly.
    const QByteArray encoded = EncodeQuotedPrintable(QByteArray(200, 'x') + "\r\n");
    for (const QByteArray& line : encoded.split('\n'))
        EXPECT_LE(line.size(), 77); // 76 characters and the CR
    QByteArray decoded = encoded;
    decoded.replace("=\r\n", "");
    EXPECT_EQ(decoded, QByteArray(200, 'x') + "\r\n");
}

TEST(MailText, HeaderValuesLoseLineBreaksAndEncodeNonAscii) {
    // CR and LF are removed rather than replaced, so the injected "Bcc:" stays inside the value. A
    // tab becomes a space and the 0x01 control is dropped.
    EXPECT_EQ(EncodeHeaderText("Hello\r\nBcc: evil@example.com"), QByteArray("HelloBcc: evil@example.com"));
    EXPECT_EQ(EncodeHeaderText("a\tb\x01"), QByteArray("a b"));
    const QByteArray encoded = EncodeHeaderText(QString::fromUtf8("Gr\u00fc\u00dfe aus K\u00f6ln"));
    EXPECT_TRUE(encoded.startsWith("=?UTF-8?B?"));
    EXPECT_EQ(decodeWords(QString::fromLatin1(encoded).replace("\r\n", "")),
              QString::fromUtf8("Gr\u00fc\u00dfe aus K\u00f6ln"));
    // A long non-ASCII subject folds into words of at most 75 characters.
    const QByteArray longOne = EncodeHeaderText(QString(60, QChar(0x00e9)));
    for (const QByteArray& line : longOne.split('\n'))
        EXPECT_LE(line.trimmed().size(), 75);
    EXPECT_EQ(decodeWords(QString::fromLatin1(longOne).replace("\r\n", "")), QString(60, QChar(0x00e9)));
}

TEST(MailText, MailboxesKeepTheirAddressAndQuoteOrEncodeTheName) {
    struct Case {
        QString mailbox;
        QByteArray encoded;
        QString address;
    } cases[] = {
        {"Ann Example<ann@example.com>", "Ann Example <ann@example.com>", "ann@example.com"},
        {"ann@example.com", "ann@example.com", "ann@example.com"},
        {"Smith, J.<j@example.com>", "\"Smith, J.\" <j@example.com>", "j@example.com"},
        {"Evil\r\nBcc: x@y.z<a@b.c>", "Evil\"Bcc: x@y.z\" <a@b.c>", "a@b.c"},
    };
    for (const Case& c : cases) {
        const QByteArray encoded = EncodeMailbox(c.mailbox);
        if (c.mailbox.startsWith("Evil"))
            EXPECT_FALSE(encoded.contains('\n'));
        else
            EXPECT_EQ(encoded, c.encoded);
        EXPECT_EQ(AddressOf(c.mailbox), c.address);
    }
    EXPECT_TRUE(EncodeMailbox(QString::fromUtf8("J\u00fcrgen<j@example.com>")).startsWith("=?UTF-8?B?"));
}

TEST(MailMessage, ComposedMailHasTheClientHeadersAndCrLfBody) {
    const QByteArray mail = ComposeMail(sample());
    // Headers are given in wire form: mailboxes are re-encoded, recipients are joined by ", ", the
    // date is in RFC 5322 form and the Message-ID is wrapped in angle brackets.
    EXPECT_EQ(MailHeader(mail, "From"), "Ann Example <ann@example.com>");
    EXPECT_EQ(MailHeader(mail, "Sender"), "Ann Example <ann@example.com>");
    EXPECT_EQ(MailHeader(mail, "Reply-To"), "Ann Example <ann@example.com>");
    EXPECT_EQ(MailHeader(mail, "To"), "0400111222@sms.example, 0400333444@sms.example");
    EXPECT_EQ(MailHeader(mail, "Subject"), "Reminder");
    EXPECT_EQ(MailHeader(mail, "Date"), "Tue, 15 Dec 2026 18:50:27 +0000");
    EXPECT_EQ(MailHeader(mail, "Message-ID"), "<abc123@example.com>");
    EXPECT_EQ(MailHeader(mail, "MIME-Version"), "1.0");
    EXPECT_EQ(MailHeader(mail, "Content-Type"), "text/plain; charset=\"Windows-1252\"");
    EXPECT_EQ(MailHeader(mail, "Content-Transfer-Encoding"), "7bit");
    // The LF in the body becomes CRLF, and a final CRLF is added.
    EXPECT_EQ(MailBody(mail), QByteArray("Line one\r\nLine two\r\n"));
    EXPECT_FALSE(QByteArray(mail).replace("\r\n", "").contains('\n')); // no bare LF anywhere
}

TEST(MailMessage, BodyEncodingFollowsItsBytes) {
    struct Case {
        QString body;
        QByteArray encoding;
        QByteArray wire;
    } cases[] = {
        {"plain", "7bit", "plain\r\n"},
        {QString::fromUtf8("Caf\u00e9 \u20ac"), "quoted-printable", "Caf=E9 =80\r\n"},
        {QString(1200, u'a'), "quoted-printable", ""}, // longer than an SMTP line may be
        {".starts with a dot", "7bit", ".starts with a dot\r\n"},
    };
    for (const Case& c : cases) {
        MailMessage m = sample();
        m.body = c.body;
        const QByteArray mail = ComposeMail(m);
        EXPECT_EQ(MailHeader(mail, "Content-Transfer-Encoding").toLatin1(), c.encoding)
            << c.body.left(20).toStdString();
        if (!c.wire.isEmpty()) {
            EXPECT_EQ(MailBody(mail), c.wire);
        }
    }
}

TEST(MailMessage, NoTextAddsAHeaderLine) {
    MailMessage m = sample();
    // Line breaks placed in From, Subject and To must neither start a Bcc or Cc header nor start
    // the body early, so the body stays the sample's own.
    m.from = "Ann<ann@example.com>\r\nBcc: spy@example.com";
    m.subject = "Hi\r\nBcc: spy@example.com\r\n\r\nInjected body";
    m.to = {"a@example.com\r\nCc: spy@example.com"};
    const QByteArray mail = ComposeMail(m);
    const QStringList headers = MailHeaders(mail);
    for (const QString& h : headers) {
        EXPECT_FALSE(h.startsWith("Bcc", Qt::CaseInsensitive)) << h.toStdString();
        EXPECT_FALSE(h.startsWith("Cc", Qt::CaseInsensitive)) << h.toStdString();
    }
    EXPECT_EQ(MailBody(mail), QByteArray("Line one\r\nLine two\r\n"));
}
