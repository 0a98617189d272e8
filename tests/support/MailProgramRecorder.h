// A stand-in for the user's mail program (xdg-email): a small script in the test's home that
// records the arguments of each call and exits with a chosen code. A real xdg-email here would
// try to open a desktop mail client.
//
//   corvane::test::MailProgramRecorder mail;      // exits with 0
//   mail.PutFirstOnPath();                         // programs that start "xdg-email" find it
//   ... the program hands a message over ...
//   EXPECT_EQ(mail.Arguments()[0], "--utf8");
#pragma once

#include <QString>
#include <QStringList>

namespace corvane::test {

class MailProgramRecorder {
public:
    /// Writes the script; each call of it exits with `exitCode`.
    explicit MailProgramRecorder(int exitCode = 0);

    /// The script's path (for MailProgram::SetProgram).
    QString Program() const { return program_; }
    /// Puts the script's folder first on PATH, so "xdg-email" finds it.
    void PutFirstOnPath() const;
    /// Changes the exit code of the following calls, and what they write to standard error
    /// (as a desktop's opener says why it failed).
    void SetExitCode(int exitCode, const QString& errorOutput = QString());
    /// Whether the script was called since it was made (or Clear).
    bool Called() const;
    /// The arguments of the last call, exactly as passed (any text, line breaks included).
    QStringList Arguments() const;
    /// The arguments of every call since the recorder was made (or Clear), in order.
    QList<QStringList> Calls() const;
    /// Forgets the recorded calls.
    void Clear();

private:
    QString folder_;
    QString program_;
    QString record_;
};

} // namespace corvane::test
