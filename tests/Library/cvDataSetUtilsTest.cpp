/*
 * Tests GetFieldNames and LoadStringsFromDataSet against a fresh contact database holding four
 * companies, three of which differ only in case. The field-name tests check the carriage-return
 * joined list, with and without the auto-increment key. The loading tests check that the list is
 * replaced, that unique mode drops later case-insensitive repeats, and that the record number and
 * control state come back as they were. They also check that an exception raised while scrolling
 * reaches the caller.
 */
#include "Library/cvDataSetUtils.h"

#include "tests/support/DbTestSupport.h"
#include "platform/os/Exceptions.h"

#include <gtest/gtest.h>

namespace corvane::test {
namespace {

class DataSetUtilsTest : public ::testing::Test {
protected:
    // Each test builds its own world, so rows added by one test never reach another; "Acme",
    // "ACME" and "acme" give unique mode something to drop.
    void SetUp() override {
        world = std::make_unique<DbWorld>(SameMachineEngine());
        db = world->NewDatabase(world->NewSession());
        world->AddContacts(db, {{"Ann", "Smith", "Acme"},
                                {"Bob", "Jones", "ACME"},
                                {"Cy", "Brown", "Bolt"},
                                {"Di", "Green", "acme"}});
    }
    std::unique_ptr<DbWorld> world;
    TnxDatabase* db = nullptr;
};

TEST_F(DataSetUtilsTest, GetFieldNamesCanLeaveOutFieldsThatAreNotText) {
    TnxQuery* q = world->NewQuery(db, "SELECT SeqNo, Ident, SURNAME, USER_TAG, NOTES FROM Contact");
    q->Open();
    // Names are joined by '\r' with no separator after the last one.
    EXPECT_EQ(GetFieldNames(q, false), "SeqNo\rIdent\rSURNAME\rUSER_TAG\rNOTES");
    EXPECT_EQ(GetFieldNames(q, true),
              "Ident\rSURNAME\rUSER_TAG\rNOTES"); // the auto-increment key is left out
}

TEST_F(DataSetUtilsTest, LoadStringsReadsEveryRecordAndComesBack) {
    TnxTable* t = world->NewTable(db, "CONTACT");
    t->Open();
    t->SetRecNo(3);
    int scrolls = 0;
    auto* source = new TDataSource(world->Owner());
    source->SetDataSet(t);
    // Counts data-change notifications; a count above two would show the controls were told of
    // each record as it was read.
    source->OnDataChange = [&](QObject*, TField*) { ++scrolls; };

    QStringList list{"stale"};
    LoadStringsFromDataSet(list, t, "company", false);
    EXPECT_EQ(list, QStringList({"Acme", "ACME", "Bolt", "acme"}));
    // Field names match without regard to case ("company" and "COMPANY" both work); unique mode
    // keeps the first spelling in record order, so "Acme" stays and "ACME" and "acme" go.
    LoadStringsFromDataSet(list, t, "COMPANY", true);
    EXPECT_EQ(list, QStringList({"Acme", "Bolt"}));
    EXPECT_EQ(t->RecNo(), 3);
    EXPECT_FALSE(t->ControlsDisabled());
    EXPECT_LE(scrolls, 2); // the controls were not told of every record

    // An unknown field or a closed data set leaves the previous list untouched instead of clearing
    // it.
    LoadStringsFromDataSet(list, t, "NoSuchField", false); // nothing happens
    EXPECT_EQ(list, QStringList({"Acme", "Bolt"}));
    t->Close();
    LoadStringsFromDataSet(list, t, "COMPANY", false);
    EXPECT_EQ(list, QStringList({"Acme", "Bolt"}));
}

TEST_F(DataSetUtilsTest, LoadStringsUniqueTextsIgnoreCaseBeyondAscii) {
    world->AddContacts(db, {{"Eve", "White", "MÜLLER GmbH"}, {"Flo", "Black", "müller gmbh"}});
    TnxTable* t = world->NewTable(db, "CONTACT");
    t->Open();
    QStringList list;
    LoadStringsFromDataSet(list, t, "Company", true);
    // "müller gmbh" is dropped as a repeat of "MÜLLER GmbH" even though Ü lies outside ASCII; the
    // first spelling read is kept.
    EXPECT_EQ(list, QStringList({"Acme", "Bolt", "MÜLLER GmbH"}));
}

TEST_F(DataSetUtilsTest, LoadStringsFailureReachesTheCallerWithTheDataSetGivenBack) {
    TnxTable* t = world->NewTable(db, "CONTACT");
    t->Open();
    t->SetRecNo(2);
    int scrolls = 0;
    // The third scroll throws partway through the read, so a list returned without an exception
    // would be incomplete.
    t->AfterScroll = [&](TDataSet*) {
        if (++scrolls == 3)
            throw Exception("the link went down");
    };
    QStringList list{"stale"};
    try {
        LoadStringsFromDataSet(list, t, "Company", true);
        ADD_FAILURE() << "a short list was returned as if complete: " << list.join(',').toStdString();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "the link went down");
    }
    t->AfterScroll = nullptr;
    // Even after the failure, the controls are enabled again and the cursor is back on record 2.
    EXPECT_FALSE(t->ControlsDisabled());
    EXPECT_EQ(t->RecNo(), 2);
}

} // namespace
} // namespace corvane::test
