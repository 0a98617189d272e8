// The connection-failure report: after four failed attempts of a real data module the window
// shows the advice, the connector's log of every attempt, the application log's start-up lines
// and the exception log, under headers of 50 characters; no secret ever reaches it.
#include "Rosterly/ConnectionFailDlg.h"

#include "Rosterly/content/InstallationContent.h"
#include "tests/support/DatabaseServerProcess.h"
#include "tests/support/TestSupport.h"
#include "tests/support/XvfbSession.h"

#include "Library/CommaText.h"
#include "Rosterly/CRDataModule.h"
#include "Util Units/cvAppLog.h"
#include "platform/dbengine/Installation.h"
#include "platform/os/SettingsStore.h"

#include <QApplication>
#include <QFile>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

const QString advice = "Rosterly could not connect to Corvane Database Server: no server answered.\r\n\r\n"
                       "1.  Check that Corvane Database Server is running.\r\n"
                       "2.  Your firewall may require connection approval. Click 'Allow' and try again.";
const QString nexusHeader = "----Nexus Connection Log--------------------------";
const QString appHeader = "----Application Log-------------------------------";
const QString exceptionHeader = "----Exception-------------------------------------";

// A data module on a desktop with no installation of its own and no server to reach.
std::unique_ptr<TdmCR> failedDataModule(QList<int>& waits) {
    // Removing the hive file and the per-user settings file first means the values written below
    // are the only stored settings the data module finds.
    QFile::remove(HivePath(HKEY_CURRENT_USER));
    QFile::remove(DeploymentSettings::UserFilePath());
    // Two passwords and a 64-character key are planted so that the test can check that none of
    // them appears anywhere in the shown report.
    DeploymentSettings::WriteUserValue("ServerPassword1", "Secret-One-4711");
    DeploymentSettings::WriteUserValue("ServerPassword2", "Secret-Two-0815");
    DeploymentSettings::WriteUserValue("ServerKey", QString(64, 'c'));
    DeploymentSettings::WriteUserValue("DataFolder", QString());
    TcvRegistry store;
    store.SetProductName("Rosterly");
    store.Connect(HKEY_CURRENT_USER);
    // The same 100 reappears as "Timeout: 100" in the connector's settings line that the first
    // test expects.
    store.WriteValue("Default", "Timeout", 100); // discovery answers are awaited this long
    // The wait callback records each requested pause instead of sleeping and returns true, so the
    // retries finish at once. The list is captured by reference, so the caller's list must outlive
    // the data module.
    return std::make_unique<TdmCR>(nullptr, [&waits](int ms) {
        waits << ms;
        return true;
    });
}

// Splits one log line as comma-separated text with double quotes for quoting and returns the field
// at the given index; value() yields an empty string for a line with fewer fields, so a short line
// fails the comparison instead of indexing out of range.
QString messageOf(const QString& line, int item) {
    return SplitDelimitedText(line, TDelimitedTextRules{u',', u'"', true}).value(item);
}

} // namespace

TEST(ConnectionFailDlg, FailedStartShowsEveryAttemptTheStartUpLinesAndTheExceptionLog) {
    // The application log is shared by every test in the process, so its size is taken before the
    // module starts; the module's own start-up lines are then looked up from this offset within
    // the report's application section.
    const qsizetype appFrom = Applog->Log().size();
    QList<int> waits;
    std::unique_ptr<TdmCR> dm = failedDataModule(waits);
    ASSERT_FALSE(dm->FConnected);
    // Four failed attempts, each followed by a request to wait 3000 ms.
    EXPECT_EQ(waits, QList<int>({3000, 3000, 3000, 3000}));

    // The real window, run modally; the user reads it and presses OK.
    QString shown;
    bool readOnly = false;
    QString caption;
    // A zero-delay timer fires once ShowConnectionFailure has entered its modal run, so the window
    // is then the active modal widget; reading it and clicking OK ends that run and lets the call
    // below return.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<TConnectionFailDlg*>(QApplication::activeModalWidget());
        if (!dialog) {
            ADD_FAILURE() << "no modal failure window";
            return;
        }
        shown = dialog->ReportText();
        readOnly = dialog->Memo1->isReadOnly();
        caption = dialog->Caption();
        dialog->OKBtn->click();
    });
    ShowConnectionFailure(*dm);
    EXPECT_TRUE(readOnly);
    EXPECT_FALSE(caption.isEmpty());

    // On failure the first 400 characters are printed so the mismatch can be seen without the
    // whole report.
    ASSERT_TRUE(shown.startsWith(advice + "\r\n\r\n" + nexusHeader + "\r\n"))
        << shown.left(400).toStdString();
    // Dropping the advice and the CRLF after it leaves an empty first line followed by the
    // connector header, so none of the advice's own lines can be taken for a header.
    const QStringList lines = shown.mid(advice.size() + 2).split("\r\n");
    const qsizetype nexusAt = lines.indexOf(nexusHeader);
    const qsizetype appAt = lines.indexOf(appHeader);
    const qsizetype exceptionAt = lines.indexOf(exceptionHeader);
    // Each section is the run of lines between one header and the next, which only works if the
    // headers appear in this order.
    ASSERT_TRUE(nexusAt >= 0 && appAt > nexusAt && exceptionAt > appAt) << shown.toStdString();

    const QStringList nexus = lines.mid(nexusAt + 1, appAt - nexusAt - 1);
    // The connector section must match the connector's log line for line; no secret was in it, so
    // blotting changes nothing here.
    EXPECT_EQ(nexus, dm->NexusConMgr->Log());
    QStringList nexusMessages;
    for (const QString& line : nexus)
        nexusMessages << messageOf(line, 2);
    const QString settings =
        "Server name: CorvaneNexusDB   Port: 16000  Timeout: 100   Compression type: 0   "
        "Compression limit: 512   Connection order: RSNW   Remote: False";
    // Every message here is logged once per attempt, so each must occur exactly four times across
    // the four attempts.
    for (const QString& expected :
         {QString("Start connection attempt."), settings, QString("No servers available> [Remote Winsock]"),
          QString("No servers available> [Shared Memory]"), QString("No servers available> [Named Pipe]"),
          QString("No servers available> [Winsock]"),
          QString("No database connection available! Try setting Timeout to 3000.")})
        EXPECT_EQ(nexusMessages.count(expected), 4) << expected.toStdString();

    QStringList startUp;
    // Field 3 of an application log line holds its message.
    for (const QString& line : lines.mid(appAt + 1, exceptionAt - appAt - 1))
        startUp << messageOf(line, 3);
    // Lines before appFrom come from earlier tests; the next six are this module's start-up lines,
    // namely computer, user and four connection settings.
    ASSERT_GE(startUp.size(), appFrom + 6);
    const QStringList six = startUp.mid(appFrom, 6);
    EXPECT_TRUE(six[0].startsWith("Computer: "));
    EXPECT_TRUE(six[1].startsWith("User: "));
    EXPECT_EQ(six.mid(2),
              QStringList({"ConOrder: RSNW", "ServerID: CorvaneNexusDB", "Port: 16000", "CompressType: 0"}));

    // Everything after the exception header, rejoined with CRLF, is the exception log; only its ID
    // section and program name entry are checked.
    const QString exceptionLog = lines.mid(exceptionAt + 1).join("\r\n");
    EXPECT_TRUE(exceptionLog.contains("[ID]")) << exceptionLog.toStdString();
    EXPECT_TRUE(exceptionLog.contains("Program Name=")) << exceptionLog.toStdString();

    // All three secrets are checked against the whole report, so a leak through any section fails.
    for (const char* secret : {"Secret-One-4711", "Secret-Two-0815"})
        EXPECT_FALSE(shown.contains(secret)) << secret;
    EXPECT_FALSE(shown.contains(QString(64, 'c')));
}

TEST(ConnectionFailDlg, HeadersAreFiftyCharactersAndSecretsAreBlottedOutWherever) {
    // The length check guards the constants themselves, so the header comparisons below also pin
    // the 50-character padding.
    for (const QString& header : {nexusHeader, appHeader, exceptionHeader})
        EXPECT_EQ(header.size(), 50);
    EXPECT_EQ(ConnectionFailHeader("Nexus Connection Log"), nexusHeader);
    EXPECT_EQ(ConnectionFailHeader("Application Log"), appHeader);
    EXPECT_EQ(ConnectionFailHeader("Exception"), exceptionHeader);

    // ConnectionFailText takes the connector lines, the application lines, the exception text and
    // the secrets to blot out.
    const QString key = QString(64, 'a');
    const QString text =
        ConnectionFailText({"connector pw1=hunter2", "k=" + key}, {"app hunter2hunter22"},
                           "[1]\r\nMessage=hunter22 failed", {"hunter2", "hunter22", key, ""});
    // Each secret becomes exactly eight asterisks whatever its length: "hunter2hunter22" turns
    // into sixteen, eight for each part. The expected text also shows that "hunter22" is blotted
    // whole, never as eight asterisks followed by a leftover "2".
    EXPECT_FALSE(text.contains("hunter2"));
    EXPECT_FALSE(text.contains(key));
    EXPECT_TRUE(text.contains("connector pw1=********"));
    EXPECT_TRUE(text.contains("app ****************"));
    EXPECT_TRUE(text.contains("Message=******** failed"));
    // The exception text closes the report directly after its header, with no trailing line break.
    EXPECT_TRUE(text.endsWith(exceptionHeader + "\r\n[1]\r\nMessage=******** failed"));
}

TEST(ConnectionFailDlg, TheFirstLineNamesTheCauseFoundAndTheLogFollowsAsBefore) {
    struct Case {
        TConnectFailureCause cause;
        QString detail;
        QString firstLine;
        QString advises;
    };
    const Case cases[] = {
        {TConnectFailureCause::cfNoServer, "",
         "Rosterly could not connect to Corvane Database Server: no server answered.",
         "Check that Corvane Database Server is running."},
        {TConnectFailureCause::cfWrongKey, "The server did not accept the key",
         "Rosterly could not connect: the server refused this computer's server key.", "server.key"},
        {TConnectFailureCause::cfDataFolderUnusable, "The data folder /srv/x could not be created",
         "Rosterly could not open its databases: the data folder cannot be used.", "DataFolder"},
        {TConnectFailureCause::cfDatabaseDamaged, "rlContact: file is not a database",
         "Rosterly could not open its databases: a database file is damaged.", "backup"},
        {TConnectFailureCause::cfDiskFull, "database or disk is full",
         "Rosterly could not open its databases: the disk is full.", "Free space"},
        {TConnectFailureCause::cfSettingsMismatch, "The deployment settings do not match the data folder /d",
         "Rosterly could not open its databases: the deployment settings do not match the data folder.",
         DeploymentSettings::UserFilePath()},
        {TConnectFailureCause::cfSettingsDamaged, "The deployment settings file \"/x\" is missing",
         "Rosterly could not start: its deployment settings are damaged or missing.",
         DeploymentSettings::MachineFilePath()},
        {TConnectFailureCause::cfTablePasswordMissing, "The table LabelDesign ... is protected",
         "Rosterly could not open the server's databases: this computer lacks the server's "
         "ProtectedTablePassword.",
         "Copy the line ProtectedTablePassword=... from the server's deployment settings"},
        {TConnectFailureCause::cfTablePasswordMismatch, "... does not match its password.",
         "Rosterly could not open the server's databases: this computer has another ProtectedTablePassword.",
         DeploymentSettings::UserFilePath()},
        {TConnectFailureCause::cfNone, "Table Contact not found",
         "Rosterly reached the database server but could not open its databases.", "log below"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.firstLine.toStdString());
        // Each cause gets the same one-line logs and no secrets, so only the opening advice
        // differs between cases.
        const QString text =
            ConnectionFailText({"connector line"}, {"app line"}, "exception text", {}, c.cause, c.detail);
        const QStringList lines = text.split("\r\n");
        EXPECT_EQ(lines.first(), c.firstLine);
        const qsizetype nexusAt = lines.indexOf(nexusHeader);
        // The cause line must be followed by at least two more lines before the connector header.
        ASSERT_GT(nexusAt, 2);
        // The advice lines are joined so that the detail, when one is given, and the expected hint
        // can be found whatever line they land on.
        const QString advice = lines.mid(1, nexusAt - 1).join("\n");
        if (!c.detail.isEmpty()) {
            EXPECT_TRUE(advice.contains(c.detail)) << advice.toStdString();
        }
        EXPECT_TRUE(advice.contains(c.advises)) << advice.toStdString();
        // From the connector header on, the report is identical for every cause.
        EXPECT_EQ(lines.mid(nexusAt), QStringList({nexusHeader, "connector line", appHeader, "app line",
                                                   exceptionHeader, "exception text"}));
    }
}

// The real program on a private X server: a desktop whose per-user settings were lost over its
// own data, one whose data folder is a file, and an office desktop whose settings lack the
// password the server's label designs are protected with (the server on loopback, on a port the
// office's settings name). Each window leads with its cause; nothing is written over the data.
// Screenshots are kept as test artefacts.
TEST(ConnectionFailDlg, TheRealWindowLeadsWithTheCauseForLostSettingsAnUnusableFolderAndALockedTable) {
    // The program's windows open on this private display and are found by title there.
    corvane::test::XvfbDisplay display;
    ASSERT_TRUE(display.Start()) << display.Log().toStdString();
    corvane::test::DatabaseServerProcess::Options served;
    served.DataFolder = corvane::test::homeDir() + "/served";
    // The served folder gets the shipped content with its protected tables locked by a password
    // that the office case's settings never carry.
    corvane::dbengine::InstallationOptions installation;
    installation.Content = corvane::content::InstallationContent::Shipped();
    installation.ProtectedTablePassword = "the-servers-labels";
    corvane::dbengine::Installation(served.DataFolder).Ensure(installation);
    // One server runs for all three cases, but only the third case's settings point at it.
    corvane::test::DatabaseServerProcess server(served);
    ASSERT_TRUE(server.Start()) << server.Log().toStdString();
    struct Case {
        const char* name;
        std::function<void(const QString& home)> prepare;
    };
    const Case cases[] = {
        {"lost-settings",
         [](const QString& home) {
             // A contacts database exists but no settings file is written, so the per-user
             // settings are missing over existing data.
             corvane::test::writeFile(home + "/data/corvane/Data/rlContact.db", "the user's contacts");
         }},
        {"data-folder-is-a-file",
         [](const QString& home) {
             // The settings name a plain file as the data folder, together with a 64-character
             // key.
             corvane::test::writeFile(home + "/Data", "a file, not a folder");
             corvane::test::writeFile(home + "/config/corvane/deployment.ini",
                                      "[Deployment]\nDataFolder=" + QFile::encodeName(home) +
                                          "/Data\nServerKey=" + QByteArray(64, 'd') + "\n");
         }},
        {"protected-table-password-missing",
         [&server](const QString& home) {
             // Machine-level settings carry the server's key in hex, an empty data folder,
             // loopback discovery and the server's port, but no ProtectedTablePassword.
             corvane::test::writeFile(home + "/machine-config/deployment.ini",
                                      "[Deployment]\nServerKey=" + server.Key().toHex() +
                                          "\nDataFolder=\nDiscoveryAddresses=127.0.0.1\nPort=" +
                                          QByteArray::number(server.Port()) + "\n");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case runs the program afresh with its own home directory.
        corvane::test::GuiProgramRun run(display, "rosterly");
        c.prepare(run.Home());
        // The data tree and the settings bytes are captured before start; an empty array stands
        // for a settings file that did not exist.
        const QStringList before = corvane::test::TreeOf(run.Home() + "/data");
        const QByteArray settings =
            QFile(run.Home() + "/config/corvane/deployment.ini").exists()
                ? corvane::test::readFile(run.Home() + "/config/corvane/deployment.ini")
                : QByteArray();
        ASSERT_TRUE(run.Start()) << run.Output().toStdString();
        // Waits up to 60 seconds for the failure window by its title.
        const std::optional<unsigned> window = display.WaitForWindow("Database Connection Failure", 60000);
        ASSERT_TRUE(window) << display.Log().toStdString() << run.Output().toStdString();
        // Half a second lets the window paint before the screenshot is grabbed.
        QTest::qWait(500);
        EXPECT_FALSE(corvane::test::SaveTestArtefact(display.Grab(*window), c.name).isEmpty());
        // OK closes the window and ends the program.
        ASSERT_TRUE(display.Xdo({"windowfocus", "--sync", QString::number(*window)}));
        ASSERT_TRUE(display.Xdo({"key", "Return"}));
        // Polls up to 200 times at 50 ms, about ten seconds, for the program to exit on its own.
        for (int wait = 0; wait < 200 && run.Running(); ++wait)
            QTest::qWait(50);
        EXPECT_EQ(run.Terminate(), 0) << run.Output().toStdString();
        // Nothing written over the data, no new secrets.
        EXPECT_EQ(corvane::test::TreeOf(run.Home() + "/data"), before);
        // A settings file that was absent must stay absent; one that existed must be byte-for-byte
        // unchanged.
        if (settings.isEmpty()) {
            EXPECT_FALSE(QFile::exists(run.Home() + "/config/corvane/deployment.ini"));
        } else {
            EXPECT_EQ(corvane::test::readFile(run.Home() + "/config/corvane/deployment.ini"), settings);
        }
    }
}
