// The CSV record reader and splitter on arbitrary bytes: they must end with the records or a
// clear error, never crash or hang; values read from a file, written back as comma text and
// read again, must come back the same; and the import's reading of the same records as UTF-8
// bytes must give the bytes of the values, lengths and kinds the text reading gives.
#include "Library/TextDataIO.h"

#include <QBuffer>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

/// Values that survive a write and a read unchanged: the reader trims outer blanks and turns
/// tags into text, and a byte-order mark at the start of a file is dropped.
bool roundTrips(const QStringList& values) {
    for (const QString& value : values)
        if (value.contains(CsvText::SpaceTag) || value.contains(CsvText::CRtag))
            return false;
    return values.isEmpty() || !values.front().startsWith(QChar(0xFEFF));
}

void checkRoundTrip(const QStringList& values) {
    if (values.isEmpty() || !roundTrips(values))
        return;
    QString line = JoinDelimitedText(values);
    line += QStringLiteral("\r\n");
    TCsvFile again;
    again.LoadBytes(line.toUtf8());
    QStringList back;
    if (again.size() != 1) {
        std::fprintf(stderr, "round trip gave %lld records\n", static_cast<long long>(again.size()));
        std::abort();
    }
    QStringList raw;
    SplitDelimitedText(again.front(), CsvText::CommaRules(), raw);
    for (const QString& value : raw)
        back.append(CsvText::ValueToData(value));
    if (back != values) {
        std::fprintf(stderr, "round trip changed the values\n");
        std::abort();
    }
}

[[noreturn]] void differ(const char* what) {
    std::fprintf(stderr, "the byte reading differs from the text reading: %s\n", what);
    std::abort();
}

void checkBytesAgree(const QString& record, const TDelimitedTextRules& rules, const QStringList& values) {
    const QByteArray bytes = record.toUtf8();
    TDelimitedByteSplitter split;
    split.Split(bytes, rules);
    if (split.size() != values.size())
        differ("number of values");
    for (qsizetype i = 0; i < values.size(); ++i) {
        if (split[i] != values[i].toUtf8())
            differ("a value");
        std::string data;
        CsvText::AppendValueData(split[i], data);
        if (QByteArrayView(data.data(), qsizetype(data.size())) != CsvText::ValueToData(values[i]).toUtf8())
            differ("a value's data");
        if (CsvText::SizingLength(split[i]) != CsvText::SizingLength(values[i]))
            differ("a sizing length");
        if (CsvText::HoldsLineBreak(split[i]) != CsvText::HoldsLineBreak(values[i]))
            differ("a line break");
    }
}

void checkUtf8Records(const QByteArray& input, const TCsvFile& records) {
    QBuffer buffer;
    buffer.setData(input);
    buffer.open(QIODevice::ReadOnly);
    TCsvRecordReader reader(&buffer);
    reader.Check();
    QByteArrayView record;
    qsizetype i = 0;
    while (reader.NextUtf8(record)) {
        if (i >= records.size() || record != records[i].toUtf8())
            differ("a record");
        ++i;
    }
    if (i != records.size())
        differ("number of records");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TCsvFile records;
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    try {
        records.LoadBytes(input);
    } catch (const Exception&) {
        return 0;
    }
    checkUtf8Records(input, records);
    QStringList values;
    for (qsizetype i = 0; i < records.size(); ++i) {
        for (const TDelimitedTextRules& rules : {CsvText::CommaRules(), CsvText::TabRules()}) {
            values.clear();
            SplitDelimitedText(records[i], rules, values);
            QStringList data;
            for (const QString& value : values) {
                (void)CsvText::SizingLength(value);
                (void)CsvText::HoldsLineBreak(value);
                data.append(CsvText::ValueToData(value));
            }
            checkBytesAgree(records[i], rules, values);
            if (i == 0 && rules.Delimiter == u',')
                checkRoundTrip(data);
        }
    }
    return 0;
}
