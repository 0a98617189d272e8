// Notes templates in the running program on the sample database: the notes memo's pop-up menu
// (templates in table order, inserting in place of the selection, Word Wrap), and the Template
// Editor (its window, tool bar, token menu, stored values, help, position and right).
#include "Rosterly/TemplateForm.h"

#include "Rosterly/CRDataModule.h"
#include "Rosterly/ContactMainForm_Arra.h"
#include "tests/support/SampleMainWindow.h"
#include "tests/support/TestSupport.h"

#include "Util Units/cvAppLog.h"
#include "platform/os/DialogService.h"
#include "platform/os/LocaleText.h"
#include "platform/os/SettingsStore.h"
#include "platform/ui/Application.h"
#include "platform/ui/ToolBar.h"

#include <QFile>
#include <QMenu>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace {

// One fixed clock for every test, injected into TemplateServices.Now, so expected token text is
// built from the same value the template expansion sees.
const QDateTime fixedNow(QDate(2026, 3, 5), QTime(14, 7, 9));

class NotesTemplates : public corvane::test::SampleMainWindow {
protected:
    // If the sample database fails to start, HasFatalFailure stops SetUp before a window opens on
    // it.
    void SetUp() override {
        StartOnSample();
        if (HasFatalFailure())
            return;
        openForm();
    }
    void openForm() {
        // The callback swaps the clock and user-name services before the window is used. Each
        // reopening after form.reset() repeats the same wiring.
        OpenMainWindow([](TContactForm& window) {
            window.TemplateServices.Now = [] { return fixedNow; };
            window.TemplateServices.UserName = [] { return QStringLiteral("jsmith"); };
        });
        // Dropping requests made while the window opened means each test counts only the dialogs
        // its own steps raise.
        dialogs.Clear();
    }
    void addTemplate(const QString& name, const QString& text, bool prompt) {
        // Appends and posts a row to the templates table. The notes menu shows it the next time
        // templateItems() runs the popup handler.
        TnxTable* t = dm->tblKeywordsTemps;
        t->Append();
        t->FieldByName("DisplayName")->SetAsString(name);
        t->FieldByName("Template")->SetAsString(text);
        t->FieldByName("PromptForInput")->SetAsBoolean(prompt);
        t->Post();
    }
    // The Template submenu as the user sees it when the notes pop-up opens.
    QList<QAction*> templateItems() {
        // The Template submenu is rebuilt by the popup handler, so this call is what makes the
        // returned actions match the current templates table.
        form->KeywordsPopupMenuPopup(form->KeywordsPopupMenu);
        return form->Template1->actions();
    }
    QAction* templateItem(const QString& shown) {
        // Menu texts double each ampersand, so the text is turned back to single ampersands before
        // comparing. Returns nullptr when no item matches.
        for (QAction* item : templateItems())
            if (QString(item->text()).replace("&&", "&") == shown)
                return item;
        return nullptr;
    }
};

TEST_F(NotesTemplates, ThePopupListsTheTemplatesInTableOrderAndInsertsInPlaceOfTheSelection) {
    QStringList shown;
    for (QAction* item : templateItems())
        shown << item->text();
    // The sample database's two templates, in table order.
    EXPECT_EQ(shown, (QStringList{"Phone call", "Quote"}));

    addTemplate("Visit", "Visited=AUTO_DATE\r\nSeen by=AUTO_USER", false);
    ASSERT_NE(templateItem("Visit"), nullptr);
    // The added template shows at the end, after the two sample ones.
    EXPECT_EQ(templateItems().last()->text(), "Visit");

    // Into a contact in browse state: it goes into edit and the text replaces the selection.
    dm->tblContact->First();
    // Kept so the same contact can be found again after the Refresh below.
    const qint64 seqNo = dm->tblContact->FieldByName("SeqNo")->AsInteger();
    form->KeywordsMemo->SetText("Before [old] after");
    // Posting first leaves the contact in browse state, so the trigger below must put it into edit
    // by itself.
    dm->tblContact->Post();
    ASSERT_EQ(dm->tblContact->State(), dsBrowse);
    QTextCursor cursor = form->KeywordsMemo->textCursor();
    // Positions 7 to 12 select the five characters "[old]" between the two spaces.
    cursor.setPosition(7);
    cursor.setPosition(12, QTextCursor::KeepAnchor);
    form->KeywordsMemo->setTextCursor(cursor);
    templateItem("Visit")->trigger();
    EXPECT_EQ(dm->tblContact->State(), dsEdit);
    // Each token is expanded, the template's CR LF is kept, and one CR LF is added after it.
    const QString inserted = "Visited=" + ShortDateText(fixedNow.date()) + "\r\nSeen by=jsmith\r\n";
    dm->tblContact->Post();
    dm->tblContact->Refresh();
    ASSERT_TRUE(dm->tblContact->Locate("SeqNo", seqNo));
    // NOTES comes back with LF where CR LF went in, so the expectation converts before comparing.
    EXPECT_EQ(dm->tblContact->FieldByName("NOTES")->AsString(),
              "Before " + QString(inserted).replace("\r\n", "\n") + " after")
        << dm->tblContact->FieldByName("NOTES")->AsString().toStdString();
    // The Visit template has PromptForInput off, so no dialog may be asked for.
    EXPECT_TRUE(dialogs.Requests().empty());
}

TEST_F(NotesTemplates, NamesWithAmpersandsDeletedTemplatesAndAnEmptyContactTable) {
    addTemplate("Tom & Jerry", "Pair=\"Tom & Jerry\"", false);
    QAction* item = templateItem("Tom & Jerry");
    ASSERT_NE(item, nullptr);
    // A single ampersand in a menu text would mark an access key and vanish, hence the doubled
    // form.
    EXPECT_EQ(item->text(), "Tom && Jerry") << "the & is shown, not an access key";
    dm->tblContact->First();
    form->KeywordsMemo->SetText(QString());
    item->trigger();
    // The template text goes in with single ampersands and a line break after it.
    EXPECT_EQ(form->KeywordsMemo->Text(), "Pair=\"Tom & Jerry\"\n");
    // Cancel drops this edit, so the next part starts from browse state.
    dm->tblContact->Cancel();

    // Deleted after the menu was built: nothing is inserted, nothing goes into edit.
    QAction* quote = templateItem("Quote");
    ASSERT_NE(quote, nullptr);
    ASSERT_TRUE(dm->tblKeywordsTemps->Locate("DisplayName", "Quote"));
    dm->tblKeywordsTemps->Delete();
    quote->trigger();
    EXPECT_EQ(dm->tblContact->State(), dsBrowse);
    EXPECT_TRUE(dialogs.Requests().empty());

    // No contact at all: inserting starts a new contact, which keeps the text when posted.
    {
        // Deleting through SQL bypasses both datasets, so each is refreshed to see the empty
        // table.
        TnxQuery sql;
        sql.SetDatabase(dm->contactDB);
        sql.SetSQLText("DELETE FROM Contact");
        sql.ExecSQL();
    }
    dm->tblContact->Refresh();
    dm->qryContact->Refresh();
    ASSERT_TRUE(dm->tblContact->IsEmpty());
    // With no contact to insert into, the trigger puts the table into insert state.
    templateItem("Phone call")->trigger();
    EXPECT_EQ(dm->tblContact->State(), dsInsert);
    dm->tblContact->FieldByName("SURNAME")->SetAsString("Nguyen");
    dm->tblContact->Post();
    dm->tblContact->Refresh();
    ASSERT_EQ(dm->tblContact->RecordCount(), 1);
    // Only the start of NOTES is compared, with the template's line breaks as LF and the date-time
    // from the fixed clock.
    EXPECT_TRUE(dm->tblContact->FieldByName("NOTES")->AsString().startsWith(
        "Called=\"" + DateTimeText(fixedNow) +
        "\"\nBy=jsmith\nOutcome=Answered,\"Left message\",\"No answer\""))
        << dm->tblContact->FieldByName("NOTES")->AsString().toStdString();
}

TEST_F(NotesTemplates, PromptsGoThroughTheDialogService) {
    // The input prompt comes first in the requests even though the date answer was queued first,
    // so each prompt kind takes its own queued answer.
    dialogs.AnswerDate(QDate(2026, 4, 1));
    dialogs.AnswerInput(QString("$ 99"));
    dm->tblContact->First();
    form->KeywordsMemo->SetText(QString());
    templateItem("Quote")->trigger();
    // The typed "$ 99" appears as "$99", and the Quoted date comes from the fixed clock without a
    // prompt.
    EXPECT_EQ(form->KeywordsMemo->Text(), "Quoted=" + ShortDateText(fixedNow.date()) +
                                              "\nAmount=$99\nFollow up=" + ShortDateText(QDate(2026, 4, 1)) +
                                              "\n");
    ASSERT_EQ(dialogs.Requests().size(), 2u);
    EXPECT_EQ(dialogs.Requests()[0].kind, DialogRecorder::Input);
    EXPECT_EQ(dialogs.Requests()[0].caption, "Input");
    EXPECT_EQ(dialogs.Requests()[0].text, "Amount");
    EXPECT_EQ(dialogs.Requests()[1].kind, DialogRecorder::DatePrompt);
    EXPECT_EQ(dialogs.Requests()[1].caption, "Follow up");
    // The date prompt offers today's date from the fixed clock.
    EXPECT_EQ(dialogs.Requests()[1].date, fixedNow.date());
}

TEST_F(NotesTemplates, WordWrapTogglesAndIsKeptAcrossARestart) {
    ASSERT_NE(form->KeywordsMemo->lineWrapMode(), QPlainTextEdit::NoWrap);
    // Running the popup handler brings the Word Wrap check mark up to date with the memo.
    templateItems();
    EXPECT_TRUE(form->WordWrap1->isChecked());
    form->WordWrap1->trigger();
    EXPECT_EQ(form->KeywordsMemo->lineWrapMode(), QPlainTextEdit::NoWrap);
    templateItems();
    EXPECT_FALSE(form->WordWrap1->isChecked());

    // Destroying and reopening the window checks that the wrap choice is kept and read back on
    // start.
    form.reset();
    openForm();
    EXPECT_EQ(form->KeywordsMemo->lineWrapMode(), QPlainTextEdit::NoWrap);
    // Calling the click handler with no sender toggles wrap back on, and that choice is kept as
    // well.
    form->WordWrapClick(nullptr);
    form.reset();
    openForm();
    EXPECT_NE(form->KeywordsMemo->lineWrapMode(), QPlainTextEdit::NoWrap);
}

TEST_F(NotesTemplates, TheTemplateEditorWindowAndItsTokenMenu) {
    int opened = 0;
    // AnswerModal runs this callback in place of the editor's modal loop, and its return value is
    // the dialog's answer.
    dialogs.AnswerModal([&](QDialog& window) -> TModalResult {
        auto& editor = static_cast<TTemplateForm&>(window);
        ++opened;
        EXPECT_EQ(editor.windowTitle(), "Template Editor");
        EXPECT_EQ(editor.size(), QSize(651, 342));
        // The Tag is the help document number that HelpAction1 asks for later.
        EXPECT_EQ(editor.Tag(), 52);
        QStringList buttons;
        // Only the tool bar's direct buttons, in order. A button with no action is a separator and
        // is written as a dash.
        for (auto* button :
             editor.ToolBar1->findChildren<TToolButton*>(QString(), Qt::FindDirectChildrenOnly))
            buttons << (button->Action() ? button->Action()->Name() : QString("-"));
        EXPECT_EQ(buttons, (QStringList{"CloseFormAction1", "-", "DataSetFirst1", "DataSetPrior1",
                                        "DataSetNext1", "DataSetLast1", "-", "DataSetInsert1",
                                        "DuplicateRecordAction1", "DataSetDelete1", "-", "DataSetCancel1",
                                        "DataSetPost1", "DataSetRefresh1", "-", "HelpAction1"}));
        EXPECT_EQ(editor.DisplayNameEdit->EditLabel()->Caption(), "Display Name:");
        EXPECT_EQ(TApplication::HintOf(editor.DisplayNameEdit),
                  "Display Name|913=This name will be displayed when you right-click in the Notes field. "
                  "[F1 for Help]")
            << "the help tables' hint";
        EXPECT_EQ(editor.KeywordsEditMemo->EditLabel()->Caption(), "Template:");

        editor.KeywordsEditorPopupPopup();
        // Without the submenu the lines below would dereference null, so the callback fails the
        // test and cancels.
        if (!editor.InsertToken1) {
            ADD_FAILURE() << "no Insert Token menu";
            return mrCancel;
        }
        QStringList tokens;
        for (QAction* item : editor.InsertToken1->actions())
            tokens << item->text();
        EXPECT_EQ(tokens, (QStringList{"AUTO_DATE", "AUTO_DATETIME", "AUTO_USER", "DATE", "TIME", "PRICE"}));

        // A new template: a token goes in at the caret and the table into edit.
        editor.DataSetInsert1->Execute();
        editor.DisplayNameEdit->SetText("Meeting");
        editor.KeywordsEditMemo->SetText("When=");
        editor.KeywordsEditMemo->moveCursor(QTextCursor::End);
        // Posting leaves the table in browse, so the token insert below must put it into edit
        // itself.
        editor.DataSetPost1->Execute();
        EXPECT_EQ(dm->tblKeywordsTemps->State(), dsBrowse);
        editor.KeywordsEditMemo->moveCursor(QTextCursor::End);
        // Index 3 is DATE in the token list checked above. It goes in at the caret, at the end of
        // the text.
        editor.InsertToken1->actions()[3]->trigger();
        EXPECT_EQ(dm->tblKeywordsTemps->State(), dsEdit);
        EXPECT_EQ(editor.KeywordsEditMemo->Text(), "When=DATE");
        // Turns PromptForInput on before the post, as the query below confirms.
        editor.PromptCheck->click();
        editor.DataSetPost1->Execute();
        // Showing, moving and hiding the editor stores its geometry, which the second opening
        // checks.
        editor.show();
        editor.setGeometry(40, 30, 700, 400);
        editor.hide(); // the window keeps its place as it closes
        return mrOk;
    });
    form->KeywordsEditor->Execute();
    EXPECT_EQ(opened, 1);
    {
        TnxQuery sql;
        sql.SetDatabase(dm->contactDB);
        sql.SetSQLText(
            "SELECT Template, PromptForInput FROM KeywordsTemplates WHERE DisplayName = 'Meeting'");
        sql.Open();
        EXPECT_EQ(sql.FieldByName("Template")->AsString(), "When=DATE");
        EXPECT_EQ(sql.FieldByName("PromptForInput")->AsString(), "True");
    }
    // The new template is in the notes menu at once.
    EXPECT_NE(templateItem("Meeting"), nullptr);

    // Help opens the window's document; its position comes back the next time.
    std::vector<int> help;
    // Records the help requests instead of opening a document.
    dm->ShowHelpDocument = [&](int id) { help.push_back(id); };
    dialogs.AnswerModal([&](QDialog& window) -> TModalResult {
        auto& editor = static_cast<TTemplateForm&>(window);
        EXPECT_EQ(editor.geometry(), QRect(40, 30, 700, 400));
        editor.HelpAction1->Execute();
        // Toggles PromptForInput off again, which the check after this opening confirms.
        editor.PromptCheck->click();
        editor.DataSetPost1->Execute();
        return mrOk;
    });
    ASSERT_TRUE(dm->tblKeywordsTemps->Locate("DisplayName", "Meeting"));
    form->KeywordsEditor->Execute();
    // Help asked for the document numbered by the editor's Tag.
    EXPECT_EQ(help, std::vector<int>{52});
    dm->tblKeywordsTemps->Refresh();
    ASSERT_TRUE(dm->tblKeywordsTemps->Locate("DisplayName", "Meeting"));
    EXPECT_FALSE(dm->tblKeywordsTemps->FieldByName("PromptForInput")->AsBoolean());
}

TEST_F(NotesTemplates, TheTemplateEditorRightKeepsItClosedOutsideAdvancedMode) {
    // The right is granted, but advanced mode is off, so neither the action nor a direct call of
    // its handler may open the editor.
    dm->FAdminIni->WriteBool("Advanced Allow", "Template Editor", true);
    dm->FAdvancedLogin = false;
    form->KeywordsEditor->Execute();
    form->KeywordsEditorExecute(nullptr);
    for (const auto& request : dialogs.Requests())
        EXPECT_NE(request.kind, DialogRecorder::Modal) << request.text.toStdString();
    // The refusal is logged with the editor's name as the latest log line.
    EXPECT_TRUE(Applog->Log().last().contains("Template Editor")) << Applog->Log().last().toStdString();

    dm->FAdvancedLogin = true;
    dialogs.Clear();
    // With advanced mode on, the same call raises exactly one modal request.
    form->KeywordsEditorExecute(nullptr);
    ASSERT_EQ(dialogs.Requests().size(), 1u);
    EXPECT_EQ(dialogs.Requests()[0].kind, DialogRecorder::Modal);
}

} // namespace
