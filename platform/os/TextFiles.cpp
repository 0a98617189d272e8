/*
 * Turns a text file's bytes into text and back: DecodeFileText tries strict UTF-8 and falls back
 * to DecodeWindows1252 for the whole body, SplitLines and JoinLinesCrLf break text into lines and
 * rejoin them with CR LF, and WriteFileAtomically puts bytes on disk through QSaveFile.
 */
#include "platform/os/TextFiles.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>

QString DecodeWindows1252(const QByteArray& bytes) {
    // 0x80..0x9F differ from Latin-1; 0x81, 0x8D, 0x8F, 0x90 and 0x9D are unassigned and kept.
    static const char16_t high[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                      0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    QString text;
    text.reserve(bytes.size());
    // Bytes below 0x80 and from 0xA0 up keep their value as the code point; only 0x80..0x9F go
    // through the table, so byte 0x85 takes high[5].
    for (char c : bytes) {
        const unsigned char b = static_cast<unsigned char>(c);
        text.append(b >= 0x80 && b < 0xA0 ? QChar(high[b - 0x80]) : QChar(b));
    }
    return text;
}

QString DecodeFileText(const QByteArray& bytes) {
    // The mark goes before either decoding: a file begun in UTF-8 and later appended to in
    // Windows-1252 must not start with the mark's three bytes read as letters.
    const QByteArray body = bytes.startsWith("\xEF\xBB\xBF") ? bytes.mid(3) : bytes;
    // Stateless decoding checked with hasError() sends the whole body to Windows-1252 on one
    // invalid sequence anywhere, so a file is never decoded half one way and half the other.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(body);
    if (!utf8.hasError())
        return text;
    return DecodeWindows1252(body);
}

QStringList SplitLines(const QString& text) {
    QStringList lines;
    QString current;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        // A lone CR, a lone LF and a CR LF pair each end one line, the pair consumed as one break:
        // "a\r\nb" gives "a" and "b", while "a\n\nb" gives "a", "", "b".
        if (c == u'\r' || c == u'\n') {
            lines << current;
            current.clear();
            if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n')
                ++i;
        } else {
            current += c;
        }
    }
    // Text after the last break counts only when non-empty, so "a\n" gives just "a" and empty text
    // gives no lines.
    if (!current.isEmpty())
        lines << current;
    return lines;
}

QString JoinLinesCrLf(const QStringList& lines) {
    QString text;
    for (const QString& line : lines) {
        text += line;
        text += QStringLiteral("\r\n");
    }
    return text;
}

bool WriteFileAtomically(const QString& path, const QByteArray& bytes, bool ownerOnly, QString* error) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    if (ownerOnly)
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // Without commit() the QSaveFile drops its temporary file, so a short or failed write leaves
    // any existing file at path as it was.
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}
