// The Rosterly program itself, started as a process on a fresh machine (a home of its own with
// no settings at all): it makes its deployment settings and installation, connects through
// this machine's installation, opens its main window and, told to end, closes it and ends
// cleanly, writing its settings and its application and exception logs.
#include "platform/os/SettingsStore.h"
#include "tests/support/DbTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tests/support/XvfbSession.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTest>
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

// ---- SIGTERM at every stage ------------------------------------------------------------------
// The real program on a private X server, told to end at one stage of its run: it must end
// within 5 s with exit code 0.

namespace {

using corvane::test::GuiProgramRun;
using corvane::test::SaveTestArtefact;
using corvane::test::XvfbDisplay;

constexpr int endWithinMs = 5000;

// True once the process handles SIGTERM itself (its handler is installed, so the program is
// past its first instructions).
bool handlesSigterm(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("SigCgt:"))
            return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (SIGTERM - 1)) & 1;
    return false;
}

// A machine whose deployment settings name no data folder and no server runs anywhere: every
// connection attempt fails.
void makeServerless(GuiProgramRun& run) {
    corvane::test::writeFile(run.Home() + "/config/corvane/deployment.ini",
                             "[Deployment]\r\nDataFolder=\r\n");
}

QString applicationLog(const QString& home) {
    const QStringList logs = filesUnder(home + "/Documents", "rosterly*.Log");
    return logs.size() == 1 ? QString::fromUtf8(corvane::test::readFile(logs[0])) : QString();
}

class RosterlyTermination : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(display.Start()) << display.Log().toStdString(); }

    // The main window of a fresh machine, opened and painted.
    unsigned mainWindow(GuiProgramRun& run) {
        EXPECT_TRUE(run.Start()) << run.Output().toStdString();
        const std::optional<unsigned> main = display.WaitForWindow("Corvane Rosterly", 60000);
        EXPECT_TRUE(main) << display.Log().toStdString() << run.Output().toStdString();
        return main.value_or(0);
    }

    // The Filter Editor through Setup > Filter Edit (the first item of the menu).
    unsigned filterEditor(unsigned main) {
        EXPECT_TRUE(display.Click(main, 400, 300)) << "the window takes the keyboard";
        EXPECT_TRUE(display.Xdo({"key", "alt+s"}));
        QTest::qWait(300);
        EXPECT_TRUE(display.Xdo({"key", "Return"}));
        const std::optional<unsigned> editor = display.WaitForWindow("Filter Editor", 20000);
        EXPECT_TRUE(editor) << display.WindowTitles().join(", ").toStdString();
        return editor.value_or(0);
    }

    XvfbDisplay display;
};

} // namespace

TEST_F(RosterlyTermination, DuringTheSplash) {
    GuiProgramRun run(display, "rosterly");
    ASSERT_TRUE(run.Start());
    // The splash is the first window titled after the program; the main window follows it.
    ASSERT_TRUE(display.WaitForWindow("Rosterly", 60000)) << run.Output().toStdString();
    ASSERT_FALSE(display.WindowTitles().join('|').contains("Corvane Rosterly")) << "past the splash";
    EXPECT_EQ(run.Terminate(endWithinMs), 0) << run.Output().toStdString();
}

TEST_F(RosterlyTermination, DuringTheConnectionAttempts) {
    GuiProgramRun run(display, "rosterly");
    makeServerless(run);
    ASSERT_TRUE(run.Start());
    QElapsedTimer clock;
    clock.start();
    while (!handlesSigterm(run.ProcessId()) && clock.elapsed() < 30000)
        QTest::qWait(20);
    ASSERT_TRUE(handlesSigterm(run.ProcessId())) << run.Output().toStdString();
    // Four attempts with a wait of 3 s after each lie ahead: the signal comes among them.
    EXPECT_EQ(run.Terminate(endWithinMs), 0) << run.Output().toStdString();
    EXPECT_LT(clock.elapsed(), 10000);
    EXPECT_FALSE(display.WindowTitles().join('|').contains("Connection Failure"));
}

TEST_F(RosterlyTermination, WhileTheConnectionFailureWindowShows) {
    GuiProgramRun run(display, "rosterly");
    makeServerless(run);
    ASSERT_TRUE(run.Start());
    const std::optional<unsigned> window = display.WaitForWindow("Database Connection Failure", 90000);
    ASSERT_TRUE(window) << run.Output().toStdString();
    SaveTestArtefact(display.Grab(*window), "connection-failure");
    EXPECT_EQ(run.Terminate(endWithinMs), 0) << run.Output().toStdString();
}

TEST_F(RosterlyTermination, WhileAModalWindowShows) {
    GuiProgramRun run(display, "rosterly");
    const unsigned main = mainWindow(run);
    ASSERT_NE(main, 0u);
    ASSERT_NE(filterEditor(main), 0u);
    EXPECT_EQ(run.Terminate(endWithinMs), 0) << run.Output().toStdString();
    EXPECT_TRUE(applicationLog(run.Home()).contains(",Termination,\"Contact form destroy.\""));
}

TEST_F(RosterlyTermination, APendingEditThatCannotBePostedIsDroppedAndLogged) {
    GuiProgramRun run(display, "rosterly");
    const unsigned main = mainWindow(run);
    ASSERT_NE(main, 0u);
    const unsigned editor = filterEditor(main);
    ASSERT_NE(editor, 0u);
    const QString conditions = "SELECT ConditionsClause FROM ContactQueries WHERE ID = 1";
    const QStringList before =
        corvane::test::RowsInFolder(corvane::test::DeploymentDataFolder(run.Home()), "rlContact", conditions);
    ASSERT_TRUE(display.Click(editor, 300, 340)); // the CONDITIONS memo
    ASSERT_TRUE(display.Xdo({"type", "--delay", "20", "Surname = = 'broken'"}));
    QTest::qWait(300);
    SaveTestArtefact(display.Grab(editor), "broken-condition");

    EXPECT_EQ(run.Terminate(endWithinMs), 0) << run.Output().toStdString();
    const QString log = applicationLog(run.Home());
    EXPECT_TRUE(log.contains("The pending edit of tblFilterSQL could not be posted and was dropped"))
        << log.toStdString();
    EXPECT_TRUE(log.contains("tblFilterSQL.ConditionsClause: Surname = = 'broken'")) << log.toStdString();
    EXPECT_EQ(
        corvane::test::RowsInFolder(corvane::test::DeploymentDataFolder(run.Home()), "rlContact", conditions),
        before);
}

TEST_F(RosterlyTermination, AValidPendingEditIsPosted) {
    GuiProgramRun run(display, "rosterly");
    const unsigned main = mainWindow(run);
    ASSERT_NE(main, 0u);
    const unsigned editor = filterEditor(main);
    ASSERT_NE(editor, 0u);
    ASSERT_TRUE(display.Click(editor, 300, 340));
    ASSERT_TRUE(display.Xdo({"type", "--delay", "20", "Surname = 'Harris'"}));
    QTest::qWait(300);
    EXPECT_EQ(run.Terminate(endWithinMs), 0) << run.Output().toStdString();
    EXPECT_EQ(corvane::test::RowsInFolder(corvane::test::DeploymentDataFolder(run.Home()), "rlContact",
                                          "SELECT ConditionsClause FROM ContactQueries WHERE ID = 1"),
              QStringList({"Surname = 'Harris'"}));
    EXPECT_FALSE(applicationLog(run.Home()).contains("could not be posted"));
}

TEST(RosterlyProgram, ADamagedSettingsFileIsToldLeftAsItIsAndTheProgramRunsOnDefaults) {
    XvfbDisplay display;
    ASSERT_TRUE(display.Start()) << display.Log().toStdString();
    GuiProgramRun run(display, "rosterly");
    // The user's settings, then one bad byte at the start of the file.
    const QString path = run.Home() + "/config/corvane/registry/user.settings";
    {
        SettingsHive hive(path);
        const QString key = "Software\\Corvane Systems\\Rosterly\\Default";
        hive.Write(key, "SMTPServer", TSettingsValue::String("mail.wattleimports.example"));
        hive.Write(key, "SMTPName", TSettingsValue::String("matthew.wilson"));
        hive.Write(key, "DefaultFilter", TSettingsValue::String("Everyone by surname"));
    }
    const QByteArray damaged = "\x01" + corvane::test::readFile(path);
    corvane::test::writeFile(path, damaged);

    ASSERT_TRUE(run.Start());
    const std::optional<unsigned> box = display.WaitForWindow("Warning", 60000);
    ASSERT_TRUE(box) << display.WindowTitles().join(", ").toStdString() << run.Output().toStdString();
    QTest::qWait(300);
    SaveTestArtefact(display.Grab(*box), "damaged-settings-message");
    const QImage shot = display.Grab(*box);
    ASSERT_TRUE(display.Click(*box, shot.width() - 50, shot.height() - 22)); // its OK button
    ASSERT_TRUE(display.WaitForWindow("Corvane Rosterly", 60000)) << run.Output().toStdString();
    EXPECT_EQ(run.Terminate(endWithinMs), 0) << run.Output().toStdString();

    EXPECT_EQ(corvane::test::readFile(path), damaged) << "the damaged file is unchanged after the run";
    const QStringList copies =
        filesUnder(run.Home() + "/config/corvane/registry", "user.settings.unreadable-*");
    ASSERT_EQ(copies.size(), 1);
    EXPECT_EQ(corvane::test::readFile(copies[0]), damaged);
    EXPECT_TRUE(run.Output().contains(path)) << "the same words on stderr";
}
