// The CSV record reader and splitter on arbitrary bytes: they must end with the records or a
// clear error, never crash or hang; and values read from a file, written back as comma text and
// read again, must come back the same.
#include "Library/TextDataIO.h"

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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TCsvFile records;
    try {
        records.LoadBytes(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    } catch (const Exception&) {
        return 0;
    }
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
            if (i == 0 && rules.Delimiter == u',')
                checkRoundTrip(data);
        }
    }
    return 0;
}
