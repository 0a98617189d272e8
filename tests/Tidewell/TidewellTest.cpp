// The real tidewell program as a new user meets it, on a private X server with a private home
// and the embedded default installation (no server process): the file dialog at start, a
// [Keys] line written in Specification, a small contact file opened and imported, a city
// changed in the grid and the file imported again; the contacts read back from the
// installation's database, and the program ended by SIGTERM through its window's close path.
// Rosterly, started afterwards on the same installation, opens on the merged contacts.
// Keys and clicks go through xdotool; screenshots are kept as test artefacts.
#include "tests/support/DbTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tests/support/XvfbSession.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <gtest/gtest.h>

using namespace corvane::test;

namespace {

bool focusAndKey(const XvfbDisplay& display, unsigned window, const QString& key) {
    return display.Xdo({"windowfocus", "--sync", QString::number(window)}) && display.Xdo({"key", key});
}

bool type(const XvfbDisplay& display, const QString& text) {
    return display.Xdo({"type", "--delay", "15", text});
}

// Waits (bounded) until no window title contains `title`.
bool waitGone(XvfbDisplay& display, const QString& title) {
    for (int i = 0; i < 200; ++i) {
        if (!display.WindowTitles().join('\n').contains(title))
            return true;
        QTest::qWait(50);
    }
    return false;
}

// The contacts of the installation's contact database the program used (its deployment
// settings name the data folder), or with `fromTheFileOnly` those of the shop file's mail
// domain (a first start's contact database holds the sample contacts too).
QStringList contactsOf(const QString& home, bool fromTheFileOnly = true) {
    return RowsInFolder(DeploymentDataFolder(home), "rlContact",
                        QStringLiteral("SELECT EMAIL, CITY, NOTES FROM Contact") +
                            (fromTheFileOnly ? " WHERE EMAIL LIKE '%@harbour.example'" : "") +
                            " ORDER BY SeqNo");
}

} // namespace

TEST(TidewellProgram, ANewUserWritesAKeyImportsAFileChangesACityAndImportsAgain) {
    XvfbDisplay display;
    ASSERT_TRUE(display.Start()) << display.Log().toStdString();
    GuiProgramRun run(display, "tidewell");
    // The program keeps its importer ini file in the user's settings folder and its log in the
    // documents folder, as every program does: nothing beside the program.
    const QString settingsFolder = run.Home() + "/config/corvane";
    const QString csv = run.Home() + "/shop.csv";
    writeFile(csv, "Email,Firstname,Surname,City,Interest\r\n"
                   "ann.lee@harbour.example,Ann,Lee,Manly,Sea kayaks\r\n"
                   "raj.patel@harbour.example,Raj,Patel,Perth,Moorings\r\n");
    ASSERT_TRUE(run.Start()) << run.Output().toStdString();

    // Connected on the embedded default, it asks for a file at once; the user has no key yet.
    const std::optional<unsigned> main = display.WaitForWindow("Corvane Data Importer");
    ASSERT_TRUE(main) << display.Log().toStdString() << run.Output().toStdString();
    std::optional<unsigned> dialog = display.WaitForWindow("Open");
    ASSERT_TRUE(dialog) << display.WindowTitles().join('\n').toStdString();
    SaveTestArtefact(display.Grab(*dialog), "file-dialog");
    ASSERT_TRUE(focusAndKey(display, *dialog, "Escape"));
    ASSERT_TRUE(waitGone(display, "Open"));
    // Its first start made this desktop's installation, with the sample contacts.
    const QStringList samples = contactsOf(run.Home(), false);
    EXPECT_GE(samples.size(), 300);

    // Specification: the first use opens an empty editor; a [Keys] line on EMAIL, then OK.
    ASSERT_TRUE(display.Click(*main, 681 - 134, 17));
    dialog = display.WaitForWindow("Specification");
    ASSERT_TRUE(dialog) << display.WindowTitles().join('\n').toStdString();
    ASSERT_TRUE(display.Xdo({"windowfocus", "--sync", QString::number(*dialog)}));
    ASSERT_TRUE(type(display, "[Keys]"));
    ASSERT_TRUE(display.Xdo({"key", "Return"}));
    ASSERT_TRUE(type(display, "Email=EMAIL"));
    ASSERT_TRUE(display.Xdo({"key", "Return"}));
    SaveTestArtefact(display.Grab(*dialog), "field-mapping-dialog");
    ASSERT_TRUE(display.Click(*dialog, 560 - 137, 400 - 24));
    ASSERT_TRUE(waitGone(display, "Specification"));
    // The program writes the file once the dialog has closed: give it a moment.
    for (int wait = 0; wait < 100 && !QFile::exists(settingsFolder + "/Corvane Importer.Ini"); ++wait)
        QTest::qWait(50);
    EXPECT_EQ(readFile(settingsFolder + "/Corvane Importer.Ini"), "[Keys]\r\nEmail=EMAIL\r\n");

    // Open the contact file and import it.
    ASSERT_TRUE(display.Click(*main, 46, 17));
    dialog = display.WaitForWindow("Open");
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(display.Xdo({"windowfocus", "--sync", QString::number(*dialog)}));
    ASSERT_TRUE(type(display, csv));
    ASSERT_TRUE(display.Xdo({"key", "Return"}));
    ASSERT_TRUE(waitGone(display, "Open"));
    ASSERT_TRUE(display.WaitForWindow("Corvane Data Importer [shop.csv] [CSV]"))
        << display.WindowTitles().join('\n').toStdString();
    ASSERT_TRUE(display.Click(*main, 131, 17));
    dialog = display.WaitForWindow("Information");
    ASSERT_TRUE(dialog) << display.WindowTitles().join('\n').toStdString();
    SaveTestArtefact(display.Grab(*dialog), "first-summary");
    ASSERT_TRUE(focusAndKey(display, *dialog, "Return"));
    ASSERT_TRUE(waitGone(display, "Information"));
    EXPECT_EQ(contactsOf(run.Home()),
              QStringList({"ann.lee@harbour.example|Manly|Interest=\"Sea kayaks\"\r\n",
                           "raj.patel@harbour.example|Perth|Interest=Moorings\r\n"}));
    EXPECT_EQ(contactsOf(run.Home(), false).mid(0, samples.size()), samples);
    EXPECT_EQ(contactsOf(run.Home(), false).size(), samples.size() + 2);

    // The user types a new city into Raj's row of the grid, moves up a row, imports again.
    ASSERT_TRUE(display.Click(*main, 398, 104));
    ASSERT_TRUE(type(display, "Albany"));
    ASSERT_TRUE(display.Xdo({"key", "Up"}));
    QTest::qWait(300);
    SaveTestArtefact(display.Grab(*main), "edited");
    ASSERT_TRUE(display.Click(*main, 131, 17));
    dialog = display.WaitForWindow("Information");
    ASSERT_TRUE(dialog);
    SaveTestArtefact(display.Grab(*dialog), "second-summary");
    ASSERT_TRUE(focusAndKey(display, *dialog, "Return"));
    ASSERT_TRUE(waitGone(display, "Information"));
    EXPECT_EQ(contactsOf(run.Home()),
              QStringList({"ann.lee@harbour.example|Manly|Interest=\"Sea kayaks\"\r\n",
                           "raj.patel@harbour.example|Albany|Interest=Moorings\r\n"}));

    // SIGTERM closes the window: a clean end, and the log written to the documents folder,
    // owner-only; the machine's settings went to this user's overlay, nothing below /etc.
    EXPECT_EQ(run.Terminate(), 0) << run.Output().toStdString();
    const QFileInfoList logs = QDir(run.Home() + "/Documents").entryInfoList({"tidewell *.Log"});
    ASSERT_EQ(logs.size(), 1) << QDir(run.Home() + "/Documents").entryList().join(", ").toStdString();
    EXPECT_EQ(logs[0].permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);
    EXPECT_FALSE(QDir(run.Home() + "/machine-config").exists());
    EXPECT_TRUE(QFile::exists(settingsFolder + "/registry/machine-overlay.settings"));
    const QString log = QString::fromUtf8(readFile(logs[0].filePath()));
    EXPECT_TRUE(log.contains("NexusConMgr")) << log.toStdString();
    EXPECT_TRUE(log.contains("SharedMemory=nxSharedMemoryTransport1/CorvaneNexusDB")) << log.toStdString();
    EXPECT_TRUE(log.contains("Total server connections: 1")) << log.toStdString();

    // Rosterly on the same installation opens on the merged contacts, the changed city with them.
    const QStringList merged = contactsOf(run.Home(), false);
    GuiProgramRun rosterly(display, "rosterly");
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR",
                             "XDG_CONFIG_DIRS", "CORVANE_MACHINE_CONFIG_DIR"})
        rosterly.Environment().insert(QString::fromLatin1(name),
                                      run.Environment().value(QString::fromLatin1(name)));
    ASSERT_TRUE(rosterly.Start()) << rosterly.Output().toStdString();
    const std::optional<unsigned> contacts = display.WaitForWindow("Corvane Rosterly", 60000);
    ASSERT_TRUE(contacts) << display.Log().toStdString() << rosterly.Output().toStdString();
    QTest::qWait(500);
    SaveTestArtefact(display.Grab(*contacts), "rosterly-after-merge");
    EXPECT_EQ(rosterly.Terminate(), 0) << rosterly.Output().toStdString();
    EXPECT_EQ(contactsOf(run.Home()),
              QStringList({"ann.lee@harbour.example|Manly|Interest=\"Sea kayaks\"\r\n",
                           "raj.patel@harbour.example|Albany|Interest=Moorings\r\n"}))
        << "Rosterly's start leaves the merged contacts as they were";
    EXPECT_EQ(contactsOf(run.Home(), false), merged);
}

// SIGTERM while a modal window shows (the file dialog it opens at start) ends it at once.
TEST(TidewellProgram, SigtermEndsItWhileTheFileDialogShows) {
    XvfbDisplay display;
    ASSERT_TRUE(display.Start()) << display.Log().toStdString();
    GuiProgramRun run(display, "tidewell");
    const QString programFolder = run.Home() + "/program";
    QDir().mkpath(programFolder);
    ASSERT_TRUE(QFile::copy(programPath("tidewell"), programFolder + "/tidewell"));
    run.SetProgramFile(programFolder + "/tidewell");
    ASSERT_TRUE(run.Start()) << run.Output().toStdString();
    ASSERT_TRUE(display.WaitForWindow("Open", 60000))
        << display.WindowTitles().join(", ").toStdString() << run.Output().toStdString();
    EXPECT_EQ(run.Terminate(5000), 0) << run.Output().toStdString();
}
