#include "tests/support/ChildSanitizerReports.h"

#include <QDir>
#include <QFile>

#include <cstdlib>

namespace corvane::test {

namespace {

// Adds log_path to one sanitizer's options, keeping what the caller set there.
void redirectReports(const char* variable, const QByteArray& logPath) {
    QByteArray options = qgetenv(variable);
    if (!options.isEmpty())
        options += ':';
    options += "log_path=" + logPath;
    ::setenv(variable, options.constData(), 1);
}

} // namespace

ChildSanitizerReports::ChildSanitizerReports(const QString& folder) : folder_(folder) {
    QDir().mkpath(folder_);
    // Each sanitizer appends the process id to this path, so children never share a file.
    const QByteArray logPath = QFile::encodeName(folder_ + QStringLiteral("/report"));
    for (const char* variable : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS", "LSAN_OPTIONS"})
        redirectReports(variable, logPath);
}

QString ChildSanitizerReports::Collected() const {
    QString reports;
    const QDir dir(folder_);
    for (const QString& name : dir.entryList(QDir::Files, QDir::Name)) {
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = file.readAll();
        if (text.trimmed().isEmpty())
            continue;
        reports += QStringLiteral("---- sanitizer report of a child process (%1) ----\n").arg(name);
        reports += QString::fromLocal8Bit(text);
        if (!reports.endsWith(u'\n'))
            reports += u'\n';
    }
    return reports;
}

} // namespace corvane::test
