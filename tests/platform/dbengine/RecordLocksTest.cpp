// The record locks of a data folder across processes: a contact another program has in edit
// cannot be posted over, written by a merge or taken, whatever reaches the folder (another
// desktop program, this one, a server over the same folder); the lock of a program that died
// is released.
#include "platform/dbengine/RecordLocks.h"

#include "Rosterly/content/InstallationContent.h"
#include "tests/support/DatabaseServerProcess.h"
#include "tests/support/RecordEditorProcess.h"
#include "tests/support/TestSupport.h"

#include "platform/db/Database.h"
#include "platform/db/EnxDatabaseError.h"
#include "platform/db/LocalEngine.h"
#include "platform/db/Query.h"
#include "platform/db/Session.h"
#include "platform/db/Table.h"
#include "platform/db/Transport.h"

#include <QDir>
#include <gtest/gtest.h>

#include <optional>

using namespace corvane;
using corvane::test::RecordEditorProcess;

namespace {

const QString lockedMessage = QStringLiteral("The record is locked by another session.");

// The error an action raises, or none.
std::optional<EnxDatabaseError> errorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const EnxDatabaseError& e) {
        return e;
    }
    return std::nullopt;
}

TEST(RecordLocks, HoldersOnOneFolderSeeEachOthersLocksUntilReleased) {
    const QString folder = test::homeDir() + "/office";
    dbengine::RecordLocks first(folder);
    auto second = std::make_unique<dbengine::RecordLocks>(folder);
    const QString contacts = "rlcontact.contact";

    EXPECT_TRUE(first.Take(contacts, 7, 1));
    EXPECT_TRUE(first.Take(contacts, 7, 1));              // again is fine
    EXPECT_FALSE(first.Take(contacts, 7, 2));             // another session of the same holder
    EXPECT_FALSE(second->Take(contacts, 7, 1));           // the same session number of another holder
    EXPECT_TRUE(second->Take("rlprivate.contact", 7, 1)); // another table
    EXPECT_TRUE(second->Take(contacts, 8, 1));
    EXPECT_TRUE(second->HeldByOther(contacts, 7, 1));
    EXPECT_FALSE(first.HeldByOther(contacts, 7, 1));
    EXPECT_EQ(first.KeysHeldByOthers(contacts, 1), (std::set<std::int64_t>{8}));

    second->Release(contacts, 7, 1); // not its lock: nothing happens
    EXPECT_TRUE(second->HeldByOther(contacts, 7, 1));
    first.ReleaseSession(1);
    EXPECT_TRUE(second->Take(contacts, 7, 1));
    first.Release(contacts, 7, 1);
    EXPECT_TRUE(first.HeldByOther(contacts, 7, 1));

    // A holder that goes releases its locks and removes its file.
    const QString holderFile = folder + "/.lockholders/" + second->Holder();
    EXPECT_TRUE(QFileInfo::exists(holderFile));
    second.reset();
    EXPECT_FALSE(QFileInfo::exists(holderFile));
    EXPECT_TRUE(first.Take(contacts, 7, 1));
    EXPECT_TRUE(first.Take(contacts, 8, 1));
}

// A desktop program's session on a data folder, through the same-machine transport.
struct Desk {
    explicit Desk(const QString& folder) {
        transport.SetDataFolder(folder);
        transport.SetInstallationContent(corvane::content::InstallationContent::Shipped());
        engine.SetTransport(&transport);
        session.SetServerEngine(&engine);
        database.SetSession(&session);
        database.SetAliasName("rlContact");
        contacts.SetDatabase(&database);
        contacts.SetTableName("Contact");
        contacts.Open();
    }
    // The contact's NOTES as the table now holds it.
    QString notes(qint64 seqNo) {
        TnxQuery query;
        query.SetDatabase(&database);
        query.SetSQLText(QString("SELECT NOTES FROM Contact WHERE SeqNo = %1").arg(seqNo));
        query.Open();
        return query.Fields(0)->AsString();
    }
    TnxSharedMemoryTransport transport;
    TnxRemoteServerEngine engine;
    TnxSession session;
    TnxDatabase database;
    TnxTable contacts;
};

class CrossProcess : public ::testing::Test {
protected:
    void SetUp() override {
        desk.contacts.Append();
        desk.contacts.FieldByName("SURNAME")->SetAsString("Okafor");
        desk.contacts.FieldByName("NOTES")->SetAsString("Met at the harbour fair.");
        desk.contacts.Post();
        seqNo = desk.contacts.FieldByName("SeqNo")->AsInteger();
    }
    QString folder = test::homeDir() + "/office";
    Desk desk{folder};
    qint64 seqNo = 0;
};

TEST_F(CrossProcess, AContactInEditInAnotherProgramCannotBeSavedOverUntilItIsPosted) {
    RecordEditorProcess other(folder, seqNo, "Typed in the other window.");
    ASSERT_TRUE(other.StartEditing()) << other.Output().toStdString();

    // Every way this program could write the contact is refused with the server's message.
    ASSERT_TRUE(desk.contacts.Locate("SeqNo", seqNo));
    const auto edit = errorOf([&] { desk.contacts.Edit(); });
    ASSERT_TRUE(edit);
    EXPECT_EQ(edit->Message(), lockedMessage);
    EXPECT_EQ(edit->ErrorCode(), nxErrorCodes::RecordLocked);
    EXPECT_EQ(desk.contacts.State(), dsBrowse);
    const int notes = desk.contacts.FieldByName("NOTES")->Index();
    const db::RowKey key = desk.contacts.RowKeyOf(desk.contacts.RecNo() - 1);
    const auto merge = errorOf([&] {
        desk.contacts.WriteRows({{key, {{notes, QString("From a merge.")}}}});
    });
    ASSERT_TRUE(merge);
    EXPECT_EQ(merge->Message(), lockedMessage);
    const auto deletion = errorOf([&] { desk.contacts.Delete(); });
    ASSERT_TRUE(deletion);
    EXPECT_EQ(deletion->Message(), lockedMessage);
    EXPECT_EQ(desk.notes(seqNo), "Met at the harbour fair.");

    // The other program's change is stored; then this one may edit on top of it.
    EXPECT_EQ(other.Post(), "posted");
    desk.contacts.Refresh();
    EXPECT_EQ(desk.contacts.FieldByName("NOTES")->AsString(), "Typed in the other window.");
    desk.contacts.Edit();
    desk.contacts.FieldByName("NOTES")->SetAsString("Typed here after the other window saved.");
    desk.contacts.Post();
    EXPECT_EQ(desk.notes(seqNo), "Typed here after the other window saved.");
}

TEST_F(CrossProcess, ThisProgramsEditHoldsAgainstAnotherProgram) {
    ASSERT_TRUE(desk.contacts.Locate("SeqNo", seqNo));
    desk.contacts.Edit();
    RecordEditorProcess other(folder, seqNo, "Typed in the other window.");
    EXPECT_FALSE(other.StartEditing());
    EXPECT_TRUE(other.Output().contains(lockedMessage)) << other.Output().toStdString();
    desk.contacts.FieldByName("NOTES")->SetAsString("Typed here.");
    desk.contacts.Post();
    EXPECT_EQ(desk.notes(seqNo), "Typed here.");
}

TEST_F(CrossProcess, TheLockOfAProgramThatDiedIsReleased) {
    RecordEditorProcess other(folder, seqNo, "Never saved.");
    ASSERT_TRUE(other.StartEditing()) << other.Output().toStdString();
    ASSERT_TRUE(desk.contacts.Locate("SeqNo", seqNo));
    ASSERT_TRUE(errorOf([&] { desk.contacts.Edit(); }));
    const QStringList holdersBefore = QDir(folder + "/.lockholders").entryList(QDir::Files | QDir::Hidden);
    EXPECT_EQ(holdersBefore.size(), 2);

    other.Kill();
    desk.contacts.Edit();
    desk.contacts.FieldByName("NOTES")->SetAsString("Saved after the other program crashed.");
    desk.contacts.Post();
    EXPECT_EQ(desk.notes(seqNo), "Saved after the other program crashed.");
    // What the dead program left is cleared away with its lock.
    EXPECT_EQ(QDir(folder + "/.lockholders").entryList(QDir::Files | QDir::Hidden).size(), 1);
}

TEST(RecordLocksWithServer, AServerAndADesktopProgramOnOneFolderShareTheLocks) {
    test::DatabaseServerProcess server;
    ASSERT_TRUE(server.Start()) << server.Log().toStdString();
    auto remote = server.Connect();
    const db::SessionId session = remote->OpenSession();
    const db::DatabaseId database = remote->OpenDatabase(session, "rlContact");
    db::QueryRequest add;
    add.Sql = "INSERT INTO Contact (SURNAME, NOTES) VALUES ('Lindqvist', 'Prefers e-mail.')";
    remote->OpenQuery(session, database, add);
    db::TableRequest table;
    table.TableName = "Contact";
    const db::CursorInfo served = remote->OpenTable(session, database, table);
    const db::RowKey key = remote->Fetch(session, served.Id, 0, 1).Keys.value(0);
    ASSERT_NE(key, 0);

    Desk desk(server.DataFolder());
    ASSERT_TRUE(desk.contacts.Locate("SURNAME", "Lindqvist"));
    remote->LockRow(session, served.Id, key); // a user of the server edits the contact
    const auto edit = errorOf([&] { desk.contacts.Edit(); });
    ASSERT_TRUE(edit);
    EXPECT_EQ(edit->Message(), lockedMessage);
    remote->UnlockRow(session, served.Id, key);

    desk.contacts.Edit(); // and the other way round
    const auto update = errorOf([&] { remote->LockRow(session, served.Id, key); });
    ASSERT_TRUE(update);
    EXPECT_EQ(update->Message(), lockedMessage);
    desk.contacts.Cancel();
    remote->LockRow(session, served.Id, key);
}

} // namespace
