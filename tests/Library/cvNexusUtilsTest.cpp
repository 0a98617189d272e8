/*
 * Tests two ini documents: one held in memory, and a network ini that keeps its text in a memo
 * field of a database table. The memory tests load lines through SetStrings and check
 * case-insensitive lookup, how repeated sections merge, that lines before any section are dropped,
 * the written layout and the Modified flag. The fixture builds a fresh database world for each
 * test with an Administration table and the field name from the deployment settings. The network
 * tests save to and load from the table's first row and check what happens on each kind of
 * failure: a missing table, a table that opens only after a wait, and a row held in edit by
 * another session.
 */
#include "Library/cvNexusUtils.h"

#include "tests/support/DbTestSupport.h"
#include "Util Units/cvAppLog.h"
#include "platform/db/EnxDatabaseError.h"
#include "platform/os/DeploymentSettings.h"
#include "platform/os/Exceptions.h"

#include <QElapsedTimer>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace corvane::test {
namespace {

TEST(MemIniFile, ReadsAndWritesIniTextAsTheInMemoryIniDoes) {
    TMemIniFile ini;
    // Section names, keys and values are trimmed, so the padded header and " Password =  secret "
    // still match. "Flag" has no equals sign, so it exists as a key but has no number, and
    // ReadInteger falls back to its default of 7.
    ini.SetStrings({"; a comment", "loose=before any section", "  [Advanced Login]  ", " Password =  secret ",
                    "", "[Advanced Allow]", "Private Database=1", "Flag", "[advanced login]", "User=admin"});
    // The second, lower-case "[advanced login]" header matches the first, so only two sections are
    // listed, in the order they were first seen.
    EXPECT_EQ(ini.ReadSections(), QStringList({"Advanced Login", "Advanced Allow"}));
    EXPECT_EQ(ini.ReadString("ADVANCED LOGIN", "password", "-"), "secret");
    EXPECT_EQ(ini.ReadString("Advanced Login", "User", "-"), "admin"); // a repeated section adds to the first
    // "loose" comes before any header, so it belongs to no section.
    EXPECT_EQ(ini.ReadString("Advanced Login", "loose", "-"), "-");
    EXPECT_TRUE(ini.ReadBool("Advanced Allow", "Private Database", false));
    EXPECT_EQ(ini.ReadInteger("Advanced Allow", "Flag", 7), 7);
    EXPECT_TRUE(ini.ValueExists("advanced allow", "FLAG"));

    ini.WriteBool("Advanced Allow", "Sample Database", false);
    ini.DeleteKey("Advanced Allow", "Flag");
    ini.EraseSection("Advanced Login");
    ini.WriteInteger("New", "N", 3);
    // The comment and "loose" lines are not written back. Each section is written as its header,
    // its keys and a blank line. A new key goes to the end of its section and a new section goes
    // last.
    EXPECT_EQ(ini.GetStrings(), QStringList({"[Advanced Allow]", "Private Database=1", "Sample Database=0",
                                             "", "[New]", "N=3", ""}));
}

TEST(MemIniFile, KnowsWhetherItWasChangedSinceItWasRead) {
    TMemIniFile ini;
    ini.SetStrings({"[A]", "K=1"});
    EXPECT_FALSE(ini.Modified());
    ini.WriteString("a", "k", "1"); // the same value again is no change
    EXPECT_FALSE(ini.Modified());
    using Change = std::function<void(TMemIniFile&)>;
    // Each change runs on a freshly set document, because SetStrings clears the flag, so each
    // change must set Modified by itself.
    const Change changes[] = {
        [](TMemIniFile& i) { i.WriteString("A", "K", "2"); }, [](TMemIniFile& i) { i.WriteBool("B", "New", true); },
        [](TMemIniFile& i) { i.DeleteKey("A", "K"); },         [](TMemIniFile& i) { i.EraseSection("a"); },
        [](TMemIniFile& i) { i.Clear(); },
    };
    for (const Change& change : changes) {
        ini.SetStrings({"[A]", "K=1"});
        change(ini);
        EXPECT_TRUE(ini.Modified());
    }
    ini.SetStrings({"[A]", "K=1"});
    // Deleting a key that is not there is not a change.
    ini.DeleteKey("A", "Missing");
    EXPECT_FALSE(ini.Modified());
}

class NetworkIniTest : public ::testing::Test {
protected:
    void SetUp() override {
        world = std::make_unique<DbWorld>(SameMachineEngine());
        session = world->NewSession();
        db = world->NewDatabase(session);
        // The column name comes from the deployment settings rather than being fixed in the test.
        field = DeploymentSettings::Load().AdminIniFieldName;
        table = world->NewTable(db, "Administration");
    }
    // ORDER BY ID puts the first row first, which is the row the ini saves into.
    QString stored() {
        return world->Scalar(db, "SELECT \"" + field + "\" FROM Administration ORDER BY ID").toString();
    }

    std::unique_ptr<DbWorld> world;
    TnxSession* session = nullptr;
    TnxDatabase* db = nullptr;
    QString field;
    TnxTable* table = nullptr;
};

TEST_F(NetworkIniTest, SavesIntoTheFirstRowAndLoadsBack) {
    world->Exec(db, "DELETE FROM Administration");
    TNetworkIni empty(table, field);
    ASSERT_TRUE(empty.LoadIniData()); // an empty table loads an empty document and stays empty
    EXPECT_TRUE(empty.Loaded());
    EXPECT_TRUE(empty.ReadSections().isEmpty());
    // Loading leaves the table closed again, as saving does further down.
    EXPECT_FALSE(table->Active());
    EXPECT_EQ(world->Scalar(db, "SELECT COUNT(*) FROM Administration").toInt(), 0);

    TNetworkIni ini(table, field);
    ini.WriteString("Advanced Login", "Password", "hash");
    ini.WriteString("Advanced Allow", "Private Database", "1");
    ASSERT_TRUE(ini.SaveIniData()); // the table's first row is made
    EXPECT_FALSE(table->Active());
    EXPECT_EQ(world->Scalar(db, "SELECT COUNT(*) FROM Administration").toInt(), 1);
    // The memo uses CR LF line ends, keeps the write order and has a blank line after each
    // section.
    EXPECT_EQ(stored(),
              "[Advanced Login]\r\nPassword=hash\r\n\r\n[Advanced Allow]\r\nPrivate Database=1\r\n\r\n");

    // A successful save clears Modified.
    EXPECT_FALSE(ini.Modified());
    ini.WriteString("advanced login", "PASSWORD", "other");
    EXPECT_TRUE(ini.Modified());
    ASSERT_TRUE(ini.SaveIniData()); // the same row again
    EXPECT_FALSE(ini.Modified());
    EXPECT_EQ(world->Scalar(db, "SELECT COUNT(*) FROM Administration").toInt(), 1);

    TNetworkIni reader(table, field);
    ASSERT_TRUE(reader.LoadIniData());
    EXPECT_EQ(reader.ReadString("ADVANCED LOGIN", "password", ""), "other");
    EXPECT_TRUE(reader.ReadBool("Advanced Allow", "Private Database", false));

    // A NULL memo on the existing row, rather than an empty table.
    world->Exec(db, "UPDATE Administration SET \"" + field + "\" = NULL");
    ASSERT_TRUE(reader.LoadIniData()); // an empty memo loads an empty document
    EXPECT_TRUE(reader.ReadSections().isEmpty());
}

TEST_F(NetworkIniTest, ATableThatCannotBeOpenedIsReportedNotPassedOver) {
    TnxTable* missing = world->NewTable(db, "NoSuchTable");
    TNetworkIni ini(missing, field);
    EXPECT_EQ(ini.MaxTries, 60); // about six seconds of tries in the programs
    EXPECT_EQ(ini.RetryWaitMs, 100);
    // Three tries 10 ms apart keep the failure case short.
    ini.MaxTries = 3;
    ini.RetryWaitMs = 10;
    ini.WriteString("Advanced Login", "Password", "kept");
    EXPECT_FALSE(ini.SaveIniData());
    EXPECT_FALSE(ini.LoadIniData());
    EXPECT_FALSE(ini.Loaded()); // its text says nothing about the database
    EXPECT_EQ(ini.ReadString("Advanced Login", "Password", ""), "kept"); // the document is unchanged
    const QStringList log = Applog->Log();
    // The failed save and the failed load each log at least one line that names the table.
    EXPECT_TRUE(log.filter("NoSuchTable").size() >= 2) << log.join("\n").toStdString();
}

TEST_F(NetworkIniTest, OpeningIsRetriedUntilTheTableCanBeOpened) {
    // Another session stores a design in the protected table; this session gets its password
    // only while the ini is already trying.
    TnxSession* admin = world->NewSession("Admin");
    admin->AddPassword(world->ProtectedTablePassword());
    TnxTable* design = world->NewTable(world->NewDatabase(admin), "LabelDesign");
    design->Open();
    while (!design->IsEmpty()) // the shipped designs: the ini reads the first row
        design->Delete();
    design->Append();
    design->FieldByName("Title")->SetAsString("t");
    design->FieldByName("SheetID")->SetAsInteger(1);
    design->FieldByName("CatID")->SetAsInteger(1);
    design->FieldByName("RichEdit")->SetAsString("[Section]\r\nKey=Value\r\n");
    design->Post();
    design->Close();

    TNetworkIni ini(world->NewTable(db, "LabelDesign"), "RichEdit");
    // The timer fires only if the ini's waits between tries let Qt events run, so the load can
    // succeed only on a later try.
    QTimer::singleShot(250, [&] { session->AddPassword(world->ProtectedTablePassword()); });
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(ini.LoadIniData());
    // Shows that no try succeeded before the password was granted.
    EXPECT_GE(clock.elapsed(), 250);
    EXPECT_EQ(ini.ReadString("section", "key", ""), "Value");
}

TEST_F(NetworkIniTest, ARowHeldInEditElsewhereRaisesAndWritesNothing) {
    TNetworkIni ini(table, field);
    ini.WriteString("S", "K", "first");
    ASSERT_TRUE(ini.SaveIniData());

    // A separate session and database, so its edit lock is held against this ini's table.
    TnxTable* elsewhere = world->NewTable(world->NewDatabase(world->NewSession("Other")), "Administration");
    elsewhere->Open();
    elsewhere->Edit();
    ini.WriteString("S", "K", "second");
    // Saving throws here instead of returning false as it does when the table cannot be opened.
    EXPECT_THROW(ini.SaveIniData(), EDatabaseError);
    table->Close();
    // None of the failed save reached the row.
    EXPECT_EQ(stored(), "[S]\r\nK=first\r\n\r\n");
    elsewhere->Cancel();
    // The document still holds "second" after the throw, so once the other edit is cancelled the
    // same change saves.
    ASSERT_TRUE(ini.SaveIniData());
    EXPECT_EQ(stored(), "[S]\r\nK=second\r\n\r\n");
}

} // namespace
} // namespace corvane::test
