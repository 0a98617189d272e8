// The Expressions Editor on this machine's own installation with its sample database: the
// pop-up menu's Fields and Functions, function templates found by name in any letter case,
// the grid's refused characters, storing through the SQL test, and the grid's height kept with
// the window's place.
#include "Rosterly/ExpressionsForm.h"

#include "Rosterly/CRDataModule.h"
#include "tests/support/RosterlyDataModule.h"

#include "platform/os/DialogService.h"
#include "platform/os/ExceptionHub.h"
#include "platform/os/SettingsStore.h"
#include "platform/ui/DBGrid.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QMenu>
#include <QSplitter>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Collects the captions of the visible actions in menu order, with each separator written as "-",
// so a whole menu layout can be compared as one list. Hidden actions are left out of the list.
QStringList captionsOf(const QMenu* menu) {
    QStringList captions;
    for (const QAction* action : menu->actions())
        if (action->isVisible())
            captions << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return captions;
}

// Each test starts the sample data module and requires it to be connected. It then opens the
// contact, expression and function-help tables before the editor is shown, and TearDown destroys
// the module so no table state carries over to the next test.
class ExpressionsEditor : public ::testing::Test {
protected:
    void SetUp() override {
        dm = corvane::test::StartSampleDataModule();
        ASSERT_TRUE(dm->FConnected);
        // The scripts read and write rows of these three tables directly, so the tables must
        // already be open when the form appears.
        for (TnxTable* table : {dm->tblContact, dm->tblExprs, dm->tblFuncHelp})
            table->Open();
    }
    void TearDown() override { dm.reset(); }

    // Runs an action as its tool button does: what it raises goes to the exception event.
    static void run(TAction* action) {
        GuardedCall([action] { action->Execute(); });
    }

    // Queues one answer for the next modal dialog, then opens the editor through
    // ShowExpressionsEditor. The answer shows the form, waits until it is exposed and runs the
    // script against the live form. Whatever modal result the script leaves (by closing the form
    // or running an action) is returned from edit.
    TModalResult edit(std::function<void(TExpressionsFrm&)> script) {
        dialogs.AnswerModal([script](QDialog& d) {
            auto& form = static_cast<TExpressionsFrm&>(d);
            form.show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(&form));
            script(form);
            // The result is read before hide, so it is the one the script produced.
            const TModalResult result = form.ModalResult();
            form.hide();
            return result;
        });
        return ShowExpressionsEditor(nullptr);
    }

    // Records the message boxes the form shows and hands out the queued modal answers; tests read
    // MessageTexts to see what the form reported.
    DialogRecorder dialogs;
    std::unique_ptr<TdmCR> dm;
};

} // namespace

TEST_F(ExpressionsEditor, TheMenuOffersFieldsAndFunctionsAndInsertsTemplatesFoundInAnyCase) {
    TnxTable* functions = dm->tblFuncHelp;
    // A function whose name differs in letter case from its menu caption, and one without a row.
    functions->Append();
    functions->FieldByName("Name")->SetAsString("MyTrim");
    functions->FieldByName("HelperString")->SetAsString("TRIM(<text>)");
    functions->Post();
    // The names are collected after the append, so the expected Functions menu includes the new
    // row, in the table's order.
    QStringList names;
    for (functions->First(); !functions->Eof(); functions->Next())
        names << functions->FieldByName("Name")->AsString();

    edit([&](TExpressionsFrm& f) {
        // The callback receives the built pop-up menu while it is up, so its items and submenus
        // can be checked before it closes.
        f.RunPopupMenu([&](QMenu& menu) {
            EXPECT_EQ(captionsOf(&menu), QStringList({"Fields", "Functions", "-", "&Undo", "-", "Cu&t",
                                                      "&Copy", "&Paste", "&Delete", "-", "Select &All"}));
            EXPECT_EQ(captionsOf(f.FunctionsMenu), names) << "in the table's order";
            // The Fields submenu must not start with a "*" entry.
            EXPECT_NE(captionsOf(f.FieldsMenu).first(), "*");
            // The edit items are the data module's actions, acting on the memo.
            EXPECT_EQ(f.EditActions, dm->EditActions);
            // Select All and then Copy run through the data module's actions. The clipboard must
            // then hold the memo's whole text, which shows that these actions act on the memo.
            dm->EditActions->EditSelectAll1->Execute();
            dm->EditActions->EditCopy1->Execute();
            EXPECT_EQ(QGuiApplication::clipboard()->text(), f.ExpressionMemo->toPlainText());
        });
        // The first expression row is made current, the memo takes the focus and the cursor moves
        // to the end, so an inserted template is appended to the existing text.
        dm->tblExprs->First();
        f.ExpressionMemo->setFocus();
        f.ExpressionMemo->moveCursor(QTextCursor::End);
        const QString before = f.ExpressionMemo->toPlainText();
        // The upper-case name finds the "MyTrim" row; the table goes into dsEdit and
        // "TRIM(<text>)" is added at the cursor.
        f.FunctionsMenuItemClick("MYTRIM");
        EXPECT_EQ(dm->tblExprs->State(), dsEdit);
        EXPECT_EQ(f.ExpressionMemo->toPlainText(), before + "TRIM(<text>)");
        f.FunctionsMenuItemClick("NoSuchFunction");
        EXPECT_EQ(f.ExpressionMemo->toPlainText(), before + "TRIM(<text>)")
            << "nothing for a name without a row";
        // Cancelling discards the inserted template, so the sample database keeps its row as it
        // was.
        run(f.DataSetCancel1);
    });
}

TEST_F(ExpressionsEditor, TheGridRefusesTypedCharactersPerColumnButNotPastedText) {
    edit([&](TExpressionsFrm& f) {
        TDBGrid* grid = f.ExpressionsGrid;
        grid->setFocus();
        // Each case gives a column, the text typed key by key, and what must remain. Column 0
        // drops the space in "Full Name" to give "FullName", and drops the digit and symbols of
        // "a1%&()+-[]b" to leave "ab". Column 1 keeps spaces but drops the comma and the
        // apostrophe.
        struct Case {
            int column;
            const char* typed;
            const char* kept;
        } cases[] = {
            {0, "Full Name", "FullName"},
            {0, "a1%&()+-[]b", "ab"},
            {1, "Full name, it's", "Full name its"},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.typed);
            grid->setCurrentIndex(grid->Model()->index(0, c.column));
            // F2 opens the cell editor, which takes the focus. The focused widget must therefore
            // be a line edit other than the grid itself.
            QTest::keyClick(grid, Qt::Key_F2);
            QWidget* editor = QApplication::focusWidget();
            ASSERT_TRUE(editor && editor != grid);
            auto* line = qobject_cast<QLineEdit*>(editor);
            ASSERT_TRUE(line);
            // The editor is cleared first so that only the typed characters are compared.
            line->clear();
            QTest::keyClicks(editor, c.typed);
            EXPECT_EQ(line->text().toStdString(), c.kept);
            // insert does not go through the key filter, just as a paste does not, so the space
            // and the digit of "pasted 1" both stay.
            line->insert("pasted 1");
            EXPECT_TRUE(line->text().endsWith("pasted 1")) << "pasted text is not checked";
            // Escape abandons the cell edit before the next case starts.
            QTest::keyClick(editor, Qt::Key_Escape);
        }
        dm->tblExprs->Cancel();
    });
}

TEST_F(ExpressionsEditor, StoresAValidExpressionAndKeepsAFailingOrIncompleteOneInEdit) {
    edit([&](TExpressionsFrm& f) {
        // A new row gets an identifier, a display name and an expression with a trailing //
        // remark. Posting through the action must pass the SQL test and return the table to
        // dsBrowse; on failure, the assertion prints any messages shown.
        dm->tblExprs->Append();
        dm->tblExprs->FieldByName("Identifier")->SetAsString("Initials");
        dm->tblExprs->FieldByName("DisplayName")->SetAsString("Initials");
        f.ExpressionMemo->SetText("UPPER(Firstname) // in capitals");
        run(f.DataSetPost1);
        EXPECT_EQ(dm->tblExprs->State(), dsBrowse) << dialogs.MessageTexts().join("\n").toStdString();

        // An expression that names a field which does not exist makes closing fail. The form stays
        // visible and in dsEdit, and a message is shown.
        dm->tblExprs->Edit();
        f.ExpressionMemo->SetText("NoSuchField || 'x'");
        f.close();
        EXPECT_TRUE(f.isVisible());
        EXPECT_EQ(dm->tblExprs->State(), dsEdit);
        EXPECT_FALSE(dialogs.MessageTexts().isEmpty()) << "the listing is shown";
        run(f.DataSetCancel1);

        // The recorded messages are cleared so the next check sees only what this attempt shows.
        dialogs.Clear();
        // A row with a display name but no identifier is refused on posting. The table stays in
        // dsInsert and a message is shown.
        dm->tblExprs->Append();
        dm->tblExprs->FieldByName("DisplayName")->SetAsString("No identifier");
        f.ExpressionMemo->SetText("Firstname");
        run(f.DataSetPost1);
        EXPECT_EQ(dm->tblExprs->State(), dsInsert) << "an empty identifier is not stored";
        EXPECT_FALSE(dialogs.MessageTexts().isEmpty());
        run(f.DataSetCancel1);
        // Once the failing row is cancelled, closing succeeds and the editor returns mrOk.
        f.close();
        EXPECT_EQ(f.ModalResult(), mrOk);
    });
    // After the dialog has closed, the row posted in the first step is still in the table.
    EXPECT_TRUE(dm->tblExprs->Locate("Identifier", "Initials", {}));
}

// The window's size and the grid's height are set at the first opening and must be restored at the
// second. This means they are stored when the editor closes and read back when it opens again.
TEST_F(ExpressionsEditor, TheWindowAndItsGridHeightComeBackAtTheNextOpening) {
    edit([&](TExpressionsFrm& f) {
        f.resize(600, 520);
        // The height goes through SetGridHeight rather than a direct resize of the grid, and it is
        // checked at once, before the window closes.
        f.SetGridHeight(150);
        EXPECT_EQ(f.ExpressionsGrid->height(), 150);
    });
    edit([&](TExpressionsFrm& f) {
        EXPECT_EQ(f.size(), QSize(600, 520));
        EXPECT_EQ(f.ExpressionsGrid->height(), 150);
    });
}

// ShowHelpDocument is replaced by a recorder, so the help action's request is captured without
// opening a window. Exactly one request, for document 70, must arrive.
TEST_F(ExpressionsEditor, HelpOpensTheEditorsDocument) {
    QList<int> opened;
    dm->ShowHelpDocument = [&](int id) { opened << id; };
    edit([&](TExpressionsFrm& form) {
        form.HelpAction1->Execute();
        form.close();
    });
    EXPECT_EQ(opened, QList<int>({70}));
}
