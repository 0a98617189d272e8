/*
 * Text helpers for mail. Bodies get Windows-1252 and quoted-printable conversion, and headers get
 * control-character removal, UTF-8 encoded words, mailbox formatting and dates in the Date-header
 * layout. AddressOf, EncodeMailbox and EncodeHeaderText all start with CleanHeaderValue, so any
 * line break in their output is a fold they add and never one taken from the input. EncodeMailbox
 * hands non-ASCII display names to EncodeHeaderText.
 */
#include "platform/mail/MailText.h"

#include <QTimeZone>

namespace corvane::mail {

namespace {

// Windows-1252 bytes 0x80..0x9F and the characters they stand for (0 where the code page has none).
constexpr char32_t kHighTable[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                     0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                     0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                     0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Code points below 0x80 and from 0xA0 to 0xFF keep their own value as the byte. Any other code
// point is looked up in the table, where the entry in slot i becomes byte 0x80 + i. Anything
// unmatched becomes '?'.
char windows1252Byte(char32_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return static_cast<char>(c);
    for (int i = 0; i < 32; ++i)
        if (kHighTable[i] != 0 && kHighTable[i] == c)
            return static_cast<char>(0x80 + i);
    return '?';
}

// This walks UTF-16 units, so any surrogate, and therefore any character above U+FFFF, makes the
// result false.
bool isAscii(const QString& text) {
    for (QChar c : text)
        if (c.unicode() > 0x7E)
            return false;
    return true;
}

// Characters that RFC 5322 allows in a display name only inside a quoted string.
bool needsQuoting(const QString& name) {
    static const QString specials = QStringLiteral("()<>[]:;@\\,.\"");
    for (QChar c : name)
        if (specials.contains(c))
            return true;
    return false;
}

} // namespace

QByteArray ToWindows1252(const QString& text) {
    QByteArray out;
    out.reserve(text.size());
    // toUcs4 joins surrogate pairs, so a character outside the BMP becomes one '?' instead of two.
    for (char32_t c : text.toUcs4())
        out.append(windows1252Byte(c));
    return out;
}

// Input is split at LF, and a CR just before an LF is dropped so the break is rewritten as CR LF.
// The piece after the final LF gets no break. For example, "a=b\r\n" gives "a=3Db\r\n".
QByteArray EncodeQuotedPrintable(const QByteArray& bytes) {
    static const char hex[] = "0123456789ABCDEF";
    QByteArray out;
    const QList<QByteArray> lines = bytes.split('\n');
    for (qsizetype n = 0; n < lines.size(); ++n) {
        QByteArray line = lines.at(n);
        const bool hardBreak = n + 1 < lines.size();
        if (hardBreak && line.endsWith('\r'))
            line.chop(1);
        int column = 0;
        for (qsizetype i = 0; i < line.size(); ++i) {
            const unsigned char b = static_cast<unsigned char>(line.at(i));
            const bool last = i + 1 == line.size();
            QByteArray piece;
            // Space and tab stay literal except as a line's last byte, where they are written as
            // =20 or =09. A lone CR inside a line becomes =0D.
            if ((b >= 33 && b <= 126 && b != '=') || ((b == ' ' || b == '\t') && !last))
                piece = QByteArray(1, static_cast<char>(b));
            else
                piece = QByteArray{"="} + hex[b >> 4] + hex[b & 15];
            // Soft breaks keep each encoded line at most 76 characters including the trailing '='.
            // Placing the break before the piece means no =XX escape is ever split.
            if (column + piece.size() > 75) {
                out += "=\r\n";
                column = 0;
            }
            out += piece;
            column += static_cast<int>(piece.size());
        }
        if (hardBreak)
            out += "\r\n";
    }
    return out;
}

// Tab becomes a space. C0 controls (CR and LF among them), DEL, C1 controls and U+2028/U+2029 are
// dropped. For example, "Hi\r\nBcc: x" becomes "HiBcc: x".
QString CleanHeaderValue(const QString& value) {
    QString out;
    out.reserve(value.size());
    for (QChar c : value) {
        if (c == u'\t')
            out.append(u' ');
        else if (c.unicode() >= 0x20 && c.unicode() != 0x7F && !(c.unicode() >= 0x80 && c.unicode() < 0xA0) &&
                 c != QChar::LineSeparator && c != QChar::ParagraphSeparator)
            out.append(c);
    }
    return out;
}

QByteArray EncodeHeaderText(const QString& value) {
    const QString clean = CleanHeaderValue(value);
    // Short ASCII text, including empty text, passes through unchanged. Anything else becomes
    // encoded words, and each word after the first goes on a new folded line.
    if (isAscii(clean) && clean.size() < 900)
        return clean.toLatin1();
    // Encoded words of at most 75 characters: 45 bytes of UTF-8 give 60 characters of base 64,
    // and no word may split one character's bytes.
    QByteArray out;
    QByteArray chunk;
    auto flush = [&]() {
        if (chunk.isEmpty())
            return;
        if (!out.isEmpty())
            out += "\r\n ";
        out += "=?UTF-8?B?" + chunk.toBase64() + "?=";
        chunk.clear();
    };
    for (char32_t c : clean.toUcs4()) {
        const QByteArray bytes = QString::fromUcs4(&c, 1).toUtf8();
        // Whole characters are added to a word until the next one would pass 45 bytes. Sixteen
        // 3-byte characters therefore give one 45-byte word and one 3-byte word.
        if (chunk.size() + bytes.size() > 45)
            flush();
        chunk += bytes;
    }
    flush();
    return out;
}

// Takes the text between the last '<' and the last '>' when the '>' comes later. Otherwise the
// whole trimmed text is used, so "Ann <a@x>" and "a@x" both give "a@x".
QString AddressOf(const QString& mailbox) {
    const QString text = CleanHeaderValue(mailbox);
    const qsizetype open = text.lastIndexOf(u'<');
    const qsizetype close = text.lastIndexOf(u'>');
    if (open >= 0 && close > open)
        return text.mid(open + 1, close - open - 1).trimmed();
    return text.trimmed();
}

QByteArray EncodeMailbox(const QString& mailbox) {
    const QString text = CleanHeaderValue(mailbox);
    const qsizetype open = text.lastIndexOf(u'<');
    const qsizetype close = text.lastIndexOf(u'>');
    // Without a bracketed address, the cleaned text is sent as it stands. Any text after the '>'
    // is dropped.
    if (open < 0 || close < open)
        return text.trimmed().toUtf8();
    const QString name = text.left(open).trimmed();
    const QByteArray address = "<" + text.mid(open + 1, close - open - 1).trimmed().toUtf8() + ">";
    if (name.isEmpty())
        return address;
    if (!isAscii(name))
        return EncodeHeaderText(name) + " " + address;
    // For example, "Lee, Ann <a@x>" gives "\"Lee, Ann\" <a@x>", with backslashes and quotes in the
    // name escaped.
    if (needsQuoting(name)) {
        QString quoted = name;
        quoted.replace(u'\\', QStringLiteral("\\\\")).replace(u'"', QStringLiteral("\\\""));
        return "\"" + quoted.toLatin1() + "\" " + address;
    }
    return name.toLatin1() + " " + address;
}

QByteArray MailDate(const QDateTime& when) {
    static const char* days[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const QDate d = when.date();
    const QTime t = when.time();
    // An offset of -5400 s gives -90 minutes, which prints as "-0130". Day and month names are
    // fixed English, whatever the locale, and the day of the month is not zero-padded.
    const int offset = when.offsetFromUtc() / 60;
    const int absOffset = offset < 0 ? -offset : offset;
    return QStringLiteral("%1, %2 %3 %4 %5:%6:%7 %8%9%10")
        .arg(QString::fromLatin1(days[d.dayOfWeek() - 1]))
        .arg(d.day())
        .arg(QString::fromLatin1(months[d.month() - 1]))
        .arg(d.year())
        .arg(t.hour(), 2, 10, QChar(u'0'))
        .arg(t.minute(), 2, 10, QChar(u'0'))
        .arg(t.second(), 2, 10, QChar(u'0'))
        .arg(offset < 0 ? QStringLiteral("-") : QStringLiteral("+"))
        .arg(absOffset / 60, 2, 10, QChar(u'0'))
        .arg(absOffset % 60, 2, 10, QChar(u'0'))
        .toLatin1();
}

} // namespace corvane::mail
