// The CSV import window on this machine's own installation with the sample database: its own
// session, the field-expression table, loading files, the preview of every field type (always
// read-only, one statement), the insert menus, the ".cvSQL" file, the stored settings, and the
// import run with its commits, failures, summary and the clean-up after the window closes.
#include "CSV Import/CSVImportForm.h"

#include "tests/support/DbTestSupport.h"
#include "tests/support/TestSupport.h"

#include "Graphics/CorvaneGlyfs/CorvaneGlyfs.h"
#include "Library/TextDataIO.h"
#include "Library/cvExceptionLogger.h"
#include "Library/cvProgressMgr.h"
#include "Rosterly/CRDataModule.h"
#include "Util Units/cvAppLog.h"
#include "platform/os/DeploymentSettings.h"
#include "platform/os/DialogService.h"
#include "platform/os/ExceptionHub.h"
#include "platform/os/SettingsStore.h"
#include "platform/os/StandardDialogs.h"
#include "platform/ui/Application.h"

#include <QDir>
#include <QFile>
#include <QMenu>
#include <QSplitter>
#include <QTabBar>
#include <gtest/gtest.h>

#include <memory>

using corvane::test::binaryDir;
using corvane::test::homeDir;
using corvane::test::readFile;
using corvane::test::writeFile;

namespace {

// Each test deletes the user settings hive and the deployment settings file first, so stored
// window settings from an earlier test cannot reach this one. The data module is built with a
// callback that returns true for any argument, its connection is asserted, and the contact
// database is closed and given the rlSample alias.
class CsvImport : public ::testing::Test {
protected:
    void SetUp() override {
        QFile::remove(HivePath(HKEY_CURRENT_USER));
        QFile::remove(DeploymentSettings::UserFilePath());
        dm = std::make_unique<TdmCR>(nullptr, [](int) { return true; });
        ASSERT_TRUE(dm->FConnected);
        dm->contactDB->Close();
        dm->contactDB->SetAliasName(QStringLiteral("rlSample"));
        sql = std::make_unique<TnxQuery>();
        sql->SetDatabase(dm->contactDB);
        folder = homeDir() + "/import";
        QDir().mkpath(folder);
    }
    void TearDown() override {
        // Everything is released in the reverse order of creation, so the window and the query go
        // before the data module whose database the query uses.
        form.reset();
        sql.reset();
        dm.reset();
    }

    // The window connected as the main window's Import action connects it.
    void openForm() {
        // The window is pointed at the Contact table of rlSample, using the first server password
        // or an empty string when there is none. dmCSVImport is the global import data module, and
        // its connection is asserted before the test goes on.
        form = std::make_unique<TCSVImportFrm>();
        form->SetFunctionsHelpTable(dm->tblFuncHelp);
        form->ConnectTargetTable(dm->NexusConMgr->ServerName(), dm->NexusConMgr->Port(), "rlSample",
                                 "Contact", dm->Deployment().ServerPasswords.value(0));
        ASSERT_TRUE(dmCSVImport->ServerConnected());
    }
    QString csvFile(const QString& name, const QByteArray& text) {
        const QString path = folder + "/" + name;
        writeFile(path, text);
        return path;
    }
    void load(const QString& path) {
        // The answer is queued before the action, so the open-file dialog that the action shows
        // returns this path.
        recorder.AnswerFile(path);
        form->LoadCSVfileExecute(nullptr);
    }
    // Moves QueryTable to a field's row; the memo then shows its expression.
    void gotoField(const QString& field) {
        // The search ignores case, so "Email" finds the EMAIL row.
        ASSERT_TRUE(dmCSVImport->QueryTable->Locate("FieldName", field, loCaseInsensitive))
            << field.toStdString();
    }
    // Types an expression into the memo as the user does, and answers the preview.
    QString preview(const QString& field, const QString& expression) {
        // Setting the memo's text runs the preview at once, so the preview memo can be read
        // straight afterwards.
        gotoField(field);
        form->QueryMemo->SetText(expression);
        return form->PreviewMemo->Text();
    }
    bool valid(const QString& field) {
        gotoField(field);
        return dmCSVImport->QueryTable->FieldByName("Valid")->AsBoolean();
    }
    QString expression(const QString& field) {
        gotoField(field);
        return dmCSVImport->QueryTable->FieldByName("Query")->AsString();
    }
    // The texts shown in the scrolling text box (the import's process log), in order.
    QStringList textBoxes() const {
        // Only the recorder's text-box requests are kept; messages and file dialogs are skipped.
        QStringList texts;
        for (const auto& r : recorder.Requests())
            if (r.kind == DialogRecorder::TextBox)
                texts << r.text;
        return texts;
    }
    QVariant scalar(const QString& text) { return corvane::test::ScalarOf(*sql, text); }
    // Every contact row as text, to compare before and after.
    QString contacts() {
        // Every column of every row is joined with '|', in SeqNo order, so a change to any value,
        // or an added or removed row, changes the string.
        QString all;
        sql->Close();
        sql->SetSQLText("SELECT * FROM Contact ORDER BY SeqNo");
        sql->Open();
        for (; !sql->Eof(); sql->Next())
            for (int f = 0; f < sql->FieldCount(); ++f)
                all += sql->Fields(f)->AsString() + QLatin1Char('|');
        sql->Close();
        return all;
    }

    std::unique_ptr<TdmCR> dm;
    std::unique_ptr<TnxQuery> sql;
    std::unique_ptr<TCSVImportFrm> form;
    DialogRecorder recorder;
    QString folder;
};

// The header row counts as a source row, so the table gets 4 rows. The second record's quoted
// Notes value holds a line break, and the last record has only a Name.
const QByteArray kPeople = "Name,Phone,Notes\r\n"
                           "Alice Archer,555 0101,\"First line\r\nsecond line\"\r\n"
                           "Bob Baker,555 0102,plain\r\n"
                           "Carol Cole\r\n";

} // namespace

TEST_F(CsvImport, OpensOnItsOwnSessionWithAnExpressionPerContactField) {
    openForm();
    TdmCSVImport* idm = dmCSVImport;
    // The import window uses a separate session, with its own id, from the main data module's.
    EXPECT_NE(idm->nxSession1, dm->nxSession1);
    EXPECT_NE(idm->nxSession1->sessionId(), dm->nxSession1->sessionId());
    EXPECT_EQ(idm->cvNexusConnector1->ConnectionOrder(), "RSWN");
    EXPECT_EQ(idm->cvNexusConnector1->TimeOut(), 250u);
    EXPECT_EQ(idm->cvNexusConnector1->CompressType(), 3);
    EXPECT_EQ(idm->cvNexusConnector1->MaxConnectAttempts(), 100u);

    TnxMemTable* q = idm->QueryTable;
    QStringList names;
    for (q->First(); !q->Eof(); q->Next())
        names << q->FieldByName("FieldName")->AsString();
    EXPECT_FALSE(names.contains("SeqNo", Qt::CaseInsensitive));
    EXPECT_FALSE(names.contains("Internal_Tag", Qt::CaseInsensitive));
    // SeqNo and Internal_Tag get no expression row, so the table has two rows fewer than the
    // Contact table has fields.
    EXPECT_EQ(names.size(), idm->TargetTable->FieldCount() - 2);
    EXPECT_EQ(names.first(), "Ident");
    // The longest contact field name has 21 characters.
    EXPECT_EQ(q->FieldByName("FieldName")->Size(), 23);
    // New rows start with Ident set to Autoinc, User_Tag set to True and every other field empty.
    EXPECT_EQ(expression("Ident"), "Autoinc");
    EXPECT_EQ(expression("User_Tag"), "True");
    EXPECT_EQ(expression("Firstname"), "");
    gotoField("Surname");
    EXPECT_EQ(q->FieldByName("DataType")->AsInteger(), ImportDataType::String);
    EXPECT_EQ(q->FieldByName("DataSize")->AsInteger(), 40);
    gotoField("Notes");
    EXPECT_EQ(q->FieldByName("DataType")->AsInteger(), ImportDataType::Memo);
    gotoField("Manual_Postal_Address");
    EXPECT_EQ(q->FieldByName("DataType")->AsInteger(), ImportDataType::Boolean);
    EXPECT_EQ(form->Caption(), "Corvane CSV Import");
    EXPECT_EQ(form->Tag(), 63);
    EXPECT_EQ(form->HelpContext(), 1100);
}

TEST_F(CsvImport, MainWindowEntryAsksForAFileAtOnceAndLeavesTheMainSessionAlone) {
    dm->tblHelpContext->Open(); // the hint tables, open in the program
    dm->tblHelpHint->Open();
    const QString path = csvFile("people.csv", kPeople);
    const QString before = contacts();
    recorder.AnswerFile(path);
    bool checked = false;
    // The modal answer runs the window in place of its exec. Showing the window asks for the file,
    // so the file request comes after the modal request in the recorder.
    recorder.AnswerModal([&](QDialog& dialog) {
        auto& window = dynamic_cast<TCSVImportFrm&>(dialog);
        window.show(); // showing asks for the file
        checked = true;
        EXPECT_EQ(dmCSVImport->SourceTable->RecordCount(), 4);
        // The first process log line joins the path and the counts with a "\r". The row count
        // includes the header row.
        EXPECT_EQ(window.ProcessLog().value(0), "CSV File loaded: [" + path + "]\rFields: 3 Rows: 4");
        // The window has the program's hints, status bar hints and help assistant key.
        EXPECT_TRUE(TApplication::HintOf(window.QueryMemo).startsWith("Field expression|1126="))
            << TApplication::HintOf(window.QueryMemo).toStdString();
        EXPECT_TRUE(window.StatusBar1->OnHint);
        EXPECT_TRUE(window.OnKeyDown);
        window.ExitExecute(nullptr);
        return window.ModalResult();
    });
    int helped = 0;
    ImportContactData(nullptr, *dm, nullptr, [&](int document) { helped = document; });
    EXPECT_TRUE(checked);
    ASSERT_GE(recorder.Requests().size(), 2u);
    EXPECT_EQ(recorder.Requests()[0].kind, DialogRecorder::Modal);
    const auto& first = recorder.Requests()[1];
    EXPECT_EQ(first.kind, DialogRecorder::OpenFile);
    EXPECT_TRUE(first.file.filter.contains("*.CSV"));
    EXPECT_TRUE(first.file.filter.contains("*.csv"));
    EXPECT_TRUE(dm->contactDB->Active());
    // The import ran on the window's own session, and after the call both the window and the
    // import data module globals are null.
    EXPECT_EQ(contacts(), before);
    EXPECT_TRUE(dmCSVImport.isNull());
    EXPECT_TRUE(CSVImportFrm.isNull());
}

TEST_F(CsvImport, OpeningAndClosingTheWindowThrowsNothing) {
    // Every throw reaches the exception log, caught or not: a window that is only opened and
    // closed again must leave none there.
    dm->tblHelpContext->Open(); // the hint tables, open in the program
    dm->tblHelpHint->Open();
    TcvExceptionLogger logger;
    logger.SetClearLogOnStartup(true);
    logger.Loaded();
    const QString before = logger.GetCurrentLog();
    // A null answer cancels the open-file dialog that showing the window brings up.
    recorder.AnswerFile(std::nullopt);
    recorder.AnswerModal([&](QDialog& dialog) {
        auto& window = dynamic_cast<TCSVImportFrm&>(dialog);
        window.show();
        window.ExitExecute(nullptr);
        return window.ModalResult();
    });
    ImportContactData(nullptr, *dm, nullptr);
    // The log is compared with its state after the startup clear, and any added text is printed on
    // failure.
    EXPECT_EQ(logger.GetCurrentLog(), before) << logger.GetCurrentLog().mid(before.size()).toStdString();
}

TEST_F(CsvImport, LoadingBuildsColumnsAndTabsAndASecondFileKeepsTheExpressions) {
    openForm();
    load(csvFile("people.csv", kPeople));
    TdmCSVImport* idm = dmCSVImport;
    // S1 is the row number added in front of the file's columns F0 to F2.
    ASSERT_EQ(idm->SourceTable->FieldNames(), QStringList({"S1", "F0", "F1", "F2"}));
    ASSERT_EQ(form->CSVDataGrid->Columns().Count(), 3);
    EXPECT_EQ(form->CSVDataGrid->Columns()[0]->FieldName(), "S1");
    // One memo tab is made, for the Notes column, because it holds the value with a line break; a
    // file with no such value gets none (762).
    EXPECT_EQ(form->CSVMemoTabControl->count(), 1);
    EXPECT_EQ(form->CSVMemoData->DataField(), "F2");
    // The status panel follows the source table's position: row 1 after loading and row 4 after
    // Last.
    EXPECT_EQ(form->StatusBar1->Panels()[1]->Text(), " 1 of 4");
    idm->SourceTable->Last();
    EXPECT_EQ(form->StatusBar1->Panels()[1]->Text(), " 4 of 4");
    // The short record's missing values are stored as null (empty text is null in the data layer).
    EXPECT_TRUE(idm->SourceTable->FieldByName("F1")->IsNull());

    preview("Firstname", "F0");
    // Loading a second file replaces the columns but keeps the typed expressions.
    load(csvFile("two.csv", "A,B\r\n1,2\r\n"));
    EXPECT_EQ(expression("Firstname"), "F0");
    EXPECT_EQ(idm->SourceTable->FieldNames(), QStringList({"S1", "F0", "F1"}));
    EXPECT_EQ(form->CSVMemoTabControl->count(), 0);
    form->PopupMenu1Popup(nullptr);
    QStringList captions;
    for (QAction* a : form->Fields->actions())
        captions << a->data().toString();
    // The menu data joins each column name with its header text from the file.
    EXPECT_EQ(captions, QStringList({"S1 [SEQUENCE #]", "F0 [A]", "F1 [B]"}));
    // Each load adds one line to the process log.
    EXPECT_EQ(form->ProcessLog().size(), 2);
}

TEST_F(CsvImport, FailedLoadAddsNoLineKeepsTheExpressionsAndLeavesNoTraceOfTheFileBefore) {
    openForm();
    preview("Firstname", "F0");
    load(csvFile("people.csv", kPeople));
    ASSERT_EQ(form->CSVMemoTabControl->count(), 1);
    // An OK answer is queued for the error message the failed load shows.
    recorder.AnswerMessage(mrOk);
    // The quote is never closed, so the file cannot be parsed.
    load(csvFile("broken.csv", "\"never closed\r\n"));
    // The failed load adds no line to the process log.
    EXPECT_EQ(form->ProcessLog().size(), 1);
    EXPECT_EQ(expression("Firstname"), "F0");
    ASSERT_FALSE(recorder.MessageTexts().isEmpty());
    EXPECT_TRUE(recorder.MessageTexts().last().startsWith("Data import failure!"));
    // Neither the earlier file's columns nor its memo tab stay; no position is shown.
    EXPECT_EQ(form->CSVDataGrid->Columns().Count(), 0);
    EXPECT_EQ(form->CSVDataGrid->model()->columnCount(), 0);
    EXPECT_EQ(form->CSVMemoTabControl->count(), 0);
    EXPECT_EQ(form->CSVMemoData->DataField(), "");
    EXPECT_EQ(form->StatusBar1->Panels()[1]->Text(), "");
    form->StartDataImportExecute(nullptr);
    ASSERT_FALSE(recorder.MessageTexts().isEmpty());
    EXPECT_TRUE(recorder.MessageTexts().last().startsWith("Source data is not loaded."))
        << recorder.MessageTexts().last().toStdString();
    // The next good file loads as ever.
    load(csvFile("two.csv", "A,B\r\n1,2\r\n"));
    EXPECT_EQ(form->CSVDataGrid->Columns().Count(), 3);
    EXPECT_EQ(form->StatusBar1->Panels()[1]->Text(), " 1 of 2");
}

TEST_F(CsvImport, PreviewCastsEachFieldTypeAndMarksRowsValidOrNot) {
    openForm();
    // Name is longer than the 10 characters of Salute, Flag is a boolean text, and Count is a
    // number.
    load(csvFile("values.csv", "Name,Flag,Count\r\n"
                               "A name far longer than ten,True,7\r\n"));
    // Onto the data row (the header is row 1).
    dmCSVImport->SourceTable->Next();
    struct Case {
        const char* field;
        const char* expression;
        QString shown;
        bool valid;
    };
    // An empty shown text means the case checks only that some text is shown, from the engine's
    // message, when the row is invalid. A blank expression is valid and shows nothing. "autoinc "
    // is recognised in spite of its case and its trailing space, but only for the Ident field.
    const QList<Case> cases = {
        {"Firstname", "F0", "A name far longer than ten", true},
        {"Salute", "F0", "A name far", true}, // VARCHAR(10)
        {"User_Tag", "F1", "True", true},
        {"Manual_Postal_Address", "F0", QString(), false}, // junk cast to boolean fails
        {"Ident", "F2", "7", true},
        {"Notes", "F0 || ' ' || F2", "A name far longer than ten 7", true},
        {"Ident", "autoinc ", "<Generated AUTOINC value>", true},
        {"Company", "F9", QString(), false},      // a column the file lacks
        {"Surname", "Autoinc", QString(), false}, // the word is SQL in a string field
        {"Phone", "   ", QString(), true},        // blank writes nothing
    };
    for (const Case& c : cases) {
        const QString shown = preview(c.field, c.expression);
        if (!c.shown.isEmpty()) {
            EXPECT_EQ(shown, c.shown) << c.field << " " << c.expression;
        } else if (!c.valid) {
            EXPECT_FALSE(shown.isEmpty()) << c.field << " shows the engine's message";
        }
        EXPECT_EQ(valid(c.field), c.valid) << c.field << " " << c.expression << ": " << shown.toStdString();
    }
    // Correcting the text tries it again at once; clearing a failed one makes it valid too.
    preview("Company", "F0");
    EXPECT_TRUE(valid("Company"));
    preview("Surname", "");
    EXPECT_TRUE(valid("Surname"));
    // Moving in the source grid tries the current expression again.
    preview("Firstname", "S1");
    // First moves onto the header row, whose S1 is 0, and the preview follows the move.
    dmCSVImport->SourceTable->First();
    EXPECT_EQ(form->PreviewMemo->Text(), "0");
}

// The preview reads the row the source grid stands on, for every row, after a second file
// has replaced the first, and shows nothing for a row still being added.
TEST_F(CsvImport, PreviewReadsTheSourceRowTheGridStandsOn) {
    openForm();
    TnxMemTable* source = dmCSVImport->SourceTable;
    // The expected text is built from the same row's own values, so a preview reading any other
    // row fails here. COALESCE turns a null F0 into "-".
    const auto everyRowShowsItself = [&](const char* file) {
        preview("Notes", "S1 || ':' || COALESCE(F0, '-')");
        int rows = 0;
        for (source->First(); !source->Eof(); source->Next(), ++rows) {
            const QString expected = source->FieldByName("S1")->AsString() + ":" +
                                     (source->FieldByName("F0")->IsNull() ? QStringLiteral("-")
                                                                          : source->FieldByName("F0")->AsString());
            EXPECT_EQ(form->PreviewMemo->Text(), expected) << file << " row " << rows;
        }
        EXPECT_GT(rows, 2) << file;
    };
    // Checking a second file whose values differ shows that the preview reads the current file's
    // rows, not the first file's.
    load(csvFile("people.csv", kPeople));
    everyRowShowsItself("people.csv");
    load(csvFile("others.csv", "Name,Phone,Notes\r\n"
                               "Dora Dale,555 0201,x\r\n"
                               "Ed Ellis,555 0202,y\r\n"
                               "Fay Ford,555 0203,z\r\n"
                               "Gus Grant,555 0204,w\r\n"));
    everyRowShowsItself("others.csv");
    source->Last();
    EXPECT_EQ(form->PreviewMemo->Text(), "4:Gus Grant");

    // While a new, still empty row is being added the preview is empty and the row stays valid.
    // After Cancel the preview reads the last row again (875).
    source->Append();
    preview("Notes", "F0");
    EXPECT_EQ(form->PreviewMemo->Text(), QString());
    EXPECT_TRUE(valid("Notes"));
    source->Cancel();
    preview("Notes", "F0");
    EXPECT_EQ(form->PreviewMemo->Text(), "Gus Grant");
}

TEST_F(CsvImport, OutsideTextNeverChangesATableWhenPreviewed) {
    openForm();
    load(csvFile("people.csv", kPeople));
    const QString before = contacts();
    // Each text adds a second statement, closes the generated SELECT early or leaves a quote
    // unclosed. Each must mark the row invalid, and the contact rows must be unchanged afterwards.
    const QStringList attacks = {
        "F0; DELETE FROM Contact",
        "F0 FROM SourceTable; UPDATE Contact SET Surname = 'x' --",
        "(SELECT 1); DROP TABLE Contact",
        "'it''s",
        "F0 AS Result1 FROM SourceTable; INSERT INTO Contact (Surname) VALUES ('x'); SELECT 1",
    };
    for (const QString& attack : attacks) {
        const QString shown = preview("Company", attack);
        EXPECT_FALSE(valid("Company")) << attack.toStdString() << " -> " << shown.toStdString();
    }
    EXPECT_EQ(contacts(), before);
    // SourceTable exists only in the import session, so the main session's query fails.
    EXPECT_ANY_THROW(scalar("SELECT COUNT(*) FROM SourceTable")) << "the main session sees no import table";
}

TEST_F(CsvImport, FieldsAndFunctionsMenusInsertAtTheCaret) {
    openForm();
    // The "&" in the header tests how the menu text is escaped.
    load(csvFile("people.csv", "Name,A&B\r\nAlice,x\r\n"));
    preview("Company", "UPPER()");
    form->PopupMenu1Popup(nullptr);
    QStringList captions, texts;
    for (QAction* a : form->Fields->actions()) {
        captions << a->data().toString();
        texts << a->text();
    }
    EXPECT_EQ(captions, QStringList({"S1 [SEQUENCE #]", "F0 [Name]", "F1 [A&B]"}));
    // Qt reads a single "&" in an action's text as a shortcut marker, so it is doubled there. The
    // action's data keeps the plain caption.
    EXPECT_EQ(texts.last(), "F1 [A&&B]"); // "&" shown as it stands
    // With the header box unchecked the menu offers the bare column names.
    form->FirstLineFieldNamesCheck->SetChecked(false);
    form->PopupMenu1Popup(nullptr);
    captions.clear();
    for (QAction* a : form->Fields->actions())
        captions << a->data().toString();
    EXPECT_EQ(captions, QStringList({"S1", "F0", "F1"}));

    QTextCursor caret = form->QueryMemo->textCursor();
    // Position 6 falls between "UPPER(" and ")", so inserting F0 there gives UPPER(F0). The source
    // table stands on the header row, so the preview shows NAME.
    caret.setPosition(6);
    form->QueryMemo->setTextCursor(caret);
    form->FieldsClick("F0 [Name]");
    EXPECT_EQ(form->QueryMemo->Text(), "UPPER(F0)");
    EXPECT_EQ(form->PreviewMemo->Text(), "NAME");

    // Functions: the FunctionsHelp rows in table order.
    dm->tblFuncHelp->Open();
    QStringList functions;
    for (dm->tblFuncHelp->First(); !dm->tblFuncHelp->Eof(); dm->tblFuncHelp->Next())
        functions << dm->tblFuncHelp->FieldByName("Name")->AsString();
    ASSERT_FALSE(functions.isEmpty());
    QStringList offered;
    for (QAction* a : form->Functions1->actions())
        offered << a->data().toString();
    EXPECT_EQ(offered, functions);
    ASSERT_TRUE(dm->tblFuncHelp->Locate("Name", functions.first()));
    const QString helper = dm->tblFuncHelp->FieldByName("HelperString")->AsString();
    form->QueryMemo->SetText(QString());
    // The name is matched in spite of its case, and the row's HelperString replaces the cleared
    // text. An unknown name leaves the text unchanged.
    form->Functions1Click(functions.first().toLower());
    EXPECT_EQ(form->QueryMemo->Text(), helper);
    form->Functions1Click("no such function");
    EXPECT_EQ(form->QueryMemo->Text(), helper);
}

TEST_F(CsvImport, SpecificationFileRoundTripsAndIsRefusedWhileARowIsInvalid) {
    openForm();
    load(csvFile("people.csv", kPeople));
    // F9 is not a column of this file, so the Company row is invalid and the save below must be
    // refused without writing a file.
    preview("Company", "F9");
    const QString definition = folder + "/people.cvSQL";
    form->SaveQueryFileExecute(nullptr);
    ASSERT_FALSE(recorder.MessageTexts().isEmpty());
    EXPECT_EQ(recorder.MessageTexts().last(),
              "Some import definition statements contain errors! The import definition cannot be "
              "saved.\r\nFix the problems and then Save.");
    EXPECT_FALSE(QFile::exists(definition));

    preview("Company", "F1");
    // This expression spans two lines, to show that a line break inside an expression survives the
    // save and the load.
    preview("Notes", "F2 ||\r\n' (imported)'");
    preview("Firstname", "F0");
    recorder.AnswerFile(definition);
    form->SaveQueryFileExecute(nullptr);
    ASSERT_TRUE(QFile::exists(definition));
    EXPECT_EQ(form->ProcessLog().last(), "SQL File saved: [" + definition + "]");
    const QString text = QString::fromUtf8(readFile(definition));
    // Each line of the saved file is the field name, the expression and the Valid flag. Field
    // names are written as the table holds them, for example PHONE with an empty expression.
    EXPECT_TRUE(text.startsWith("Ident,Autoinc,True\r\n")) << text.toStdString();
    EXPECT_TRUE(text.contains("\r\nPHONE,,True\r\n")) << text.toStdString();

    // A fresh window reads the same expressions back.
    form.reset();
    openForm();
    recorder.AnswerFile(definition);
    form->LoadQueryFileExecute(nullptr);
    EXPECT_EQ(form->ProcessLog().last(), "SQL File opened: [" + definition + "]");
    EXPECT_EQ(expression("Company"), "F1");
    EXPECT_EQ(expression("Firstname"), "F0");
    EXPECT_EQ(expression("Notes"), "F2 ||\r\n' (imported)'");
    // Opening the file sets the open dialog's initial folder to the file's folder.
    EXPECT_EQ(form->PTOpenDlg2.initialDir, folder);
}

TEST_F(CsvImport, SpecificationFileMatchesNamesIgnoringCaseAndKeepsUnnamedRows) {
    openForm();
    load(csvFile("people.csv", kPeople));
    preview("Phone", "F1");
    const QString before = contacts();
    // Names are matched regardless of case. The SeqNo and Internal_Tag rows and an unknown name
    // are ignored. Rows the file does not name, such as Phone, keep their current expressions.
    const QString definition = csvFile("other.cvSQL", "SURNAME,F0,False\r\n"
                                                      "SeqNo,F0,True\r\n"
                                                      "Internal_Tag,F0,True\r\n"
                                                      "Company,F0; DELETE FROM Contact,True\r\n"
                                                      "NoSuchField,F1,True\r\n");
    recorder.AnswerFile(definition);
    form->LoadQueryFileExecute(nullptr);
    EXPECT_EQ(expression("Surname"), "F0");
    EXPECT_TRUE(valid("Surname")); // the flag is not read
    EXPECT_EQ(expression("Phone"), "F1");
    EXPECT_EQ(form->ProcessLog().last(), "SQL File opened: [" + definition + "]");
    // Shown, the loaded second statement fails and marks its row; nothing changed.
    preview("Company", expression("Company"));
    EXPECT_FALSE(valid("Company"));
    EXPECT_EQ(contacts(), before);
}

TEST_F(CsvImport, SecondOpeningRestoresGeometrySplittersHeaderBoxAndFolders) {
    openForm();
    // These settings are saved when the window is destroyed and read back by the next window
    // (1009).
    form->setGeometry(40, 50, 700, 520);
    form->Splitter2->setSizes({150, 550});
    form->FirstLineFieldNamesCheck->SetChecked(false);
    load(csvFile("people.csv", kPeople));
    form->PTSaveDlg1.initialDir = folder + "/specs";
    const QList<int> sizes = form->Splitter2->sizes();
    form.reset();

    openForm();
    EXPECT_EQ(form->size(), QSize(700, 520));
    EXPECT_EQ(form->Splitter2->sizes(), sizes);
    EXPECT_FALSE(form->FirstLineFieldNamesCheck->Checked());
    EXPECT_EQ(form->PTOpenDlg1.initialDir, folder);
    EXPECT_EQ(form->PTSaveDlg1.initialDir, folder + "/specs");

    int document = 0;
    form->OnCallHelpDoc = [&](int d) { document = d; };
    form->HelpAction->Execute();
    // The help action passes the document number, the same value as the window's Tag.
    EXPECT_EQ(document, 63);
}

TEST_F(CsvImport, WindowWithALoadedFileAndAPreviewLooksRight) {
    TcvGlyfs glyphs;
    // A glyph set is installed in the global for painting and removed again before the test ends.
    cvGlyfs = &glyphs;
    openForm();
    form->show();
    load(csvFile("people.csv", kPeople));
    // The test moves onto the first data row; the header is row 1.
    dmCSVImport->SourceTable->Next();
    preview("Company", "UPPER(F0) || ' (' || F1 || ')'");
    EXPECT_EQ(form->PreviewMemo->Text(), "ALICE ARCHER (555 0101)")
        << form->PreviewMemo->Text().toStdString();
    const QString artefacts = binaryDir() + "/test-artifacts";
    QDir().mkpath(artefacts);
    // The screenshot is saved for inspection; the test checks only that writing the file succeeds.
    EXPECT_TRUE(form->grab().save(artefacts + "/CSVImport-preview.png"));
    form.reset();
    cvGlyfs = nullptr;
}

// ---- the import run --------------------------------------------------------------------------

TEST_F(CsvImport, ImportStatementFollowsTheExpressions) {
    openForm();
    load(csvFile("people.csv", kPeople));
    const qint64 highest = scalar("SELECT MAX(Ident) FROM Contact").toLongLong();
    preview("Firstname", "F0");
    preview("Notes", "F2");
    preview("Company", "  ");
    preview("User_Tag", "");
    // Only fields with a non-blank expression get a column, so the blank Company and the empty
    // User_Tag are left out. Ident, still Autoinc, becomes the table's highest Ident plus 1 plus
    // the row's S1; with a highest of 100 the line reads "101+:SeqNo AS Ident". Each value is cast
    // to the field's type.
    EXPECT_EQ(form->BuildImportStatement(),
              QStringList({"INSERT INTO Contact", "(Ident,FIRSTNAME,NOTES)", "(SELECT",
                           QString::number(highest + 1) + "+:SeqNo AS Ident,",
                           "CAST(F0 AS VARCHAR(40)) AS FIRSTNAME,", "CAST(F2 AS CLOB) AS NOTES",
                           "FROM SourceTable WHERE S1 = :SeqNo)"}));
}

TEST_F(CsvImport, RunInsertsRowsWithIdentsAfterTheMaximumAndSkipsTheHeader) {
    openForm();
    sql->SetSQLText("DELETE FROM Contact");
    sql->ExecSQL();
    // One existing contact with Ident 41 fixes the starting point for the new Idents.
    sql->SetSQLText("INSERT INTO Contact (Ident, Surname) VALUES (41, 'Existing')");
    sql->ExecSQL();
    load(csvFile("people.csv", kPeople));
    preview("Surname", "F0");
    preview("Phone", "F1");
    form->StartDataImportExecute(nullptr);
    EXPECT_TRUE(form->ImportCompleted());
    sql->Close();
    sql->SetSQLText(
        "SELECT Ident, Surname, Phone, User_Tag, Manual_Postal_Address FROM Contact ORDER BY SeqNo");
    sql->Open();
    QStringList rows;
    for (; !sql->Eof(); sql->Next())
        rows << sql->Fields(0)->AsString() + "|" + sql->Fields(1)->AsString() + "|" +
                    sql->Fields(2)->AsString() + "|" + sql->Fields(3)->AsString() + "|" +
                    sql->Fields(4)->AsString();
    sql->Close();
    // Ident is 41 + 1 + S1, and S1 is 1 on the first data row after the skipped header, so the
    // rows get 43 to 45. New rows get User_Tag True from its default expression.
    // Manual_Postal_Address has no expression, so it is False.
    EXPECT_EQ(rows, QStringList({"41|Existing||False|False", "43|Alice Archer|555 0101|True|False",
                                 "44|Bob Baker|555 0102|True|False", "45|Carol Cole||True|False"}))
        << rows.join("\n").toStdString();
    const QStringList log = form->ProcessLog();
    EXPECT_TRUE(log.contains("Records imported: 3   Errors: 0")) << log.join("\n").toStdString();
    EXPECT_TRUE(log.contains("Write block size: 100 records"));
    EXPECT_EQ(recorder.Requests().back().kind, DialogRecorder::TextBox);
    ASSERT_FALSE(textBoxes().isEmpty());
    EXPECT_TRUE(textBoxes().last().contains("Records imported: 3   Errors: 0"));

    // Unchecked, the first row is data too and gets the maximum plus one.
    sql->SetSQLText("DELETE FROM Contact WHERE Ident > 41");
    sql->ExecSQL();
    // Without a header every row is data, so S1 0 gives 41 + 1 + 0 = 42.
    load(csvFile("plain.csv", "Dan Dale,555 0104\r\n"));
    form->FirstLineFieldNamesCheck->SetChecked(false);
    form->StartDataImportExecute(nullptr);
    EXPECT_EQ(scalar("SELECT Ident FROM Contact WHERE Surname = 'Dan Dale'").toInt(), 42)
        << recorder.MessageTexts().join("\n---\n").toStdString();
}

TEST_F(CsvImport, RefusedStartShowsEachProblemThenAZeroSummary) {
    openForm();
    // Every expression is blanked, and no file has been loaded.
    for (dmCSVImport->QueryTable->First(); !dmCSVImport->QueryTable->Eof(); dmCSVImport->QueryTable->Next()) {
        dmCSVImport->QueryTable->Edit();
        dmCSVImport->QueryTable->FieldByName("Query")->SetAsString("  ");
        dmCSVImport->QueryTable->Post();
    }
    form->StartDataImportExecute(nullptr);
    const QStringList messages = recorder.MessageTexts();
    ASSERT_EQ(messages.size(), 1);
    // Both problems appear in one message, each on its own line.
    EXPECT_EQ(messages[0],
              "Source data is not loaded. Open the import data file!\nThere is no query data specified!");
    ASSERT_EQ(textBoxes().size(), 1);
    // A refused start still shows the summary with zero counts and counts as a completed import.
    EXPECT_TRUE(
        textBoxes()[0].startsWith("Records imported: 0   Errors: 0\n\nImport Rate:     0.00 Records/Sec"))
        << textBoxes()[0].toStdString();
    EXPECT_TRUE(form->ImportCompleted());
}

TEST_F(CsvImport, FailingRowsAreCountedLoggedAndSkipped) {
    openForm();
    const int before = scalar("SELECT COUNT(*) FROM Contact").toInt();
    load(csvFile("flags.csv", "Name,Flag\r\nAnn,True\r\nBen,maybe\r\nCid,False\r\n"));
    preview("Surname", "F0");
    // The header row's "Flag" fails the boolean cast, so the row is invalid until the preview runs
    // on a data row.
    preview("Manual_Postal_Address", "F1"); // the header row's text fails, but the header is skipped
    EXPECT_FALSE(valid("Manual_Postal_Address"));
    dmCSVImport->SourceTable->Next();
    preview("Manual_Postal_Address", "F1");
    ASSERT_TRUE(valid("Manual_Postal_Address"));
    form->StartDataImportExecute(nullptr);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM Contact").toInt(), before + 2);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM Contact WHERE Surname = 'Ben'").toInt(), 0);
    ASSERT_EQ(form->ExceptionLog().size(), 1);
    // A failure line starts with the row's S1, followed by the raw CSV fields.
    EXPECT_TRUE(form->ExceptionLog()[0].startsWith("2,Ben,maybe\r")) << form->ExceptionLog()[0].toStdString();
    EXPECT_TRUE(form->ProcessLog().contains("Records imported: 2   Errors: 1"));
    EXPECT_FALSE(dmCSVImport->nxDatabase1->InTransaction());

    // A second run inserts the rows again; its summary follows the first.
    form->StartDataImportExecute(nullptr);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM Contact").toInt(), before + 4);
    EXPECT_EQ(form->ProcessLog().count("Records imported: 2   Errors: 1"), 2)
        << recorder.MessageTexts().join("\n---\n").toStdString();
}

TEST_F(CsvImport, BadRowsInsideBlocksAreReportedAndTheRowsAroundThemInserted) {
    // Blocks of three records (the header is record 1): a bad row at a block's start and one in
    // a block's middle. With an expression that names :SeqNo every row runs on
    // its own; without, whole blocks go at once until one fails. The outcome is the same.
    struct Case {
        QString notes;
        QString firstNote; // Notes of the contact from record 2
    };
    // The first case reads only source columns; the second names :SeqNo, so P1, with S1 1, gets
    // "ok #1".
    const QList<Case> cases = {{"F1", "ok"}, {"F1 || ' #' || :SeqNo", "ok #1"}};
    for (const Case& c : cases) {
        openForm();
        sql->SetSQLText("DELETE FROM Contact");
        sql->ExecSQL();
        // There are nine records counting the header. With blocks of three, P3 (record 4) starts
        // the second block and P7 (record 8) sits in the middle of the third.
        load(csvFile("blocks.csv", "Name,Note,Flag\r\n"
                                   "P1,ok,True\r\nP2,ok,False\r\nP3,ok,maybe\r\nP4,ok,True\r\n"
                                   "P5,ok,False\r\nP6,ok,True\r\nP7,ok,junk\r\nP8,ok,False\r\n"));
        dmCSVImport->SourceTable->Next();
        preview("Surname", "F0");
        preview("Notes", c.notes);
        preview("Manual_Postal_Address", "F2");
        ASSERT_TRUE(valid("Notes") && valid("Manual_Postal_Address")) << c.notes.toStdString();
        form->SetCommitBlockSize(3);
        form->StartDataImportExecute(nullptr);

        QStringList rows;
        sql->Close();
        sql->SetSQLText("SELECT Ident, Surname, Manual_Postal_Address FROM Contact ORDER BY SeqNo");
        sql->Open();
        for (; !sql->Eof(); sql->Next())
            rows << sql->Fields(0)->AsString() + "|" + sql->Fields(1)->AsString() + "|" +
                        sql->Fields(2)->AsString();
        sql->Close();
        // Idents follow S1; a failed row leaves its gap.
        EXPECT_EQ(rows, QStringList({"2|P1|True", "3|P2|False", "5|P4|True", "6|P5|False", "7|P6|True",
                                     "9|P8|False"}))
            << c.notes.toStdString() << "\n"
            << rows.join("\n").toStdString();
        EXPECT_EQ(scalar("SELECT Notes FROM Contact WHERE Surname = 'P1'").toString(), c.firstNote);
        const QStringList failures = form->ExceptionLog();
        ASSERT_EQ(failures.size(), 2) << c.notes.toStdString();
        EXPECT_TRUE(failures[0].startsWith("3,P3,ok,maybe\r")) << failures[0].toStdString();
        EXPECT_TRUE(failures[1].startsWith("7,P7,ok,junk\r")) << failures[1].toStdString();
        EXPECT_TRUE(form->ProcessLog().contains("Records imported: 6   Errors: 2"));
        EXPECT_FALSE(dmCSVImport->nxDatabase1->InTransaction());
        form.reset();
    }
}

TEST_F(CsvImport, ExpressionsThatReadAContactSeeTheRowsImportedBeforeThem) {
    // One contact with Ident 10 to start with. An expression that reads a table sees each row
    // imported before its own; one that reads only the source rows is run a block at a time.
    struct Case {
        QString name;
        QByteArray file;                            // with a header row
        QList<QPair<QString, QString>> expressions; // field, expression
        QStringList imported;                       // Ident|Surname|Company in import order
        bool inBlocks;
    };
    // In the first case MAX(Ident) starts at 10, so the rows get 11 to 14, and each count includes
    // the rows inserted before. In the second, the second Ann finds the first one's EMAIL, and Old
    // finds the existing contact's. The third reads only SourceTable, whose 3 rows include the
    // header, so it runs in blocks. The last two cases keep the default Ident, 10 + 1 + S1, giving
    // 12 and up.
    const QList<Case> cases = {
        {"next ident and count",
         "Name\r\nAnn\r\nBen\r\nCid\r\nDee\r\n",
         {{"Ident", "(SELECT MAX(Ident) FROM Contact) + 1"},
          {"Company", "'After ' || (SELECT COUNT(*) FROM Contact)"}},
         {"11|Ann|After 1", "12|Ben|After 2", "13|Cid|After 3", "14|Dee|After 4"},
         false},
        {"duplicate check",
         "Name,Mail\r\nAnn,ann@example.com\r\nAnn,ann@example.com\r\nOld,first@example.com\r\n",
         {{"EMAIL", "F1"},
          {"Company",
           "CASE WHEN EXISTS (SELECT 1 FROM Contact WHERE EMAIL = F1) THEN 'Duplicate' ELSE 'New' END"}},
         {"12|Ann|New", "13|Ann|Duplicate", "14|Old|Duplicate"},
         false},
        {"source rows only",
         "Name\r\nAnn\r\nBen\r\n",
         {{"Company", "F0 || ' of ' || (SELECT COUNT(*) FROM SourceTable) || ', row ' || S1"}},
         {"12|Ann|Ann of 3, row 1", "13|Ben|Ben of 3, row 2"},
         true},
    };
    for (const Case& c : cases) {
        openForm();
        sql->SetSQLText("DELETE FROM Contact");
        sql->ExecSQL();
        sql->SetSQLText("INSERT INTO Contact (Ident, Surname, EMAIL) VALUES (10, 'First', 'first@example.com')");
        sql->ExecSQL();
        load(csvFile("rows.csv", c.file));
        dmCSVImport->SourceTable->Next();
        preview("Surname", "F0");
        for (const auto& [field, text] : c.expressions)
            preview(field, text);
        for (const auto& [field, text] : c.expressions)
            ASSERT_TRUE(valid(field)) << c.name.toStdString() << ": " << field.toStdString();
        form->StartDataImportExecute(nullptr);

        QStringList rows;
        sql->Close();
        sql->SetSQLText("SELECT Ident, Surname, Company FROM Contact WHERE Ident <> 10 ORDER BY SeqNo");
        sql->Open();
        for (; !sql->Eof(); sql->Next())
            rows << sql->Fields(0)->AsString() + "|" + sql->Fields(1)->AsString() + "|" +
                        sql->Fields(2)->AsString();
        sql->Close();
        EXPECT_EQ(rows, c.imported) << c.name.toStdString() << "\n"
                                    << rows.join("\n").toStdString() << "\n"
                                    << form->ExceptionLog().join("\n").toStdString();
        EXPECT_EQ(form->LastRunInBlocks(), c.inBlocks) << c.name.toStdString();
        EXPECT_TRUE(form->ExceptionLog().isEmpty()) << c.name.toStdString();
        form.reset();
    }
}

TEST_F(CsvImport, ExpressionsThatAreNotOneInsertWriteNothing) {
    openForm();
    load(csvFile("people.csv", kPeople));
    const QString before = contacts();
    // Loaded from a file, never shown: each makes the statement something else.
    const QStringList attacks = {
        "F0 FROM SourceTable WHERE S1 = :SeqNo); DELETE FROM Contact; SELECT (1",
        "F0 FROM SourceTable WHERE S1 = :SeqNo) ON CONFLICT DO NOTHING --",
    };
    for (const QString& attack : attacks) {
        // The definition file sets the text without a preview, and the file's True flag is not
        // read.
        const QString definition = csvFile("attack.cvSQL", "Company,\"" + attack.toUtf8() + "\",True\r\n");
        recorder.AnswerFile(definition);
        form->LoadQueryFileExecute(nullptr);
        // After loading, the current expression row is Ident, so the test moves back to the first
        // row before starting.
        ASSERT_EQ(dmCSVImport->QueryTable->FieldByName("FieldName")->AsString(), "Ident");
        dmCSVImport->QueryTable->First();
        form->StartDataImportExecute(nullptr);
        EXPECT_EQ(contacts(), before) << attack.toStdString();
        // Each of the 3 data rows of kPeople fails and is logged, and no contact row changes.
        EXPECT_EQ(form->ExceptionLog().size(), 3)
            << attack.toStdString() << recorder.MessageTexts().join("\n---\n").toStdString();
    }
}

TEST_F(CsvImport, RunCommitsInBlocksAndAStopKeepsOnlyCommittedBlocks) {
    openForm();
    QByteArray text = "Name\r\n";
    for (int i = 1; i <= 7; ++i)
        text += "Person " + QByteArray::number(i) + "\r\n";
    load(csvFile("seven.csv", text));
    preview("Surname", "F0");
    const int before = scalar("SELECT COUNT(*) FROM Contact").toInt();
    form->SetCommitBlockSize(3);
    // Provoke an error outside the row statement when the run reaches record 8 (Person 7).
    dmCSVImport->SourceTable->AfterScroll = [](TDataSet* set) {
        if (set->RecNo() == 8)
            throw EDatabaseError("disk I/O error");
    };
    form->StartDataImportExecute(nullptr);
    dmCSVImport->SourceTable->AfterScroll = nullptr;
    // Records 3 and 6 closed blocks: persons 1 to 5 are committed, person 6 was rolled back.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM Contact").toInt(), before + 5);
    EXPECT_FALSE(dmCSVImport->nxDatabase1->InTransaction());
    // After the failure the run returns the source table to record 1, turns its controls back on,
    // stops the progress display and shows a message giving the committed count.
    EXPECT_EQ(dmCSVImport->SourceTable->RecNo(), 1);
    EXPECT_FALSE(dmCSVImport->SourceTable->ControlsDisabled());
    EXPECT_FALSE(dmCSVImport->QueryTable->ControlsDisabled());
    EXPECT_FALSE(form->cvProgMgr->Running());
    ASSERT_FALSE(recorder.MessageTexts().isEmpty());
    EXPECT_TRUE(recorder.MessageTexts().last().contains("5 records were committed."))
        << recorder.MessageTexts().last().toStdString();
    EXPECT_TRUE(form->ImportCompleted());

    // A block size below 1 counts as 100.
    form->SetCommitBlockSize(0);
    const qsizetype logFrom = Applog->Log().size();
    form->StartDataImportExecute(nullptr);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM Contact").toInt(), before + 12)
        << recorder.MessageTexts().join("\n---\n").toStdString();
    EXPECT_TRUE(Applog->Log().mid(logFrom).join("\n").contains("blocks of 100 records"));
}

TEST_F(CsvImport, CleanUpRunsTheMaintenanceRowsTheSettingsAsk) {
    struct Case {
        bool autoClean;
        bool autoCapitalize;
        QString firstname;  // after the clean-up
        bool postalAddress; // row 4 ran
    };
    // With the clean-up off, Firstname keeps its spaces and capitals and no postal address is
    // made, even though AutoCapitalize is on. With the clean-up on, the spaces go, and the name is
    // capitalised only when AutoCapitalize is set.
    const QList<Case> cases = {
        {false, true, "  ALICE", false},
        {true, false, "ALICE", true},
        {true, true, "Alice", true},
    };
    for (const Case& c : cases) {
        dm->cvReg_LM->WriteValue("Default", "AutoCleanAfterImport", c.autoClean);
        dm->cvReg_CU->WriteValue("Default", "AutoCapitalize", c.autoCapitalize);
        sql->SetSQLText("DELETE FROM Contact");
        sql->ExecSQL();
        sql->SetSQLText(
            "INSERT INTO Contact (Firstname, Surname, Address, City, State, Postcode, Country) VALUES ('  "
            "ALICE', 'Archer', '1 Long Street', 'Sydney', 'NSW', '2000', 'Australia')");
        sql->ExecSQL();
        dm->tblContact->Open();
        CleanUpAfterImport(*dm, nullptr);
        EXPECT_EQ(scalar("SELECT Firstname FROM Contact").toString(), c.firstname)
            << c.autoClean << c.autoCapitalize;
        EXPECT_EQ(!scalar("SELECT Postal_Address FROM Contact").toString().isEmpty(), c.postalAddress);
        EXPECT_EQ(dm->tblContact->RecordCount(), 1);
    }
    // A failing row is logged and the next one still runs.
    sql->SetSQLText("DELETE FROM Contact");
    sql->ExecSQL();
    sql->SetSQLText("INSERT INTO Contact (Firstname, Surname, Address, City, State, Postcode, Country) "
                    "VALUES ('  ALICE', 'Archer', '1 Long Street', 'Sydney', 'NSW', '2000', 'Australia')");
    sql->ExecSQL();
    TnxQuery common;
    common.SetDatabase(dm->commonDB);
    // Row 9 is given a statement on a table that does not exist, and row 5 is removed. The last
    // case's settings, clean-up and capitalising on, still apply.
    common.SetSQLText("UPDATE MaintenanceSQL SET SQL = 'UPDATE NoSuchTable SET x = 1;' WHERE ID = 9");
    common.ExecSQL();
    common.SetSQLText("DELETE FROM MaintenanceSQL WHERE ID = 5");
    common.ExecSQL();
    dm->tblMaintenance->Close();
    const qsizetype logFrom = Applog->Log().size();
    CleanUpAfterImport(*dm, nullptr);
    EXPECT_TRUE(Applog->Log().mid(logFrom).join("\n").contains("Clean-up script 9 failed"));
    // Without row 5 the first name keeps its spaces, yet the postal address is still filled after
    // the failing row 9.
    EXPECT_EQ(scalar("SELECT Firstname FROM Contact").toString(), "  ALICE");
    EXPECT_FALSE(scalar("SELECT Postal_Address FROM Contact").toString().isEmpty());
}

TEST_F(CsvImport, NewUserImportsAFewContactsAndSeesThemInTheGrid) {
    const QString sqlText = "SELECT * FROM Contact ORDER BY Ident";
    dm->qryContact->SetDefaultSQL(sqlText);
    dm->qryContact->SetSQLText(sqlText);
    ASSERT_TRUE(dm->qryContact->Refresh());
    dm->tblContact->Open();
    const int before = dm->qryContact->RecordCount();
    const qint64 highest = scalar("SELECT MAX(Ident) FROM Contact").toLongLong();
    const QString path = csvFile("new.csv", "Name,Company,E-mail\r\n"
                                            "Grace Hopper,Navy Labs,grace@example.org\r\n"
                                            "Alan Turing,\"Bletchley, Park\",alan@example.org\r\n"
                                            "Ada Lovelace,Analytical Engines,ada@example.org\r\n");
    recorder.AnswerFile(path);
    recorder.AnswerModal([&](QDialog& dialog) {
        auto& window = dynamic_cast<TCSVImportFrm&>(dialog);
        window.show();
        // Text is typed through focus, select-all and insert, as a user would, instead of through
        // SetText.
        auto type = [&](const QString& field, const QString& expression) {
            gotoField(field);
            window.QueryMemo->setFocus();
            window.QueryMemo->selectAll();
            window.QueryMemo->insertPlainText(expression);
        };
        type("Surname", "F0");
        type("Company", "F1");
        type("Email", "F2");
        window.StartDataImport->Execute();
        window.Exit->Execute();
        return window.ModalResult();
    });
    ImportContactData(nullptr, *dm, nullptr);

    // The main window's query shows the new rows after the import. The quoted comma in the company
    // name survives as part of one value.
    EXPECT_EQ(dm->qryContact->RecordCount(), before + 3);
    ASSERT_TRUE(dm->qryContact->Locate("Surname", "Alan Turing"));
    EXPECT_EQ(dm->qryContact->FieldByName("Company")->AsString(), "Bletchley, Park");
    EXPECT_EQ(dm->qryContact->FieldByName("Email")->AsString(), "alan@example.org");
    // The second data record has S1 2, so its Ident is highest + 1 + 2; the third gets highest +
    // 4.
    EXPECT_EQ(dm->qryContact->FieldByName("Ident")->AsInteger(), highest + 3);
    ASSERT_TRUE(dm->qryContact->Locate("Surname", "Ada Lovelace"));
    EXPECT_EQ(dm->qryContact->FieldByName("Ident")->AsInteger(), highest + 4);

    ASSERT_EQ(textBoxes().size(), 1);
    EXPECT_TRUE(textBoxes()[0].contains("Records imported: 3   Errors: 0"));
    // The summary text is shown in a text view dialog only to save a screenshot of it.
    TextViewDialog summary("Corvane CSV Import", textBoxes()[0]);
    summary.resize(520, 360);
    summary.show();
    const QString artefacts = binaryDir() + "/test-artifacts";
    QDir().mkpath(artefacts);
    EXPECT_TRUE(summary.grab().save(artefacts + "/CSVImport-summary.png"));
}
