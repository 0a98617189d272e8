#include "platform/ui/DBNavigator.h"

#include "tests/support/ScratchDatabase.h"
#include "platform/os/DialogService.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using corvane::test::ScratchDatabase;

struct NavigatedTable {
    NavigatedTable() {
        db.Exec("INSERT INTO CONTACT (Ident, FIRSTNAME, SURNAME) VALUES (1, 'Ann', 'Smith'), (2, 'Bob', "
                "'Jones'), "
                "(3, 'Cy', 'Brown');");
        table = db.Table("CONTACT");
        source.SetDataSet(table.get());
        navigator.SetDataSource(&source);
    }
    // The enabled state of the ten buttons, in their order, as a string of 0 and 1.
    std::string enabled() const {
        std::string states;
        for (int b = nbFirst; b <= nbRefresh; ++b)
            states += navigator.Button(TNavigateBtn(b))->isEnabled() ? '1' : '0';
        return states;
    }
    int ident() const { return int(table->FieldByName("Ident")->AsInteger()); }

    ScratchDatabase db;
    std::unique_ptr<TnxTable> table;
    TDataSource source;
    TDBNavigator navigator;
};

} // namespace

TEST(DBNavigatorTest, ButtonsFollowTheDataSetsPositionAndState) {
    NavigatedTable t;
    //                           F P N L I D E P C R
    EXPECT_EQ(t.enabled(), "0000000000") << "no open data set";
    t.table->Open();
    EXPECT_EQ(t.enabled(), "0011111001") << "on the first row";
    t.navigator.BtnClick(nbNext);
    EXPECT_EQ(t.ident(), 2);
    EXPECT_EQ(t.enabled(), "1111111001");
    t.navigator.BtnClick(nbLast);
    EXPECT_EQ(t.ident(), 3);
    t.navigator.BtnClick(nbNext); // past the last row: Eof
    EXPECT_EQ(t.enabled(), "1100111001");
    t.navigator.BtnClick(nbNext);
    EXPECT_EQ(t.ident(), 3) << "a disabled button does nothing";
    t.navigator.BtnClick(nbPrior);
    EXPECT_EQ(t.ident(), 2);
    t.navigator.BtnClick(nbFirst);
    EXPECT_EQ(t.ident(), 1);

    t.navigator.BtnClick(nbEdit);
    EXPECT_EQ(t.table->State(), dsEdit);
    EXPECT_EQ(t.enabled(), "0011110111") << "editing: post and cancel, no second edit";
    t.table->FieldByName("SURNAME")->SetAsString("Smythe");
    t.navigator.BtnClick(nbPost);
    EXPECT_EQ(t.table->State(), dsBrowse);
    EXPECT_EQ(t.table->FieldByName("SURNAME")->AsString(), "Smythe");

    t.table->Close();
    EXPECT_EQ(t.enabled(), "0000000000");
}

TEST(DBNavigatorTest, MovesMadeElsewhereAreSeenAtOnce) {
    // No event loop runs between a move and the look at the buttons: the data set has set Bof
    // and Eof before it tells the navigator.
    NavigatedTable t;
    t.table->Open();
    struct Step {
        std::function<void(TDataSet&)> move;
        const char* buttons; // First Prior Next Last
    } steps[] = {
        {[](TDataSet& d) { d.Last(); }, "1100"},
        {[](TDataSet& d) { d.First(); }, "0011"},
        {[](TDataSet& d) { d.MoveBy(1); }, "1111"},
        {[](TDataSet& d) { d.Next(); }, "1111"},
        {[](TDataSet& d) { d.Next(); }, "1100"}, // past the last row
        {[](TDataSet& d) { d.Prior(); }, "1111"},
        {[](TDataSet& d) { d.MoveBy(-5); }, "0011"},
        {[](TDataSet& d) { d.Locate("Ident", 3, {}); }, "1111"},
    };
    for (const Step& step : steps) {
        step.move(*t.table);
        EXPECT_EQ(t.enabled().substr(0, 4), step.buttons) << "after the move to row " << t.ident();
    }
}

TEST(DBNavigatorTest, DeleteAsksFirstAndOnlyTheVisibleButtonsAct) {
    NavigatedTable t;
    t.table->Open();
    {
        DialogRecorder dialogs;
        dialogs.AnswerMessage(mrCancel);
        t.navigator.BtnClick(nbDelete);
        EXPECT_EQ(dialogs.MessageTexts(), QStringList{"Delete record?"});
        EXPECT_EQ(t.table->RecordCount(), 3);
        dialogs.AnswerMessage(mrOk);
        t.navigator.BtnClick(nbDelete);
        EXPECT_EQ(t.table->RecordCount(), 2);
    }
    t.navigator.SetVisibleButtons({nbFirst, nbPrior, nbNext, nbLast});
    EXPECT_FALSE(t.navigator.ButtonVisible(nbDelete));
    DialogRecorder dialogs;
    t.navigator.BtnClick(nbDelete);
    EXPECT_TRUE(dialogs.Requests().empty());
    EXPECT_EQ(t.table->RecordCount(), 2) << "a hidden button does nothing";
}
