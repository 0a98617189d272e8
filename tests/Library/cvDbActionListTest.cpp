/*
 * Tests TcvDbActionList and its own actions (delete, duplicate, close, help) on RecordWindow, a
 * form built the way programs declare a record editor. Fixture creates the Parts, Plain and Empty
 * tables, opens one, then gives the list the glyph module's image list and one data source for
 * both navigation and editing. Tests cover picture indexes chosen by caption, source wiring,
 * enabling rules, confirmation dialogs, which fields a duplicate copies, closing, target handling
 * and the drawn tool bar. The last test covers the builder functions that create, assign and bind
 * the actions and make the tool bar.
 */
#include "Library/cvDbActionList.h"

#include "Graphics/CorvaneGlyfs/CorvaneGlyfs.h"
#include "tests/support/ScratchDatabase.h"
#include "tests/support/TestSupport.h"
#include "platform/os/DialogService.h"
#include "platform/os/Exceptions.h"
#include "platform/ui/Form.h"
#include "platform/ui/ToolBar.h"

#include <QImage>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <memory>

namespace {

using corvane::test::ScratchDatabase;

// A record-editing window as the programs declare one: the standard set of record actions in
// cvDbActionList1, each on a tool button of ToolBar1, pictures from the glyph module.
class RecordWindow : public TForm {
public:
    // With fullSet false only DataSetFirst1, CloseFormAction1 and HelpAction1 are made, so the
    // list can be tested with most standard actions absent; the two typed members for delete and
    // duplicate then stay null.
    explicit RecordWindow(TcvGlyfs& glyfs, bool fullSet = true) {
        setObjectName("RecordWindow");
        resize(420, 80);
        cvDbActionList1 = new TcvDbActionList(this);
        cvDbActionList1->setObjectName("cvDbActionList1");
        // Sets name, caption, hint, category and list membership, then returns the action so the
        // caller can keep a typed pointer; the caption is the key the list looks up a picture by,
        // as the first test shows.
        const auto add = [this](TAction* action, const char* name, const char* caption, const char* hint,
                                const char* category) {
            action->setObjectName(name);
            action->SetCaption(caption);
            action->SetHint(hint);
            action->SetCategory(category);
            action->SetActionList(cvDbActionList1);
            return action;
        };
        add(new TDataSetFirst(this), "DataSetFirst1", "DB1_FIRST", "First", "Dataset");
        if (fullSet) {
            add(new TDataSetPrior(this), "DataSetPrior1", "DB1_PREVIOUS", "Prior", "Dataset");
            add(new TDataSetNext(this), "DataSetNext1", "DB1_NEXT", "Next", "Dataset");
            add(new TDataSetLast(this), "DataSetLast1", "DB1_LAST", "Last", "Dataset");
            add(new TDataSetInsert(this), "DataSetInsert1", "DB1_INSERT", "Insert", "Dataset");
            // The static_cast holds because the object was created with that very type on the same
            // line.
            DataSetDelete1 = static_cast<TcvDataSetDelete*>(
                add(new TcvDataSetDelete(this), "DataSetDelete1", "DB1_DELETE", "Delete", "Dataset"));
            add(new TDataSetEdit(this), "DataSetEdit1", "DB1_EDIT", "Edit", "Dataset");
            add(new TDataSetPost(this), "DataSetPost1", "DB1_POST", "Post", "Dataset");
            add(new TDataSetCancel(this), "DataSetCancel1", "DB1_CANCEL", "Cancel", "Dataset");
            add(new TDataSetRefresh(this), "DataSetRefresh1", "DB1_REFRESH", "Refresh", "Dataset");
            DuplicateRecordAction1 = static_cast<TcvDuplicateRecordAction*>(
                add(new TcvDuplicateRecordAction(this), "DuplicateRecordAction1", "COM_COPY_CLIPBOARD",
                    "Duplicate", "Dataset"));
        }
        CloseFormAction1 = static_cast<TcvCloseFormAction*>(
            add(new TcvCloseFormAction(this), "CloseFormAction1", "CO1_EXIT", "Close", ""));
        HelpAction1 =
            static_cast<TcvHelpAction*>(add(new TcvHelpAction(this), "HelpAction1", "CO1_HELP", "Help", ""));

        auto* layout = new QVBoxLayout(this);
        ToolBar1 = new TToolBar(this);
        ToolBar1->setObjectName("ToolBar1");
        ToolBar1->SetButtonSize(31, 30);
        ToolBar1->SetImages(glyfs.cvImageList24S);
        ToolBar1->SetHotImages(glyfs.cvImageList24H);
        ToolBar1->SetDisabledImages(glyfs.cvImageList24D);
        // One button per action in list order, with no separators, so the drawing test expects
        // exactly thirteen buttons.
        for (TAction* action : cvDbActionList1->AllActions()) {
            auto* button = new TToolButton(ToolBar1);
            button->SetAction(action);
        }
        layout->addWidget(ToolBar1);
        layout->addStretch();
        // DataSource1 starts with no data set; Fixture attaches the opened table.
        DataSource1 = new TDataSource(this);
        DataSource1->setObjectName("DataSource1");
    }

    TcvDbActionList* cvDbActionList1;
    TcvDataSetDelete* DataSetDelete1 = nullptr;
    TcvDuplicateRecordAction* DuplicateRecordAction1 = nullptr;
    TcvCloseFormAction* CloseFormAction1;
    TcvHelpAction* HelpAction1;
    TToolBar* ToolBar1;
    TDataSource* DataSource1;
};

// Parts: an auto-increment key, a unique index on IDENTIFIER, and ID (inside "IDENTIFIER").
const char* const partsSql = R"SQL(
CREATE TABLE Parts (Num INTEGER PRIMARY KEY AUTOINCREMENT, ID INTEGER, IDENTIFIER VARCHAR(20),
                    Name VARCHAR(40), Note CLOB, Price FLOAT);
CREATE UNIQUE INDEX Parts_Identifier ON Parts (IDENTIFIER);
INSERT INTO Parts (ID, IDENTIFIER, Name, Note, Price) VALUES (7, 'P-7', 'Bolt', NULL, 1.5);
INSERT INTO Parts (ID, IDENTIFIER, Name, Note, Price) VALUES (8, 'P-8', 'Nut', 'small', 0.25);
CREATE TABLE Plain (Num INTEGER PRIMARY KEY AUTOINCREMENT, ID INTEGER, Name VARCHAR(40));
INSERT INTO Plain (ID, Name) VALUES (3, 'Washer');
CREATE TABLE Empty (Num INTEGER PRIMARY KEY AUTOINCREMENT, Name VARCHAR(40));
)SQL";

// Members are destroyed in reverse order, so the table and window go before the glyph lists and
// the database they use.
struct Fixture {
    ScratchDatabase db;
    TcvGlyfs glyfs;
    std::unique_ptr<RecordWindow> window;
    std::unique_ptr<TnxTable> table;

    // tableName picks which of the three tables is opened; "Plain" has no unique index, and
    // "Empty" has no rows.
    explicit Fixture(const QString& tableName = "Parts") {
        db.Exec(partsSql);
        window = std::make_unique<RecordWindow>(glyfs);
        table = db.Table(tableName);
        table->Open();
        window->DataSource1->SetDataSet(table.get());
        // SetImages with cvImageList24S is what fills each action's ImageIndex from its caption,
        // as the next test shows.
        window->cvDbActionList1->SetImages(glyfs.cvImageList24S);
        window->cvDbActionList1->SetNavDataSource(window->DataSource1);
        window->cvDbActionList1->SetEditDataSource(window->DataSource1);
    }
};

TEST(cvDbActionListTest, ListGivesPicturesByCaptionAndWiresBothSources) {
    Fixture f;
    const struct {
        const char* name;
        int image;
    } expected[] = {{"DataSetFirst1", 62},   {"DataSetPrior1", 67},          {"DataSetNext1", 65},
                    {"DataSetLast1", 64},    {"DataSetInsert1", 63},         {"DataSetDelete1", 59},
                    {"DataSetEdit1", 60},    {"DataSetPost1", 66},           {"DataSetCancel1", 54},
                    {"DataSetRefresh1", 68}, {"DuplicateRecordAction1", 39}, {"CloseFormAction1", 14},
                    {"HelpAction1", 17}};
    // Thirteen actions: ten standard data-set actions plus duplicate, close and help.
    ASSERT_EQ(f.window->cvDbActionList1->ActionCount(), 13);
    for (const auto& e : expected) {
        auto* action = qobject_cast<TAction*>(FindComponent(f.window.get(), e.name));
        ASSERT_TRUE(action) << e.name;
        EXPECT_EQ(action->ImageIndex(), e.image) << e.name;
        // Only TDataSetAction subclasses expose DataSource(); the list's own actions expose
        // Datasource(), which is checked separately below, including on CloseFormAction1.
        if (auto* dataSetAction = qobject_cast<TDataSetAction*>(action)) {
            EXPECT_EQ(dataSetAction->DataSource(), f.window->DataSource1) << e.name;
        }
    }
    EXPECT_EQ(f.window->DataSetDelete1->Datasource(), f.window->DataSource1);
    EXPECT_EQ(f.window->DuplicateRecordAction1->Datasource(), f.window->DataSource1);
    EXPECT_EQ(f.window->CloseFormAction1->Datasource(), f.window->DataSource1);

    // Any other image list leaves the indexes; a caption naming no picture gets -1.
    TImageList other;
    // Changing the caption and setting a different image list leaves HelpAction1 at 17; setting
    // cvImageList24S again repeats the lookup, and the unknown caption gives -1.
    f.window->HelpAction1->SetCaption("NO_SUCH_PICTURE");
    f.window->cvDbActionList1->SetImages(&other);
    EXPECT_EQ(f.window->HelpAction1->ImageIndex(), 17);
    f.window->cvDbActionList1->SetImages(f.glyfs.cvImageList24S);
    EXPECT_EQ(f.window->HelpAction1->ImageIndex(), -1);
}

TEST(cvDbActionListTest, FindActionByClassNameIgnoresCase) {
    TcvGlyfs glyfs;
    RecordWindow window(glyfs);
    // "tcvdatasetdelete" still finds DataSetDelete1, so case is ignored; "TcvCustomAction" is the
    // class of no action in the list and gives nullptr.
    EXPECT_EQ(window.cvDbActionList1->FindActionByClassName("tcvdatasetdelete"), window.DataSetDelete1);
    EXPECT_EQ(window.cvDbActionList1->FindActionByClassName("TcvHelpAction"), window.HelpAction1);
    EXPECT_EQ(window.cvDbActionList1->FindActionByClassName("TcvCustomAction"), nullptr);
}

TEST(cvDbActionListTest, ListWithoutSomeStandardActionsIsWiredAsFarAsItGoes) {
    TcvGlyfs glyfs;
    // Only First, Close and Help exist here; setting both sources must not fail on the absent
    // actions and must still reach the ones present.
    RecordWindow window(glyfs, /*fullSet=*/false);
    window.cvDbActionList1->SetNavDataSource(window.DataSource1);
    window.cvDbActionList1->SetEditDataSource(window.DataSource1);
    EXPECT_EQ(window.CloseFormAction1->Datasource(), window.DataSource1);
    // Actions(0) is DataSetFirst1 because add() put it into the list first.
    EXPECT_EQ(qobject_cast<TDataSetFirst*>(window.cvDbActionList1->Actions(0))->DataSource(),
              window.DataSource1);
}

TEST(cvDbActionListTest, DeleteAndDuplicateFollowTheirEnablingRules) {
    Fixture f;
    TcvDbActionList& list = *f.window->cvDbActionList1;
    // Parts is open in browse state with two rows, so both actions start enabled.
    list.UpdateActions();
    EXPECT_TRUE(f.window->DataSetDelete1->Enabled());
    EXPECT_TRUE(f.window->DuplicateRecordAction1->Enabled());

    // In edit state delete stays enabled and duplicate turns off; Cancel returns to browse before
    // the next case.
    f.table->Edit();
    list.UpdateActions();
    EXPECT_TRUE(f.window->DataSetDelete1->Enabled()) << "editing does not matter to delete";
    EXPECT_FALSE(f.window->DuplicateRecordAction1->Enabled()) << "no duplicate while editing";
    f.table->Cancel();

    f.table->Close();
    list.UpdateActions();
    EXPECT_FALSE(f.window->DataSetDelete1->Enabled());
    EXPECT_FALSE(f.window->DuplicateRecordAction1->Enabled());

    // On a table with no rows, delete and duplicate are off while insert stays on.
    auto empty = f.db.Table("Empty");
    empty->Open();
    f.window->DataSource1->SetDataSet(empty.get());
    list.UpdateActions();
    EXPECT_FALSE(f.window->DataSetDelete1->Enabled());
    EXPECT_FALSE(f.window->DuplicateRecordAction1->Enabled());
    EXPECT_TRUE(qobject_cast<TAction*>(FindComponent(f.window.get(), "DataSetInsert1"))->Enabled());
    // Detaches the source before empty, declared after f, is destroyed at the end of the test.
    f.window->DataSource1->SetDataSet(nullptr);
}

TEST(cvDbActionListTest, DeleteAsksAndDeletesOnlyOnOk) {
    Fixture f;
    DialogRecorder dialogs;
    // The recorder returns mrCancel to the confirmation; Execute still reports true, yet both rows
    // remain.
    dialogs.AnswerMessage(mrCancel);
    EXPECT_TRUE(f.window->DataSetDelete1->Execute());
    EXPECT_EQ(f.table->RecordCount(), 2);
    ASSERT_EQ(dialogs.Requests().size(), 1u);
    EXPECT_EQ(dialogs.Requests()[0].text, "Delete the current record?");
    EXPECT_EQ(dialogs.Requests()[0].type, mtConfirmation);
    EXPECT_EQ(dialogs.Requests()[0].buttons, Buttons({mbOK, mbCancel}));

    // With mrOk the current first row, Bolt, is deleted, so the cursor lands on Nut.
    dialogs.AnswerMessage(mrOk);
    f.window->DataSetDelete1->Execute();
    EXPECT_EQ(f.table->RecordCount(), 1);
    EXPECT_EQ(f.table->FieldByName("Name")->AsString(), "Nut");
}

TEST(cvDbActionListTest, DuplicateCopiesAllButUniqueAndAutoIncrementFields) {
    Fixture f;
    // Moving to the last row picks Nut, whose Note is not null, so copying a CLOB value is checked
    // too.
    f.table->Last(); // Nut: ID 8, IDENTIFIER P-8, Note "small"
    int handlerCalls = 0;
    // The handler must not fire while the copy is made and must be reattached afterwards.
    f.window->DataSource1->OnDataChange = [&](QObject*, TField*) { ++handlerCalls; };
    DialogRecorder dialogs;
    dialogs.AnswerMessage(mrYes);
    f.window->DuplicateRecordAction1->Execute();
    EXPECT_EQ(dialogs.MessageTexts(), QStringList{"Duplicate the currect record?"});
    EXPECT_EQ(dialogs.Requests()[0].buttons, Buttons({mbYes, mbCancel}));
    // The copy is left in insert state; nothing is written until the caller posts it.
    ASSERT_EQ(f.table->State(), dsInsert) << "the copy waits for post or cancel";
    EXPECT_EQ(handlerCalls, 0) << "the data-change handler was detached while copying";
    // Num (auto-increment) and IDENTIFIER (unique index) are cleared, and so is ID, whose name
    // lies within IDENTIFIER; on Plain, below, ID is copied.
    EXPECT_TRUE(f.table->FieldByName("Num")->IsNull());
    EXPECT_TRUE(f.table->FieldByName("IDENTIFIER")->IsNull());
    EXPECT_TRUE(f.table->FieldByName("ID")->IsNull()) << "ID lies inside IDENTIFIER";
    EXPECT_EQ(f.table->FieldByName("Name")->AsString(), "Nut");
    EXPECT_EQ(f.table->FieldByName("Note")->AsString(), "small");
    EXPECT_EQ(f.table->FieldByName("Price")->AsFloat(), 0.25);
    ASSERT_TRUE(f.window->DataSource1->OnDataChange) << "handler put back";
    // Calling the handler directly shows that the test's own lambda was put back, because the
    // count rises from 0 to 1.
    f.window->DataSource1->OnDataChange(nullptr, nullptr);
    EXPECT_EQ(handlerCalls, 1);
    // A new unique IDENTIFIER is needed before posting; the post then makes three rows.
    f.table->FieldByName("IDENTIFIER")->SetAsString("P-9");
    f.table->Post();
    EXPECT_EQ(f.table->RecordCount(), 3);
}

TEST(cvDbActionListTest, DuplicateWithoutUniqueIndexesCopiesAllButAutoIncrement) {
    // Plain has no unique index, so only the auto-increment Num is cleared and ID 3 is copied.
    Fixture f("Plain");
    DialogRecorder dialogs;
    dialogs.AnswerMessage(mrYes);
    f.window->DuplicateRecordAction1->Execute();
    ASSERT_EQ(f.table->State(), dsInsert);
    EXPECT_EQ(f.table->FieldByName("ID")->AsInteger(), 3);
    EXPECT_EQ(f.table->FieldByName("Name")->AsString(), "Washer");
    EXPECT_TRUE(f.table->FieldByName("Num")->IsNull());
}

TEST(cvDbActionListTest, CancelledOrImpossibleDuplicateLeavesEverythingAsItWas) {
    Fixture f;
    int handlerCalls = 0;
    f.window->DataSource1->OnDataChange = [&](QObject*, TField*) { ++handlerCalls; };
    DialogRecorder dialogs;
    // Answering Cancel leaves the table in browse state with its two rows.
    dialogs.AnswerMessage(mrCancel);
    f.window->DuplicateRecordAction1->Execute();
    EXPECT_EQ(f.table->State(), dsBrowse);
    EXPECT_EQ(f.table->RecordCount(), 2);

    // A query is not a table: the platform's invalid-cast error, nothing appended.
    auto query = f.db.Query("SELECT * FROM Parts");
    query->Open();
    f.window->DataSource1->SetDataSet(query.get());
    dialogs.AnswerMessage(mrYes);
    // Duplicating needs a table; on a query it throws EInvalidCast, the query stays in browse, and
    // the data-change handler is still put back.
    EXPECT_THROW(f.window->DuplicateRecordAction1->Execute(), EInvalidCast);
    EXPECT_EQ(query->State(), dsBrowse);
    ASSERT_TRUE(f.window->DataSource1->OnDataChange);
    f.window->DataSource1->OnDataChange(nullptr, nullptr);
    // At least one call, because the direct call adds one to whatever the earlier steps counted.
    EXPECT_GE(handlerCalls, 1);
    // Detaches the source before query goes out of scope.
    f.window->DataSource1->SetDataSet(nullptr);
}

TEST(cvDbActionListTest, CloseActionPostsThenEndsTheWindow) {
    {
        Fixture f;
        DialogRecorder dialogs;
        // The recorder runs this lambda instead of the modal loop: an edit is made, Close posts it
        // and sets ModalResult, and that value becomes ShowModal's result, mrOk.
        dialogs.AnswerModal([&](QDialog&) {
            f.table->Edit();
            f.table->FieldByName("Name")->SetAsString("Bolt M6");
            f.window->CloseFormAction1->Execute();
            return f.window->ModalResult();
        });
        EXPECT_EQ(f.window->ShowModal(), mrOk);
        EXPECT_EQ(f.table->State(), dsBrowse);
        // Refresh and First read the row back from the table, so the check sees the posted value
        // and not a buffer.
        f.table->Refresh();
        f.table->First();
        EXPECT_EQ(f.table->FieldByName("Name")->AsString(), "Bolt M6");
    }
    {
        Fixture f;
        // When the window is not modal, Close posts the edit and then hides the window.
        f.window->show();
        f.table->Edit();
        f.table->FieldByName("Name")->SetAsString("Bolt M8");
        f.window->CloseFormAction1->Execute();
        EXPECT_FALSE(f.window->isVisible());
        EXPECT_EQ(f.table->State(), dsBrowse);
        EXPECT_EQ(f.table->FieldByName("Name")->AsString(), "Bolt M8");
    }
}

TEST(cvDbActionListTest, HelpActionSaysThereIsNoHelpUnlessTheWindowHasSome) {
    TcvGlyfs glyfs;
    RecordWindow window(glyfs);
    DialogRecorder dialogs;
    window.HelpAction1->Execute();
    ASSERT_EQ(dialogs.Requests().size(), 1u);
    EXPECT_EQ(dialogs.Requests()[0].text, "Help is not implemented for this form?");
    // The no-help message is an information box with only an OK button.
    EXPECT_EQ(dialogs.Requests()[0].type, mtInformation);
    EXPECT_EQ(dialogs.Requests()[0].buttons, Buttons({mbOK}));
    bool windowHelp = false;
    // A window-supplied OnExecute runs instead of the message, so the request count stays at one.
    window.HelpAction1->OnExecute = [&](QObject*) { windowHelp = true; };
    window.HelpAction1->Execute();
    EXPECT_TRUE(windowHelp);
    EXPECT_EQ(dialogs.Requests().size(), 1u);
}

TEST(cvDbActionListTest, InHouseActionsTakeOnlyToolButtonsAsTargets) {
    TcvGlyfs glyfs;
    RecordWindow window(glyfs);
    TToolButton button;
    TButton push;
    // Only a TToolButton is taken as a target; a push button or the form itself is refused.
    EXPECT_TRUE(window.HelpAction1->HandlesTarget(&button));
    EXPECT_FALSE(window.HelpAction1->HandlesTarget(&push));
    EXPECT_FALSE(window.HelpAction1->HandlesTarget(&window));
    // A window without a visible tool button offers no target: nothing runs.
    window.ToolBar1->hide();
    DialogRecorder dialogs;
    EXPECT_FALSE(window.HelpAction1->Execute());
    EXPECT_TRUE(dialogs.Requests().empty());
}

TEST(cvDbActionListTest, ToolBarOfRecordActionsIsReallyDrawn) {
    Fixture f;
    f.window->show();
    // The window must be exposed before grabbing, or the tool bar may not be painted yet.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(f.window.get()));
    // UpdateActions sets each action's enabled state before the bar is drawn, which the
    // disabled-picture check below depends on.
    f.window->cvDbActionList1->UpdateActions();
    QApplication::processEvents();
    const QString file = corvane::test::homeDir() + "/record-toolbar.png";
    ASSERT_TRUE(f.window->ToolBar1->grab().save(file, "PNG"));
    const QImage shot(file);
    ASSERT_FALSE(shot.isNull());
    // The rightmost column of the bar, at half height, is taken as the bar's background colour.
    const QColor background = shot.pixelColor(shot.width() - 1, shot.height() / 2);
    // Every button shows its picture: each button's area holds many pixels unlike the bar.
    const QList<QWidget*> buttons = f.window->ToolBar1->Controls();
    ASSERT_EQ(buttons.size(), 13);
    // Each button's rectangle, in bar coordinates, must hold more than 60 pixels that differ from
    // that background.
    for (QWidget* button : buttons) {
        int drawn = 0;
        const QRect r = button->geometry();
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                if (shot.pixelColor(x, y) != background)
                    ++drawn;
        EXPECT_GT(drawn, 60) << static_cast<TToolButton*>(button)->Action()->objectName().toStdString();
    }
    // The first-record button is disabled on the first row: it shows the grey picture.
    auto* first = static_cast<TToolButton*>(buttons[0]);
    // On the first row DataSetFirst1 is disabled, so its button shows the picture at index 62 from
    // the disabled list.
    EXPECT_EQ(first->PictureState(), TToolButton::psDisabled);
    const QImage firstShot = first->grab().toImage();
    const QImage grey = f.glyfs.cvImageList24D->Pixmap(62).toImage();
    // The 24-pixel picture is centred: a 31×30 button gives offset ((31-24)/2, (30-24)/2) = (3,
    // 3); only fully opaque picture pixels are compared.
    const QPoint offset((first->width() - 24) / 2, (first->height() - 24) / 2);
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 24; ++x)
            if (grey.pixelColor(x, y).alpha() == 255) {
                ASSERT_EQ(firstShot.pixelColor(offset + QPoint(x, y)), grey.pixelColor(x, y));
            }
}

} // namespace

// The builders every record window uses: the thirteen actions go to the members of their names,
// the list moves and edits one source with the glyph module's pictures, and the tool bar holds
// one button per action in order, a separator for each gap, with the three picture lists.
TEST(cvDbActionListTest, RecordWindowBuildersWireTheActionsAndTheToolBar) {
    TcvGlyfs glyfs;
    // The builders take no glyph module, yet the bar gets glyfs' lists, so they read the global
    // cvGlyfs; it is reset at the end so it never points at this local after the test.
    cvGlyfs = &glyfs;
    struct Members {
        TDataSetFirst* DataSetFirst1 = nullptr;
        TDataSetPrior* DataSetPrior1 = nullptr;
        TDataSetNext* DataSetNext1 = nullptr;
        TDataSetLast* DataSetLast1 = nullptr;
        TDataSetInsert* DataSetInsert1 = nullptr;
        TcvDataSetDelete* DataSetDelete1 = nullptr;
        TDataSetEdit* DataSetEdit1 = nullptr;
        TDataSetPost* DataSetPost1 = nullptr;
        TDataSetCancel* DataSetCancel1 = nullptr;
        TDataSetRefresh* DataSetRefresh1 = nullptr;
        TcvDuplicateRecordAction* DuplicateRecordAction1 = nullptr;
        TcvCloseFormAction* CloseFormAction1 = nullptr;
        TcvHelpAction* HelpAction1 = nullptr;
    } m;
    TForm window;
    TDataSource source;
    auto* list = new TcvDbActionList(&window);
    // MakeRecordActions creates the actions on window inside list, and AssignRecordActions stores
    // each one in the Members field of the same name.
    AssignRecordActions(m, MakeRecordActions(&window, list));
    // Binding gives every action the source and sets the pictures, as ImageIndex 62 on
    // DataSetFirst1 shows.
    BindRecordActions(list, &source);
    EXPECT_EQ(m.DataSetFirst1, FindComponent(&window, "DataSetFirst1"));
    EXPECT_EQ(m.HelpAction1, FindComponent(&window, "HelpAction1"));
    EXPECT_EQ(m.DataSetNext1->DataSource(), &source);
    EXPECT_EQ(m.DataSetPost1->DataSource(), &source);
    EXPECT_EQ(m.CloseFormAction1->Datasource(), &source);
    EXPECT_EQ(m.DataSetFirst1->ImageIndex(), 62);

    // A nullptr entry becomes a separator; buttons are named ToolButton1 onward in entry order,
    // separators included.
    TToolBar* bar = MakeRecordToolBar(&window, {m.CloseFormAction1, nullptr, m.DataSetFirst1, m.HelpAction1});
    EXPECT_EQ(bar->objectName(), "ToolBar1");
    EXPECT_EQ(bar->Images(), glyfs.cvImageList24S);
    EXPECT_EQ(bar->DisabledImages(), glyfs.cvImageList24D);
    EXPECT_EQ(bar->HotImages(), glyfs.cvImageList24H);
    const struct {
        const char* name;
        TAction* action;
    } buttons[] = {{"ToolButton1", m.CloseFormAction1},
                   {"ToolButton2", nullptr},
                   {"ToolButton3", m.DataSetFirst1},
                   {"ToolButton4", m.HelpAction1}};
    for (const auto& b : buttons) {
        auto* button = bar->findChild<TToolButton*>(b.name);
        ASSERT_TRUE(button) << b.name;
        EXPECT_EQ(button->Action(), b.action) << b.name;
        EXPECT_EQ(button->Style() == tbsSeparator, b.action == nullptr) << b.name;
    }
    cvGlyfs = nullptr;
}
