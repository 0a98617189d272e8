#include "Library/NexusCorvaneQuery.h"

#include "tests/support/DbTestSupport.h"
#include "platform/db/EnxDatabaseError.h"
#include "platform/os/DialogService.h"

#include <gtest/gtest.h>

namespace corvane::test {
namespace {

TEST(NexusCorvaneQueryListing, MarksThePlaceTheMessageNames) {
    const QString sql = "SELECT *\r\nFROM Contact WHER x\r\nORDER BY Ident";
    struct Case {
        const char* message;
        const char* line2; // the second line of the listing
    } cases[] = {
        {"Line 2 Pos 14: syntax error near \"WHER\"", "2:     FROM Contact <<ERROR>>WHER x"},
        {"line 2 pos 1 no colon", "2:     <<ERROR>>FROM Contact WHER x"},
        {"Line 2 Pos 99: past the end", "2:     FROM Contact WHER x<<ERROR>>"},
        {"Line 2 Pos 0: before the start", "2:     <<ERROR>>FROM Contact WHER x"},
        {"Line two Pos 8: not a number", "2:     FROM Contact WHER x"},
        {"Line 9 Pos 1: no such line", "2:     FROM Contact WHER x"},
        {"no place at all", "2:     FROM Contact WHER x"},
        {"Pos 3 but Line", "2:     FROM Contact WHER x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const QString listing = TcvnxQuery::BuildErrorListing(sql, c.message);
        const QStringList lines = listing.split("\r\n");
        ASSERT_GE(lines.size(), 4);
        EXPECT_EQ(lines[0], "1:     SELECT *");
        EXPECT_EQ(lines[1], c.line2);
        EXPECT_EQ(lines[3], "\r" + QString(c.message));
    }
    // A quoted phrase in the message is one word, so its inner blanks do not shift the words.
    EXPECT_TRUE(
        TcvnxQuery::BuildErrorListing(sql, "near \"a b\" Line 3 Pos 2:").contains("3:     O<<ERROR>>RDER"));
}

TEST(NexusCorvaneQueryListing, TellsDefaultAndAggregateTexts) {
    TcvnxQuery q;
    q.SetDefaultSQL("SELECT * FROM Contact ORDER BY Ident");
    struct Case {
        const char* sql;
        bool isDefault;
        bool aggregate;
    } cases[] = {
        {"  select * from contact order by ident\r\n", true, false},
        {"SELECT * FROM Contact\r\nORDER BY Ident", false, false},
        {"SELECT COUNTRY, COUNT(*) FROM Contact group by COUNTRY", false, true},
        {"SELECT * FROM Contact GROUP  BY X", false, false},
    };
    for (const Case& c : cases) {
        q.SetSQLText(c.sql);
        EXPECT_EQ(q.IsDefaultSQL(), c.isDefault) << c.sql;
        EXPECT_EQ(q.IsAggregate(), c.aggregate) << c.sql;
    }
    q.SetLocateField("SeqNo");
    EXPECT_EQ(q.LocateField(), "SEQNO");
    q.SetLocateValue(7);
    q.SetLocateValue(9);
    EXPECT_EQ(q.PrevLocateValue().toInt(), 7);
}

class NexusCorvaneQueryTest : public ::testing::Test {
protected:
    void SetUp() override {
        world = std::make_unique<DbWorld>(SameMachineEngine());
        db = world->NewDatabase(world->NewSession());
        world->AddContacts(db,
                           {{"Ann", "Smith", "Acme"}, {"Bob", "Jones", "Bolt"}, {"Cy", "Brown", "Crane"}});
        q = new TcvnxQuery(world->Owner());
        q->SetDatabase(db);
        q->SetDefaultSQL("SELECT * FROM Contact ORDER BY Ident");
        q->SetLocateField("SEQNO");
    }
    qint64 seqNoOf(const QString& surname) {
        return world->Scalar(db, "SELECT SeqNo FROM Contact WHERE SURNAME = '" + surname + "'").toLongLong();
    }

    std::unique_ptr<DbWorld> world;
    TnxDatabase* db = nullptr;
    TcvnxQuery* q = nullptr;
    DialogRecorder dialogs;
};

TEST_F(NexusCorvaneQueryTest, AFailingTextGoesBackToTheLastGoodSqlOnTheSameRow) {
    EXPECT_EQ(q->LastGoodSQL(), q->DefaultSQL()); // the default is the last good SQL until one opens
    q->SetSQLText("SELECT * FROM Contact\r\nORDER BY SURNAME");
    ASSERT_TRUE(q->Refresh());
    EXPECT_EQ(q->LastGoodSQL(), "SELECT * FROM Contact\r\nORDER BY SURNAME\r\n");
    q->Locate("SURNAME", "Jones");
    q->SetLocateValue(q->FieldByName("SeqNo")->Value());

    q->SetSQLText("SELECT *\r\nFROM Contact WHERE Nonsense = 1");
    EXPECT_FALSE(q->Refresh());
    EXPECT_TRUE(q->Active());
    EXPECT_EQ(q->SQLText(), "SELECT * FROM Contact\r\nORDER BY SURNAME");
    EXPECT_EQ(q->LastGoodSQL(), "SELECT * FROM Contact\r\nORDER BY SURNAME\r\n");
    EXPECT_EQ(q->FieldByName("SURNAME")->AsString(), "Jones");
    ASSERT_EQ(dialogs.Requests().size(), 1u);
    EXPECT_EQ(dialogs.Requests()[0].type, mtError);
    EXPECT_EQ(dialogs.Requests()[0].buttons, Buttons({mbOK}));
    const QString listing = dialogs.Requests()[0].text;
    EXPECT_EQ(listing, q->ErrorListing());
    EXPECT_TRUE(listing.startsWith(
        "1:     SELECT *\r\n2:     FROM Contact WHERE <<ERROR>>Nonsense = 1\r\n\rLine 2 Pos "))
        << listing.toStdString();

    // Without ShowSQLError the failure is only answered.
    q->SetShowSQLError(false);
    q->SetSQLText("SELECT FROM");
    EXPECT_FALSE(q->Refresh());
    EXPECT_EQ(dialogs.Requests().size(), 1u);
    EXPECT_FALSE(q->ErrorListing().isEmpty());
    EXPECT_TRUE(q->Refresh());
    EXPECT_TRUE(q->ErrorListing().isEmpty());
}

TEST_F(NexusCorvaneQueryTest, RefreshFallsBackToThePreviousLocateValue) {
    ASSERT_TRUE(q->OpenDefaultSQL());
    q->SetLocateValue(seqNoOf("Brown"));
    q->SetLocateValue(seqNoOf("Jones"));
    world->Exec(db, "DELETE FROM Contact WHERE SURNAME = 'Jones'");
    ASSERT_TRUE(q->Refresh());
    EXPECT_EQ(q->FieldByName("SURNAME")->AsString(), "Brown");

    // A result without the locate field relocates nothing.
    q->SetSQLText("SELECT SURNAME FROM Contact ORDER BY SURNAME DESC");
    ASSERT_TRUE(q->Refresh());
    EXPECT_FALSE(q->HasLocateField());
    EXPECT_EQ(q->RecNo(), 1);
}

TEST_F(NexusCorvaneQueryTest, OpenDefaultSqlStartsAtTheFirstRowOrTheLocateValue) {
    q->SetSQLText("SELECT * FROM Contact ORDER BY SURNAME");
    ASSERT_TRUE(q->Refresh());
    ASSERT_TRUE(q->OpenDefaultSQL());
    EXPECT_TRUE(q->IsDefaultSQL());
    EXPECT_EQ(q->RecNo(), 1); // a null locate value: the first row
    EXPECT_EQ(q->LastGoodSQL(), "SELECT * FROM Contact ORDER BY SURNAME\r\n"); // not changed by it
    q->SetLocateValue(seqNoOf("Brown"));
    ASSERT_TRUE(q->OpenDefaultSQL());
    EXPECT_EQ(q->FieldByName("SURNAME")->AsString(), "Brown");

    q->SetDefaultSQL("SELECT * FROM NoSuchTable");
    EXPECT_FALSE(q->OpenDefaultSQL());
    EXPECT_EQ(q->SQLText(), "SELECT * FROM Contact ORDER BY SURNAME");
    EXPECT_EQ(q->FieldByName("SURNAME")->AsString(), "Brown");
    EXPECT_TRUE(q->ErrorListing().startsWith("1:     SELECT * FROM ")) << q->ErrorListing().toStdString();
    EXPECT_TRUE(q->ErrorListing().contains("NoSuchTable\r\n\r"));
}

TEST_F(NexusCorvaneQueryTest, AFailureOfTheLastGoodSqlItselfReachesTheCaller) {
    auto* scratch = new TnxMemTable(world->Owner());
    scratch->SetName("Scratch");
    scratch->SetDatabase(db);
    scratch->AddFieldDef("N", ftInteger);
    scratch->Open();
    q->SetSQLText("SELECT * FROM Scratch");
    ASSERT_TRUE(q->Refresh());
    delete scratch; // the table the last good SQL reads is gone
    EXPECT_THROW(q->Refresh(), EnxDatabaseError);
    EXPECT_FALSE(q->ControlsDisabled()); // the controls are enabled again whatever happens
}

} // namespace
} // namespace corvane::test
