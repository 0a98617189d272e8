// The business-rules file's section reader on arbitrary bytes: it must end with sections, never
// crash or hang; each name is read once; and the sections it found, written out again as a file
// of headers and lines, read back as the same sections.
#include "Rosterly/BusRulesFile.h"

#include "platform/os/TextFiles.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text =
        DecodeFileText(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    const QList<TBusRulesSection> sections = ReadBusRulesSections(text);
    QStringList lines;
    for (qsizetype i = 0; i < sections.size(); ++i) {
        for (qsizetype j = 0; j < i; ++j) {
            if (sections[i].Name.compare(sections[j].Name, Qt::CaseInsensitive) == 0) {
                std::fprintf(stderr, "a section was read twice\n");
                std::abort();
            }
        }
        lines.append(u'[' + sections[i].Name + u']');
        lines.append(sections[i].Lines);
    }
    const QList<TBusRulesSection> again = ReadBusRulesSections(JoinLinesCrLf(lines));
    bool same = again.size() == sections.size();
    for (qsizetype i = 0; same && i < sections.size(); ++i)
        same = again[i].Name == sections[i].Name && again[i].Lines == sections[i].Lines;
    if (!same) {
        std::fprintf(stderr, "the sections written out read back differently\n");
        std::abort();
    }
    return 0;
}
