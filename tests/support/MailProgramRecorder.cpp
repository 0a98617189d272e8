#include "tests/support/MailProgramRecorder.h"

#include "tests/support/TestSupport.h"

#include <QFile>

namespace corvane::test {

MailProgramRecorder::MailProgramRecorder(int exitCode) {
    static int made = 0;
    folder_ = homeDir() + QStringLiteral("/mail-recorder-%1").arg(++made);
    program_ = folder_ + QStringLiteral("/xdg-email");
    record_ = folder_ + QStringLiteral("/arguments");
    SetExitCode(exitCode);
}

void MailProgramRecorder::SetExitCode(int exitCode, const QString& errorOutput) {
    const QString errorFile = record_ + QStringLiteral(".stderr");
    writeFile(errorFile, errorOutput.toUtf8());
    // Each argument ends with a NUL byte, so arguments holding line breaks come back whole.
    // Every call also goes to a numbered file of its own.
    writeFile(program_, QStringLiteral("#!/bin/sh\n"
                                       "n=$(cat '%1.count' 2>/dev/null || echo 0)\n"
                                       "n=$((n + 1))\n"
                                       "echo $n > '%1.count'\n"
                                       "for a in \"$@\"; do printf '%s\\000' \"$a\"; done > '%1'\n"
                                       "cp '%1' '%1.'$n\n"
                                       "cat '%3' >&2\n"
                                       "exit %2\n")
                            .arg(record_)
                            .arg(exitCode)
                            .arg(errorFile)
                            .toUtf8());
    QFile::setPermissions(program_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

void MailProgramRecorder::PutFirstOnPath() const {
    const QByteArray path = qgetenv("PATH");
    if (!path.startsWith(folder_.toUtf8() + ':'))
        qputenv("PATH", folder_.toUtf8() + ':' + path);
}

bool MailProgramRecorder::Called() const {
    return QFile::exists(record_);
}

namespace {

QStringList readArguments(const QString& path) {
    QByteArray bytes = readFile(path);
    if (bytes.endsWith('\0'))
        bytes.chop(1);
    QStringList arguments;
    if (bytes.isEmpty() && QFile(path).size() == 0)
        return arguments;
    for (const QByteArray& argument : bytes.split('\0'))
        arguments << QString::fromUtf8(argument);
    return arguments;
}

int callCount(const QString& record) {
    const QString path = record + QStringLiteral(".count");
    return QFile::exists(path) ? QString::fromLatin1(readFile(path)).trimmed().toInt() : 0;
}

} // namespace

QStringList MailProgramRecorder::Arguments() const {
    if (!Called())
        return {};
    return readArguments(record_);
}

QList<QStringList> MailProgramRecorder::Calls() const {
    QList<QStringList> calls;
    const int count = callCount(record_);
    for (int i = 1; i <= count; ++i)
        calls << readArguments(record_ + QStringLiteral(".%1").arg(i));
    return calls;
}

void MailProgramRecorder::Clear() {
    const int count = callCount(record_);
    for (int i = 1; i <= count; ++i)
        QFile::remove(record_ + QStringLiteral(".%1").arg(i));
    QFile::remove(record_ + QStringLiteral(".count"));
    QFile::remove(record_);
}

} // namespace corvane::test
