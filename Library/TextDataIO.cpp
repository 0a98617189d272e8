#include "TextDataIO.h"

#include "platform/os/TextFiles.h"

#include <QFile>
#include <QFileInfo>

// ---- CsvText ------------------------------------------------------------------------------------

namespace CsvText {

TDelimitedTextRules CommaRules() {
    TDelimitedTextRules rules;
    rules.Delimiter = u',';
    rules.QuoteChar = u'"';
    rules.StrictDelimiter = false;
    rules.BlanksSeparate = false;
    return rules;
}

TDelimitedTextRules TabRules() {
    TDelimitedTextRules rules;
    rules.Delimiter = u'\t';
    rules.QuoteChar = u'"';
    rules.StrictDelimiter = true;
    return rules;
}

QString ValueToData(QStringView value) {
    qsizetype begin = 0;
    qsizetype end = value.size();
    if (!value.contains(u'<')) {
        // No tag: only the trimming applies, without copying the untrimmed text first.
        while (begin < end && value[begin].unicode() <= 32)
            ++begin;
        while (end > begin && value[end - 1].unicode() <= 32)
            --end;
        return value.mid(begin, end - begin).toString();
    }
    // One pass does both replacements: neither tag can overlap the other or be formed by
    // replacing one, so this gives what replacing every blank tag and then every line-break
    // tag gives.
    QString data;
    data.reserve(value.size());
    const qsizetype n = value.size();
    qsizetype runStart = 0;
    for (qsizetype i = 0; i < n;) {
        if (value[i] == u'<') {
            const QStringView rest = value.mid(i);
            if (rest.startsWith(SpaceTag)) {
                data.append(value.mid(runStart, i - runStart));
                data.append(u' ');
                i += SpaceTag.size();
                runStart = i;
                continue;
            }
            if (rest.startsWith(CRtag)) {
                data.append(value.mid(runStart, i - runStart));
                data.append(u"\r\n");
                i += CRtag.size();
                runStart = i;
                continue;
            }
        }
        ++i;
    }
    data.append(value.mid(runStart));
    end = data.size();
    while (begin < end && data[begin].unicode() <= 32)
        ++begin;
    while (end > begin && data[end - 1].unicode() <= 32)
        --end;
    if (begin == 0 && end == data.size())
        return data;
    return data.mid(begin, end - begin);
}

qsizetype SizingLength(QStringView value) {
    if (!value.contains(u'<'))
        return value.size();
    return value.size() - value.count(SpaceTag) * (SpaceTag.size() - 1);
}

} // namespace CsvText

// ---- TCsvFile -----------------------------------------------------------------------------------

namespace {

/// The number of the physical line (from 1) that holds text[at].
int lineNumberAt(const QString& text, qsizetype at) {
    int line = 1;
    for (qsizetype i = 0; i < at; ++i) {
        const QChar c = text[i];
        if (c == u'\n' || (c == u'\r' && !(i + 1 < text.size() && text[i + 1] == u'\n')))
            ++line;
    }
    return line;
}

/// 1 when the text holds an odd number of double quotes. Removing pairs of adjacent double quotes
/// never changes that parity, so it alone decides the balance test.
inline int quoteParity(QStringView text) {
    return static_cast<int>(text.count(u'"') & 1);
}

} // namespace

TCsvFile::TCsvFile() : FCRtag(CsvText::CRtag.toString()), FSpaceTag(CsvText::SpaceTag.toString()) {}

void TCsvFile::LoadFile(const QString& Path) {
    clear();
    recordLines_.clear();
    FCsvRecord.clear();
    if (!QFileInfo(Path).isFile()) {
        if (QFileInfo::exists(Path))
            throw EInOutError(QStringLiteral("Cannot read \"%1\": it is not a file.").arg(Path));
        return;
    }
    QFile file(Path);
    if (!file.open(QIODevice::ReadOnly))
        throw EInOutError(QStringLiteral("Cannot read \"%1\": %2").arg(Path, file.errorString()));
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw EInOutError(QStringLiteral("Cannot read \"%1\": %2").arg(Path, file.errorString()));
    LoadBytes(bytes);
}

void TCsvFile::LoadBytes(const QByteArray& bytes) {
    clear();
    recordLines_.clear();
    FCsvRecord.clear();

    // NULs that only trail the text (a padded or preallocated file) end it; one inside the text
    // would cut a record short without a word, so it fails the load instead.
    qsizetype size = bytes.size();
    while (size > 0 && bytes[size - 1] == '\0')
        --size;
    const QString text = DecodeFileText(size == bytes.size() ? bytes : bytes.left(size));
    const qsizetype nulAt = text.indexOf(QChar(0));
    if (nulAt >= 0)
        throw ECsvFileError(
            QStringLiteral("The file holds a NUL character in line %1.").arg(lineNumberAt(text, nulAt)));

    const qsizetype n = text.size();
    qsizetype pos = 0;
    int lineNumber = 0;
    int recordStart = 0;
    int parity = 0;
    bool anyLine = false;
    while (pos < n) {
        qsizetype end = pos;
        while (end < n && text[end] != u'\r' && text[end] != u'\n')
            ++end;
        const QStringView line = QStringView(text).mid(pos, end - pos);
        pos = end;
        if (pos < n) {
            if (text[pos] == u'\r' && pos + 1 < n && text[pos + 1] == u'\n')
                pos += 2;
            else
                ++pos;
        }
        ++lineNumber;
        if (!anyLine) {
            anyLine = true;
            FCsvRecord = line.toString();
            recordStart = lineNumber;
            parity = quoteParity(line);
        } else if (parity == 0) {
            append(FCsvRecord);
            recordLines_.append(recordStart);
            FCsvRecord = line.toString();
            recordStart = lineNumber;
            parity = quoteParity(line);
        } else {
            FCsvRecord += FCRtag;
            FCsvRecord += line;
            parity ^= quoteParity(line);
        }
    }
    if (!anyLine)
        throw EListError(QStringLiteral("The file holds no lines."));
    if (parity != 0) {
        const qsizetype number = this->size() + 1;
        clear();
        recordLines_.clear();
        FCsvRecord.clear();
        throw ECsvFileError(
            QStringLiteral("Record %1, which begins on line %2, has a double quote that is never closed.")
                .arg(number)
                .arg(recordStart));
    }
    append(FCsvRecord);
    recordLines_.append(recordStart);
}

bool TCsvFile::CsvValid() const {
    return quoteParity(FCsvRecord) == 0;
}

void TCsvFile::DeleteRecord(qsizetype index) {
    removeAt(index);
    recordLines_.removeAt(index);
}
