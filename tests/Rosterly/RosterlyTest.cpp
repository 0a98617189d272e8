// The Rosterly program itself, started as a process on a fresh machine (a home of its own with
// no settings at all): it makes its deployment settings and installation, connects through
// this machine's installation, opens its main window and, told to end, closes it and ends
// cleanly, writing its settings and its application and exception logs.
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <csignal>

namespace {

QStringList filesUnder(const QString& folder, const QString& pattern) {
    QStringList found;
    QDirIterator it(folder, {pattern}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        found << it.next();
    return found;
}

} // namespace

TEST(RosterlyProgram, FreshMachineConnectsAtOnceAndEndsWritingItsLogs) {
    const QString home = corvane::test::homeDir() + "/fresh-machine";
    ASSERT_TRUE(QDir().mkpath(home + "/runtime"));
    QFile::setPermissions(home + "/runtime",
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    QProcessEnvironment env;
    env.insert("PATH", qEnvironmentVariable("PATH"));
    env.insert("HOME", home);
    env.insert("XDG_RUNTIME_DIR", home + "/runtime");
    env.insert("CORVANE_MACHINE_CONFIG_DIR", home + "/machine-config");
    env.insert("CORVANE_LOOPBACK_ONLY", "1");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("LC_ALL", "C.UTF-8");
    QProcess program;
    program.setProcessEnvironment(env);
    program.setProgram(corvane::test::programPath("rosterly"));
    program.start();
    ASSERT_TRUE(program.waitForStarted(10000)) << program.errorString().toStdString();
    // The contact database is made once the program has connected; the main window follows
    // behind its splash. Then the program is told to end.
    for (int i = 0; i < 300 && filesUnder(home, "rlContact.db").isEmpty(); ++i)
        program.waitForFinished(100);
    ASSERT_EQ(program.state(), QProcess::Running) << program.readAllStandardError().toStdString();
    program.waitForFinished(6000);
    ASSERT_EQ(program.state(), QProcess::Running) << "the main window keeps the program running";
    ::kill(pid_t(program.processId()), SIGTERM);
    ASSERT_TRUE(program.waitForFinished(60000)) << "still running";
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();

    const QStringList deployment = filesUnder(home, "deployment.ini");
    ASSERT_EQ(deployment.size(), 1);
    EXPECT_EQ(QFile::permissions(deployment[0]) & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);
    EXPECT_EQ(filesUnder(home, "rlContact.db").size(), 1);

    const QStringList logs = filesUnder(home, "rosterly*.Log");
    ASSERT_EQ(logs.size(), 1);
    const QString log = QString::fromUtf8(corvane::test::readFile(logs[0]));
    for (const char* expected :
         {",Machine,\"Computer: ", ",NexusConMgr,\"ConOrder: RSNW\"",
          ",NexusConMgr,\"ServerID: CorvaneNexusDB\"", ",NexusConMgr,\"Port: 16000\"",
          ",NexusConMgr,\"CompressType: 0\"", ",DataModule,\"tblHelpContext is open!\"",
          ",DataModule,\"All datasets open\"", ",Termination,\"Contact form destroy.\"",
          ",DataModuleDestroy,\"Column widths saved.\"", ",DataModuleDestroy,\"Data has been posted.\"",
          ",DataModuleDestroy,Completed."})
        EXPECT_TRUE(log.contains(expected)) << expected << "\n" << log.toStdString();
    // No secret of the deployment settings in the log.
    const QString settings = QString::fromUtf8(corvane::test::readFile(deployment[0]));
    for (const QString& line : settings.split(QRegularExpression("[\r\n]+"))) {
        if (line.startsWith("ServerPassword") || line.startsWith("ServerKey") ||
            line.startsWith("ProtectedTablePassword")) {
            EXPECT_FALSE(log.contains(line.section('=', 1))) << line.toStdString();
        }
    }
    EXPECT_EQ(filesUnder(home, "rosterly Exception Log*.Ini").size(), 1);
}
