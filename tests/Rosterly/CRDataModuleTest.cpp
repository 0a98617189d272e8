// Rosterly's data module on this machine's own installation and on a real corvane-dbserver on the
// loopback address: the stored connector values and the settings that replace them, damaged settings
// read as their defaults, the four connection attempts with their waits (once with the real
// 3000 ms), the data sets opened again after a lost link, a contact's edit kept over a server
// restart (and the warning when the server stays gone), and the closing steps.
#include "Rosterly/CRDataModule.h"

#include "tests/support/DatabaseServerProcess.h"
#include "tests/support/TestSupport.h"

#include "Library/CommaText.h"
#include "Util Units/cvAppLog.h"
#include "packages/cvprint/cvLabelForm.h"
#include "platform/db/EnxDatabaseError.h"
#include "platform/db/RowCodec.h"
#include "platform/os/DialogService.h"
#include "platform/os/ExceptionHub.h"
#include "platform/os/SettingsStore.h"
#include "platform/os/Wait.h"

#include <QElapsedTimer>
#include <QFile>
#include <gtest/gtest.h>

#include <memory>

using corvane::test::DatabaseServerProcess;

namespace {

// Writes one value under the Default section of Rosterly's current-user store, where the override
// cases show the module reads it. An ASSERT failure returns from this helper only.
void writeSetting(const QString& ident, const QVariant& value) {
    TcvRegistry store;
    store.SetProductName("Rosterly");
    ASSERT_TRUE(store.Connect(HKEY_CURRENT_USER));
    store.WriteValue("Default", ident, value);
}

// Reads straight from the hive file, not through the module, so a test can tell a setting never
// written from one written empty.
std::optional<TSettingsValue> storedSetting(const QString& ident) {
    SettingsHive hive(HivePath(HKEY_CURRENT_USER));
    return hive.Read("Software\\Corvane Systems\\Rosterly\\Default", ident);
}

// Application-log messages (category, message) added since `from`.
QStringList appLogSince(qsizetype from, const QString& category = QString()) {
    QStringList result;
    for (const QString& line : Applog->Log().mid(from)) {
        const QStringList items = SplitDelimitedText(line, TDelimitedTextRules{u',', u'"', true});
        if (items.size() == 4 && (category.isEmpty() || items[2] == category))
            result << items[3];
    }
    return result;
}

QStringList connectorMessages(const TcvNexusConnector& connector) {
    QStringList result;
    // value(2) gives an empty text for a line with fewer than three fields, rather than failing.
    for (const QString& line : connector.Log())
        result << SplitDelimitedText(line, TDelimitedTextRules{u',', u'"', true}).value(2);
    return result;
}

// Counts the waits between attempts instead of waiting.
struct CountingWait {
    // The list is shared, so the lambda copied into the module and the test read the same calls.
    // Each call records the requested wait and returns true at once.
    std::shared_ptr<QList<int>> calls = std::make_shared<QList<int>>();
    TdmCR::TStartupWait fn() {
        auto c = calls;
        return [c](int ms) {
            c->append(ms);
            return true;
        };
    }
};

class DataModule : public ::testing::Test {
protected:
    void SetUp() override {
        // Every case starts as a fresh machine: no settings and no deployment file.
        QFile::remove(HivePath(HKEY_CURRENT_USER));
        QFile::remove(DeploymentSettings::UserFilePath());
    }
};

} // namespace

TEST_F(DataModule, FreshMachineConnectsThroughTheSameMachineAtTheFirstAttemptWithTheStoredValues) {
    CountingWait wait;
    const qsizetype from = Applog->Log().size();
    TdmCR dm(nullptr, wait.fn());

    EXPECT_TRUE(dm.FConnected);
    // No wait was requested, so the first attempt connected.
    EXPECT_TRUE(wait.calls->isEmpty());
    const QStringList log = connectorMessages(*dm.NexusConMgr);
    EXPECT_EQ(log.count("Start connection attempt."), 1);
    // The log shows the remote transport finding no server before shared memory on this machine
    // connects.
    EXPECT_TRUE(log.contains("No servers available> [Remote Winsock]"));
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const QString& l) {
        return l.startsWith("Connection successful> ") && l.endsWith("ms [Shared Memory] CorvaneNexusDB");
    })) << log.join('\n').toStdString();
    EXPECT_EQ(dm.NexusConMgr->GetActiveTransportName(), "[Shared Memory]");

    // The grid query starts on its default text, ready to open on every contact.
    EXPECT_EQ(dm.qryContact->SQLText().trimmed(), "SELECT * FROM Contact ORDER BY Ident");
    EXPECT_TRUE(dm.qryContact->IsDefaultSQL());
    EXPECT_EQ(dm.qryContact->LocateField(), "SEQNO");

    TcvNexusConnector& c = *dm.NexusConMgr;
    // These are the stored connector values the module applies when no setting replaces them; the
    // override test checks each against a written setting.
    EXPECT_EQ(c.ConnectionOrder(), "RSNW");
    EXPECT_EQ(c.ServerName(), "CorvaneNexusDB");
    EXPECT_EQ(c.Port(), 16000);
    EXPECT_EQ(c.TimeOut(), 1000u);
    EXPECT_EQ(c.CompressType(), 0);
    EXPECT_EQ(c.CompressLimit(), 512u);
    EXPECT_FALSE(c.ConnectRemote());
    EXPECT_FALSE(c.AutoActivateTables());
    EXPECT_FALSE(c.AutoActivateQueries());
    EXPECT_EQ(c.TimerConnectInterval(), 2000u);
    EXPECT_EQ(c.TimerMonitorInterval(), 2000u);
    EXPECT_EQ(c.MaxConnectAttempts(), 10u);
    EXPECT_EQ(c.Session(), dm.nxSession1);
    // qryUtil's time-out stays 0 unless a Timeout setting is written.
    EXPECT_EQ(dm.qryUtil->Timeout(), 0);
    // The two database passwords of the deployment, first then second, then the protected
    // table's password that opens the label designs.
    EXPECT_EQ(c.Passwords(), dm.Deployment().ServerPasswords.mid(0, 2) +
                                 QStringList{dm.Deployment().ProtectedTablePassword});

    // The connector opens no table of the data module: the main window does.
    EXPECT_FALSE(dm.tblContact->Active());
    EXPECT_TRUE(dm.nxSession1->Active());

    // The start-up log begins with the computer and user lines, category Machine, then the four
    // connector values, category NexusConMgr.
    const QStringList start = appLogSince(from);
    ASSERT_GE(start.size(), 6);
    EXPECT_TRUE(start[0].startsWith("Computer: "));
    EXPECT_TRUE(start[1].startsWith("User: "));
    EXPECT_EQ(start.mid(2, 4),
              QStringList({"ConOrder: RSNW", "ServerID: CorvaneNexusDB", "Port: 16000", "CompressType: 0"}));
    EXPECT_EQ(appLogSince(from, "Machine").size(), 2);
    EXPECT_EQ(appLogSince(from, "NexusConMgr").size(), 4);

    // Even on a fresh machine the column list exists but is empty, and the label definition exists
    // with a page width of 210.
    ASSERT_TRUE(dm.FColumnWidths);
    EXPECT_TRUE(dm.FColumnWidths->isEmpty());
    ASSERT_TRUE(dm.FLabelDef);
    EXPECT_DOUBLE_EQ(dm.FLabelDef->PageWidth(), 210.0);
    ASSERT_TRUE(dm.FAdminIni);
    EXPECT_FALSE(dm.FAdvancedLogin);
    EXPECT_TRUE(dm.dstContact->AutoEdit());
    // The module's filter list holds 14 protection pairs; the first, the thirteenth and the last
    // are pinned here.
    ASSERT_EQ(dm.Filters().SQLProtect().size(), 14u);
    EXPECT_EQ(dm.Filters().SQLProtect().front(), std::make_pair(QString("<>"), QString("NotEqualTo")));
    EXPECT_EQ(dm.Filters().SQLProtect()[12], std::make_pair(QString("\r\n"), QString("CrLf")));
    EXPECT_EQ(dm.Filters().SQLProtect().back(), std::make_pair(QString(","), QString("Comma")));
}

TEST_F(DataModule, SettingsReplaceTheStoredValuesAndDamagedOnesFallBackToTheDefaults) {
    struct Case {
        const char* name;
        std::function<void()> write;
        std::function<void(TdmCR&)> check;
        const char* logged; // start of the application-log line of a damaged value, or nullptr
    };
    // Valid settings replace the stored values. A damaged one (out of range, too long, an unknown
    // code or the wrong type) keeps the default and adds one DataModule log line. Port 70000 keeps
    // 16000, time-out -5 keeps 1000 for the connector and 0 for qryUtil, and compression 11 keeps
    // 0 while 10 is taken.
    const QList<Case> cases = {
        {"Timeout serves both", [] { writeSetting("Timeout", 3000); },
         [](TdmCR& dm) {
             EXPECT_EQ(dm.qryUtil->Timeout(), 3000);
             EXPECT_EQ(dm.NexusConMgr->TimeOut(), 3000u);
         },
         nullptr},
        {"connection values",
         [] {
             writeSetting("NexusConMgrConOrder", "sx");
             writeSetting("NexusConMgrServerID", "CorvaneNexus");
             writeSetting("NexusConMgrConnectRemote", true);
             writeSetting("NexusConMgrRemoteIP", "127.0.0.2");
             writeSetting("Port", 16001);
             writeSetting("CompressType", 10);
             writeSetting("CompressLimit", 64);
             writeSetting("AutoEdit", false);
             writeSetting("ColumnWidths", "120,80");
         },
         [](TdmCR& dm) {
             EXPECT_EQ(dm.NexusConMgr->ConnectionOrder(), "sx");
             EXPECT_EQ(dm.NexusConMgr->ServerName(), "CorvaneNexus");
             EXPECT_TRUE(dm.NexusConMgr->ConnectRemote());
             EXPECT_EQ(dm.NexusConMgr->RemoteIP(), "127.0.0.2");
             EXPECT_EQ(dm.NexusConMgr->Port(), 16001);
             EXPECT_EQ(dm.NexusConMgr->CompressType(), 10);
             EXPECT_EQ(dm.NexusConMgr->CompressLimit(), 64u);
             EXPECT_FALSE(dm.dstContact->AutoEdit());
             EXPECT_EQ(*dm.FColumnWidths, QStringList({"120", "80"}));
             EXPECT_TRUE(dm.FConnected); // S still finds this machine's installation
         },
         nullptr},
        {"port out of range", [] { writeSetting("Port", 70000); },
         [](TdmCR& dm) { EXPECT_EQ(dm.NexusConMgr->Port(), 16000); }, "Setting \"Port\" holds 70000"},
        {"negative time-out", [] { writeSetting("Timeout", -5); },
         [](TdmCR& dm) {
             EXPECT_EQ(dm.NexusConMgr->TimeOut(), 1000u);
             EXPECT_EQ(dm.qryUtil->Timeout(), 0);
         },
         "Setting \"Timeout\" holds -5"},
        {"order of 500 characters", [] { writeSetting("NexusConMgrConOrder", QString(500, 'W')); },
         [](TdmCR& dm) { EXPECT_EQ(dm.NexusConMgr->ConnectionOrder(), "RSNW"); },
         "Setting \"NexusConMgrConOrder\" holds 500 characters"},
        {"unknown compression type", [] { writeSetting("CompressType", 11); },
         [](TdmCR& dm) { EXPECT_EQ(dm.NexusConMgr->CompressType(), 0); },
         "Setting \"CompressType\" holds 11"},
        {"order stored as a number", [] { writeSetting("NexusConMgrConOrder", 5); },
         [](TdmCR& dm) { EXPECT_EQ(dm.NexusConMgr->ConnectionOrder(), "RSNW"); },
         "Setting \"NexusConMgrConOrder\" is not stored as text"},
        {"port stored as binary", [] { writeSetting("Port", 1.5); },
         [](TdmCR& dm) { EXPECT_EQ(dm.NexusConMgr->Port(), 16000); },
         "Setting \"Port\" is not stored as a number"},
        {"column widths stored as a number", [] { writeSetting("ColumnWidths", 7); },
         [](TdmCR& dm) { EXPECT_TRUE(dm.FColumnWidths->isEmpty()); },
         "Setting \"ColumnWidths\" is not stored as text"},
        {"auto edit stored as binary", [] { writeSetting("AutoEdit", 2.5); },
         [](TdmCR& dm) { EXPECT_TRUE(dm.dstContact->AutoEdit()); },
         "Setting \"AutoEdit\" is not stored as a Boolean"},
        // The office's port stands in for the user's own, which still wins when it is valid.
        {"the user's port beats the office's",
         [] {
             corvane::test::writeFile(DeploymentSettings::MachineFilePath(), "[Deployment]\nPort=17005\n");
             writeSetting("Port", 16001);
         },
         [](TdmCR& dm) {
             EXPECT_EQ(dm.NexusConMgr->Port(), 16001);
             EXPECT_TRUE(dm.FConnected); // a port names no server: the own installation stays
         },
         nullptr},
        {"the office's port when the user's is damaged",
         [] {
             corvane::test::writeFile(DeploymentSettings::MachineFilePath(), "[Deployment]\nPort=17005\n");
             writeSetting("Port", 70000);
         },
         [](TdmCR& dm) {
             EXPECT_EQ(dm.NexusConMgr->Port(), 17005);
             // Removed inside the check because SetUp deletes only the user's files; a later
             // module would still read it.
             QFile::remove(DeploymentSettings::MachineFilePath());
         },
         "Setting \"Port\" holds 70000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared per case, so no value written by an earlier case reaches the next module.
        QFile::remove(HivePath(HKEY_CURRENT_USER));
        c.write();
        CountingWait wait;
        const qsizetype from = Applog->Log().size();
        auto dm = std::make_unique<TdmCR>(nullptr, wait.fn());
        c.check(*dm);
        // However damaged the settings, the module is made whole.
        EXPECT_EQ(dm->Filters().SQLProtect().size(), 14u);
        ASSERT_TRUE(dm->FColumnWidths);
        const QStringList bad = appLogSince(from, "DataModule");
        if (c.logged) {
            ASSERT_EQ(bad.size(), 1) << bad.join('\n').toStdString();
            EXPECT_TRUE(bad[0].startsWith(c.logged)) << bad[0].toStdString();
            EXPECT_TRUE(bad[0].endsWith("; the default is used.")) << bad[0].toStdString();
        } else {
            EXPECT_TRUE(bad.isEmpty()) << bad.join('\n').toStdString();
        }
        // Destroying the module here runs its closing steps, which store the column widths, before
        // the next case clears the store.
        dm.reset();
    }
}

TEST_F(DataModule, ServerReachedOnlyAtTheFourthAttemptAfterThreeRealWaits) {
    DatabaseServerProcess server;
    // Same settings as useServer below: the server's key and port, the network transport alone,
    // and a 200 ms time-out.
    DeploymentSettings::WriteUserValue("ServerKey", QString::fromLatin1(server.Key().toHex()));
    DeploymentSettings::WriteUserValue("DataFolder", QString());
    writeSetting("NexusConMgrConOrder", "W");
    writeSetting("Port", int(server.Port()));
    writeSetting("Timeout", 200);

    QList<int> waits;
    QElapsedTimer clock;
    clock.start();
    // Called before each retry. At the third wait it starts the server, so attempts one to three
    // find nothing and the fourth connects. Each wait is real, so three waits of 3000 ms take at
    // least 9000 ms.
    TdmCR dm(nullptr, [&](int ms) {
        waits << ms;
        if (waits.size() == 3) {
            EXPECT_TRUE(server.Start()) << server.Log().toStdString();
        }
        return WaitHandlingEvents(ms);
    });

    EXPECT_TRUE(dm.FConnected);
    EXPECT_EQ(waits, QList<int>({3000, 3000, 3000}));
    EXPECT_GE(clock.elapsed(), 9000);
    const QStringList log = connectorMessages(*dm.NexusConMgr);
    EXPECT_EQ(log.count("Start connection attempt."), 4);
    // Each failed attempt logs one line for the network transport finding no server.
    EXPECT_EQ(log.count("No servers available> [Winsock]"), 3);
    EXPECT_EQ(dm.NexusConMgr->GetActiveTransportName(), "[Winsock]");
}

TEST_F(DataModule, DataSetsOpenAgainOnTheirRowsAfterTheConnectorReconnects) {
    CountingWait wait;
    TdmCR dm(nullptr, wait.fn());
    ASSERT_TRUE(dm.FConnected);
    // The first start's contact database holds the sample contacts: the table stands on the
    // second of them, not on the first row a reopen would find by itself.
    dm.tblContact->Open();
    dm.tblHelpDocs->Open();
    dm.tblContact->First();
    dm.tblContact->Next();
    ASSERT_FALSE(dm.tblContact->Eof());
    // The second contact's key and surname, compared after the reconnection to prove the table
    // reopened on the same row.
    const QVariant seqNo = dm.tblContact->FieldByName("SEQNO")->Value();
    const QString surname = dm.tblContact->FieldByName("SURNAME")->AsString();
    ASSERT_FALSE(surname.isEmpty());

    // The lost-link error reaching the application's event: the connector closes the session
    // and reconnects at once over this machine's installation.
    HandleException(nullptr, std::make_exception_ptr(EnxDatabaseError::LostCommunication()));

    EXPECT_TRUE(dm.NexusConMgr->Connected());
    EXPECT_TRUE(dm.tblContact->Active());
    EXPECT_TRUE(dm.tblHelpDocs->Active());
    EXPECT_FALSE(dm.tblExprs->Active()); // closed before, stays closed
    EXPECT_EQ(dm.tblContact->FieldByName("SEQNO")->Value(), seqNo);
    EXPECT_EQ(dm.tblContact->FieldByName("SURNAME")->AsString(), surname);
}

namespace {

// Rosterly reaches the server through the local-network transport only.
void useServer(const DatabaseServerProcess& server) {
    DeploymentSettings::WriteUserValue("ServerKey", QString::fromLatin1(server.Key().toHex()));
    DeploymentSettings::WriteUserValue("DataFolder", QString());
    writeSetting("NexusConMgrConOrder", "W");
    writeSetting("Port", int(server.Port()));
    writeSetting("Timeout", 200);
}

// Lets the event loop run (the connector's timer ticks) until `done`, for at most `ms`.
bool runUntil(const std::function<bool()>& done, int ms) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms)
            return false;
        WaitHandlingEvents(20);
    }
    return true;
}

// A contact of the server's empty contact database, in edit in the contact table with NOTES typed.
void editNotes(TdmCR& dm, const QString& notes) {
    // Inserted through qryUtil, so the table opens on this one contact. The edit is left unposted,
    // to be carried across the server's loss.
    dm.qryUtil->SetSQLText("INSERT INTO Contact (FIRSTNAME, SURNAME, NOTES) VALUES ('Amara', 'Okafor', 'Met "
                           "at the harbour fair.')");
    dm.qryUtil->ExecSQL();
    dm.tblContact->Open();
    dm.tblContact->Edit();
    dm.tblContact->FieldByName("NOTES")->SetAsString(notes);
}

} // namespace

TEST_F(DataModule, NotesTypedBeforeTheServerRestartsAreStillInEditAfterTheReconnectionAndPost) {
    DatabaseServerProcess server;
    ASSERT_TRUE(server.Start()) << server.Log().toStdString();
    useServer(server);
    CountingWait wait;
    DialogRecorder dialogs;
    TdmCR dm(nullptr, wait.fn());
    ASSERT_TRUE(dm.FConnected) << connectorMessages(*dm.NexusConMgr).join('\n').toStdString();
    const QString typed = "Call after the audit; prefers mornings.";
    editNotes(dm, typed);

    server.Kill();
    // Once the link is gone, the table's edit is detached from the server but kept, state and
    // typed text included.
    ASSERT_TRUE(runUntil([&] { return dm.tblContact->EditDetached(); }, 30000));
    // While the server is gone the edit stays on screen.
    EXPECT_EQ(dm.tblContact->State(), dsEdit);
    EXPECT_EQ(dm.tblContact->FieldByName("NOTES")->AsString(), typed);

    ASSERT_TRUE(server.Start()) << server.Log().toStdString();
    // Waits for both the reconnection and the edit being attached again; only then can Post write
    // it.
    ASSERT_TRUE(
        runUntil([&] { return dm.NexusConMgr->Connected() && !dm.tblContact->EditDetached(); }, 30000))
        << connectorMessages(*dm.NexusConMgr).join('\n').toStdString();
    EXPECT_EQ(dm.tblContact->State(), dsEdit);
    EXPECT_EQ(dm.tblContact->FieldByName("NOTES")->AsString(), typed);
    EXPECT_EQ(dm.tblContact->FieldByName("SURNAME")->AsString(), "Okafor");
    dm.tblContact->Post();

    // The stored notes are read through a session of the server's own, bypassing the module, so
    // the check cannot see a value the module kept locally.
    auto engine = server.Connect();
    const corvane::db::SessionId session = engine->OpenSession();
    corvane::db::QueryRequest read;
    read.Sql = "SELECT NOTES FROM Contact WHERE SURNAME = 'Okafor'";
    const corvane::db::CursorInfo notes =
        engine->OpenQuery(session, engine->OpenDatabase(session, "rlContact"), read);
    const QVector<QVariant> row =
        corvane::db::RowCodec::Decode(engine->Fetch(session, notes.Id, 0, 1).Rows.value(0));
    EXPECT_EQ(row.value(0).toString(), typed);
    EXPECT_TRUE(dialogs.MessageTexts().isEmpty()) << dialogs.MessageTexts().join('\n').toStdString();
}

TEST_F(DataModule, WhenTheServerStaysGoneTheUserIsToldTheChangeWasNotSavedWithItStillOnScreen) {
    DatabaseServerProcess server;
    ASSERT_TRUE(server.Start()) << server.Log().toStdString();
    useServer(server);
    CountingWait wait;
    DialogRecorder dialogs;
    TdmCR dm(nullptr, wait.fn());
    ASSERT_TRUE(dm.FConnected);
    // A 200 ms interval and two attempts make the reconnection give up well within the 30-second
    // wait below.
    dm.NexusConMgr->SetTimerConnectInterval(200);
    dm.NexusConMgr->SetMaxConnectAttempts(2);
    const QString typed = "Moved to the Lisbon office in May.";
    editNotes(dm, typed);

    server.Kill();
    // The warning dialog marks that reconnection stopped. It must be the only dialog, of warning
    // type, with the edit still in place.
    ASSERT_TRUE(runUntil([&] { return !dialogs.MessageTexts().isEmpty(); }, 30000));
    EXPECT_FALSE(dm.NexusConMgr->TimerActive()); // the reconnection gave up
    ASSERT_EQ(dialogs.MessageTexts().size(), 1);
    EXPECT_TRUE(dialogs.MessageTexts()[0].contains("change was not saved"))
        << dialogs.MessageTexts()[0].toStdString();
    EXPECT_EQ(dialogs.Requests()[0].type, mtWarning);
    EXPECT_EQ(dm.tblContact->State(), dsEdit);
    EXPECT_EQ(dm.tblContact->FieldByName("NOTES")->AsString(), typed);
}

// The memory table LabelData lives in the session on the contact database: SQL of the session
// reaches it by name, a switch to another contact database makes it anew there, and the label
// preview's data source is bound to it.
TEST_F(DataModule, LabelDataIsAMemoryTableOfTheContactDatabaseThatFollowsASwitch) {
    TdmCR dm(nullptr, CountingWait().fn());
    ASSERT_TRUE(dm.FConnected);
    // dmCR points at this local module for the rest of the test and is set back to nullptr at the
    // end, before dm is destroyed.
    dmCR = &dm;
    dm.OpenAllDatasets();
    ASSERT_TRUE(dm.LabelData->Active());
    EXPECT_EQ(dm.LabelData->FieldByName("Data")->DataType(), ftMemo);
    EXPECT_EQ(dm.LabelData->FieldByName("RichData")->DataType(), ftBlob);

    // The rich bytes hold a NUL in the middle, so reading them back equal shows the blob keeps
    // every byte after it.
    const QByteArray rich = QByteArray("{\\rtf1 <b>Ann</b>}") + '\0' + QByteArray("tail");
    dm.LabelData->Append();
    dm.LabelData->FieldByName("Data")->SetAsString("Ann Abel\r\n12 High Street");
    dm.LabelData->FieldByName("RichData")->SetValue(rich);
    dm.LabelData->Post();
    // Reads LabelData by name through qryUtil's SQL, showing the memory table belongs to the
    // session's contact database.
    const auto readBack = [&dm]() {
        dm.qryUtil->Close();
        dm.qryUtil->SetSQLText("SELECT Data, RichData FROM LabelData");
        dm.qryUtil->Open();
    };
    readBack();
    ASSERT_EQ(dm.qryUtil->RecordCount(), 1);
    EXPECT_EQ(dm.qryUtil->FieldByName("Data")->AsString(), "Ann Abel\r\n12 High Street");
    EXPECT_EQ(dm.qryUtil->FieldByName("RichData")->Value().toByteArray(), rich);
    dm.qryUtil->Close();

    {
        TcvLabelPreview preview;
        EXPECT_EQ(preview.dsLabelData->DataSet(), dm.LabelData);
    }

    dm.contactDB->Close();
    // Closing the contact database closes the memory table with it. After the switch to rlPrivate
    // it is created anew and empty, and SQL there sees no rows.
    EXPECT_FALSE(dm.LabelData->Active());
    dm.contactDB->SetAliasName("rlPrivate");
    dm.OpenAllDatasets();
    ASSERT_TRUE(dm.LabelData->Active());
    EXPECT_EQ(dm.LabelData->RecordCount(), 0);
    readBack();
    EXPECT_EQ(dm.qryUtil->RecordCount(), 0);
    dm.qryUtil->Close();
    dmCR = nullptr;
}

TEST_F(DataModule, ClosingStoresTheColumnWidthsAndPostsThePendingContact) {
    CountingWait wait;
    {
        const qsizetype from = Applog->Log().size();
        auto dm = std::make_unique<TdmCR>(nullptr, wait.fn());
        dm.reset();
        // An empty list writes nothing but is still reported as saved.
        EXPECT_FALSE(storedSetting("ColumnWidths").has_value());
        EXPECT_EQ(appLogSince(from, "DataModuleDestroy"),
                  QStringList({"Column widths saved.", "Data has been posted.", "Completed."}));
    }
    {
        auto dm = std::make_unique<TdmCR>(nullptr, wait.fn());
        *dm->FColumnWidths = QStringList({"64", "120", "a b"});
        dm->qryUtil->SetSQLText("INSERT INTO Contact (FIRSTNAME, SURNAME) VALUES ('Ann', 'Abel')");
        dm->qryUtil->ExecSQL();
        dm->tblContact->Open();
        dm->tblContact->Edit();
        dm->tblContact->FieldByName("SURNAME")->SetAsString("Abelson");
        // Destroying the module stores the widths and posts the pending surname change.
        dm.reset();
    }
    // A new module reads both back: the widths from the settings, the surname from the table.
    auto dm = std::make_unique<TdmCR>(nullptr, wait.fn());
    EXPECT_EQ(*dm->FColumnWidths, QStringList({"64", "120", "a b"}));
    dm->tblContact->Open();
    EXPECT_EQ(dm->tblContact->FieldByName("SURNAME")->AsString(), "Abelson");
}

TEST_F(DataModule, ContactThatCannotBePostedAtTheEndIsReported) {
    CountingWait wait;
    DialogRecorder dialogs;
    auto dm = std::make_unique<TdmCR>(nullptr, wait.fn());
    dm->qryUtil->SetSQLText("INSERT INTO Contact (FIRSTNAME, SURNAME) VALUES ('Ann', 'Abel')");
    dm->qryUtil->ExecSQL();
    dm->tblContact->Open();
    // BeforePost throws, so the post made while closing fails.
    dm->tblContact->BeforePost = [](TDataSet*) { throw EDatabaseError("The surname may not change today."); };
    dm->tblContact->Edit();
    dm->tblContact->FieldByName("SURNAME")->SetAsString("Abelson");
    const qsizetype from = Applog->Log().size();
    dm.reset();

    // The failure is shown once with the hook's message and logged after the widths line. The log
    // then has neither the posted nor the completed entry.
    EXPECT_EQ(dialogs.MessageTexts(), QStringList({"The surname may not change today."}));
    EXPECT_EQ(
        appLogSince(from, "DataModuleDestroy"),
        QStringList({"Column widths saved.",
                     "The contact being edited could not be saved: The surname may not change today."}));
}
