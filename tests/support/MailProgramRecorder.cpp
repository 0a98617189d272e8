#include "MailProgramRecorder.h"

#include "TestSupport.h"

#include <QFile>

namespace corvane::test {

MailProgramRecorder::MailProgramRecorder(int exitCode) {
    static int made = 0;
    folder_ = homeDir() + QStringLiteral("/mail-recorder-%1").arg(++made);
    program_ = folder_ + QStringLiteral("/xdg-email");
    record_ = folder_ + QStringLiteral("/arguments");
    SetExitCode(exitCode);
}

void MailProgramRecorder::SetExitCode(int exitCode) {
    // Each argument ends with a NUL byte, so arguments holding line breaks come back whole.
    writeFile(program_, QStringLiteral("#!/bin/sh\n"
                                       "for a in \"$@\"; do printf '%s\\000' \"$a\"; done > '%1'\n"
                                       "exit %2\n")
                            .arg(record_)
                            .arg(exitCode)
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

QStringList MailProgramRecorder::Arguments() const {
    if (!Called())
        return {};
    QByteArray bytes = readFile(record_);
    if (bytes.endsWith('\0'))
        bytes.chop(1);
    QStringList arguments;
    if (bytes.isEmpty() && QFile(record_).size() == 0)
        return arguments;
    for (const QByteArray& argument : bytes.split('\0'))
        arguments << QString::fromUtf8(argument);
    return arguments;
}

void MailProgramRecorder::Clear() {
    QFile::remove(record_);
}

} // namespace corvane::test
