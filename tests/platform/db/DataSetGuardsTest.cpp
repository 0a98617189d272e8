// The data-set guards over a memory table with a control's link: the controls are attached
// again and the record gone back to on every way out of a block, and the error the caller sees
// is the one that ended the block.
#include "platform/db/DataSetGuards.h"

#include "tests/support/DbTestSupport.h"

#include "platform/os/Exceptions.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace corvane::test {
namespace {

// A control's link that counts the refreshes it is told of and can fail on one (as a grid
// fetching over a lost connection does).
class CountingLink : public TDataLink {
public:
    int changes = 0;
    bool failOnChange = false;

protected:
    void DataSetChanged() override {
        ++changes;
        if (failOnChange)
            throw std::runtime_error("refresh failed");
    }
};

class DataSetGuards : public ::testing::Test {
protected:
    void SetUp() override {
        world = std::make_unique<DbWorld>(SameMachineEngine());
        mem = world->NewNamesTable(link, {"one", "two", "three"}).Table;
        mem->Next(); // on "two"
        link.changes = 0;
    }
    QString current() const { return mem->FieldByName("Name")->AsString(); }

    std::unique_ptr<DbWorld> world;
    TnxMemTable* mem = nullptr;
    CountingLink link;
};

TEST_F(DataSetGuards, ControlsAreAttachedAgainOnEveryWayOutAndGuardsNest) {
    {
        const TDisabledControls outer(*mem);
        {
            const TDisabledControls inner(*mem);
            mem->Last();
        }
        EXPECT_TRUE(mem->ControlsDisabled()) << "the outer guard still holds them";
        EXPECT_EQ(link.changes, 0);
    }
    EXPECT_FALSE(mem->ControlsDisabled());
    EXPECT_EQ(link.changes, 1) << "one refresh once the last guard goes";

    EXPECT_THROW(
        {
            const TDisabledControls quiet(*mem);
            mem->First();
            throw EDatabaseError("the block failed");
        },
        EDatabaseError);
    EXPECT_FALSE(mem->ControlsDisabled());
}

TEST_F(DataSetGuards, AFailingRefreshReachesTheCallerUnlessAnErrorEndedTheBlock) {
    link.failOnChange = true;
    try {
        const TDisabledControls quiet(*mem);
        mem->Last();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "refresh failed");
    }
    EXPECT_EQ(link.changes, 1);
    EXPECT_FALSE(mem->ControlsDisabled());

    try {
        const TDisabledControls quiet(*mem);
        mem->First();
        throw EDatabaseError("the block failed");
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), "the block failed") << "the refresh's error gives way";
    }
    EXPECT_EQ(link.changes, 2);
    EXPECT_FALSE(mem->ControlsDisabled());
    link.failOnChange = false;
}

TEST_F(DataSetGuards, TheKeptRecordIsGoneBackToOnReturnAndOnAnError) {
    {
        TBookmarkGuard place(*mem);
        mem->Last();
        EXPECT_EQ(current(), "three");
        place.Return();
        EXPECT_EQ(current(), "two");
        mem->First();
    }
    EXPECT_EQ(current(), "one") << "Return() goes back once; the guard does not move again";

    mem->Next();
    EXPECT_THROW(
        {
            TBookmarkGuard place(*mem);
            mem->Last();
            throw EDatabaseError("the block failed");
        },
        EDatabaseError);
    EXPECT_EQ(current(), "two");
}

TEST_F(DataSetGuards, ADataSetWithoutACurrentRecordIsLeftWhereItIs) {
    mem->EmptyTable();
    {
        TBookmarkGuard place(*mem);
        mem->AppendRecords({{"new"}});
        mem->Last();
        EXPECT_NO_THROW(place.Return());
    }
    EXPECT_EQ(current(), "new");
    mem->Close();
    EXPECT_NO_THROW({
        TBookmarkGuard place(*mem);
        place.Return();
    });
}

} // namespace
} // namespace corvane::test
