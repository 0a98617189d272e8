// The real rosterly program as a new user meets it, on a private X server with a private home
// and the embedded default installation: the main window opened on the sample contacts, a
// contact typed into the editor and posted with the tool bar's tick, the saved filter "Mobile
// numbers" chosen in the filter box with its grid shown, the contact's city changed beside the
// grid and posted, and the program ended through its window's close path. What was stored is
// read back from the installation's database. Keys and clicks go through xdotool; screenshots
// are kept as test artefacts.
#include "tests/support/DatabaseServerProcess.h"
#include "tests/support/DbTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tests/support/XvfbSession.h"

#include "platform/os/SettingsStore.h"

#include <QFile>
#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>

using namespace corvane::test;

namespace {

// Clicks into an edit box and types the text.
bool typeInto(const XvfbDisplay& display, unsigned window, int x, int y, const QString& text) {
    if (!display.Click(window, x, y))
        return false;
    QTest::qWait(100);
    return display.Xdo({"type", "--delay", "20", text});
}

// One query's rows, fields joined by "|", from the contact database of the installation the
// program used (its deployment settings name the data folder).
QStringList rowsOf(const QString& home, const QString& sql, const QString& alias = "rlContact") {
    return RowsInFolder(DeploymentDataFolder(home), alias, sql);
}

// Waits until the query gives `expected`: the program writes in its own time, so the rows are
// polled for, at most 20 s (the test's own check follows).
void waitForRows(const QString& home, const QString& sql, const QStringList& expected) {
    (void)QTest::qWaitFor([&] { return rowsOf(home, sql) == expected; }, 20000);
}

} // namespace

TEST(RosterlyWindow, ANewUserChoosesAFilterEditsAContactAndCloses) {
    XvfbDisplay display;
    ASSERT_TRUE(display.Start()) << display.Log().toStdString();
    GuiProgramRun run(display, "rosterly");
    ASSERT_TRUE(run.Start()) << run.Output().toStdString();
    const std::optional<unsigned> main = display.WaitForWindow("Corvane Rosterly", 60000);
    ASSERT_TRUE(main) << display.Log().toStdString() << run.Output().toStdString();
    QTest::qWait(1000);
    SaveTestArtefact(display.Grab(*main), "opened");
    // The first start made the installation with the sample contacts in the contact database.
    const QString everyone =
        "SELECT SEQNO, FIRSTNAME, SURNAME, CITY, MOBILE, POSTAL_ADDRESS FROM Contact ORDER BY SEQNO";
    const QStringList samples = rowsOf(run.Home(), everyone);
    ASSERT_GE(samples.size(), 300);
    EXPECT_EQ(samples, rowsOf(run.Home(), everyone, "rlSample"));
    const QString newContacts = " FROM Contact WHERE SEQNO > " + samples.last().section('|', 0, 0);
    const QString added = "SELECT FIRSTNAME, SURNAME, CITY, MOBILE" + newContacts;

    // A new contact through the editor: names typed in small letters, an Australian city and a
    // mobile number; the tick of the tool bar posts it.
    ASSERT_TRUE(display.Click(*main, 185, 36));
    QTest::qWait(300);
    ASSERT_TRUE(typeInto(display, *main, 145, 87, "ann"));
    ASSERT_TRUE(typeInto(display, *main, 293, 87, "lee"));
    ASSERT_TRUE(typeInto(display, *main, 464, 131, "Sydney"));
    ASSERT_TRUE(typeInto(display, *main, 161, 175, "Australia"));
    ASSERT_TRUE(typeInto(display, *main, 83, 219, "0400 111 222"));
    QTest::qWait(300);
    SaveTestArtefact(display.Grab(*main), "typed");
    ASSERT_TRUE(display.Click(*main, 341, 36));
    waitForRows(run.Home(), added, {"Ann|Lee|Sydney|0400 111 222"});
    EXPECT_EQ(rowsOf(run.Home(), added), QStringList({"Ann|Lee|Sydney|0400 111 222"}));

    // The saved filter "Mobile numbers" chosen in the filter box: its popup searched by typing.
    ASSERT_TRUE(display.Click(*main, 948, 36));
    QTest::qWait(500);
    ASSERT_TRUE(display.Xdo({"type", "--delay", "30", "Mobile"}));
    ASSERT_TRUE(display.Xdo({"key", "Return"}));
    QTest::qWait(1000);
    SaveTestArtefact(display.Grab(*main), "filter-chosen");
    EXPECT_TRUE(rowsOf(run.Home(), "SELECT POSTAL_ADDRESS" + newContacts).join('|').contains("SYDNEY"))
        << "the postal address from the Australian format";

    // The contact edited beside the grid: typing starts the edit, the tick posts it.
    ASSERT_TRUE(display.Click(*main, 464, 131));
    ASSERT_TRUE(display.Xdo({"key", "ctrl+a"}));
    ASSERT_TRUE(display.Xdo({"type", "--delay", "20", "Manly"}));
    ASSERT_TRUE(display.Click(*main, 341, 36));
    waitForRows(run.Home(), added, {"Ann|Lee|Manly|0400 111 222"});
    SaveTestArtefact(display.Grab(*main), "edited");
    EXPECT_EQ(rowsOf(run.Home(), added), QStringList({"Ann|Lee|Manly|0400 111 222"}));
    EXPECT_EQ(rowsOf(run.Home(), everyone).mid(0, samples.size()), samples) << "no sample contact changed";

    EXPECT_EQ(run.Terminate(), 0) << run.Output().toStdString();
}

// A desktop used on its own first (its first start made a private installation with the sample
// contacts), then given the office's deployment file naming the server: it opens the server's
// contacts, the caption says which database is open, and the private folder is left alone.
TEST(RosterlyWindow, ADesktopThatRanOnItsOwnOpensTheServerOnceTheOfficeNamesIt) {
    XvfbDisplay display;
    ASSERT_TRUE(display.Start()) << display.Log().toStdString();
    DatabaseServerProcess server;
    ASSERT_TRUE(server.Start()) << server.Log().toStdString();
    {
        auto engine = server.Connect();
        const auto session = engine->OpenSession();
        const auto database = engine->OpenDatabase(session, "rlContact");
        corvane::db::QueryRequest insert;
        insert.Sql = "INSERT INTO Contact (Ident, FIRSTNAME, SURNAME) VALUES (1, 'Office', 'Contact')";
        engine->OpenQuery(session, database, insert);
    }

    GuiProgramRun run(display, "rosterly");
    ASSERT_TRUE(run.Start()) << run.Output().toStdString();
    const QString own = "Corvane Rosterly - this computer, data folder " + run.Home() + "/data/corvane/Data";
    std::optional<unsigned> main = display.WaitForWindow(own, 60000);
    ASSERT_TRUE(main) << display.Log().toStdString() << run.Output().toStdString();
    SaveTestArtefact(display.Grab(*main), "on-its-own");
    EXPECT_EQ(run.Terminate(), 0) << run.Output().toStdString();
    const QString privateFolder = DeploymentDataFolder(run.Home());
    const QByteArray userSettings = readFile(run.Home() + "/config/corvane/deployment.ini");

    // The office installs its file; the desktop's own registry names the server's port.
    writeFile(run.Home() + "/machine-config/deployment.ini",
              "[Deployment]\nServerKey=" + server.Key().toHex() +
                  "\nDataFolder=\nDiscoveryAddresses=127.0.0.1\n");
    SettingsHive(run.Home() + "/config/corvane/registry/user.settings")
        .Write("Software\\Corvane Systems\\Rosterly\\Default", "Port",
               TSettingsValue::Integer(server.Port()));
    ASSERT_TRUE(run.Start()) << run.Output().toStdString();
    main = display.WaitForWindow(
        QString("Corvane Rosterly - server %1 at 127.0.0.1:%2").arg(server.Name()).arg(server.Port()), 60000);
    ASSERT_TRUE(main) << display.WindowTitles().join('\n').toStdString() << run.Output().toStdString();
    QTest::qWait(500);
    SaveTestArtefact(display.Grab(*main), "on-the-server");
    EXPECT_EQ(run.Terminate(), 0) << run.Output().toStdString();
    EXPECT_TRUE(QFile::exists(privateFolder + "/rlContact.db")) << "the private installation is kept";
    EXPECT_EQ(readFile(run.Home() + "/config/corvane/deployment.ini"), userSettings)
        << "the per-user file is not rewritten";
}
