#include "tests/support/PdfReadBack.h"

#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace corvane::test {

namespace {

QString runTool(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    EXPECT_TRUE(process.waitForFinished(60000)) << program.toStdString();
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

} // namespace

std::vector<PdfWord> PdfWords(const QString& pdf) {
    const QString html =
        runTool(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    std::vector<PdfWord> words;
    int page = 0;
    static const QRegularExpression word(QStringLiteral(
        "<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)</word>"));
    for (const QString& line : html.split(u'\n')) {
        if (line.contains(QLatin1String("<page ")))
            ++page;
        const auto m = word.match(line);
        const auto mm = [&m](int i) { return m.captured(i).toDouble() * 25.4 / 72; };
        if (m.hasMatch())
            words.push_back({page, m.captured(5), mm(1), mm(2), mm(3), mm(4)});
    }
    return words;
}

QStringList PdfPageSizes(const QString& pdf) {
    const QString info =
        runTool(QStringLiteral("pdfinfo"), {QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                                            QStringLiteral("1000"), pdf});
    QStringList sizes;
    static const QRegularExpression size(QStringLiteral("Page\\s+\\d+ size:\\s+([0-9.]+ x [0-9.]+) pts"));
    for (const QString& line : info.split(u'\n')) {
        const auto m = size.match(line);
        if (m.hasMatch())
            sizes << m.captured(1);
    }
    return sizes;
}

} // namespace corvane::test
