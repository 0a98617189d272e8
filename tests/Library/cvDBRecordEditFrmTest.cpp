/*
 * Checks the TRecordEditor form in two ways. The first test checks its declared layout: the window
 * size, the tool button size, which widget holds the tool bar, the order of buttons and gaps, and
 * each action's caption, hint, list and category. The second test opens a scratch table behind a
 * data source and checks that one SetDataSource call reaches the grid, the action list and single
 * actions. It also checks that the help action shows a message, recorded by DialogRecorder instead
 * of being shown to a user.
 */
#include "Library/cvDBRecordEditFrm.h"

#include "tests/support/ScratchDatabase.h"
#include "platform/os/DialogService.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/StatusBar.h"
#include "platform/ui/ToolBar.h"

#include <QTest>
#include <gtest/gtest.h>

namespace {

using corvane::test::ScratchDatabase;

TEST(cvDBRecordEditFrmTest, ToolBarAndActionsStandAsTheEditorDeclaresThem) {
    TRecordEditor editor;
    EXPECT_EQ(editor.size(), QSize(382, 423));
    EXPECT_EQ(editor.ToolBar1->ButtonWidth(), 31);
    EXPECT_EQ(editor.ToolBar1->ButtonHeight(), 30);
    EXPECT_EQ(editor.ToolBar1->parentWidget(), editor.ControlBar1);
    EXPECT_TRUE(editor.StatusBar1->AutoHint());

    QStringList bar;
    // Each control must be a TToolButton; a separator is written as "|" so the one list shows both
    // the button order and where the gaps fall.
    for (QWidget* w : editor.ToolBar1->Controls()) {
        auto* button = qobject_cast<TToolButton*>(w);
        ASSERT_NE(button, nullptr);
        bar << (button->Style() == tbsSeparator ? QStringLiteral("|") : button->Action()->objectName());
    }
    EXPECT_EQ(bar, QStringList({"CloseFormAction1", "|", "DataSetFirst1", "DataSetPrior1", "DataSetNext1",
                                "DataSetLast1", "|", "DataSetInsert1", "DataSetDelete1", "|",
                                "DataSetCancel1", "DataSetPost1", "|", "HelpAction1"}));

    struct Expected {
        TAction* action;
        const char* caption;
        const char* hint;
    };
    const std::vector<Expected> actions = {
        {editor.DataSetFirst1, "DB1_FIRST", "First"},
        {editor.DataSetPrior1, "DB1_PREVIOUS", "Prior"},
        {editor.DataSetNext1, "DB1_NEXT", "Next"},
        {editor.DataSetLast1, "DB1_LAST", "Last"},
        {editor.DataSetInsert1, "DB1_INSERT", "Insert"},
        {editor.DataSetDelete1, "DB1_DELETE", "Delete"},
        {editor.DataSetEdit1, "DB1_EDIT", "Edit"},
        {editor.DataSetPost1, "DB1_POST", "Post"},
        {editor.DataSetCancel1, "DB1_CANCEL", "Cancel"},
        {editor.DataSetRefresh1, "DB1_REFRESH", "Refresh"},
        {editor.DuplicateRecordAction1, "COM_COPY_CLIPBOARD", "Duplicate"},
        {editor.CloseFormAction1, "CO1_EXIT", "Close"},
        {editor.HelpAction1, "CO1_HELP", "Help"},
    };
    // Comparing the count first means an action present in the list but absent from the table
    // below fails here instead of going unchecked.
    ASSERT_EQ(editor.cvDbActionList1->AllActions().size(), actions.size());
    for (const Expected& e : actions) {
        SCOPED_TRACE(e.caption);
        EXPECT_EQ(e.action->Caption(), e.caption);
        EXPECT_EQ(e.action->Hint(), e.hint);
        EXPECT_EQ(e.action->ActionList(), editor.cvDbActionList1);
        // The category is checked only for actions that cast to TDataSetAction and for
        // DataSetDelete1, which is picked out by identity; close, help and duplicate get no
        // category check here.
        if (qobject_cast<TDataSetAction*>(e.action) || e.action == editor.DataSetDelete1) {
            EXPECT_EQ(e.action->Category(), "Dataset");
        }
    }
    EXPECT_EQ(editor.DataSetDelete1->DeleteWarning(), "Delete the current record?");
}

TEST(cvDBRecordEditFrmTest, DataSourceReachesGridAndActionsAndHelpHasNoDocument) {
    // While the recorder is alive, message boxes are captured rather than shown, so HelpAction1
    // can run unattended and its text is compared at the end.
    DialogRecorder dialogs;
    ScratchDatabase db(QStringLiteral("rlContact"));
    auto table = db.Table("QueryCategories");
    table->Open();
    TDataSource source;
    source.SetDataSet(table.get());
    TRecordEditor editor;
    // One call must reach both sources of the action list, the grid and the actions' own source
    // fields, as the checks below require.
    editor.SetDataSource(&source);
    EXPECT_EQ(editor.cvDbActionList1->NavDatasource(), &source);
    EXPECT_EQ(editor.cvDbActionList1->EditDatasource(), &source);
    EXPECT_EQ(editor.DBGrid1->DataSource(), &source);
    EXPECT_EQ(editor.DataSetNext1->DataSource(), &source);
    EXPECT_EQ(editor.DataSetDelete1->Datasource(), &source);
    // Matching row and record counts shows the grid model is actually filled from the open table,
    // not just holding the source pointer.
    EXPECT_EQ(editor.DBGrid1->Model()->rowCount(), table->RecordCount());

    editor.HelpAction1->Execute();
    EXPECT_EQ(dialogs.MessageTexts(), QStringList({"Help is not implemented for this form?"}));
}

} // namespace
