/*
 * Drives data-aware controls over a scratch database the way a user would, with key and mouse
 * clicks in shown windows. A TDataSource joins one data set to a grid and to edits, memos, combo,
 * check and lookup boxes, labels, radio groups and spin edits. The tests check that typing starts
 * an edit, and that moving to another row hands the control's text to the field and posts it
 * through BeforePost. They also check that a refused post keeps the row and the text, and that
 * input is refused where the field cannot change.
 */
#include "platform/ui/DBControls.h"

#include "tests/support/ScratchDatabase.h"
#include "platform/os/DialogService.h"
#include "platform/os/Exceptions.h"
#include "platform/ui/DBGrid.h"

#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <memory>

namespace {

using corvane::test::ScratchDatabase;

// A contact window as the programs build them: a grid over CONTACT and an edit of one field
// of the same data source, shown under the offscreen platform.
struct ContactWindow {
    explicit ContactWindow(const QString& field = QStringLiteral("SURNAME")) {
        // Three contacts, so row 1 is Smith, row 2 Jones and row 3 Brown when the table opens,
        // with rows for the grid to move between.
        db.Exec("INSERT INTO CONTACT (Ident, FIRSTNAME, SURNAME, COMPANY) VALUES "
                "(1, 'Ann', 'Smith', 'Acme'), (2, 'Bob', 'Jones', 'Bolt'), (3, 'Cy', 'Brown', 'Cog');");
        table = db.Table("CONTACT");
        table->Open();
        // The grid and the edit share this source, so a move made in one shows in the other.
        source.SetDataSet(table.get());
        window.resize(600, 400);
        grid = new TDBGrid(&window);
        grid->setGeometry(0, 40, 600, 360);
        grid->SetDataSource(&source);
        edit = new TDBEdit(&window);
        edit->setGeometry(0, 0, 200, 24);
        edit->SetDataSource(&source);
        edit->SetDataField(field);
        window.show();
        // The window must be exposed before key and mouse clicks reach its controls.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    /// Types at the end of the edit, as the user does.
    void typeIntoEdit(const QString& text) {
        // End first, so the typed text goes after the field's value rather than at the caret's
        // starting place.
        QTest::keyClick(edit, Qt::Key_End);
        QTest::keyClicks(edit, text);
    }

    /// Clicks a grid row as the user does.
    void clickGridRow(int row) {
        // A cell rectangle is valid only for a row in view; ASSERT leaves this helper without
        // clicking elsewhere.
        const QRect cell = grid->visualRect(grid->Model()->index(row, 0));
        ASSERT_TRUE(cell.isValid());
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    }

    QString stored(int ident) {
        // Reads through a separate query, so it shows what was stored rather than the table's edit
        // buffer.
        auto query = db.Query(QStringLiteral("SELECT SURNAME FROM CONTACT WHERE Ident = %1").arg(ident));
        query->Open();
        return query->FieldByName("SURNAME")->AsString();
    }

    ScratchDatabase db;
    std::unique_ptr<TnxTable> table;
    TDataSource source;
    QWidget window;
    TDBGrid* grid;
    TDBEdit* edit;
};

TEST(DBControlsTest, EditTypedIntoAndGridMovedOnStoresThroughBeforePost) {
    ContactWindow w;
    QString seenInBeforePost;
    // BeforePost records the field as the post sees it, which shows the control's text reached the
    // field before the post ran.
    w.table->BeforePost = [&](TDataSet* ds) { seenInBeforePost = ds->FieldByName("SURNAME")->AsString(); };
    EXPECT_EQ(w.edit->text(), "Smith");

    w.typeIntoEdit("son");
    EXPECT_EQ(w.table->State(), dsEdit) << "typing into a browsing row starts an edit";
    // The field keeps the old value until the control hands its text over.
    EXPECT_EQ(w.table->FieldByName("SURNAME")->AsString(), "Smith") << "the text waits in the control";

    // Clicking row index 1 (Jones) leaves the edited row: the text "Smithson" goes into the field,
    // the row is posted and the table moves to record 2.
    w.clickGridRow(1);
    EXPECT_EQ(seenInBeforePost, "Smithson");
    EXPECT_EQ(w.table->State(), dsBrowse);
    EXPECT_EQ(w.table->RecNo(), 2);
    EXPECT_EQ(w.edit->text(), "Jones");
    EXPECT_EQ(w.stored(1), "Smithson");
}

// A value wider than its box shows from its start, on the first row and on every row moved to.
TEST(DBControlsTest, ALongValueShowsFromItsStart) {
    ContactWindow w(QStringLiteral("COMPANY"));
    w.db.Exec("UPDATE CONTACT SET COMPANY = 'Northern Territory Office Supplies and Stationery' "
              "WHERE Ident IN (1, 2)");
    // Refresh so the open table sees the update made through SQL.
    w.table->Refresh();
    // 60 pixels is far narrower than the company name, so the box cannot show it whole.
    w.edit->setGeometry(0, 0, 60, 24);
    for (int row = 0; row < 2; ++row) {
        SCOPED_TRACE(row);
        w.clickGridRow(row);
        EXPECT_EQ(w.edit->text(), "Northern Territory Office Supplies and Stationery");
        // A caret at 0 means the start of the value is shown, not its end.
        EXPECT_EQ(w.edit->cursorPosition(), 0);
    }
    // Typing still goes where the user puts the caret.
    w.typeIntoEdit(" Ltd");
    EXPECT_EQ(w.edit->text(), "Northern Territory Office Supplies and Stationery Ltd");
}

TEST(DBControlsTest, RefusedPostKeepsTheRowInEditWithTheControlsText) {
    // Each case names a way for BeforePost to refuse the post, with the message dialogs expected
    // from it.
    struct Case {
        const char* name;
        std::function<void()> refuse;
        QStringList messages;
    };
    // Abort refuses without a message, while an EDatabaseError refuses and is shown as one message
    // with its text.
    const std::vector<Case> cases = {
        {"silent abort", [] { Abort(); }, {}},
        {"error", [] { throw EDatabaseError("Surname is taken"); }, {"Surname is taken"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Records message dialogs instead of showing them, so their texts can be compared.
        DialogRecorder dialogs;
        ContactWindow w;
        w.table->BeforePost = [&](TDataSet*) { c.refuse(); };
        w.typeIntoEdit("-Wesson");
        // Clicking row index 2 tries to leave the edited row, which tries the post that BeforePost
        // refuses.
        w.clickGridRow(2);
        EXPECT_EQ(w.table->State(), dsEdit);
        EXPECT_EQ(w.table->RecNo(), 1);
        EXPECT_EQ(w.edit->text(), "Smith-Wesson");
        EXPECT_EQ(w.table->FieldByName("SURNAME")->AsString(), "Smith-Wesson");
        // The grid's current row returns to index 0, the row being edited, though the click was on
        // index 2.
        EXPECT_EQ(w.grid->currentIndex().row(), 0) << "the grid goes back to the row being edited";
        EXPECT_EQ(dialogs.MessageTexts(), c.messages);
        // The database still holds the old surname.
        EXPECT_EQ(w.stored(1), "Smith");

        // Once the refusal is lifted the same move stores the text.
        w.table->BeforePost = nullptr;
        // With BeforePost cleared, the same click posts and moves on to record 3.
        w.clickGridRow(2);
        EXPECT_EQ(w.table->RecNo(), 3);
        EXPECT_EQ(w.stored(1), "Smith-Wesson");
    }
}

TEST(DBControlsTest, TextThatDoesNotConvertIsRefusedAndKept) {
    DialogRecorder dialogs;
    // Ident is a whole number, so "1x" typed into it cannot be converted.
    ContactWindow w(QStringLiteral("Ident"));
    w.typeIntoEdit("x");
    w.clickGridRow(1);
    EXPECT_EQ(w.table->State(), dsEdit);
    EXPECT_EQ(w.edit->text(), "1x");
    // One message reports the failed conversion, and the table stays on record 1 in edit.
    ASSERT_EQ(dialogs.MessageTexts().size(), 1);
    EXPECT_EQ(w.table->RecNo(), 1);
}

TEST(DBControlsTest, TypingIsRefusedWhereTheFieldCannotChange) {
    {
        SCOPED_TRACE("data source without AutoEdit");
        ContactWindow w;
        // With AutoEdit off, typing cannot put the row in edit, so the keys are refused and the
        // text stays.
        w.source.SetAutoEdit(false);
        w.typeIntoEdit("x");
        EXPECT_EQ(w.table->State(), dsBrowse);
        EXPECT_EQ(w.edit->text(), "Smith");
    }
    {
        SCOPED_TRACE("read-only query");
        ContactWindow w;
        auto query = w.db.Query("SELECT SURNAME FROM CONTACT ORDER BY SURNAME");
        query->Open();
        // The edit follows the source to the query and shows its first row in surname order,
        // Brown; the query is read-only, so the edit is too.
        w.source.SetDataSet(query.get());
        EXPECT_EQ(w.edit->text(), "Brown");
        EXPECT_TRUE(w.edit->isReadOnly());
        w.typeIntoEdit("x");
        EXPECT_EQ(w.edit->text(), "Brown");
        EXPECT_EQ(query->State(), dsBrowse);
        // The query is declared after w and is destroyed first at the end of the block, so the
        // source is detached from it here.
        w.source.SetDataSet(nullptr);
    }
    {
        SCOPED_TRACE("closed data set");
        ContactWindow w;
        // Closing the data set clears the edit and makes it read-only.
        w.table->Close();
        EXPECT_EQ(w.edit->text(), "");
        EXPECT_TRUE(w.edit->isReadOnly());
    }
}

TEST(DBControlsTest, EveryKindOfControlStartsAnEditAndStoresOnPost) {
    ScratchDatabase db;
    // One contact with notes "first" and USER_TAG false, so each control starts from a known
    // value.
    db.Exec("INSERT INTO CONTACT (Ident, SURNAME, NOTES, USER_TAG) VALUES (1, 'Smith', 'first', FALSE);");
    auto table = db.Table("CONTACT");
    table->Open();
    TDataSource source;
    source.SetDataSet(table.get());
    QWidget window;
    auto* memo = new TDBMemo(&window);
    memo->SetDataSource(&source);
    memo->SetDataField("NOTES");
    auto* combo = new TDBComboBox(&window);
    combo->SetItems({"Smith", "Taylor"});
    combo->SetDataSource(&source);
    combo->SetDataField("SURNAME");
    auto* check = new TDBCheckBox(&window);
    check->SetDataSource(&source);
    check->SetDataField("USER_TAG");
    auto* text = new TDBText(&window);
    text->SetDataSource(&source);
    text->SetDataField("NOTES");
    window.show();

    EXPECT_EQ(memo->toPlainText(), "first");
    EXPECT_EQ(combo->currentText(), "Smith");
    EXPECT_FALSE(check->isChecked());
    EXPECT_EQ(text->text(), "first");

    // Ctrl+End goes to the end of the memo's whole text, not of its current line.
    QTest::keyClick(memo, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(memo, " line");
    EXPECT_EQ(table->State(), dsEdit);
    EXPECT_EQ(memo->toPlainText(), "first line");
    // setCurrentIndex alone is a change by code; the activated signal emitted next stands for the
    // user's pick.
    combo->setCurrentIndex(1); // the user picks an item
    emit combo->activated(1);
    // The click ticks the box, which starts as false.
    QTest::mouseClick(check, Qt::LeftButton);
    // Unlike the memo's text, the check box's state is written to the field at the click.
    EXPECT_TRUE(table->FieldByName("USER_TAG")->AsBoolean()) << "a click stores at once";

    // One post stores the memo's and the combo box's text too.
    table->Post();
    EXPECT_EQ(table->FieldByName("NOTES")->AsString(), "first line");
    EXPECT_EQ(table->FieldByName("SURNAME")->AsString(), "Taylor");
    EXPECT_TRUE(table->FieldByName("USER_TAG")->AsBoolean());
    // The label shows the posted notes.
    EXPECT_EQ(text->text(), "first line");
}

// ContactQueries keep the key of a category of QueryCategories.
struct LookupFixture {
    LookupFixture() {
        // Both tables are emptied and refilled, so keys and texts are known: category 2 is
        // Suppliers, and the one query row refers to it.
        db.Exec("DELETE FROM QueryCategories; DELETE FROM ContactQueries;"
                "INSERT INTO QueryCategories (ID, Category) VALUES (1, 'Clients'), (2, 'Suppliers');"
                "INSERT INTO ContactQueries (ID, CatID, Description) VALUES (10, 2, 'All suppliers');");
        queries = db.Table("ContactQueries");
        categories = db.Table("QueryCategories");
        queries->Open();
        categories->Open();
        source.SetDataSet(queries.get());
        listSource.SetDataSet(categories.get());
        box = new TDBLookupComboBox(&window);
        box->SetDataSource(&source);
        box->SetDataField("CatID");
        // The list source supplies the rows: ID is the key written to CatID, and Category is the
        // text shown.
        box->SetListSource(&listSource);
        box->SetKeyField("ID");
        box->SetListField("Category");
        window.show();
    }
    ScratchDatabase db{QStringLiteral("rlContact")};
    std::unique_ptr<TnxTable> queries;
    std::unique_ptr<TnxTable> categories;
    TDataSource source;
    TDataSource listSource;
    QWidget window;
    TDBLookupComboBox* box;
};

TEST(DBControlsTest, LookupShowsTheListTextOfTheKeyAndStoresThePickedKey) {
    LookupFixture f;
    // Items lists every Category in the list table's order.
    EXPECT_EQ(f.box->Items(), QStringList({"Clients", "Suppliers"}));
    // The stored CatID 2 is shown as its text, Suppliers.
    EXPECT_EQ(f.box->currentText(), "Suppliers");

    f.box->setCurrentIndex(0);
    // Picking index 0 (Clients) writes its key 1 into CatID and puts the queries row in edit.
    emit f.box->activated(0);
    EXPECT_EQ(f.queries->State(), dsEdit);
    EXPECT_EQ(f.queries->FieldByName("CatID")->AsInteger(), 1);
    f.queries->Post();

    // A row added to the list table appears in the box at once.
    f.categories->Append();
    f.categories->FieldByName("Category")->SetAsString("Friends");
    f.categories->Post();
    EXPECT_EQ(f.box->Items(), QStringList({"Clients", "Suppliers", "Friends"}));
    // Still Clients, since CatID was posted as 1.
    EXPECT_EQ(f.box->currentText(), "Clients");

    f.queries->Edit();
    f.queries->FieldByName("CatID")->SetAsInteger(99);
    // Key 99 has no category row, so no item is selected.
    EXPECT_EQ(f.box->currentIndex(), -1) << "a key without a list row shows nothing";
}

TEST(DBControlsTest, RightClickOnALookupNeverOpensTheList) {
    LookupFixture f;
    int presses = 0;
    Qt::MouseButton seen = Qt::NoButton;
    // The handler checks that it gets the box itself as sender, and records the button pressed.
    f.box->OnMouseDown = [&](QObject* sender, Qt::MouseButton button, Qt::KeyboardModifiers, int, int) {
        EXPECT_EQ(sender, f.box);
        seen = button;
        ++presses;
    };
    QTest::mouseClick(f.box, Qt::RightButton);
    EXPECT_EQ(presses, 1);
    EXPECT_EQ(seen, Qt::RightButton);
    // The right click leaves the row browsing, so nothing was picked.
    EXPECT_EQ(f.queries->State(), dsBrowse);
}

} // namespace

// ---- radio group and spin edit over whole-number fields --------------------------------------

namespace {

// A label-setup row: a direction stored as 1 or 2 and a quantity of 1 to 10000.
struct LabelWindow {
    LabelWindow() {
        // Row 1 holds values in range (direction 2, quantity 5), row 2 values out of range (7 and
        // 20000), and row 3 nulls.
        db.Exec("CREATE TABLE LabelSetup (ID INTEGER PRIMARY KEY, PrintDirection INTEGER, Quantity INTEGER);"
                "INSERT INTO LabelSetup (ID, PrintDirection, Quantity) VALUES (1, 2, 5), (2, 7, 20000), "
                "(3, NULL, NULL);");
        table = db.Table("LabelSetup");
        table->Open();
        source.SetDataSet(table.get());
        direction = new TDBRadioGroup(&window);
        direction->SetCaption("DIRECTION");
        direction->SetColumns(2);
        direction->SetItems({"Across", "Down"});
        // Values pair with items by position: Across stores 1 and Down stores 2.
        direction->SetValues({"1", "2"});
        direction->SetDataSource(&source);
        direction->SetDataField("PrintDirection");
        direction->setGeometry(0, 0, 240, 60);
        quantity = new TDBSpinEdit(&window);
        quantity->SetMinValue(1);
        quantity->SetMaxValue(10000);
        quantity->SetDataSource(&source);
        quantity->SetDataField("Quantity");
        quantity->setGeometry(0, 70, 120, 24);
        // A plain edit the spin edit can lose focus to, which ends the user's typing.
        other = new QLineEdit(&window);
        other->setGeometry(0, 100, 120, 24);
        window.resize(260, 140);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    QVariant stored(const char* field, int id) {
        auto query = db.Query(QStringLiteral("SELECT %1 FROM LabelSetup WHERE ID = %2").arg(field).arg(id));
        query->Open();
        // Fields(0) is the one selected column; it is returned as a QVariant so a null can be told
        // apart from zero.
        return query->Fields(0)->Value();
    }

    ScratchDatabase db;
    std::unique_ptr<TnxTable> table;
    TDataSource source;
    QWidget window;
    TDBRadioGroup* direction;
    TDBSpinEdit* quantity;
    QLineEdit* other;
};

} // namespace

TEST(DBControlsTest, RadioGroupShowsAndStoresTheItemsValues) {
    LabelWindow w;
    int changes = 0;
    w.direction->OnChange = [&](QObject*) { ++changes; };
    // Row 1's direction 2 is the value of the item at index 1.
    EXPECT_EQ(w.direction->ItemIndex(), 1) << "2 is Down";
    // With two columns, both buttons sit on one line.
    EXPECT_EQ(w.direction->Button(1)->pos().y(), w.direction->Button(0)->pos().y()) << "two columns";

    QTest::mouseClick(w.direction->Button(0), Qt::LeftButton);
    EXPECT_EQ(w.table->State(), dsEdit);
    // Button 0 carries value 1, which is written to the field at once without waiting for a post.
    EXPECT_EQ(w.table->FieldByName("PrintDirection")->AsInteger(), 1) << "a pick goes into the field at once";
    EXPECT_EQ(changes, 1);
    w.table->Post();
    EXPECT_EQ(w.stored("PrintDirection", 1).toInt(), 1);

    // Rows whose value is no item, or null, show no selection and are left as they are.
    for (int recNo : {2, 3}) {
        SCOPED_TRACE(recNo);
        // Record 2's value 7 matches no item, and record 3's is null.
        w.table->SetRecNo(recNo);
        EXPECT_EQ(w.direction->ItemIndex(), -1);
        EXPECT_FALSE(w.direction->Button(0)->isChecked() || w.direction->Button(1)->isChecked());
        EXPECT_EQ(w.table->State(), dsBrowse);
    }
    EXPECT_EQ(w.stored("PrintDirection", 2).toInt(), 7);
    EXPECT_TRUE(w.stored("PrintDirection", 3).isNull());
    // A pick made by code on record 3 writes 2 and puts the row in edit.
    w.direction->SetItemIndex(1);
    w.table->Post();
    EXPECT_EQ(w.stored("PrintDirection", 3).toInt(), 2) << "until the user picks";
}

TEST(DBControlsTest, RadioGroupPickIsRefusedWhereTheFieldCannotChange) {
    LabelWindow w;
    w.source.SetAutoEdit(false);
    int changes = 0;
    w.direction->OnChange = [&](QObject*) { ++changes; };
    QTest::mouseClick(w.direction->Button(0), Qt::LeftButton);
    // With AutoEdit off the click is undone, and the group goes back to Down at index 1.
    EXPECT_EQ(w.direction->ItemIndex(), 1) << "the pick is undone";
    EXPECT_EQ(w.table->State(), dsBrowse);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(w.stored("PrintDirection", 1).toInt(), 2);
}

TEST(DBControlsTest, SpinEditTypedOrSteppedStoresOnPostWithinItsRange) {
    LabelWindow w;
    EXPECT_EQ(w.quantity->Value(), 5);
    w.quantity->setFocus();
    // One step up from the stored 5 gives 6.
    w.quantity->stepBy(1);
    EXPECT_EQ(w.table->State(), dsEdit) << "a spin button puts the row in edit";
    EXPECT_EQ(w.quantity->Value(), 6);
    w.table->Post();
    EXPECT_EQ(w.stored("Quantity", 1).toInt(), 6);

    // Each case types over the whole text, then moves focus away; shown is the value after
    // leaving, and stored is the database value after a post, if the row went into edit.
    struct Case {
        const char* typed;
        int shown;  // once the user has left the control
        int stored; // after the post
    } cases[] = {
        {"250", 250, 250},
        {"abc", 250, 250},     // letters cannot be typed: the value stays the row's
        {"99999", 9999, 9999}, // the fifth digit would pass the range and is refused
        {"0", 1, 1},           // below the range: brought to the lowest value, as the user sees
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        w.quantity->setFocus();
        // Selecting all makes the typed keys replace the current value.
        w.quantity->selectAll();
        QTest::keyClicks(w.quantity, c.typed);
        // Focus moves away, which ends the typing and settles the value.
        w.other->setFocus();
        EXPECT_EQ(w.quantity->Value(), c.shown);
        // Only a row put in edit is posted; with "abc" the value may stay unchanged and the row
        // browsing.
        if (w.table->State() == dsEdit)
            w.table->Post();
        EXPECT_EQ(w.stored("Quantity", 1).toInt(), c.stored);
    }
}

TEST(DBControlsTest, SpinEditShowsAStoredValueBeyondItsRangeWithoutChangingTheRow) {
    LabelWindow w;
    w.table->SetRecNo(2);
    // The stored 20000 is above the maximum of 10000, so 10000 is shown while the row stays
    // browsing.
    EXPECT_EQ(w.quantity->Value(), 10000) << "shown at the end of the range";
    EXPECT_EQ(w.table->State(), dsBrowse);
    w.table->SetRecNo(3);
    // A null quantity shows as the minimum, 1.
    EXPECT_EQ(w.quantity->Value(), 1);
    // Moving away from record 3 would post any edit, and the queries below show that none was
    // written.
    w.table->First();
    EXPECT_EQ(w.stored("Quantity", 2).toInt(), 20000) << "nothing was written";
    EXPECT_TRUE(w.stored("Quantity", 3).isNull());
}
