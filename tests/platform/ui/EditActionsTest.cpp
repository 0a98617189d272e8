// The standard edit actions on a real edit, memo and data-aware memo in an offscreen window:
// their captions and shortcuts, enabling as the focused editor allows, acting on it, and on
// the editor a pop-up menu was opened on.
#include "platform/ui/EditActions.h"

#include "tests/support/ScratchDatabase.h"
#include "platform/ui/DBControls.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

struct EditorWindow {
    EditorWindow() {
        window.resize(400, 300);
        edit = new QLineEdit(&window);
        edit->setGeometry(0, 0, 200, 24);
        memo = new QPlainTextEdit(&window);
        memo->setGeometry(0, 30, 400, 200);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        QApplication::setActiveWindow(&window);
    }
    // The enabled state of Undo, Cut, Copy, Paste, Delete and Select All as 0 and 1.
    std::string enabled() {
        actions.UpdateActions();
        std::string states;
        for (TAction* a : actions.AllActions())
            states += a->Enabled() ? '1' : '0';
        return states;
    }

    TEditActions actions;
    QWidget window;
    QLineEdit* edit;
    QPlainTextEdit* memo;
};

} // namespace

TEST(EditActions, HaveTheStandardCaptionsAndShortcutsInOrder) {
    TEditActions actions;
    struct Expected {
        TAction* action;
        const char* name;
        const char* caption;
        const char* keys;
    } expected[] = {
        {actions.EditUndo1, "EditUndo1", "&Undo", "Ctrl+Z"},
        {actions.EditCut1, "EditCut1", "Cu&t", "Ctrl+X"},
        {actions.EditCopy1, "EditCopy1", "&Copy", "Ctrl+C"},
        {actions.EditPaste1, "EditPaste1", "&Paste", "Ctrl+V"},
        {actions.EditDelete1, "EditDelete1", "&Delete", "Ctrl+D"},
        {actions.EditSelectAll1, "EditSelectAll1", "Select &All", "Ctrl+A"},
    };
    ASSERT_EQ(actions.ActionCount(), 6);
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(actions.Actions(i), expected[i].action);
        EXPECT_EQ(expected[i].action->Name(), expected[i].name);
        EXPECT_EQ(expected[i].action->Caption(), expected[i].caption);
        EXPECT_EQ(expected[i].action->ShortCut(), QKeySequence(expected[i].keys));
        EXPECT_FALSE(expected[i].action->Hint().isEmpty());
    }
}

TEST(EditActions, FollowAndActOnTheFocusedEditor) {
    EditorWindow w;
    QApplication::clipboard()->clear();
    //                      U X C V D A
    EXPECT_EQ(w.enabled(), "000000") << "no editor has the focus";

    w.edit->setFocus();
    EXPECT_EQ(w.enabled(), "000000") << "an empty edit, an empty clipboard";
    QTest::keyClicks(w.edit, "Acme Ltd");
    EXPECT_EQ(w.enabled(), "100001");
    w.edit->setSelection(5, 3);
    EXPECT_EQ(w.enabled(), "111011");
    ASSERT_TRUE(w.actions.EditCut1->Execute());
    EXPECT_EQ(w.edit->text(), "Acme ");
    EXPECT_EQ(QApplication::clipboard()->text(), "Ltd");

    w.memo->setFocus();
    w.memo->setPlainText("first line\nsecond line");
    EXPECT_EQ(w.enabled(), "000101") << "a fresh text has nothing to undo; the clipboard has text";
    w.actions.EditSelectAll1->Execute();
    EXPECT_EQ(w.memo->textCursor().selectedText().size(), 22);
    w.actions.EditPaste1->Execute();
    EXPECT_EQ(w.memo->toPlainText(), "Ltd");
    w.actions.EditUndo1->Execute();
    EXPECT_EQ(w.memo->toPlainText(), "first line\nsecond line");
    QTextCursor cursor = w.memo->textCursor();
    cursor.setPosition(0);
    cursor.setPosition(6, QTextCursor::KeepAnchor);
    w.memo->setTextCursor(cursor);
    w.actions.EditCopy1->Execute();
    EXPECT_EQ(QApplication::clipboard()->text(), "first ");
    w.actions.EditDelete1->Execute();
    EXPECT_EQ(w.memo->toPlainText(), "line\nsecond line");

    w.memo->setReadOnly(true);
    w.memo->selectAll();
    EXPECT_EQ(w.enabled(), "001001") << "a read-only text only copies and selects";
    EXPECT_FALSE(w.actions.EditDelete1->Execute());
    EXPECT_EQ(w.memo->toPlainText(), "line\nsecond line");
}

TEST(EditActions, ActOnTheEditorAPopupWasOpenedOn) {
    EditorWindow w;
    w.edit->setText("focused");
    w.memo->setPlainText("under the pop-up");
    w.edit->setFocus();
    w.actions.SetTarget(w.memo);
    w.actions.EditSelectAll1->Execute();
    w.actions.EditCopy1->Execute();
    EXPECT_EQ(QApplication::clipboard()->text(), "under the pop-up");
    EXPECT_FALSE(w.edit->hasSelectedText());
    w.actions.SetTarget(nullptr);
    w.actions.EditSelectAll1->Execute();
    EXPECT_TRUE(w.edit->hasSelectedText());
}

TEST(EditActions, CutAndPasteIntoADataAwareMemoPutTheRowInEdit) {
    corvane::test::ScratchDatabase db;
    db.Exec("CREATE TABLE Notes (ID INTEGER PRIMARY KEY, Body CLOB);"
            "INSERT INTO Notes (ID, Body) VALUES (1, 'Call back on Monday');");
    auto table = db.Table("Notes");
    table->Open();
    TDataSource source;
    source.SetDataSet(table.get());
    EditorWindow w;
    auto* memo = new TDBMemo(&w.window);
    memo->setGeometry(0, 240, 400, 50);
    memo->SetDataSource(&source);
    memo->SetDataField("Body");
    memo->show();
    memo->setFocus();
    QTextCursor cursor = memo->textCursor();
    cursor.setPosition(0);
    cursor.setPosition(5, QTextCursor::KeepAnchor);
    memo->setTextCursor(cursor);
    ASSERT_TRUE(w.actions.EditCut1->Execute());
    EXPECT_EQ(table->State(), dsEdit);
    table->Post();
    EXPECT_EQ(table->FieldByName("Body")->AsString(), "back on Monday");

    source.SetAutoEdit(false);
    memo->selectAll();
    EXPECT_EQ(w.enabled().substr(1, 1), "1") << "the memo itself is not read-only";
    w.actions.EditCut1->Execute();
    EXPECT_EQ(table->State(), dsBrowse) << "the data set refuses the edit";
    EXPECT_EQ(memo->toPlainText(), "back on Monday") << "and the memo shows the field again";
    memo->SetDataSource(nullptr);
}
