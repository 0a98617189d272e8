/*
 * Checks TcvAppLog, which collects numbered, dated lines as comma text in memory and writes them,
 * each ended by CRLF, to its file only on an explicit Write or on destruction. Construction fixes
 * the path, Add appends a line and Log exposes the lines; the destructor's write replaces any old
 * file, even with no lines. A failed write reports itself once, on stderr and in one warning
 * dialog, however often it fails. The global Applog is tested by running this same binary as a
 * child process and reading the file it leaves when that process ends.
 */
#include "Util Units/cvAppLog.h"
#include "platform/os/DialogService.h"
#include "platform/os/MachineFacts.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>

#include <QProcess>
#include <QProcessEnvironment>
#include <algorithm>
#include <gtest/gtest.h>

using corvane::test::readFile;

TEST(cvAppLogTest, LinesAreNumberedDatedAndWrittenAsCommaText) {
    const QString path = QDir::homePath() + "/app.log";
    {
        TcvAppLog log(path);
        log.Add("Machine", "Computer");
        log.Add("NexusConMgr", "Attempt to connect> W, \"CorvaneNexusDB\"");
        for (int i = 3; i <= 100; ++i)
            log.Add("x", "m");
        ASSERT_EQ(log.Log().size(), 100);
        const QStringList first = log.Log()[0].split(',');
        ASSERT_EQ(first.size(), 4);
        EXPECT_EQ(first[0], "1");
        EXPECT_TRUE(first[1].startsWith('"') && first[1].endsWith('"') && first[1].contains(' '))
            << "the date and time hold a blank, so they are quoted: " << first[1].toStdString();
        EXPECT_EQ(first[2], "Machine");
        EXPECT_EQ(first[3], "Computer");
        // A field holding a comma or quotes is wrapped in quotes with each inner quote doubled, so
        // "CorvaneNexusDB" becomes ""CorvaneNexusDB"" inside the quoted field.
        EXPECT_TRUE(log.Log()[1].endsWith(",NexusConMgr,\"Attempt to connect> W, \"\"CorvaneNexusDB\"\"\""))
            << log.Log()[1].toStdString();
        EXPECT_TRUE(log.Log()[99].startsWith("100,"));
        EXPECT_FALSE(QFile::exists(path)) << "nothing is written before the end";
    }
    // Leaving the scope destroyed the log, which is what wrote the file: 100 CRLF-ended lines.
    const QByteArray file = readFile(path);
    EXPECT_EQ(file.count("\r\n"), 100);
    EXPECT_TRUE(file.startsWith("1,\""));
    EXPECT_TRUE(file.endsWith(",x,m\r\n"));
}

TEST(cvAppLogTest, EmptyLogWritesAnEmptyFileReplacingAnOldOne) {
    const QString path = QDir::homePath() + "/app.log";
    corvane::test::writeFile(path, "old run\r\n");
    { TcvAppLog log(path); }
    EXPECT_EQ(readFile(path), QByteArray());
}

TEST(cvAppLogTest, DefaultPathNamesProgramComputerAndUser) {
    TcvAppLog log;
    // The default path is built from the Documents folder under home, the running program's name,
    // and the computer and user names in brackets.
    EXPECT_EQ(log.Path(), QDir::homePath() + "/Documents/test_Util_Units_cvAppLogTest [" +
                              LocalComputerName() + ", " + LocalUserName() + "].Log");
}

TEST(cvAppLogTest, AFailedWriteIsToldOnceAndDoesNotThrow) {
    DialogRecorder dialogs;
    ::testing::internal::CaptureStderr();
    {
        TcvAppLog log(QDir::homePath() + "/missing/folder/app.log");
        log.Add("Termination", "last words");
        // Write returns false each time the folder is missing; the destructor tries a third time,
        // yet stderr gets one line and the dialog recorder one warning.
        EXPECT_FALSE(log.Write());
        EXPECT_FALSE(log.Write());
    } // the last write, on destruction, fails too
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("missing/folder/app.log"), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    ASSERT_EQ(dialogs.MessageTexts().size(), 1);
    EXPECT_TRUE(dialogs.MessageTexts()[0].contains("missing/folder/app.log"))
        << dialogs.MessageTexts()[0].toStdString();
    EXPECT_EQ(dialogs.Requests()[0].type, mtWarning);

    TcvAppLog written(QDir::homePath() + "/app-written.log");
    // A later successful write by another log adds no dialog.
    EXPECT_TRUE(written.Write());
    EXPECT_EQ(dialogs.MessageTexts().size(), 1);
}

// Run by the test below as a child process: adds to the global log and ends the program.
TEST(cvAppLogTest, ChildAddsToTheGlobalLog) {
    // Skipped unless the parent test set the variable, so a plain test run never adds to the
    // global log from here.
    if (qEnvironmentVariableIsEmpty("CORVANE_TEST_CHILD"))
        GTEST_SKIP() << "only run as a child of GlobalLogIsWrittenWhenTheProgramEnds";
    // The parent reads this line to learn the child's home folder, where the log file lands.
    std::printf("home=%s\n", qPrintable(QDir::homePath()));
    // No Write here: the line reaches the file only when the child program ends.
    Applog->Add("Termination", "last words");
}

TEST(cvAppLogTest, GlobalLogIsWrittenWhenTheProgramEnds) {
    ASSERT_NE(Applog, nullptr);
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("CORVANE_TEST_CHILD", "1");
    env.insert("CORVANE_KEEP_TEST_HOME", "1");
    child.setProcessEnvironment(env);
    // Reruns this very executable, filtered down to the child test.
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_filter=cvAppLogTest.ChildAddsToTheGlobalLog"});
    ASSERT_TRUE(child.waitForFinished(60000));
    const QString out = QString::fromLocal8Bit(child.readAllStandardOutput());
    const qsizetype at = out.indexOf("home=");
    ASSERT_GE(at, 0) << out.toStdString();
    // The 5 skips "home=" itself; the folder is the rest of that output line.
    const QString home = out.mid(at + 5).section('\n', 0, 0).trimmed();
    const QString path = home + "/Documents/test_Util_Units_cvAppLogTest [" + LocalComputerName() + ", " +
                         LocalUserName() + "].Log";
    const QByteArray log = readFile(path);
    // The parent deletes the child's home once the file is read.
    QDir(home).removeRecursively();
    EXPECT_TRUE(log.endsWith(",Termination,\"last words\"\r\n")) << log.constData();
}
