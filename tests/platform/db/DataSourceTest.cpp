/*
 * Checks what a data source tells a control's link about moves, edits and posts, closing, nested
 * disabling of controls, a disabled source, and freeing the data set or the source. The recording
 * link adds one word per notice in the order it arrives, so each test checks the exact order of
 * notices as well as which ones came. Each test starts on a fresh world's three-row names table,
 * linked to that recorder.
 */
#include "platform/db/DataSource.h"

#include "tests/support/DbTestSupport.h"

#include <gtest/gtest.h>

namespace corvane::test {
namespace {

// A control's link that records what it was told.
class RecordingLink : public TDataLink {
public:
    // One word per notice, in order of arrival, so a test's expected list also fixes the order in
    // which the notices come.
    QStringList events;
    QString pending; // text typed but not yet written into the field
protected:
    void ActiveChanged() override { events << (Active() ? "active" : "inactive"); }
    void DataSetChanged() override { events << "changed"; }
    void DataSetScrolled(int) override { events << "scrolled"; }
    void RecordChanged(TField* field) override {
        events << "record:" + (field ? field->FieldName() : QString("*"));
    }
    void EditingChanged() override { events << (Editing() ? "editing" : "browsing"); }
    // The post calls this to get the control's data; writing pending here is why the stored value
    // ends as "Two" although "TWO" was set on the field first.
    void UpdateData() override {
        events << "update";
        if (!pending.isEmpty())
            DataSet()->FieldByName("Name")->SetAsString(pending);
    }
};

class DataSourceTest : public ::testing::Test {
protected:
    void SetUp() override {
        world = std::make_unique<DbWorld>(SameMachineEngine());
        const DbWorld::NamesTable people = world->NewNamesTable(link, {"one", "two", "three"});
        mem = people.Table;
        source = people.Source;
        // Clears the notices from building and linking the table, so each test's lists hold only
        // what the test itself caused.
        link.events.clear();
    }
    std::unique_ptr<DbWorld> world;
    TnxMemTable* mem = nullptr;
    TDataSource* source = nullptr;
    RecordingLink link;
};

TEST_F(DataSourceTest, LinksHearOfMovesEditsPostsAndClosing) {
    int dataChanges = 0, stateChanges = 0;
    source->OnDataChange = [&](QObject*, TField*) { ++dataChanges; };
    source->OnStateChange = [&](QObject*) { ++stateChanges; };

    mem->Next();
    EXPECT_EQ(link.events, QStringList({"scrolled"}));
    link.events.clear();
    ASSERT_TRUE(link.Edit()); // AutoEdit puts the data set in edit
    mem->FieldByName("Name")->SetAsString("TWO");
    link.pending = "Two"; // the control writes its text when the post asks for it
    mem->Post();
    // Going into edit gives "editing" and a whole-record notice; each write to Name gives
    // "record:Name", before and after the post's "update"; leaving edit gives "browsing" and
    // "changed".
    EXPECT_EQ(link.events, QStringList({"editing", "record:*", "record:Name", "update", "record:Name",
                                        "browsing", "changed"}));
    EXPECT_EQ(mem->FieldByName("Name")->AsString(), "Two");
    EXPECT_GT(dataChanges, 0);
    // Two state changes: into edit and back to browsing.
    EXPECT_EQ(stateChanges, 2);

    link.events.clear();
    mem->Close();
    EXPECT_EQ(link.events, QStringList({"inactive"}));
    EXPECT_FALSE(link.Active());
}

TEST_F(DataSourceTest, DisabledControlsHearNothingUntilTheLastEnable) {
    // Disables nest: two disables need two enables, so the first enable below leaves the controls
    // disabled and the links silent.
    mem->DisableControls();
    mem->DisableControls();
    mem->Next();
    mem->Last();
    mem->EnableControls();
    EXPECT_TRUE(mem->ControlsDisabled());
    EXPECT_TRUE(link.events.isEmpty());
    mem->EnableControls();
    EXPECT_FALSE(mem->ControlsDisabled());
    // The last enable sends a single "changed" for both moves, not a notice per move.
    EXPECT_EQ(link.events.count("changed"), 1);
    link.events.clear();
    mem->EnableControls(); // an unmatched enable does nothing
    mem->Prior();
    EXPECT_EQ(link.events, QStringList({"scrolled"}));

    // A disabled data source passes nothing on and shows its links no data set.
    link.events.clear();
    source->SetEnabled(false);
    // Once the source is disabled, the one notice the link gets is "inactive"; the First that
    // follows sends no "scrolled".
    EXPECT_EQ(link.DataSet(), nullptr);
    mem->First();
    EXPECT_EQ(link.events, QStringList({"inactive"}));
}

TEST_F(DataSourceTest, FreeingEitherEndLeavesNoDanglingLink) {
    // Deleting the data set clears the source's pointer to it and leaves the link inactive, so
    // nothing points at freed memory.
    delete mem;
    EXPECT_EQ(source->DataSet(), nullptr);
    EXPECT_FALSE(link.Active());
    delete source;
    EXPECT_EQ(link.DataSource(), nullptr);
    // With no source left, Edit refuses instead of reaching a freed object.
    EXPECT_FALSE(link.Edit());
}

} // namespace
} // namespace corvane::test
