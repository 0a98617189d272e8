// Rosterly's main window on this machine's own installation with its sample database: opening
// every data set in order behind the splash, the default grid and its columns, a first start on
// the sample contacts, the hints built from the help tables with F1 and the help assistant,
// choosing saved filters and categories, the record counter and the contact buttons, the contact
// record rules (numbers, cleaning, postal addresses, an editor that follows the grid), tagging,
// and the settings and positions kept from one start to the next; advanced mode, its rights and
// the switches between the contact, private and sample databases, and the About box.
#include "Rosterly/ContactMainForm_Arra.h"

#include "Library/cvAdminPassword.h"
#include "Library/cvNexusUtils.h"
#include "Library/cvWinUtils.h"
#include "Rosterly/CRDataModule.h"
#include "Rosterly/HelpAssistForm.h"
#include "Rosterly/ProgSplash.h"
#include "Rosterly/QueryEditForm.h"
#include "tests/support/MailProgramRecorder.h"
#include "tests/support/SampleMainWindow.h"
#include "tests/support/TestSupport.h"

#include "Graphics/CorvaneGlyfs/CorvaneGlyfs.h"
#include "Util Units/cvAppLog.h"
#include "platform/dbengine/Installation.h"
#include "platform/os/DialogService.h"
#include "platform/os/FormStorage.h"
#include "platform/os/SettingsStore.h"
#include "platform/ui/Application.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <random>

#include <sqlite3.h>

namespace {

// Every test of this file and of AdvancedMode builds on StartOnSample; the window itself opens
// only when a test calls openForm, so a test can first change rows, the grid's SQL or the
// administration ini that the opening reads.
class MainWindow : public corvane::test::SampleMainWindow {
protected:
    void SetUp() override { StartOnSample(); }
    void openForm() { OpenMainWindow(); }
    // Chooses a saved filter in the filter box as the user would.
    void choose(const QString& description) {
        // The list is refreshed first so that it includes filters just stored through addFilter or
        // written straight to the table with exec.
        form->QueryComboBoxRefresh();
        const int index = int(form->QueryComboBox->Items().indexOf(description));
        // An ASSERT inside a void helper ends only this helper; the failure is reported with the
        // missing description and the calling test carries on.
        ASSERT_GE(index, 0) << description.toStdString();
        form->QueryComboBox->SetItemIndex(index);
        // The change handler is called directly with the box as sender, so the grid is rebuilt as
        // when the user picks an entry.
        form->QueryComboBoxChange(form->QueryComboBox);
    }
    // Adds a saved filter row (its SQL is tested on post).
    void addFilter(const QString& description, const QString& columns, const QString& conditions,
                   const QString& order = QString()) {
        // The row is appended and posted on the filter table, so it counts as a saved filter at
        // once; an order left out is stored as an empty string.
        TnxTable* filters = dm->tblFilterSQL;
        filters->Append();
        filters->FieldByName("Description")->SetAsString(description);
        filters->FieldByName("ColumnsClause")->SetAsString(columns);
        filters->FieldByName("ConditionsClause")->SetAsString(conditions);
        filters->FieldByName("OrderClause")->SetAsString(order);
        filters->Post();
    }
};

TEST_F(MainWindow, OpensEveryDataSetBehindTheSplashAndShowsTheDefaultGrid) {
    openForm();
    // The dialog recorder keeps every request in order, so the front entry is the first dialog the
    // opening asked for.
    ASSERT_FALSE(dialogs.Requests().empty());
    EXPECT_EQ(dialogs.Requests().front().text, "TProgramSplash") << "the splash runs first, modally";
    const QStringList& log = Applog->Log();
    // Returns the index of the first log line that holds the text, or -1. A missing later line
    // then makes the EXPECT_GT below fail, even when the earlier line is also missing (-1 > -1 is
    // false).
    const auto at = [&](const char* text) {
        for (int i = 0; i < log.size(); ++i)
            if (log[i].contains(QLatin1String(text)))
                return i;
        return -1;
    };
    EXPECT_GE(at("tblHelpContext is open!"), 0);
    EXPECT_GT(at("All datasets open"), at("tblHelpContext is open!"));
    EXPECT_GT(at("Help data loaded!"), at("All datasets open"));
    // Each listed data set must be open once openForm returns; the name in the message tells which
    // one is closed.
    for (TDataSet* dataSet :
         {static_cast<TDataSet*>(dm->tblContact), static_cast<TDataSet*>(dm->qryContact),
          static_cast<TDataSet*>(dm->tblFilterSQL), static_cast<TDataSet*>(dm->tblLabelSheet),
          static_cast<TDataSet*>(dm->tblLabelDesign), static_cast<TDataSet*>(dm->tblQueryCat),
          static_cast<TDataSet*>(dm->tblKeywordsTemps), static_cast<TDataSet*>(dm->tblMaintenance),
          static_cast<TDataSet*>(dm->tblAddrFormats), static_cast<TDataSet*>(dm->tblExprs),
          static_cast<TDataSet*>(dm->tblFuncHelp), static_cast<TDataSet*>(dm->tblHelpContext),
          static_cast<TDataSet*>(dm->tblHelpHint), static_cast<TDataSet*>(dm->tblHelpDocs),
          static_cast<TDataSet*>(dm->tblSMSProfiles)})
        EXPECT_TRUE(dataSet->Active()) << dataSet->Name().toStdString();

    // With no saved filter chosen, the grid runs this default SQL and the clear action has nothing
    // to undo.
    EXPECT_EQ(dm->qryContact->SQLText().trimmed(), "SELECT * FROM Contact ORDER BY Ident");
    EXPECT_FALSE(form->QueryClear->Enabled());
    QStringList titles;
    for (int i = 0; i < form->SQLGrid->Columns().Count(); ++i)
        titles << form->SQLGrid->Columns()[i]->TitleCaption();
    // Titles are compared case-insensitively here, so a column titled "SEQNO" or "SeqNo" fails the
    // check just the same.
    EXPECT_FALSE(titles.contains("Seqno", Qt::CaseInsensitive)) << "SEQNO never gets a column";
    EXPECT_TRUE(titles.contains("Firstname"));
    EXPECT_TRUE(titles.contains("Alternate_Phone"));

    const int count = dm->qryContact->RecordCount();
    dm->qryContact->First();
    // The counter reads " 1  of  N", with two spaces on each side of "of", and N is the grid's
    // record count.
    EXPECT_EQ(form->StatusBar1->Panels()[1]->Text(), QStringLiteral(" 1  of  %1").arg(count));
    // The editor's table must sit on the same SeqNo as the grid row, checked on the first row and
    // again after Next.
    EXPECT_EQ(dm->tblContact->FieldByName("SeqNo")->AsInteger(),
              dm->qryContact->FieldByName("SeqNo")->AsInteger())
        << "the editor shows the grid's contact";
    dm->qryContact->Next();
    EXPECT_EQ(dm->tblContact->FieldByName("SeqNo")->AsInteger(),
              dm->qryContact->FieldByName("SeqNo")->AsInteger());
    EXPECT_EQ(form->SurnameEdit->Text(), dm->qryContact->FieldByName("SURNAME")->AsString());
}

// A new user's first start: the window opens on the contact database, which holds the sample
// database's contacts, the editor on the grid's first.
TEST_F(MainWindow, AFirstStartOpensOnTheSampleContacts) {
    // Closing the database and giving it the contact alias before openForm makes the window open
    // on the contact database rather than on the one the fixture started with.
    dm->contactDB->Close();
    dm->contactDB->SetAliasName(QStringLiteral("rlContact"));
    openForm();
    ASSERT_EQ(dm->contactDB->AliasName(), "rlContact");
    // A second database on the same session reads the sample alias directly, giving the rows the
    // window is compared with.
    TnxDatabase sample;
    sample.SetSession(dm->nxSession1);
    sample.SetAliasName(QStringLiteral("rlSample"));
    // Each row becomes "Ident|Surname|Email", read from the first row to Eof, so both lists
    // compare as plain strings in Ident order.
    const auto rowsOf = [](TDataSet& data) {
        QStringList rows;
        for (data.First(); !data.Eof(); data.Next())
            rows << data.FieldByName("Ident")->AsString() + '|' + data.FieldByName("Surname")->AsString() +
                        '|' + data.FieldByName("Email")->AsString();
        return rows;
    };
    TnxQuery samples;
    samples.SetDatabase(&sample);
    samples.SetSQLText(QStringLiteral("SELECT * FROM Contact ORDER BY Ident"));
    samples.Open();
    const QStringList expected = rowsOf(samples);
    // At least 300 sample rows are required before the two lists are compared.
    ASSERT_GE(expected.size(), 300);
    EXPECT_EQ(rowsOf(*dm->qryContact), expected);

    dm->qryContact->First();
    EXPECT_EQ(form->StatusBar1->Panels()[1]->Text(), QStringLiteral(" 1  of  %1").arg(expected.size()));
    // Section 1 of "Ident|Surname|Email" is the surname of the first contact by Ident.
    EXPECT_EQ(form->SurnameEdit->Text(), expected.first().section('|', 1, 1));
    EXPECT_FALSE(form->SurnameEdit->Text().isEmpty());
}

TEST_F(MainWindow, HintsComeFromTheHelpTables) {
    openForm();
    // These context rows are removed first, so the inserts below cannot collide and context 154 is
    // left with no row at all.
    exec("DELETE FROM rlCommon.HelpContext WHERE ID IN (150, 151, 152, 153, 154, 247)");
    exec("INSERT INTO rlCommon.HelpHint (ID, ShortHint, LongHint) VALUES (9001, 'Surname', 'The family "
         "name')");
    exec("INSERT INTO rlCommon.HelpHint (ID, ShortHint, LongHint) VALUES (9002, '<b>bold</b>', 'Markup stays "
         "text')");
    // Context 150 points at hint 9001 with document 40, 151 at the same hint with document 13, and
    // 152 with document 0. Context 153 points at hint 9999, which has no row, and 247 points at
    // the markup hint 9002.
    exec("INSERT INTO rlCommon.HelpContext (ID, HintID, HelpID) VALUES (150, 9001, 40), (151, 9001, 13), "
         "(152, 9001, 0), (153, 9999, 40), (247, 9002, 40)");
    // The open tables are refreshed so they see the rows that exec wrote behind them.
    dm->tblHelpContext->Refresh();
    dm->tblHelpHint->Refresh();
    // Expected hints have the form "short|context=long". Here only the contexts with document 40
    // (150 and 153) end in " [F1 for Help]". The missing hint row of 153 gives an empty short part
    // and "<LongHint>"; context 154, with no context row, gets the same text without the suffix.
    const struct {
        int context;
        const char* hint;
    } cases[] = {
        {150, "Surname|150=The family name [F1 for Help]"},
        {151, "Surname|151=The family name"},
        {152, "Surname|152=The family name"},
        {153, "|153=<LongHint> [F1 for Help]"},
        {154, "|154=<LongHint>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dm->ControlHint(c.context), c.hint) << c.context;
    // A menu item's hint never carries the F1 suffix, even for context 150, and context 154 gives
    // an empty string.
    EXPECT_EQ(dm->MenuItemHint(150), "Surname|150=The family name");
    EXPECT_EQ(dm->MenuItemHint(154), "") << "a menu item without a context row gets no hint";

    // Controls of the window: an own context, a container's context, an action's context.
    SetHelpContextOf(form->SurnameEdit, 150);
    // The toolbar is a container with its own context, used to check that containers are skipped.
    SetHelpContextOf(form->NavToolbar, 150);
    // The next-record action gets context 247 while its toolbar button is given 150. The button's
    // hint below is built from the action's 247, so an action's context takes precedence over the
    // button's own.
    form->DataSetNext1->SetHelpContext(247);
    auto* next = qobject_cast<TToolButton*>(FindComponent(form.get(), "NextButton"));
    ASSERT_NE(next, nullptr);
    SetHelpContextOf(next, 150);
    // The rebuild goes over the window's controls and sets each one's hint from the help tables as
    // they stand now.
    dm->UpdateFormHints(form.get());
    EXPECT_EQ(TApplication::HintOf(form->SurnameEdit), "Surname|150=The family name [F1 for Help]");
    // The tooltip holds only the short part before '|'.
    EXPECT_EQ(form->SurnameEdit->toolTip(), "Surname");
    EXPECT_EQ(TApplication::HintOf(form->NavToolbar), "") << "containers get no hint";
    EXPECT_EQ(TApplication::HintOf(next), "<b>bold</b>|247=Markup stays text [F1 for Help]");
    EXPECT_FALSE(next->toolTip().contains("<b>")) << "stored markup is shown as plain text";
    // Flipping the action's enabled state lets the action update its button; the hint built from
    // the tables must survive that.
    form->DataSetNext1->SetEnabled(!form->DataSetNext1->Enabled());
    EXPECT_EQ(TApplication::HintOf(next), "<b>bold</b>|247=Markup stays text [F1 for Help]")
        << "a change of the action keeps the built hint";

    // The status bar shows the long text behind the number.
    Application().SetHint("150=" + QString(150, 'L'));
    dm->StatusBar1Hint(form->StatusBar1);
    EXPECT_EQ(form->StatusBar1->Panels()[0]->Text(), QString(100, 'L'));
    Application().SetHint("154=<LongHint>");
    dm->StatusBar1Hint(form->StatusBar1);
    EXPECT_EQ(form->StatusBar1->Panels()[0]->Text(), "154=<LongHint>");
    Application().SetHint("Close");
    dm->StatusBar1Hint(form->StatusBar1);
    EXPECT_EQ(form->StatusBar1->Panels()[0]->Text(), "");

    // F1 opens the document of the current hint's context, when it has one.
    QList<int> opened;
    // The document opener is replaced by a recorder, so F1 only collects the document IDs it would
    // open.
    dm->ShowHelpDocument = [&](int id) { opened << id; };
    // For each of the five hints, F1 clears callHelp. Only the hint of context 150, whose row
    // names document 40, opens anything, which gives the single 40.
    for (const char* hint :
         {"150=The family name [F1 for Help]", "151=x", "152=x", "154=<LongHint>", "no number"}) {
        Application().SetHint(hint);
        bool callHelp = true;
        dm->AppEventsHelp(0, 0, callHelp);
        EXPECT_FALSE(callHelp);
    }
    EXPECT_EQ(opened, (QList<int>{40}));
}

TEST_F(MainWindow, HelpAssistantAddsTheContextRowAndRebuildsTheHints) {
    openForm();
    // Context 777 is removed so that the assistant starts without a row for it and has to add one.
    exec("DELETE FROM rlCommon.HelpContext WHERE ID = 777");
    dm->tblHelpContext->Refresh();
    SetHelpContextOf(form->CityEdit, 777);
    Application().SetHint("777=<LongHint>");
    bool shown = false;
    // The answer runs when the assistant is shown modally. Its returned mrOk stands for the
    // dialog's result.
    dialogs.AnswerModal([&](QDialog& dialog) {
        shown = true;
        EXPECT_EQ(dialog.windowTitle(), "Help Assistant");
        EXPECT_EQ(HelpAssistFrm->IDEdit->Text(), "777");
        // The maintainer attaches a hint: the short hint's table row, chosen in the box.
        dm->tblHelpContext->Edit();
        dm->tblHelpContext->FieldByName("HintID")->SetAsInteger(1);
        HelpAssistFrm->OKBtn->Click();
        return mrOk;
    });
    int key = Qt::Key_F12;
    // Ctrl+Shift+Alt+F12 opens the assistant for the context number at the start of the current
    // hint, which is 777 here.
    dm->FormKeyDown(form.get(), key, Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
    EXPECT_TRUE(shown);
    // The row is stored with HintID 1, and CityEdit's hint now starts with hint 1's short text
    // followed by "|777=", without another call to UpdateFormHints.
    EXPECT_EQ(scalar("SELECT HintID FROM rlCommon.HelpContext WHERE ID = 777").toInt(), 1);
    EXPECT_TRUE(
        TApplication::HintOf(form->CityEdit)
            .startsWith(scalar("SELECT ShortHint FROM rlCommon.HelpHint WHERE ID = 1").toString() + "|777="))
        << "the window's hints are rebuilt at once";

    // Cancelling keeps the new row; Ctrl+F12 without Shift does nothing.
    exec("DELETE FROM rlCommon.HelpContext WHERE ID = 778");
    dm->tblHelpContext->Refresh();
    Application().SetHint("778=<LongHint>");
    // The key is set to F12 again so each call below starts from the same key value.
    key = Qt::Key_F12;
    dm->FormKeyDown(form.get(), key, Qt::ControlModifier);
    // Ctrl+F12 without Shift leaves the table unchanged; Ctrl+Shift+F12 below adds the row for 778
    // even with no modal answer queued.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM rlCommon.HelpContext WHERE ID = 778").toInt(), 0);
    dm->FormKeyDown(form.get(), key, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM rlCommon.HelpContext WHERE ID = 778").toInt(), 1);
    Application().SetHint("Close");
    // With a hint that has no leading number, the context cannot be read and FormKeyDown throws
    // EConvertError.
    EXPECT_THROW(dm->FormKeyDown(form.get(), key, Qt::ControlModifier | Qt::ShiftModifier), EConvertError);
}

TEST_F(MainWindow, ChoosingASavedFilterBuildsTheGridAndKeepsColumnWidths) {
    openForm();
    // Four columns are given, including SeqNo. The condition keeps surnames starting with B, and
    // the order is by surname.
    addFilter("Surnames starting with B", "SeqNo, Surname, Firstname, FullName", "Surname LIKE 'B%'",
              "Surname");
    // A filter that fails its test is never stored; one written straight to the table fails
    // when it runs.
    exec("INSERT INTO ContactQueries (Description, ColumnsClause, ConditionsClause) VALUES ('Broken', "
         "'Surname', "
         "'NoSuchColumn = 1')");
    // Refreshed so the filter table sees the row that exec inserted behind it.
    dm->tblFilterSQL->Refresh();

    // The quick filter holds text before the choice, so the test can show that choosing a saved
    // filter empties it.
    form->LMDEdit1->SetText("zz");
    choose("Surnames starting with B");
    EXPECT_EQ(form->LMDEdit1->Text(), "") << "the quick filter goes first";
    EXPECT_TRUE(form->QueryClear->Enabled());
    EXPECT_EQ(form->GridFilterID(), dm->tblFilterSQL->FieldByName("ID")->Value());
    // The expected count comes from the same condition run straight against the Contact table.
    const int count = scalar("SELECT COUNT(*) FROM Contact WHERE Surname LIKE 'B%'").toInt();
    EXPECT_EQ(dm->qryContact->RecordCount(), count);
    QStringList titles;
    for (int i = 0; i < form->SQLGrid->Columns().Count(); ++i)
        titles << form->SQLGrid->Columns()[i]->TitleCaption();
    // Of "SeqNo, Surname, Firstname, FullName", SeqNo gets no column, which leaves 3 titles with
    // Surname first.
    EXPECT_EQ(titles.first(), "Surname");
    EXPECT_EQ(titles.size(), 3);

    // A column widened by the user keeps its width for every filter that shows it.
    form->SQLGrid->Columns()[0]->SetWidth(333);
    const QString before = dm->qryContact->SQLText();
    // The broken filter's SQL fails when run. An error naming the unknown column is shown, and the
    // grid keeps the SQL it had.
    choose("Broken");
    EXPECT_EQ(dm->qryContact->SQLText(), before) << "a failing filter leaves the grid on its SQL";
    ASSERT_FALSE(dialogs.MessageTexts().isEmpty());
    EXPECT_TRUE(dialogs.MessageTexts().last().contains("NoSuchColumn"));
    // Clearing drops the chosen filter's ID, empties the box's selection and disables the clear
    // action again.
    form->QueryClear->Execute();
    EXPECT_FALSE(form->QueryClear->Enabled());
    EXPECT_TRUE(form->GridFilterID().isNull());
    EXPECT_EQ(form->QueryComboBox->ItemIndex(), -1);
    for (int i = 0; i < form->SQLGrid->Columns().Count(); ++i)
        if (form->SQLGrid->Columns()[i]->FieldName().compare("SURNAME", Qt::CaseInsensitive) == 0) {
            EXPECT_EQ(form->SQLGrid->Columns()[i]->Width(), 333);
        }

    // A grouped result shows its rows while the editor shows no contact.
    exec("INSERT INTO ContactQueries (Description, ColumnsClause, ConditionsClause, OrderClause) VALUES "
         "('Per country', 'Country, COUNT(*) AS Contacts', '', 'Country GROUP BY Country')");
    // Both writes go through SQL, so the filter row never passes the test a post would run on it.
    dm->tblFilterSQL->Refresh();
    // With no order clause and the GROUP BY at the end of the conditions, the query returns one
    // row per country instead of contacts.
    exec("UPDATE ContactQueries SET OrderClause = NULL, ConditionsClause = 'True GROUP BY Country' WHERE "
         "Description = 'Per country'");
    dm->tblFilterSQL->Refresh();
    choose("Per country");
    EXPECT_GT(dm->qryContact->RecordCount(), 0);
    // A grouped row names no single contact, so the editor's table holds no record.
    EXPECT_TRUE(dm->tblContact->IsEmpty()) << "the editor shows no contact";
}

// A grid larger than its first screen: choosing a filter paints the rows without reading them
// all, and the record counter gets the count the engine made once the window is idle; the
// quick filter's rows are counted the same way.
TEST_F(MainWindow, TheRecordCounterOfALargeGridFollowsItsFirstScreen) {
    // This adds 1000 contacts with Ident 1001 to 2000 and surnames Bulk1 to Bulk1000, before the
    // window opens.
    exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000) "
         "INSERT INTO Contact (Ident, FIRSTNAME, SURNAME, MOBILE) SELECT 1000 + i, 'Reader' || i, "
         "'Bulk' || i, '0400 ' || i FROM n");
    openForm();
    // The counter as it stands once the window has been idle (bounded).
    const auto counterWhenIdle = [&](const QString& expected) {
        // Waits at most 100 rounds of 20 ms, about 2 s, for the panel to reach the expected text,
        // then returns whatever the panel shows.
        for (int i = 0; i < 100 && form->StatusBar1->Panels()[1]->Text() != expected; ++i)
            QTest::qWait(20);
        return form->StatusBar1->Panels()[1]->Text().toStdString();
    };
    addFilter("Bulk readers", "SeqNo, Surname, Firstname, Mobile", "Surname LIKE 'Bulk%'", "Surname");
    // The grid is put on Bulk1 before the choice. Bulk1 sorts first by surname, so keeping the
    // user on it puts the counter at row 1.
    ASSERT_TRUE(dm->qryContact->Locate("SURNAME", "Bulk1")); // the user is on a contact of the filter
    choose("Bulk readers");
    EXPECT_EQ(dm->qryContact->FieldByName("SURNAME")->AsString(), "Bulk1");
    // Fewer than 500 of the 1000 rows fetched shows that the choice did not read the whole result
    // to count it.
    EXPECT_LT(dm->qryContact->RowsFetched(), 500) << "the rows were read for a count";
    // Right after the choice the counter holds the row number and an empty count.
    EXPECT_EQ(form->StatusBar1->Panels()[1]->Text().toStdString(), " 1  of  ")
        << "the count comes after the first screen";
    EXPECT_EQ(counterWhenIdle(" 1  of  1000"), " 1  of  1000");
    EXPECT_LT(dm->qryContact->RowsFetched(), 500);
    // Sorted as strings, the second surname is Bulk10, so Next puts the counter at row 2.
    dm->qryContact->Next();
    EXPECT_EQ(form->StatusBar1->Panels()[1]->Text().toStdString(), " 2  of  1000");

    // The quick filter keeps the row the user is on.
    form->LMDEdit1->SetText("Bulk1");
    // "Bulk1" matches Bulk1, Bulk10 to Bulk19, Bulk100 to Bulk199 and Bulk1000: 1 + 10 + 100 + 1 =
    // 112. Bulk10 is still second among them, so the row stays 2.
    EXPECT_EQ(counterWhenIdle(" 2  of  112"), " 2  of  112");
    // Emptying the quick filter brings back all 1000 rows while the user stays on Bulk10, row 2.
    form->LMDEdit1->SetText(QString());
    EXPECT_EQ(counterWhenIdle(" 2  of  1000"), " 2  of  1000");
}

TEST_F(MainWindow, CategoryLimitsTheFilterBox) {
    openForm();
    // The drop-down handler fills the category box from the category table.
    form->QueryFilterComboBoxDropDown(form->QueryFilterComboBox);
    const QStringList categories = form->QueryFilterComboBox->Items();
    ASSERT_FALSE(categories.isEmpty());
    form->QueryComboBoxRefresh();
    // The number of filters with no category chosen, compared again after the clear.
    const int all = form->QueryComboBox->Items().size();
    const QString category = categories.first();
    // The expected count takes the filters whose CatID is the lowest category ID carrying the
    // first category's name.
    const int inCategory =
        scalar("SELECT COUNT(*) FROM ContactQueries WHERE CatID = (SELECT MIN(ID) FROM QueryCategories WHERE "
               "Category = '" +
               category + "')")
            .toInt();
    // The first category is chosen through its change handler, as the user's pick would run it.
    form->QueryFilterComboBox->SetItemIndex(0);
    form->QueryFilterComboBoxChange(form->QueryFilterComboBox);
    form->QueryComboBoxRefresh();
    EXPECT_EQ(form->QueryComboBox->Items().size(), inCategory);
    // Choosing a filter of the category enables the clear action. Clearing must also drop the
    // category limit, so every filter is listed again.
    choose(form->QueryComboBox->Items().first());
    ASSERT_TRUE(form->QueryClear->Enabled());
    form->QueryClear->Execute();
    form->QueryComboBoxRefresh();
    EXPECT_EQ(form->QueryComboBox->Items().size(), all);
}

TEST_F(MainWindow, AFilterInsertedInTheEditorTakesItsPlaceInTheFilterBoxAtOnce) {
    openForm();
    form->QueryComboBoxRefresh();
    const QStringList before = form->QueryComboBox->Items();
    // At least two filters are needed so that there is a second row to insert in front of.
    ASSERT_GE(before.size(), 2);
    // Inserted in front of the second filter, as the filter editor's Insert does.
    TnxTable* filters = dm->tblFilterSQL;
    // First then Next leaves the table on the second row, so Insert opens the new row before it.
    filters->First();
    filters->Next();
    filters->Insert();
    filters->FieldByName("Description")->SetAsString("Newest filter");
    filters->FieldByName("ColumnsClause")->SetAsString("FIRSTNAME, SURNAME");
    filters->Post();
    form->QueryComboBoxRefresh();
    // Though inserted in front of the second row, the new filter is listed after every existing
    // one.
    EXPECT_EQ(form->QueryComboBox->Items(), before + QStringList{"Newest filter"})
        << form->QueryComboBox->Items().join(", ").toStdString();

    // The same order the next start shows.
    form.reset();
    // The window is destroyed and the filter table reopened, so the list is built from stored rows
    // as at a new start.
    dm->tblFilterSQL->Close();
    dm->tblFilterSQL->Open();
    openForm();
    form->QueryComboBoxRefresh();
    EXPECT_EQ(form->QueryComboBox->Items(), before + QStringList{"Newest filter"});
}

TEST_F(MainWindow, TheEditorWidensWithTheWindowAndItsRecordButtonsShowRecordPictures) {
    openForm();
    // Each resize is followed by processEvents so that the layout is applied before widths are
    // read.
    form->resize(1060, 720);
    QCoreApplication::processEvents();
    const int notes = form->KeywordsMemo->width();
    const int postal = form->AltPostalMemo->width();
    form->resize(1360, 720);
    QCoreApplication::processEvents();
    // Widening the window from 1060 to 1360 adds exactly those 300 pixels to both memos.
    EXPECT_EQ(form->KeywordsMemo->width(), notes + 300) << "the notes take the new width";
    EXPECT_EQ(form->AltPostalMemo->width(), postal + 300);
    // The widened notes still end inside the scroll box's viewport.
    EXPECT_LE(form->KeywordsMemo->geometry().right(), form->ScrollBox1->viewport()->width());
    form->resize(700, 720);
    QCoreApplication::processEvents();
    // At 700 pixels the editor keeps a width of 1030 and is scrolled instead of squeezed.
    EXPECT_EQ(form->ScrollBox1->widget()->width(), 1030) << "a narrow window scrolls the editor";

    // Each action's image index must equal the index of the named picture in cvGlyfs's small image
    // list.
    for (const auto& [action, picture] : {std::pair<TAction*, const char*>{form->cvDataSetDelete1, "DB1_DELETE"},
                                          {form->DataSetEdit1, "DB1_EDIT"}})
        EXPECT_EQ(action->ImageIndex(), cvGlyfs->cvImageListS()->FindBitmap(picture)) << picture;
}

TEST_F(MainWindow, ContactRulesOnPost) {
    openForm();
    // The highest Ident is read first; the insert must offer the next one.
    const int maxIdent = scalar("SELECT MAX(Ident) FROM Contact").toInt();
    TnxTable* contact = dm->tblContact;
    form->DataSetInsert1->Execute();
    ASSERT_EQ(contact->State(), dsInsert);
    EXPECT_EQ(contact->FieldByName("Ident")->AsInteger(), maxIdent + 1);
    // A first name of spaces must be stored as NULL, the surname without its space and tab, notes
    // made only of line breaks and a tab as NULL, and "  australia " must still find the
    // Australian format.
    contact->FieldByName("FIRSTNAME")->SetAsString("   ");
    contact->FieldByName("SURNAME")->SetAsString(" Smith\t");
    contact->FieldByName("NOTES")->SetAsString("\r\n  \r\n\t\r\n");
    contact->FieldByName("COUNTRY")->SetAsString("  australia ");
    contact->FieldByName("ADDRESS")->SetAsString("12 Wattle Street");
    contact->FieldByName("CITY")->SetAsString("Ballarat");
    contact->Post();
    // SeqNo is read after the post, because the stored row is the one it identifies.
    const qint64 seqNo = contact->FieldByName("SeqNo")->AsInteger();
    const QString where = QStringLiteral(" FROM Contact WHERE SeqNo = %1").arg(seqNo);
    EXPECT_TRUE(scalar("SELECT FIRSTNAME" + where).isNull());
    EXPECT_EQ(scalar("SELECT SURNAME" + where).toString(), "Smith");
    EXPECT_TRUE(scalar("SELECT NOTES" + where).isNull());
    // The expected address is the stored Australian format run as an SQL expression over this
    // contact's own row and cast to CLOB, which yields the text the post should have stored.
    const QString expected =
        scalar("SELECT CAST(" +
               scalar("SELECT AddressFormat FROM rlCommon.AddressFormats WHERE UPPER(Country) = 'AUSTRALIA'")
                   .toString() +
               " AS CLOB)" + where)
            .toString();
    EXPECT_FALSE(expected.isEmpty());
    EXPECT_EQ(scalar("SELECT POSTAL_ADDRESS" + where).toString(), expected);
    // A NULL result means no other contact holds the same text, so only this row was given the
    // built address.
    EXPECT_TRUE(scalar("SELECT POSTAL_ADDRESS FROM Contact WHERE SeqNo <> " + QString::number(seqNo) +
                       " AND POSTAL_ADDRESS = '" + QString(expected).replace("'", "''") + "'")
                    .isNull())
        << "no other contact got this address";

    // A manual postal address is left alone; a country without a format gets none.
    contact->Edit();
    // With the manual flag set, the typed address is kept as given rather than built from the
    // format.
    contact->FieldByName("MANUAL_POSTAL_ADDRESS")->SetAsBoolean(true);
    contact->FieldByName("POSTAL_ADDRESS")->SetAsString("PO Box 7\r\nBallarat");
    contact->Post();
    EXPECT_EQ(scalar("SELECT POSTAL_ADDRESS" + where).toString(), "PO Box 7\r\nBallarat");
    contact->Edit();
    contact->FieldByName("MANUAL_POSTAL_ADDRESS")->SetAsBoolean(false);
    // Clearing the flag and naming a country with no format stores no address at all.
    contact->FieldByName("COUNTRY")->SetAsString("Atlantis");
    contact->Post();
    EXPECT_TRUE(scalar("SELECT POSTAL_ADDRESS" + where).isNull());
    EXPECT_EQ(dm->qryContact->FieldByName("SeqNo")->AsInteger(), seqNo)
        << "the grid is back on the stored contact";
}

TEST_F(MainWindow, TypingCapitalisesNamesAndButtonsFollowTheContact) {
    openForm();
    // Focus is set first so that the text change counts as the user typing into the field.
    form->SurnameEdit->setFocus();
    form->SurnameEdit->SetText("mcdonald");
    EXPECT_EQ(dm->tblContact->State(), dsEdit) << "typing starts an edit";
    // "mcdonald" is stored capitalised as "McDonald".
    EXPECT_EQ(form->SurnameEdit->Text(), "McDonald");
    // An empty mobile disables the SMS button and a number enables it; an empty email and a web
    // address act the same on their own buttons.
    form->MobileEdit->SetText("");
    EXPECT_FALSE(form->SendSingleSMSBtn->isEnabled());
    form->MobileEdit->SetText("0412 555 019");
    EXPECT_TRUE(form->SendSingleSMSBtn->isEnabled());
    form->EmailEdit->SetText("");
    EXPECT_FALSE(form->EmailCurrentBtn->isEnabled());
    form->InternetEdit->SetText("www.example.com");
    EXPECT_TRUE(form->LaunchURLbtn->isEnabled());
    // Cancel drops the edit, so nothing typed here is posted.
    dm->tblContact->Cancel();
}

TEST_F(MainWindow, SalutationBoxesKeepAStoredValueThatIsNotInTheirList) {
    // Ordering by SeqNo puts the updated contact first in the grid when the window opens.
    dm->qryContact->SetDefaultSQL("SELECT * FROM Contact ORDER BY SeqNo");
    const qint64 first = scalar("SELECT MIN(SeqNo) FROM Contact").toLongLong();
    exec(QStringLiteral("UPDATE Contact SET SALUTE = 'Rev Dr', SALUTE1 = 'mrs' WHERE SeqNo = %1").arg(first));
    openForm();
    ASSERT_EQ(dm->qryContact->FieldByName("SeqNo")->AsInteger(), first);
    // "Rev Dr" is not one of the box's items, yet it is shown; "mrs" keeps its lower case.
    ASSERT_FALSE(form->SaluteDBComboBox->Items().contains("Rev Dr"));
    EXPECT_EQ(form->SaluteDBComboBox->Text(), "Rev Dr");
    EXPECT_EQ(form->Salute1DBComboBox->Text(), "mrs");
    // Editing another field and moving on stores the salutations as they were.
    form->CompanyEdit->setFocus();
    form->CompanyEdit->SetText("Parish Office");
    ASSERT_EQ(dm->tblContact->State(), dsEdit);
    // Focus passes through the salutation box and out again before the move, with the box holding
    // a value from outside its list.
    form->SaluteDBComboBox->setFocus();
    form->CompanyEdit->setFocus();
    // Next posts the edit, and First comes back to the contact to check what was stored.
    dm->qryContact->Next();
    dm->qryContact->First();
    const QString where = QStringLiteral(" FROM Contact WHERE SeqNo = %1").arg(first);
    EXPECT_EQ(scalar("SELECT COMPANY" + where).toString(), "Parish Office");
    EXPECT_EQ(scalar("SELECT SALUTE" + where).toString(), "Rev Dr");
    EXPECT_EQ(scalar("SELECT SALUTE1" + where).toString(), "mrs");
    EXPECT_EQ(form->SaluteDBComboBox->Text(), "Rev Dr");
}

TEST_F(MainWindow, PostThatFailsWhileMovingIsShownAndTheGridStaysOnTheContact) {
    openForm();
    dm->qryContact->First();
    const qint64 edited = dm->qryContact->FieldByName("SeqNo")->AsInteger();
    form->SurnameEdit->setFocus();
    form->SurnameEdit->SetText("Unstorable");
    ASSERT_EQ(dm->tblContact->State(), dsEdit);
    // Without a tag value the row cannot be stored, so the post that the move starts fails.
    dm->tblContact->FieldByName("USER_TAG")->Clear(); // the engine refuses a NULL tag
    const qsizetype shown = dialogs.MessageTexts().size();
    // Moving the grid to the fourth row starts the post of the edited contact.
    form->SQLGrid->setCurrentIndex(form->SQLGrid->model()->index(3, 0));
    ASSERT_EQ(dialogs.MessageTexts().size(), shown + 1) << "the failure is shown once";
    EXPECT_EQ(dialogs.Requests().back().type, mtError);
    EXPECT_EQ(dm->qryContact->FieldByName("SeqNo")->AsInteger(), edited) << "the grid is back on the contact";
    // RecNo counts from 1 and model rows from 0, so the grid's current row is RecNo - 1.
    EXPECT_EQ(form->SQLGrid->currentIndex().row(), dm->qryContact->RecNo() - 1);
    EXPECT_EQ(dm->tblContact->State(), dsEdit);
    EXPECT_EQ(dm->tblContact->FieldByName("SeqNo")->AsInteger(), edited);
    EXPECT_EQ(form->SurnameEdit->Text(), "Unstorable");

    // Corrected, the next move stores it and the editor follows the grid again.
    dm->tblContact->FieldByName("USER_TAG")->SetAsBoolean(false);
    // With the tag set again, the same move now stores the edit and the editor follows the grid.
    form->SQLGrid->setCurrentIndex(form->SQLGrid->model()->index(3, 0));
    EXPECT_EQ(dm->tblContact->State(), dsBrowse);
    EXPECT_EQ(scalar(QStringLiteral("SELECT SURNAME FROM Contact WHERE SeqNo = %1").arg(edited)).toString(),
              "Unstorable");
    EXPECT_EQ(dm->tblContact->FieldByName("SeqNo")->AsInteger(),
              dm->qryContact->FieldByName("SeqNo")->AsInteger());
    // No further message was shown after the first failure.
    EXPECT_EQ(dialogs.MessageTexts().size(), shown + 1);
}

TEST_F(MainWindow, TagAllAsksWithTheCountThatWillChange) {
    openForm();
    dm->FAdminIni->WriteBool("Advanced Allow", "Tag/Un-Tag Records", false); // tagging open to everyone
    // The interface is rebuilt outside advanced mode, with the right just written.
    form->UpdateUserInterface(false);
    addFilter("Surnames starting with C", "Surname", "Surname LIKE 'C%'");
    choose("Surnames starting with C");
    // The count is taken before the quick filter text is typed.
    const int count = dm->qryContact->RecordCount();
    form->LMDEdit1->SetText("Zzyzx");
    // The queued OK answers the question that Tag All asks.
    dialogs.AnswerMessage(mrOk);
    form->actTagAll->Execute();
    // The question ends with the filter's name in brackets and the count taken before the quick
    // filter text. All contacts matching the saved filter are then tagged.
    EXPECT_EQ(dialogs.MessageTexts().last(),
              QStringLiteral("TAG all records in the currently filtered set?\r\r"
                             "[Surnames starting with C]\rRecord count: %1")
                  .arg(count));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM Contact WHERE User_Tag AND Surname LIKE 'C%'").toInt(), count);
    form->QueryClear->Execute();
    // With no filter chosen, the question has no bracketed name, and the count is the whole
    // grid's. Cancel leaves every tag as it was.
    dialogs.AnswerMessage(mrCancel);
    form->actUnTagAll->Execute();
    EXPECT_EQ(dialogs.MessageTexts().last(),
              QStringLiteral("UN-TAG all records in the currently filtered set?\r\rRecord count: %1")
                  .arg(dm->qryContact->RecordCount()));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM Contact WHERE User_Tag AND Surname LIKE 'C%'").toInt(), count)
        << "cancelled: nothing changed";
}

TEST_F(MainWindow, SettingsAndPositionsAreKeptFromOneStartToTheNext) {
    openForm();
    // These limits of the filter and category boxes are checked on a fresh window, before anything
    // is stored.
    EXPECT_EQ(form->QueryComboBox->maxVisibleItems(), 12);
    EXPECT_EQ(form->QueryComboBox->MaxLength(), 32);
    EXPECT_EQ(form->QueryFilterComboBox->MaxLength(), 12);
    EXPECT_TRUE(form->ShowHint());
    // Position and size, word wrap, the toolbar band's place and the first column's width are
    // changed, then the window is closed.
    form->setGeometry(30, 40, 900, 650);
    form->KeywordsMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
    form->ControlBar1->MoveBand(form->QueryToolbar, 5, 1);
    const QPoint barAt = form->QueryToolbar->pos();
    form->SQLGrid->Columns()[0]->SetWidth(211);
    const QString firstColumn = form->SQLGrid->Columns()[0]->FieldName().toUpper();
    form->close();
    // Closing and destroying each leave their own log line, in that order.
    EXPECT_TRUE(Applog->Log().last().contains("Contact form closing"));
    form.reset();
    EXPECT_TRUE(Applog->Log().last().contains("Contact form destroy."));
    // Widths are kept as "FIELDNAME=width", with the field name in upper case.
    EXPECT_TRUE(dm->FColumnWidths->contains(firstColumn + "=211"));

    openForm();
    const QRect stored(30, 40, 900, 650);
    // When the stored rectangle fits the screen it comes back as it was; otherwise only the fitted
    // bounds are checked, with 2 pixels of slack on the width.
    if (TFormStorage::FitIntoScreen(stored) == stored) {
        EXPECT_EQ(form->geometry(), stored);
    } else {
        // A test screen smaller than the stored window: it comes back fitted onto the screen
        // (as far as its least size allows).
        const QRect screen = form->screen()->availableGeometry();
        EXPECT_GE(form->x(), screen.left());
        EXPECT_GE(form->y(), screen.top());
        EXPECT_LE(form->x(), stored.x());
        EXPECT_LE(form->width(), std::max(screen.width(), form->minimumSizeHint().width()) + 2);
    }
    EXPECT_EQ(form->KeywordsMemo->lineWrapMode(), QPlainTextEdit::NoWrap);
    EXPECT_EQ(form->QueryToolbar->pos(), barAt);
    EXPECT_EQ(form->SQLGrid->Columns()[0]->Width(), 211);
}

TEST_F(MainWindow, MenusHoldEveryItemAndMissingFeaturesSaySo) {
    openForm();
    QStringList tops;
    // The top-level captions keep their '&' accelerator marks; the captions lambda below skips "-"
    // separators.
    for (int i = 0; i < form->MainMenu1->Items()->Count(); ++i)
        tops << form->MainMenu1->Items()->Items(i)->Caption();
    EXPECT_EQ(tops, (QStringList{"&File", "&Edit", "&Tools", "&Print", "&Setup", "&Help"}));
    const auto captions = [](TMenuItem* menu) {
        QStringList list;
        for (int i = 0; i < menu->Count(); ++i)
            if (menu->Items(i)->Caption() != "-")
                list << menu->Items(i)->Caption();
        return list;
    };
    EXPECT_EQ(captions(form->File1), (QStringList{"Exit.."}));
    EXPECT_EQ(captions(form->Edit1),
              (QStringList{"Insert", "Duplicate", "Delete", "First", "Prior", "Next", "Last"}));
    EXPECT_EQ(captions(form->Tools1), (QStringList{"Preferences", "Import", "Export", "Maintenance",
                                                   "Advanced Login", "Private Database"}));
    EXPECT_EQ(captions(form->PrintMenu).first(), "Setup");
    EXPECT_EQ(captions(form->Setup1),
              (QStringList{"Filter Edit", "Field Expressions", "Address Formats", "Template Editor",
                           "Import Business Rules", "Export Business Rules"}));
    EXPECT_EQ(captions(form->Help1), (QStringList{"Sample Database", "About", "SMS Log..."}));
    // Ctrl+N runs the next-record action.
    EXPECT_EQ(form->DataSetNext1->ShortCut(), QKeySequence("Ctrl+N"));

    // Mail All hands the grid's addresses to the mail program (a recording stand-in here).
    corvane::test::MailProgramRecorder mail;
    // With the recorder first on the path, Mail All must call it and must not report the feature
    // as missing.
    mail.PutFirstOnPath();
    dialogs.Clear();
    form->Mail_All->Execute();
    EXPECT_FALSE(mail.Calls().isEmpty());
    EXPECT_FALSE(dialogs.MessageTexts().join(' ').contains("not available yet"));
}

// ---- advanced mode and database switching ----------------------------------------------------
// The program starts on the contact database (a first start's sample contacts and one added);
// the private database holds one other contact, and each database its own administration ini.

class AdvancedMode : public MainWindow {
protected:
    // The contact database is re-aliased before any window opens. Olive and Percy are then added
    // through a second client, so each database holds one contact of its own.
    void SetUp() override {
        MainWindow::SetUp();
        dm->contactDB->Close();
        dm->contactDB->SetAliasName(QStringLiteral("rlContact"));
        addContact("rlContact", "Olive", "Contactdb");
        addContact("rlPrivate", "Percy", "Privatedb");
    }
    // A database of the installation as a second client sees it.
    TnxDatabase* other(const QString& alias) {
        // One database per alias is made on first use and kept in others, all on the same session.
        auto& db = others[alias];
        if (!db) {
            db = std::make_unique<TnxDatabase>();
            db->SetSession(dm->nxSession1);
            db->SetAliasName(alias);
        }
        return db.get();
    }
    void addContact(const QString& alias, const QString& first, const QString& surname) {
        TnxQuery query;
        query.SetDatabase(other(alias));
        // The new Ident is one more than the highest, or 1 in an empty table.
        query.SetSQLText(QStringLiteral("INSERT INTO Contact (Ident, Firstname, Surname) VALUES "
                                        "((SELECT COALESCE(MAX(Ident), 0) + 1 FROM Contact), '%1', '%2')")
                             .arg(first, surname));
        query.ExecSQL();
    }
    // The administration ini of a database, read or written as another client would.
    std::unique_ptr<TNetworkIni> iniOf(const QString& alias) {
        // The table is kept in tables for the whole test because the ini returned below is given
        // only its raw pointer.
        tables.push_back(std::make_unique<TnxTable>());
        tables.back()->SetDatabase(other(alias));
        tables.back()->SetTableName(QStringLiteral("Administration"));
        // The ini lives in the column that the deployment names in the Administration table.
        auto ini = std::make_unique<TNetworkIni>(tables.back().get(), dm->Deployment().AdminIniFieldName);
        // EXPECT rather than ASSERT, since this helper returns a value; a failed load is reported
        // and the test goes on.
        EXPECT_TRUE(ini->LoadIniData());
        return ini;
    }
    void storeIni(const QString& alias, const QStringList& lines) {
        auto ini = iniOf(alias);
        // SetStrings replaces the whole ini with these lines before saving it.
        ini->SetStrings(lines);
        ASSERT_TRUE(ini->SaveIniData());
    }
    QStringList gridSurnames() {
        QStringList names;
        TcvnxQuery* grid = dm->qryContact;
        // An inactive grid gives an empty list. Otherwise the walk leaves the cursor at Eof.
        if (!grid->Active())
            return names;
        for (grid->First(); !grid->Eof(); grid->Next())
            names << grid->FieldByName("Surname")->AsString();
        return names;
    }
    // Every surname of a database as another client reads it, sorted as sortedGridSurnames().
    QStringList surnamesOf(const QString& alias) {
        TnxQuery query;
        query.SetDatabase(other(alias));
        query.SetSQLText(QStringLiteral("SELECT Surname FROM Contact"));
        query.Open();
        QStringList names;
        for (; !query.Eof(); query.Next())
            names << query.Fields(0)->AsString();
        // Sorted so that it compares with the grid's surnames whatever order the grid uses.
        names.sort();
        return names;
    }
    QStringList sortedGridSurnames() {
        QStringList names = gridSurnames();
        names.sort();
        return names;
    }
    QString alias() const { return dm->contactDB->AliasName(); }
    int inputs() const {
        int n = 0;
        // Only input prompts are counted; the bool adds 0 or 1.
        for (const DialogRecorder::Request& request : dialogs.Requests())
            n += request.kind == DialogRecorder::Input;
        return n;
    }

    std::map<QString, std::unique_ptr<TnxDatabase>> others;
    std::vector<std::unique_ptr<TnxTable>> tables;
};

TEST_F(AdvancedMode, ThePasswordOpensAdvancedModeAndAWrongOneShowsTheError) {
    // Only the hash of the password is stored, and both rights are set to 1.
    storeIni("rlContact", {"[Advanced Login]", "Password=" + AdminPassword::Hash("Harbour 7"),
                           "[Advanced Allow]", "Import=1", "Filter Editor=1"});
    openForm();
    EXPECT_FALSE(form->ImportData->Visible());
    EXPECT_FALSE(form->ImportData->Enabled());
    EXPECT_FALSE(form->AdvancedLogin->Checked());

    // A near miss, an empty answer and a very long one are each refused with an error message and
    // leave the import disabled.
    for (const QString& wrong : {QString("Harbour 8"), QString(), QString(100000, QLatin1Char('H'))}) {
        dialogs.AnswerInput(wrong);
        form->AdvancedLogin->Execute();
        EXPECT_FALSE(dm->FAdvancedLogin);
        EXPECT_EQ(dialogs.Requests().back().kind, DialogRecorder::Message);
        EXPECT_EQ(dialogs.MessageTexts().last(), "Incorrect password entered!");
        EXPECT_EQ(dialogs.Requests().back().type, mtError);
        EXPECT_FALSE(form->ImportData->Enabled());
    }
    // A cancelled prompt shows no message and leaves advanced mode off.
    dialogs.AnswerInput(std::nullopt); // cancelled: nothing changes
    const int messages = int(dialogs.MessageTexts().size());
    form->AdvancedLogin->Execute();
    EXPECT_FALSE(dm->FAdvancedLogin);
    EXPECT_EQ(int(dialogs.MessageTexts().size()), messages);

    // Leading spaces, a tab and lower case are still accepted against the hash of "Harbour 7".
    dialogs.AnswerInput("  harbour 7\t");
    form->AdvancedLogin->Execute();
    const DialogRecorder::Request& prompt = dialogs.Requests().back();
    EXPECT_EQ(prompt.kind, DialogRecorder::Input);
    EXPECT_EQ(prompt.caption, "Advanced Login");
    EXPECT_EQ(prompt.text, "Enter Advanced Login Password");
    EXPECT_TRUE(prompt.password);
    EXPECT_TRUE(dm->FAdvancedLogin);
    EXPECT_TRUE(form->ImportData->Visible());
    EXPECT_TRUE(form->ImportData->Enabled());
    EXPECT_TRUE(form->ImportBusRules->Enabled());
    EXPECT_TRUE(form->AdvancedLogin->Checked());

    // Turning it off asks nothing, so the last request is still the login prompt.
    form->AdvancedLogin->Execute(); // off again, without a question
    EXPECT_FALSE(dm->FAdvancedLogin);
    EXPECT_FALSE(form->ImportData->Enabled());
    EXPECT_EQ(dialogs.Requests().back().kind, DialogRecorder::Input);
    // The typed password never reaches the application log, in any case.
    EXPECT_FALSE(Applog->Log().join("\n").contains("harbour 7", Qt::CaseInsensitive));
}

TEST_F(AdvancedMode, NoPasswordTogglesWithoutAPrompt) {
    // No ini, an empty password and a password of spaces all count as no password.
    const QStringList inis[] = {{}, {"[Advanced Login]", "Password="}, {"[Advanced Login]", "Password=   "}};
    for (const QStringList& lines : inis) {
        storeIni("rlContact", lines);
        // The window is opened afresh for each ini, so each one is read at the opening.
        openForm();
        form->AdvancedLogin->Execute();
        EXPECT_TRUE(dm->FAdvancedLogin) << lines.join("|").toStdString();
        EXPECT_TRUE(form->TagAllBtn->isVisible());
        form->AdvancedLogin->Execute();
        EXPECT_FALSE(dm->FAdvancedLogin);
        EXPECT_FALSE(form->TagAllBtn->isVisible());
        EXPECT_EQ(inputs(), 0);
        // The window is destroyed so the next ini is read by a new one.
        form.reset();
    }
}

TEST_F(AdvancedMode, AClearPasswordOfAnOlderVersionIsHashedAtTheFirstLogin) {
    // An ini as an older version stored it, with the password in clear text.
    storeIni("rlContact", {"[Advanced Login]", "Password=letmein", "[Advanced Allow]", "Import=1"});
    openForm();
    // A second client writes Import=0 after the window has opened.
    storeIni("rlContact",
             {"[Advanced Login]", "Password=letmein", "[Advanced Allow]", "Import=0"}); // elsewhere
    // Typed in upper case, it still matches "letmein".
    dialogs.AnswerInput("LETMEIN");
    form->AdvancedLogin->Execute();
    ASSERT_TRUE(dm->FAdvancedLogin);
    auto stored = iniOf("rlContact");
    const QString password = AdminPassword::Stored(*stored);
    EXPECT_TRUE(AdminPassword::IsHashed(password)) << password.toStdString();
    EXPECT_FALSE(stored->GetStrings().join("\n").contains("letmein", Qt::CaseInsensitive));
    // The other client's Import=0 survives, so the ini was read again before the hash was written.
    EXPECT_EQ(stored->ReadString("Advanced Allow", "Import", ""), "0"); // the other change stays
    EXPECT_TRUE(AdminPassword::Verify(password, "letmein"));
}

TEST_F(AdvancedMode, PrivateDatabaseAndBack) {
    // The private database's own rights differ: tagging set to 0 and exporting set to 1.
    storeIni("rlContact", {"[Advanced Allow]", "Private Database=0", "Tag/Un-Tag Records=1"});
    storeIni("rlPrivate", {"[Advanced Allow]", "Private Database=0", "Tag/Un-Tag Records=0", "Export=1"});
    openForm();
    // A saved filter, a category and a quick filter are all active before the switch, so the test
    // can show that each is reset.
    addFilter("Only O", "Surname", "Firstname = 'Olive'");
    choose("Only O");
    form->QueryFilterComboBoxDropDown(form->QueryFilterComboBox);
    ASSERT_GT(form->QueryFilterComboBox->Items().size(), 0);
    form->QueryFilterComboBox->SetItemIndex(0);
    form->QueryFilterComboBoxChange(form->QueryFilterComboBox);
    ASSERT_TRUE(dm->tblFilterSQL->Filtered());
    form->LMDEdit1->SetText("Contact");
    ASSERT_TRUE(dm->qryContact->Filtered());
    const QString caption = form->Caption();
    EXPECT_EQ(caption, ContactFormCaption);
    EXPECT_EQ(gridSurnames(), QStringList{"Contactdb"});

    // The round trip is run once outside and once inside advanced mode; the mode is kept across
    // it.
    for (const bool advanced : {false, true}) {
        dm->FAdvancedLogin = advanced;
        form->UpdateUserInterface(advanced);
        form->PrivateDatabase1->Click();
        EXPECT_EQ(alias(), "rlPrivate");
        EXPECT_EQ(form->Caption(), caption + " [Private Database]");
        EXPECT_TRUE(form->PrivateDatabase1->Checked());
        EXPECT_EQ(dm->FAdvancedLogin, advanced);
        EXPECT_FALSE(form->SampleDatabase1->Visible());
        EXPECT_FALSE(form->SampleDatabase1->Enabled());
        EXPECT_FALSE(form->AdvancedLogin->Visible());
        EXPECT_FALSE(form->AdvancedLogin->Enabled());
        // With tagging set to 0 in the private ini, the button shows whatever the mode.
        EXPECT_TRUE(form->TagAllBtn->isVisible()); // the private database's own rights
        // Export set to 1 there makes the action available only in advanced mode.
        EXPECT_EQ(form->ExportData->Enabled(), advanced);
        EXPECT_EQ(gridSurnames(), QStringList{"Privatedb"});
        EXPECT_TRUE(form->LMDEdit1->Text().isEmpty());
        EXPECT_FALSE(dm->qryContact->Filtered());
        EXPECT_EQ(form->QueryComboBox->ItemIndex(), -1);
        EXPECT_EQ(form->QueryFilterComboBox->ItemIndex(), -1);
        EXPECT_FALSE(dm->tblFilterSQL->Filtered());
        EXPECT_FALSE(form->QueryClear->Enabled());

        // Both items are hidden and disabled here, so neither the sample database nor a login
        // changes anything.
        form->SampleDatabase1->Click(); // unreachable while the private database is open
        form->AdvancedLogin->Execute();
        EXPECT_EQ(alias(), "rlPrivate");
        EXPECT_EQ(dm->FAdvancedLogin, advanced);

        // The second click returns to the contact database.
        form->PrivateDatabase1->Click();
        EXPECT_EQ(alias(), "rlContact");
        EXPECT_EQ(form->Caption(), caption);
        EXPECT_FALSE(form->PrivateDatabase1->Checked());
        EXPECT_EQ(dm->FAdvancedLogin, advanced);
        EXPECT_TRUE(form->SampleDatabase1->Visible());
        EXPECT_TRUE(form->AdvancedLogin->Enabled());
        EXPECT_EQ(form->TagAllBtn->isVisible(), advanced);
        // The default grid of the contact database: its sample contacts and the one added.
        EXPECT_EQ(sortedGridSurnames(), surnamesOf("rlContact"));
        EXPECT_TRUE(gridSurnames().contains("Contactdb"));
        EXPECT_FALSE(gridSurnames().contains("Privatedb"));
    }
}

// Filter Edit makes the editor once and keeps it: after a switch to the private database and
// back it is the same window, opens on the filter the filter box names, stores into the database
// that is open, and the filter box shows the stored name once the editor has closed.
TEST_F(AdvancedMode, TheFilterEditorIsKeptAcrossASwitchAndRefreshesTheFilterBox) {
    for (const char* database : {"rlContact", "rlPrivate"})
        storeIni(database, {"[Advanced Allow]", "Private Database=0", "Filter Editor=0"});
    openForm();
    // QPointer turns null if the editor window is destroyed, which lets each rename check that the
    // same window is reused.
    QPointer<TQueryEditForm> editor;
    // Filter Edit, renaming in the editor the filter it opened on; closed by the title-bar button.
    const auto rename = [&](const QString& opened, const QString& renamed) {
        SCOPED_TRACE(opened.toStdString() + " on " + alias().toStdString());
        // The names are copied into the answer because it runs later, inside the modal call.
        dialogs.AnswerModal([&, opened, renamed](QDialog& d) {
            auto& f = static_cast<TQueryEditForm&>(d);
            // The editor is shown and waited for before the focus and the close act on it.
            f.show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(&f));
            if (!editor)
                editor = &f;
            EXPECT_EQ(&f, editor.data()) << "the same window";
            EXPECT_EQ(f.QueryDescriptionEdit->text(), opened);
            f.QueryDescriptionEdit->setFocus();
            f.QueryDescriptionEdit->SetText(renamed);
            // Closing posts the renamed row; the modal result is read before the window is hidden.
            f.close();
            EXPECT_EQ(dm->tblFilterSQL->State(), dsBrowse) << "posted on close";
            const TModalResult result = f.ModalResult();
            f.hide();
            return result;
        });
        // Once the editor returns, the filter box holds the new name and no longer the old one.
        form->QueryEdit->Execute();
        EXPECT_TRUE(form->QueryComboBox->Items().contains(renamed)) << "the filter box is refreshed";
        EXPECT_FALSE(form->QueryComboBox->Items().contains(opened));
    };
    // Lists the descriptions stored in one database, read by a second client.
    const auto descriptions = [&](const QString& alias) {
        TnxQuery query;
        query.SetDatabase(other(alias));
        query.SetSQLText(QStringLiteral("SELECT Description FROM ContactQueries"));
        query.Open();
        QStringList names;
        for (; !query.Eof(); query.Next())
            names << query.Fields(0)->AsString();
        return names;
    };

    addFilter("Only O", "Surname", "Firstname = 'Olive'");
    choose("Only O");
    rename("Only O", "Olive only");
    ASSERT_FALSE(editor.isNull());

    // Switching to the private database, where the filter edited next is stored.
    form->PrivateDatabase1->Click();
    ASSERT_EQ(alias(), "rlPrivate");
    addFilter("Only P", "Surname", "Firstname = 'Percy'");
    choose("Only P");
    rename("Only P", "Percy only");
    EXPECT_TRUE(descriptions("rlPrivate").contains("Percy only"));
    EXPECT_FALSE(descriptions("rlContact").contains("Percy only"));

    form->PrivateDatabase1->Click();
    ASSERT_EQ(alias(), "rlContact");
    // Back on the contact database, the earlier rename is still there and can be chosen and
    // renamed again.
    choose("Olive only");
    rename("Olive only", "Olive again");
    EXPECT_TRUE(descriptions("rlContact").contains("Olive again"));
    EXPECT_FALSE(descriptions("rlPrivate").contains("Olive again"));
    choose("Olive again");
    EXPECT_EQ(gridSurnames(), QStringList{"Contactdb"});
}

TEST_F(AdvancedMode, TheSampleDatabaseEndsAdvancedModeByEveryRoute) {
    // The contact database has a password; the sample database has none.
    storeIni("rlContact", {"[Advanced Login]", "Password=" + AdminPassword::Hash("secret"),
                           "[Advanced Allow]", "Private Database=0"});
    storeIni("rlSample", {"[Advanced Allow]", "Private Database=0"}); // no password of its own
    openForm();
    dialogs.AnswerInput("secret");
    form->AdvancedLogin->Execute();
    ASSERT_TRUE(dm->FAdvancedLogin);

    // Entering the sample database ends advanced mode and marks the item and the caption.
    form->SampleDatabase1->Click();
    EXPECT_EQ(alias(), "rlSample");
    EXPECT_FALSE(dm->FAdvancedLogin);
    EXPECT_TRUE(form->SampleDatabase1->Checked());
    EXPECT_EQ(form->Caption(), ContactFormCaption + " [Sample Database]");
    EXPECT_FALSE(form->AdvancedLogin->Checked());
    EXPECT_FALSE(gridSurnames().contains("Contactdb"));
    // With no password in the sample's ini, the login is granted without a prompt.
    form->AdvancedLogin->Execute(); // the sample's empty password
    ASSERT_TRUE(dm->FAdvancedLogin);

    // Going back to the contact database ends the mode the sample granted.
    form->SampleDatabase1->Click();
    EXPECT_EQ(alias(), "rlContact");
    EXPECT_FALSE(dm->FAdvancedLogin);
    EXPECT_FALSE(form->SampleDatabase1->Checked());
    EXPECT_EQ(form->Caption(), ContactFormCaption);

    // Through "Private Database" from the sample database, and back to the contact database.
    form->SampleDatabase1->Click();
    // Advanced mode is gained in the sample database before going to the private one.
    form->AdvancedLogin->Execute();
    ASSERT_TRUE(dm->FAdvancedLogin);
    // Going from the sample to the private database also ends the mode.
    form->PrivateDatabase1->Click();
    EXPECT_EQ(alias(), "rlPrivate");
    EXPECT_FALSE(dm->FAdvancedLogin);
    EXPECT_FALSE(form->SampleDatabase1->Checked());
    EXPECT_EQ(form->Caption(), ContactFormCaption + " [Private Database]");
}

// However the user goes through menus and keys, the contact database is never in advanced mode
// without its password having been typed.
TEST_F(AdvancedMode, NoRouteThroughTheSampleCarriesAdvancedModeBack) {
    storeIni("rlContact", {"[Advanced Login]", "Password=" + AdminPassword::Hash("secret"),
                           "[Advanced Allow]", "Private Database=0"});
    storeIni("rlSample", {"[Advanced Allow]", "Private Database=0"});
    storeIni("rlPrivate", {"[Advanced Allow]", "Private Database=0"});
    openForm();
    // Six moves: a wrong login, Alt+T opening the Tools menu, and each database item by click and
    // by its menu action.
    const std::function<void()> steps[] = {
        [&] {
            dialogs.AnswerInput("wrong");
            form->AdvancedLogin->Execute();
        },
        [&] { QTest::keyClick(form.get(), Qt::Key_T, Qt::AltModifier); }, // a menu by its key
        [&] { form->SampleDatabase1->Click(); },
        [&] { form->SampleDatabase1->MenuAction()->trigger(); },
        [&] { form->PrivateDatabase1->Click(); },
        [&] { form->PrivateDatabase1->MenuAction()->trigger(); },
    };
    // A fixed seed replays the same 60 moves on every run, so a failure names a step that can be
    // repeated.
    std::mt19937 random(38);
    for (int step = 0; step < 60; ++step) {
        const std::size_t pick = random() % std::size(steps);
        steps[pick]();
        // Up to five open popups, such as the menu Alt+T opens, are closed with Escape before
        // checking.
        for (int i = 0; i < 5 && QApplication::activePopupWidget(); ++i)
            QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
        // On the contact database advanced mode must be off, and the menu check must always match
        // the mode.
        if (alias() == "rlContact") {
            ASSERT_FALSE(dm->FAdvancedLogin) << "step " << step << ", choice " << pick;
        }
        ASSERT_EQ(form->AdvancedLogin->Checked(), dm->FAdvancedLogin);
    }
}

TEST_F(AdvancedMode, ASwitchLeavesAnotherClientsChangesAlone) {
    // At the start there is no password and import is set to 0.
    storeIni("rlContact", {"[Advanced Allow]", "Private Database=0", "Import=0"});
    storeIni("rlPrivate", {"[Advanced Allow]", "Private Database=0"});
    openForm();
    // Another client changes the rights and sets a password while this program runs.
    storeIni("rlContact", {"[Advanced Login]", "Password=" + AdminPassword::Hash("new"), "[Advanced Allow]",
                           "Private Database=0", "Import=1"});
    // One click switches to the private database and the next one back.
    form->PrivateDatabase1->Click();
    form->PrivateDatabase1->Click();
    auto stored = iniOf("rlContact");
    // The switch has not written over what the other client stored.
    EXPECT_EQ(stored->ReadString("Advanced Allow", "Import", ""), "1");
    EXPECT_TRUE(AdminPassword::Verify(AdminPassword::Stored(*stored), "new"));
    // Import set to 1 now needs advanced mode, which is off.
    EXPECT_FALSE(form->ImportData->Enabled()); // read afresh at the switch
    // The password written by the other client brings a prompt, and the mode stays off.
    form->AdvancedLogin->Execute();
    EXPECT_EQ(inputs(), 1);
    EXPECT_FALSE(dm->FAdvancedLogin);
}

TEST_F(AdvancedMode, AFailedSwitchComesBackToThePreviousDatabase) {
    storeIni("rlContact", {"[Advanced Allow]", "Private Database=0"});
    // The private database's file is found in the data folder of the installation.
    const QString file =
        corvane::dbengine::Installation(DeploymentSettings::Load().DataFolder).FilePath("rlPrivate");
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(file.toUtf8().constData(), &raw), SQLITE_OK);
    // The private database loses QueryCategories through SQLite before the window opens, so
    // opening it at the switch fails.
    ASSERT_EQ(sqlite3_exec(raw, "DROP TABLE QueryCategories", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(raw);
    openForm();
    const QString caption = form->Caption();

    // The failed switch shows an error naming the missing table and returns everything to the
    // contact database.
    form->PrivateDatabase1->Click();
    EXPECT_EQ(alias(), "rlContact");
    EXPECT_EQ(form->Caption(), caption);
    EXPECT_FALSE(form->PrivateDatabase1->Checked());
    EXPECT_TRUE(form->SampleDatabase1->Visible());
    EXPECT_EQ(dialogs.Requests().back().type, mtError);
    EXPECT_TRUE(dialogs.MessageTexts().last().contains("QueryCategories", Qt::CaseInsensitive))
        << dialogs.MessageTexts().last().toStdString();
    EXPECT_EQ(sortedGridSurnames(), surnamesOf("rlContact"));
    EXPECT_TRUE(gridSurnames().contains("Contactdb"));
    // The category table is open again on the contact database.
    EXPECT_TRUE(dm->tblQueryCat->Active());
}

TEST_F(AdvancedMode, GuardedHandlersDoNothingWithoutTheRight) {
    // Every right is set to 1, and the window stays outside advanced mode.
    storeIni("rlContact", {"[Advanced Allow]", "Import=1", "Export=1", "Maintenance=1", "Filter Editor=1",
                           "Expressions Editor=1", "Address Format Editing=1", "Tag/Un-Tag Records=1"});
    openForm();
    dialogs.Clear();
    // Log lines are counted from here, so only the refusals below are matched.
    const int lines = int(Applog->Log().size());
    // The actions are disabled; each handler still checks the right itself, whatever calls it.
    for (TAction* action :
         {form->ImportData, form->ExportData, form->MaintenanceSQL, form->QueryEdit,
          form->EditFieldExpressions, form->EditAddressFormat, form->actTagAll, form->actUnTagAll})
        EXPECT_FALSE(action->Enabled()) << action->Name().toStdString();
    // Each handler is called directly, as any caller could, past the disabled actions.
    form->ImportDataExecute(form->ImportData);
    form->ExportDataExecute(form->ExportData);
    form->MaintenanceSQLExecute(form->MaintenanceSQL);
    form->QueryEditExecute(form->QueryEdit);
    form->EditFieldExpressionsExecute(form->EditFieldExpressions);
    form->EditAddressFormatExecute(form->EditAddressFormat);
    form->actTagUnTagAllExecute(form->actTagAll);
    form->actTagUnTagAllExecute(form->actUnTagAll);
    form->PrivateDatabase1Click(form->PrivateDatabase1);
    EXPECT_TRUE(dialogs.Requests().empty());
    EXPECT_EQ(alias(), "rlContact");
    const QStringList log = Applog->Log().mid(lines);
    // Nine refusals: seven handlers, the tag handler for both of its actions, and the private
    // database switch, whose right this ini does not name.
    EXPECT_EQ(log.filter("Refused without advanced mode").size(), 9) << log.join("\n").toStdString();
}

TEST_F(AdvancedMode, TheAboutBoxNamesTheProgramAndItsVersion) {
    openForm();
    form->About1->Click();
    // The About box is recorded as a request carrying its caption, an index and the text it shows.
    const DialogRecorder::Request& about = dialogs.Requests().back();
    EXPECT_EQ(about.kind, DialogRecorder::About);
    EXPECT_EQ(about.caption, "Rosterly");
    EXPECT_EQ(about.index, 16);
    // The text equals the version string read for the window.
    EXPECT_EQ(about.text, FileVersionString(form.get()));
    EXPECT_FALSE(about.text.isEmpty());
}

} // namespace
