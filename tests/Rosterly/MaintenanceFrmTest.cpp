// The maintenance window on this machine's installation with the sample contacts: opening it
// rewrites row 4 from the address formats and shows the rows offered to users; the current
// script and script files run only when confirmed, all or nothing, with the progress text while
// they run; failing and unreadable files give a clear error box and change nothing.
#include "Rosterly/MaintenanceFrm.h"

#include "Graphics/CorvaneGlyfs/CorvaneGlyfs.h"

#include "Rosterly/CRDataModule.h"
#include "Rosterly/content/PostalAddressScript.h"
#include "platform/ui/ToolBar.h"

#include "tests/support/DbTestSupport.h"
#include "tests/support/TestSupport.h"

#include "Library/cvProgressMgr.h"
#include "platform/os/DialogService.h"
#include "platform/os/SettingsStore.h"
#include "platform/ui/Application.h"
#include "platform/ui/DBControls.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/StatusBar.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Each test gets a fresh data module on the rlSample alias with the contact table and query open,
// a scratch query bound to the contact database, a temporary folder for script files, and a
// DialogRecorder that answers the window's dialogs from queued replies.
class Maintenance : public ::testing::Test {
protected:
    void SetUp() override {
        // Removing the current-user hive and the deployment settings file first means settings an
        // earlier test stored, such as the initial script folder or the window position, cannot
        // reach this one.
        QFile::remove(HivePath(HKEY_CURRENT_USER));
        QFile::remove(DeploymentSettings::UserFilePath());
        // An ASSERT inside makeModule leaves only makeModule, so SetUp still goes on to check the
        // folder; the test is still marked failed.
        makeModule();
        ASSERT_TRUE(folder.isValid());
    }
    void TearDown() override {
        // The scratch query is bound to the module's contact database, so it is released before
        // the module that owns that database.
        sql.reset();
        dm.reset();
    }
    void makeModule() {
        // Also called in the middle of a test to open a second session, so any old query is
        // dropped before the module it points into is replaced.
        sql.reset();
        // The callback given to the module answers true for every value it is asked about.
        dm = std::make_unique<TdmCR>(nullptr, [](int) { return true; });
        ASSERT_TRUE(dm->FConnected);
        // The database is closed before the alias changes, so the tables open against the sample
        // contacts rather than whatever was connected first.
        dm->contactDB->Close();
        dm->contactDB->SetAliasName(QStringLiteral("rlSample"));
        dm->tblContact->Open();
        ASSERT_TRUE(dm->qryContact->OpenDefaultSQL());
        sql = std::make_unique<TnxQuery>();
        sql->SetDatabase(dm->contactDB);
    }
    // Runs one statement on any database, then rebinds the query to the contact database so scalar
    // and snapshot keep reading contacts.
    void exec(TnxDatabase* db, const QString& text) {
        sql->Close();
        sql->SetDatabase(db);
        sql->SetSQLText(text);
        sql->ExecSQL();
        sql->SetDatabase(dm->contactDB);
    }
    QVariant scalar(const QString& text) { return corvane::test::ScalarOf(*sql, text); }
    // Joins every field of every contact, in SeqNo order, with '|' after each value, so comparing
    // two snapshots shows any changed value or any added or removed row.
    QString snapshot() {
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
    // Overwrites the named file in the temporary folder. The file is closed when the QFile goes
    // out of scope, so its bytes are on disk before the path is used, and a failed open is only an
    // EXPECT so the path is still returned.
    QString writeFile(const QString& name, const QByteArray& bytes) {
        const QString path = folder.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
    // Opens the window through the main window's handler and runs `inside` while it is shown.
    void withWindow(const std::function<void(TMaintenanceForm&)>& inside) {
        // The handler runs while the modal window is shown; returning mrOk closes it so
        // MaintenanceExecute returns.
        dialogs.AnswerModal([&](QDialog& dialog) {
            auto* form = qobject_cast<TMaintenanceForm*>(&dialog);
            EXPECT_NE(form, nullptr);
            if (form)
                inside(*form);
            return mrOk;
        });
        MaintenanceExecute(*dm, nullptr);
    }
    // Runs a script file through the window, answering the message box with `answer`.
    void runFile(const QString& path, TModalResult answer = mrOk) {
        // Both answers are queued before OpenSQL runs, because the file dialog and then the
        // confirmation box appear during that one call.
        withWindow([&](TMaintenanceForm& form) {
            dialogs.AnswerFile(path);
            dialogs.AnswerMessage(answer);
            form.OpenSQL->Execute();
        });
    }
    // Reads the folder the window last saved for script files, or an empty string when none was
    // stored.
    QString initialDir() {
        return dm->cvReg_CU->ReadValue("Default", "SQL Initial Dir", QVariant(QString())).toString();
    }

    QTemporaryDir folder;
    DialogRecorder dialogs;
    std::unique_ptr<TdmCR> dm;
    std::unique_ptr<TnxQuery> sql;
};

} // namespace

TEST_F(Maintenance, OpensOnRowFourAmongTheUserRowsRewrittenFromTheFormats) {
    // A row not offered to users, with a destructive script, which must never appear in the
    // navigation below.
    exec(dm->commonDB, "INSERT INTO MaintenanceSQL (ID, Title, Description, SQL, UserMaintenance) VALUES "
                       "(20, 'Hidden', 'Not for users', 'DELETE FROM Contact;', False)");
    // Row 4 is made stale so the test can tell whether opening the window rewrote it.
    exec(dm->commonDB, "UPDATE MaintenanceSQL SET SQL = 'stale' WHERE ID = 4");
    // A country with a doubled apostrophe and a non-ASCII letter checks how the rewritten script
    // quotes and upper-cases country names.
    exec(dm->commonDB, "INSERT INTO AddressFormats (ID, Country, AddressFormat) VALUES "
                       "(100, 'Côte d''Ivoire', 'Address')");

    QList<int> ids;
    QString title;
    withWindow([&](TMaintenanceForm& form) {
        TDataSet* rows = form.DataSource1->DataSet();
        EXPECT_EQ(rows->FieldByName("ID")->AsInteger(), 4);
        title = form.TitleEdit->text();
        EXPECT_TRUE(form.TitleEdit->ReadOnly());
        form.DataSetFirst1->Execute();
        for (;;) {
            ids << int(rows->FieldByName("ID")->AsInteger());
            // The size check stops the loop if navigation never reaches the end.
            if (rows->Eof() || ids.size() > 20)
                break;
            form.DataSetNext1->Execute();
            if (rows->Eof())
                break;
        }
        form.DataSetLast1->Execute();
        EXPECT_EQ(rows->FieldByName("ID")->AsInteger(), 9);
        form.DataSetPrior1->Execute();
        EXPECT_EQ(rows->FieldByName("ID")->AsInteger(), 5);
    });
    // Row 20 is missing because it is not a user row; Last lands on 9 and Prior from there on 5.
    EXPECT_EQ(ids, (QList<int>{1, 2, 3, 4, 5, 9}));
    EXPECT_EQ(title, "Recompute postal addresses");

    // Only opened and closed: row 4 follows the formats, the new one included.
    QList<TAddressFormatRow> formats;
    // Reopening the formats table reads the rows as stored, including the one inserted above.
    dm->tblAddrFormats->Close();
    dm->tblAddrFormats->Open();
    for (dm->tblAddrFormats->First(); !dm->tblAddrFormats->Eof(); dm->tblAddrFormats->Next())
        formats.append({dm->tblAddrFormats->FieldByName("Country")->AsString(),
                        dm->tblAddrFormats->FieldByName("AddressFormat")->AsString()});
    sql->Close();
    sql->SetDatabase(dm->commonDB);
    sql->SetSQLText("SELECT SQL FROM MaintenanceSQL WHERE ID = 4");
    sql->Open();
    const QString row4 = sql->Fields(0)->AsString();
    sql->Close();
    sql->SetDatabase(dm->contactDB);
    EXPECT_EQ(row4, BuildPostalAddressScript(formats));
    // The country appears upper-cased inside a LIKE pattern with its apostrophe still doubled.
    EXPECT_TRUE(row4.contains("LIKE '%CÔTE D''IVOIRE%'"));
}

TEST_F(Maintenance, WithoutRowFourNothingIsWrittenAndTheWindowStillOpens) {
    // With row 4 no longer a user row, the window has no row to rewrite.
    exec(dm->commonDB, "UPDATE MaintenanceSQL SET UserMaintenance = False WHERE ID = 4");
    const QVariant before = [&] {
        sql->Close();
        sql->SetDatabase(dm->commonDB);
        // LIST joins the script of every row into one value, so one comparison shows whether any
        // row changed.
        sql->SetSQLText("SELECT LIST(SQL) FROM MaintenanceSQL");
        sql->Open();
        const QVariant v = sql->Fields(0)->Value();
        sql->Close();
        return v;
    }();
    bool shown = false;
    withWindow([&](TMaintenanceForm&) { shown = true; });
    EXPECT_TRUE(shown);
    sql->Close();
    sql->SetSQLText("SELECT LIST(SQL) FROM MaintenanceSQL");
    sql->Open();
    EXPECT_EQ(sql->Fields(0)->Value(), before);
    sql->Close();
    sql->SetDatabase(dm->contactDB);
}

// The ini setting restricts the window to advanced mode: without the advanced login only a message
// box appears, with it the modal window opens.
TEST_F(Maintenance, ReservedForAdvancedModeWhenTheIniSaysSo) {
    dm->FAdminIni->WriteBool("Advanced Allow", "Maintenance", true);
    MaintenanceExecute(*dm, nullptr);
    ASSERT_EQ(dialogs.Requests().size(), 1u);
    EXPECT_EQ(dialogs.Requests()[0].kind, DialogRecorder::Message);
    dialogs.Clear();
    dm->FAdvancedLogin = true;
    MaintenanceExecute(*dm, nullptr);
    ASSERT_EQ(dialogs.Requests().size(), 1u);
    EXPECT_EQ(dialogs.Requests()[0].kind, DialogRecorder::Modal);
}

TEST_F(Maintenance, StatusPanelZeroFollowsAResize) {
    withWindow([&](TMaintenanceForm& form) {
        form.show();
        // Narrowing as well as widening: panel 1 keeps 400 pixels and panel 0 takes the rest of
        // the bar each time.
        for (int width : {620, 900, 500}) {
            form.resize(width, 276);
            QCoreApplication::processEvents();
            EXPECT_EQ(form.StatusBar1->Panels()[1]->Width(), 400);
            EXPECT_EQ(form.StatusBar1->Panels()[0]->Width(), form.StatusBar1->width() - 400) << width;
        }
        form.resize(620, 276);
        QCoreApplication::processEvents();
        // The picture saved in the build folder is a record of the window's look, not part of the
        // check.
        const QString pictures = corvane::test::binaryDir() + "/test-artifacts";
        QDir().mkpath(pictures);
        EXPECT_TRUE(form.grab().save(pictures + "/maintenance.png"));
    });
}

TEST_F(Maintenance, ControlsShowTheHintsOfTheHelpTablesAndTheStatusBarTheLongOne) {
    // The hints below come from these help tables.
    dm->tblHelpContext->Open(); // as the main window leaves them
    dm->tblHelpHint->Open();
    withWindow([&](TMaintenanceForm& form) {
        const auto buttonHint = [&](TAction* action) {
            for (TToolButton* button : form.ToolBar1->findChildren<TToolButton*>())
                if (button->Action() == action)
                    return TApplication::HintOf(button);
            return QString("no button");
        };
        EXPECT_EQ(buttonHint(form.ExecuteSQL), "Run|801=Run the current maintenance script [F1 for Help]");
        EXPECT_EQ(buttonHint(form.OpenSQL), "Run SQL File|802=Run a script file from disk [F1 for Help]");
        for (TAction* action : std::initializer_list<TAction*>{form.CloseFormAction1, form.DataSetFirst1,
                                                               form.DataSetNext1, form.HelpAction1}) {
            const QString hint = buttonHint(action);
            // Every hint is a short text, '|', a help number 8xx, '=', a long text without '<',
            // and the help suffix.
            EXPECT_TRUE(hint.contains(QRegularExpression("^[^|]+\\|8\\d\\d=[^<]+ \\[F1 for Help\\]$")))
                << action->objectName().toStdString() << ": " << hint.toStdString();
        }
        EXPECT_TRUE(TApplication::HintOf(form.TitleEdit).startsWith("Title|809="));
        EXPECT_TRUE(TApplication::HintOf(form.DescriptionMemo).startsWith("Description|810="));
        // The status bar shows the long text of the current hint.
        Application().SetHint(TApplication::HintOf(form.DescriptionMemo).section('|', 1));
        EXPECT_EQ(form.StatusBar1->Panels()[0]->Text(),
                  "What the current script changes; read it before you run the script [F1 for Help]");
    });
}

TEST_F(Maintenance, KeepsItsPositionAndSizeWithTheOtherWindows) {
    const QRect placed(60, 80, 700, 320);
    withWindow([&](TMaintenanceForm& form) {
        form.show();
        // Closing the window stores this geometry under Form Positions; the second opening must
        // restore both size and place.
        form.setGeometry(placed);
    });
    TRegistryIniFile& store = dm->LMDStorRegVault1->Store();
    EXPECT_EQ(store.ReadInteger("Form Positions\\MaintenanceForm", "Width", 0), 700);
    withWindow([&](TMaintenanceForm& form) {
        form.show();
        QCoreApplication::processEvents();
        EXPECT_EQ(form.size(), placed.size());
        EXPECT_EQ(form.geometry().topLeft(), placed.topLeft()) << "not centred again";
    });
}

TEST_F(Maintenance, ToolBarButtonsShowTheirPictures) {
    TcvGlyfs glyphs;
    // The global glyph set must be installed before the window is built so its actions receive
    // image indices; it is cleared at the end because the local set is destroyed on return.
    cvGlyfs = &glyphs;
    withWindow([&](TMaintenanceForm& form) {
        for (TAction* action : std::initializer_list<TAction*>{
                 form.CloseFormAction1, form.DataSetFirst1, form.DataSetPrior1, form.DataSetNext1,
                 form.DataSetLast1, form.ExecuteSQL, form.OpenSQL, form.HelpAction1}) {
            EXPECT_GE(action->ImageIndex(), 0) << action->objectName().toStdString();
            EXPECT_FALSE(glyphs.cvImageList24S->Pixmap(action->ImageIndex()).isNull())
                << action->objectName().toStdString();
        }
        EXPECT_EQ(form.ToolBar1->Images(), glyphs.cvImageList24S);
        form.show();
        QCoreApplication::processEvents();
        const QString pictures = corvane::test::binaryDir() + "/test-artifacts";
        QDir().mkpath(pictures);
        EXPECT_TRUE(form.grab().save(pictures + "/maintenance-toolbar.png"));
    });
    cvGlyfs = nullptr;
}

TEST_F(Maintenance, CurrentScriptRunsOnlyWhenConfirmedAndTheGridStaysOnItsContact) {
    // The first contact whose postal address is not manual is one the recompute script will
    // rewrite.
    const qint64 seqNo =
        scalar("SELECT MIN(SeqNo) FROM Contact WHERE Manual_Postal_Address = False").toLongLong();
    exec(dm->contactDB,
         QStringLiteral("UPDATE Contact SET Postal_Address = 'stale' WHERE SeqNo = %1").arg(seqNo));
    // The table is refreshed so it sees the stale value, and the query is moved onto that contact
    // so the last check can show it stayed there.
    dm->tblContact->Refresh();
    ASSERT_TRUE(dm->qryContact->Locate("SeqNo", seqNo));
    const QString before = snapshot();

    bool runningDuringRefresh = false;
    QString textDuringRefresh;
    withWindow([&](TMaintenanceForm& form) {
        // A No answer must leave every contact untouched.
        dialogs.AnswerMessage(mrNo);
        form.ExecuteSQL->Execute();
        EXPECT_EQ(snapshot(), before);
        EXPECT_EQ(dialogs.MessageTexts().last(), "Execute the current Maintenance query?");

        // Reads the progress state while the script's refresh of the contact table happens,
        // showing the progress text is still up at that moment.
        dm->tblContact->BeforeRefresh = [&](TDataSet*) {
            runningDuringRefresh = form.ProgMgr->Running();
            textDuringRefresh = form.ProgMgr->Text();
        };
        dialogs.AnswerMessage(mrYes);
        // The window still shows row 4, so confirming runs the recompute script.
        form.ExecuteSQL->Execute();
        EXPECT_FALSE(form.ProgMgr->Running());
    });
    // The hook captures locals of this test, so it is removed before they go out of scope.
    dm->tblContact->BeforeRefresh = nullptr;
    EXPECT_TRUE(runningDuringRefresh);
    EXPECT_EQ(textDuringRefresh, "Running >Recompute postal addresses");
    EXPECT_NE(
        scalar(QStringLiteral("SELECT Postal_Address FROM Contact WHERE SeqNo = %1").arg(seqNo)).toString(),
        "stale");
    EXPECT_EQ(dm->qryContact->FieldByName("SeqNo")->AsInteger(), seqNo);
}

TEST_F(Maintenance, AfterAScriptTheGridTheEditorAndTheCounterAreWhereTheyWere) {
    // More contacts than the grid and the editor read at first, so most rows are still unread
    // when a script runs.
    exec(dm->contactDB, "UPDATE Contact SET Manual_Postal_Address = False");
    QStringList surnames;
    for (int i = 1; i <= 1200; ++i)
        surnames << QStringLiteral("(%1, 'First%1', 'Surname%1', 'AUSTRALIA', False)").arg(100000 + i);
    exec(dm->contactDB,
         "INSERT INTO Contact (Ident, Firstname, Surname, Country, Manual_Postal_Address) VALUES " +
             surnames.join(", "));
    // A single AUSTRALIA format, so every added contact gets an address starting "Recomputed ".
    const QString rowFour = BuildPostalAddressScript({{"AUSTRALIA", "'Recomputed ' || Surname"}});
    dm->tblContact->Refresh();
    dm->qryContact->Refresh();

    QWidget window;
    window.resize(700, 400);
    auto* grid = new TDBGrid(&window);
    grid->setGeometry(0, 0, 700, 400);
    grid->SetDataSource(dm->dsqContact);
    window.show();
    QCoreApplication::processEvents();
    TcvnxQuery* rows = dm->qryContact;

    const QString seqNos =
        QStringLiteral("SELECT LIST(SeqNo) FROM (SELECT SeqNo FROM Contact ORDER BY Ident)");
    const int total = scalar("SELECT COUNT(*) FROM Contact").toInt();
    struct Case {
        const char* name;
        QByteArray script;
        const char* surnameShown; // the postal address of the last contact afterwards
    } cases[] = {
        {"failing", "UPDATE Contact SET Postal_Address = 'half';\r\nUPDATE Contact SET Nowhere = 1;\r\n",
         nullptr},
        {"row four", rowFour.toUtf8(), "Recomputed "},
    };
    for (const Case& c : cases) {
        // Row 700 lies well past the first rows read, so the script runs with most rows still
        // unread.
        rows->SetRecNo(700);
        QCoreApplication::processEvents();
        const qint64 seqNo = rows->FieldByName("SeqNo")->AsInteger();
        ASSERT_EQ(dm->tblContact->FieldByName("SeqNo")->AsInteger(), seqNo) << c.name;
        const int gridRow = grid->currentIndex().row();
        const int scrolled = grid->verticalScrollBar()->value();
        const QString lastBefore = scalar("SELECT Postal_Address FROM Contact WHERE Ident = "
                                          "(SELECT MAX(Ident) FROM Contact)")
                                       .toString();

        runFile(writeFile(QStringLiteral("%1.sql").arg(c.name), c.script));
        QCoreApplication::processEvents();

        // The grid on the same contact, row and scroll position; the editor with it; the counter.
        EXPECT_TRUE(rows->Active()) << c.name;
        EXPECT_TRUE(dm->tblContact->Active()) << c.name;
        EXPECT_EQ(rows->FieldByName("SeqNo")->AsInteger(), seqNo) << c.name;
        EXPECT_EQ(rows->RecNo(), 700) << c.name;
        EXPECT_EQ(grid->currentIndex().row(), gridRow) << c.name;
        EXPECT_EQ(grid->verticalScrollBar()->value(), scrolled) << c.name;
        EXPECT_EQ(dm->tblContact->FieldByName("SeqNo")->AsInteger(), seqNo) << c.name;
        EXPECT_EQ(rows->RecordCount(), total) << c.name;

        // The editor shows its contact as stored now; the rows after it read whole, once each.
        const QString stored =
            scalar(QStringLiteral("SELECT Postal_Address FROM Contact WHERE SeqNo = %1").arg(seqNo))
                .toString();
        EXPECT_EQ(dm->tblContact->FieldByName("Postal_Address")->AsString(), stored) << c.name;
        QStringList read;
        // The size cap stops the loop if the query never reaches its end; each row must appear
        // once, in Ident order.
        for (rows->First(); !rows->Eof() && read.size() <= total; rows->Next())
            read << rows->FieldByName("SeqNo")->AsString();
        // Spaces are removed from the LIST result before it is compared with the comma-joined list
        // read from the grid's query.
        EXPECT_EQ(read.join(","), scalar(seqNos).toString().remove(' ')) << c.name;
        rows->Last();
        // After Last the editor's table shows the contact with the highest Ident, one of the added
        // AUSTRALIA contacts.
        const QString lastShown = dm->tblContact->FieldByName("Postal_Address")->AsString();
        if (c.surnameShown)
            EXPECT_TRUE(lastShown.startsWith(c.surnameShown)) << lastShown.toStdString();
        else
            EXPECT_EQ(lastShown, lastBefore) << c.name;
    }
}

TEST_F(Maintenance, FailingCurrentScriptIsShownWithItsTitle) {
    // Row 5 gets a statement naming a column that does not exist.
    exec(dm->commonDB, "UPDATE MaintenanceSQL SET SQL = 'UPDATE Contact SET Nowhere = 1;' WHERE ID = 5");
    withWindow([&](TMaintenanceForm& form) {
        // Last then Prior lands on row 5, as the first test shows.
        form.DataSetLast1->Execute();
        form.DataSetPrior1->Execute();
        dialogs.AnswerMessage(mrYes);
        form.ExecuteSQL->Execute();
        EXPECT_FALSE(form.ProgMgr->Running());
    });
    const QString shown = dialogs.MessageTexts().last();
    // The error box names the script by its title in brackets, with '\r' between the parts, and
    // carries the database error naming the column.
    EXPECT_TRUE(shown.startsWith("The query [Capitalise names]\rcould not be executed!\r"))
        << shown.toStdString();
    EXPECT_TRUE(shown.contains("Nowhere", Qt::CaseInsensitive)) << shown.toStdString();
}

TEST_F(Maintenance, ScriptFileShowsWholeAndCancelRunsNothingButKeepsTheFolder) {
    const QString text = QStringLiteral("UPDATE Contact SET User_Tag = True;\r\n-- every contact\r\n");
    const QString path = writeFile("tags.sql", text.toUtf8());
    const QString before = snapshot();
    // Cancelling at the confirmation runs nothing, but the folder is already stored because the
    // file was chosen before the box.
    runFile(path, mrCancel);
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(initialDir(), QDir(folder.path()).absolutePath());
    bool sawBox = false;
    for (const auto& r : dialogs.Requests()) {
        if (r.kind == DialogRecorder::OpenFile) {
            EXPECT_EQ(r.file.filter, "SQL Files [*.sql]|*.sql");
            EXPECT_EQ(r.file.defaultExt, "sql");
        }
        if (r.kind == DialogRecorder::Message && r.caption == "Run this query?") {
            sawBox = true;
            // The confirmation shows the whole file text, comment line included.
            EXPECT_EQ(r.text, text);
        }
    }
    EXPECT_TRUE(sawBox);

    dialogs.Clear();
    runFile(path, mrOk);
    // No contact left untagged means the statement ran on every row.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM Contact WHERE User_Tag = False").toInt(), 0);
    // The dialog starts in the folder of the last file.
    for (const auto& r : dialogs.Requests()) {
        if (r.kind == DialogRecorder::OpenFile) {
            EXPECT_EQ(r.file.initialDir, QDir(folder.path()).absolutePath());
        }
    }
}

TEST_F(Maintenance, FailingScriptLeavesNothingAndTheSessionKeepsCommitting) {
    const QString before = snapshot();
    QStringList lines = {"UPDATE Contact SET User_Tag = True;",
                         "UPDATE Contact SET Notes = 'gone';",
                         "",
                         "",
                         "",
                         "",
                         "",
                         "",
                         "",
                         "UPDATE Contact SET Nowhere = 1;"};
    const QString path = writeFile("broken.sql", lines.join("\r\n").toUtf8());
    runFile(path);
    const QString shown = dialogs.MessageTexts().last();
    // A file script is named by its path where a stored script shows its title.
    EXPECT_TRUE(shown.startsWith(QStringLiteral("The query [") + path + "]\rcould not be executed!\r"))
        << shown.toStdString();
    EXPECT_TRUE(shown.contains("Line 10")) << shown.toStdString();
    EXPECT_EQ(snapshot(), before);

    // A script that ends inside its own transaction is rolled back too.
    runFile(writeFile("open.sql", "START TRANSACTION;\r\nUPDATE Contact SET Notes = 'open';\r\n"));
    EXPECT_EQ(snapshot(), before);

    // The next contact edit is committed as usual: another session sees it.
    dm->tblContact->First();
    const qint64 seqNo = dm->tblContact->FieldByName("SeqNo")->AsInteger();
    dm->tblContact->Edit();
    dm->tblContact->FieldByName("Notes")->SetAsString("kept");
    dm->tblContact->Post();
    // A new module opens a separate session, which sees only committed data.
    makeModule();
    EXPECT_EQ(scalar(QStringLiteral("SELECT Notes FROM Contact WHERE SeqNo = %1").arg(seqNo)).toString(),
              "kept");
}

TEST_F(Maintenance, BadFilesGiveAClearErrorAndChangeNothing) {
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* shown; // part of the error box
    };
    QByteArray big;
    // Over ten megabytes of comment lines with one failing statement at the end, so the error
    // naming that column shows the whole file was read and run.
    while (big.size() < 10 * 1024 * 1024)
        big += "-- a long comment line that makes a large script file without any statement\r\n";
    big += "UPDATE Contact SET Nowhere = 1;";
    const QList<Case> cases = {
        {"empty", "", "no SQL"},
        {"blank", " \r\n\t\r\n", "no SQL"},
        {"binary", QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), "NUL"},
        {"NUL inside", QByteArray("UPDATE Contact SET User_Tag = True;\0DROP TABLE Contact;", 55), "NUL"},
        {"ten megabytes", big, "Nowhere"},
    };
    const QString before = snapshot();
    for (const Case& c : cases) {
        dialogs.Clear();
        // Each case overwrites the same file name.
        const QString path = writeFile(QStringLiteral("bad.sql"), c.bytes);
        runFile(path);
        // A run that shows no message yields an empty text and a failed expectation instead of
        // calling last() on an empty list.
        const QString shown = dialogs.MessageTexts().isEmpty() ? QString() : dialogs.MessageTexts().last();
        EXPECT_TRUE(shown.startsWith(QStringLiteral("The query [") + path)) << c.name;
        EXPECT_TRUE(shown.contains(QString::fromLatin1(c.shown), Qt::CaseInsensitive))
            << c.name << ": " << shown.left(300).toStdString();
        EXPECT_EQ(snapshot(), before) << c.name;
    }
}

TEST_F(Maintenance, WindowsCodePageFileRunsWithItsLetters) {
    // "Zoë Müller" in Windows-1252.
    const QString path = writeFile("cp1252.sql", "UPDATE Contact SET Notes = 'Zo\xEB M\xFCller';\r\n");
    runFile(path);
    // Every contact matching the UTF-8 literal shows the file's single-byte letters were read as
    // Windows-1252.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM Contact WHERE Notes = 'Zoë Müller'").toInt(),
              scalar("SELECT COUNT(*) FROM Contact").toInt());
}
