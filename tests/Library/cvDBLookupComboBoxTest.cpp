/*
 * Tests for data-aware controls that carry a bound label (edit, memo, combo box and lookup combo
 * box) and for the lookup box's right-click record editor. They check where the label stands for
 * each position and spacing, and how it follows its control through moves, visibility, enabling,
 * layout direction, reparenting and deletion. They also cover a label freed on its own.
 * CategoryForm builds a lookup box over scratch tables, and DialogRecorder answers the modal
 * record editor inside the test, so each case can inspect the editor and then check the box.
 */
#include "Library/cvDBLookupComboBox.h"

#include "Graphics/CorvaneGlyfs/CorvaneGlyfs.h"
#include "tests/support/ScratchDatabase.h"
#include "Library/cvDBRecordEditFrm.h"
#include "REPOSITORY/cvSmartForm.h"
#include "platform/os/DialogService.h"
#include "platform/os/Exceptions.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/ToolBar.h"

#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <memory>

namespace {

using corvane::test::ScratchDatabase;

struct Placement {
    TLabelPosition position;
    int spacing;
    // With the control at (10, 74), 100 x 21, and a 40 x 13 label at spacing 3, each position
    // gives one point. Above is y 74-13-3 = 58, and below is y 74+21+3 = 98. Left is x 10-40-3 =
    // -33 and right is x 10+100+3 = 113. The side positions centre the label vertically, giving y
    // 74+(21-13)/2 = 78.
    QPoint expected; // for a control at (10, 74) sized 100 x 21 and a label of 40 x 13
};

// The same table of placements is run for each control type. The label must keep its size, sit on
// the control's parent and not inside the control, and point its FocusControl back at the control.
template <typename Control> void expectPlacements(const char* kind) {
    const std::vector<Placement> cases = {
        {lpAbove, 3, {10, 58}},  {lpBelow, 3, {10, 98}}, {lpLeft, 3, {-33, 78}},
        {lpRight, 3, {113, 78}}, {lpAbove, 0, {10, 61}}, {lpLeft, 10, {-40, 78}},
    };
    for (const Placement& c : cases) {
        SCOPED_TRACE(::testing::Message() << kind << " position " << c.position << " spacing " << c.spacing);
        QWidget form;
        auto* control = new Control(&form);
        control->EditLabel()->resize(40, 13);
        control->SetBounds(10, 74, 100, 21);
        control->SetLabelSpacing(c.spacing);
        control->SetLabelPosition(c.position);
        EXPECT_EQ(control->EditLabel()->pos(), c.expected);
        EXPECT_EQ(control->EditLabel()->size(), QSize(40, 13)) << "the label keeps its size";
        EXPECT_EQ(control->EditLabel()->parentWidget(), &form);
        EXPECT_EQ(control->EditLabel()->FocusControl(), control);
    }
}

TEST(cvDBLookupComboBoxTest, LabelStandsAtItsSideAndDistanceForEveryKind) {
    expectPlacements<TcvDBEdit>("edit");
    expectPlacements<TcvDBMemo>("memo");
    expectPlacements<TcvDBComboBox>("combo box");

    // The lookup box keeps its own height; the label goes by the height it kept.
    QWidget form;
    auto* box = new TcvDBLookupComboBox(&form);
    box->EditLabel()->resize(40, 13);
    const int height = box->height();
    // The lookup box refuses the extra 30 pixels of height. The label above it is placed at
    // 74-13-3 = 58 from the geometry the box actually kept.
    box->SetBounds(10, 74, 100, height + 30);
    EXPECT_EQ(box->geometry(), QRect(10, 74, 100, height));
    EXPECT_EQ(box->EditLabel()->pos(), QPoint(10, 74 - 13 - 3));
}

TEST(cvDBLookupComboBoxTest, LabelFollowsItsControl) {
    QWidget form;
    QWidget other;
    form.show();
    other.show();
    auto* edit = new TcvDBEdit(&form);
    TcvBoundLabel* label = edit->EditLabel();
    label->SetCaption("Title");
    edit->SetBounds(20, 50, 120, 21);
    edit->show();
    ASSERT_TRUE(label->isVisible());
    EXPECT_EQ(label->y(), 50 - label->height() - 3);

    // A plain QWidget::move still repositions the label, so the label must follow the control's
    // own move events and not only SetBounds.
    edit->move(60, 200); // moved by code that knows nothing of the label
    EXPECT_EQ(label->pos(), QPoint(60, 200 - label->height() - 3));
    edit->SetLabelSpacing(9);
    EXPECT_EQ(label->pos(), QPoint(60, 200 - label->height() - 9));
    // A longer caption resizes the label, and the label must then be placed again from its new
    // height.
    label->SetCaption("A much longer caption than before");
    EXPECT_EQ(label->pos(), QPoint(60, 200 - label->height() - 9)) << "a resized label is placed again";

    edit->hide();
    EXPECT_FALSE(label->isVisible());
    edit->show();
    EXPECT_TRUE(label->isVisible());
    edit->setEnabled(false);
    EXPECT_FALSE(label->isEnabled());
    edit->setEnabled(true);
    EXPECT_TRUE(label->isEnabled());
    edit->setLayoutDirection(Qt::RightToLeft);
    EXPECT_EQ(label->layoutDirection(), Qt::RightToLeft);

    // After reparenting, the label moves to the new parent, and both stay visible at the same
    // offset.
    edit->SetParent(&other);
    EXPECT_EQ(label->parentWidget(), &other);
    EXPECT_TRUE(edit->isVisible());
    EXPECT_TRUE(label->isVisible());
    EXPECT_EQ(label->pos(), QPoint(60, 200 - label->height() - 9));

    QPointer<TcvBoundLabel> guard(label);
    // Deleting the control must delete its label as well, which the QPointer guard observes.
    delete edit;
    EXPECT_TRUE(guard.isNull()) << "the control frees its label";
}

TEST(cvDBLookupComboBoxTest, ALabelFreedApartIsForgotten) {
    QWidget form;
    auto* combo = new TcvDBComboBox(&form);
    // The label is freed apart from its control. The control must then report no label, ignore a
    // new position and survive later bounds, hide, reparent and delete calls.
    delete combo->EditLabel();
    EXPECT_EQ(combo->EditLabel(), nullptr);
    combo->SetLabelPosition(lpBelow);
    EXPECT_EQ(combo->LabelPosition(), lpAbove) << "without a label the position is not stored";
    combo->SetBounds(5, 5, 80, 21);
    combo->hide();
    combo->SetParent(nullptr);
    delete combo;
}

TEST(cvDBLookupComboBoxTest, TheSmartFormGivesCaptionedComboBoxesASpacingOfTwo) {
    TcvSmartFrm form;
    auto* combo = new TcvDBComboBox(&form);
    auto* edit = new TcvDBEdit(&form);
    // FormatFormControls gives combo boxes a label spacing of 2, while the edit keeps the default
    // of 3.
    form.FormatFormControls();
    EXPECT_EQ(combo->LabelSpacing(), 2);
    EXPECT_EQ(edit->LabelSpacing(), 3);
}

// A filter editor's category box: ContactQueries.CatID looked up in QueryCategories.
struct CategoryForm {
    // Category 2 is seeded for the single query row, so the box should show "Suppliers" before any
    // edit.
    CategoryForm() {
        db.Exec("DELETE FROM QueryCategories; DELETE FROM ContactQueries;"
                "INSERT INTO QueryCategories (ID, Category) VALUES (1, 'Clients'), (2, 'Suppliers');"
                "INSERT INTO ContactQueries (ID, CatID, Description) VALUES (10, 2, 'All suppliers');");
        queries = db.Table("ContactQueries");
        categories = db.Table("QueryCategories");
        queries->Open();
        categories->Open();
        source.SetDataSet(queries.get());
        listSource.SetDataSet(categories.get());
        form.resize(400, 200);
        box = new TcvDBLookupComboBox(&form);
        box->setObjectName("QueryCategory");
        box->EditLabel()->SetCaption("CATEGORY");
        box->SetBounds(10, 40, 200, 21);
        box->SetDataSource(&source);
        box->SetDataField("CatID");
        box->SetListSource(&listSource);
        box->SetKeyField("ID");
        box->SetListField("Category");
        // These image lists are expected to be handed on to the record editor's toolbar.
        box->SetImages(glyfs.cvImageList24S);
        box->SetDisabledImages(glyfs.cvImageList24D);
        box->SetHotImages(glyfs.cvImageList24H);
        form.show();
        // The form must be exposed on screen before QTest mouse events can reach the box.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&form));
    }
    TcvGlyfs glyfs;
    ScratchDatabase db{QStringLiteral("rlContact")};
    std::unique_ptr<TnxTable> queries;
    std::unique_ptr<TnxTable> categories;
    TDataSource source;
    TDataSource listSource;
    QWidget form;
    TcvDBLookupComboBox* box;
};

QStringList gridTitles(TDBGrid* grid) {
    QStringList titles;
    for (int i = 0; i < grid->Columns().Count(); ++i)
        titles << grid->Columns()[i]->TitleCaption();
    return titles;
}

TEST(cvDBLookupComboBoxTest, RightClickEditsTheListAndANewRowAppearsInTheBox) {
    DialogRecorder dialogs;
    CategoryForm f;
    QPointer<TRecordEditor> shown;
    // The callback runs in place of the modal loop, while the global RecordEditor still points at
    // the dialog. It checks the editor's caption, the toolbar images, the grid bound to the list
    // source with one column as wide as the editor, and then posts a new row.
    dialogs.AnswerModal([&](QDialog& dialog) {
        shown = RecordEditor;
        EXPECT_EQ(RecordEditor.data(), &dialog);
        EXPECT_EQ(RecordEditor->Caption(), "Category");
        EXPECT_EQ(RecordEditor->ToolBar1->Images(), f.glyfs.cvImageList24S);
        EXPECT_EQ(RecordEditor->ToolBar1->DisabledImages(), f.glyfs.cvImageList24D);
        EXPECT_EQ(RecordEditor->ToolBar1->HotImages(), f.glyfs.cvImageList24H);
        EXPECT_GE(RecordEditor->DataSetInsert1->ImageIndex(), 0) << "the actions got their pictures";
        TDBGrid* grid = RecordEditor->DBGrid1;
        EXPECT_EQ(grid->DataSource(), &f.listSource);
        EXPECT_EQ(gridTitles(grid), QStringList({"Category"}));
        EXPECT_EQ(grid->Columns()[0]->Width(), RecordEditor->frameGeometry().width());

        // The user inserts a row, types the new category and posts it.
        RecordEditor->DataSetInsert1->Execute();
        const int row = grid->Model()->InsertRow();
        EXPECT_TRUE(grid->Model()->setData(grid->Model()->index(row, 0), "Friends"));
        RecordEditor->DataSetPost1->Execute();
        return mrOk;
    });
    QTest::mouseClick(f.box, Qt::RightButton, {}, QPoint(5, 5));

    // After mrOk the editor must be freed and the global cleared. The box's items are reloaded to
    // include "Friends", while the current text stays on the query's own category.
    ASSERT_EQ(dialogs.Requests().size(), 1u);
    EXPECT_TRUE(shown.isNull()) << "the editor is freed when it closes";
    EXPECT_TRUE(RecordEditor.isNull());
    EXPECT_TRUE(f.box->Items().contains("Friends"));
    EXPECT_EQ(f.box->currentText(), "Suppliers");
    EXPECT_FALSE(f.categories->FieldByName("ID")->Visible()) << "the list table's ID stays hidden";
}

// The grid keeps only the list field's column. When the list field names no field, it falls back
// to the first field, ID.
TEST(cvDBLookupComboBoxTest, TheGridKeepsOnlyTheListFieldOrElseTheFirstField) {
    const std::vector<std::pair<QString, QStringList>> cases = {
        {"Category", {"Category"}},
        {"ID", {"ID"}},
        {"NoSuchField", {"ID"}},
    };
    for (const auto& [listField, expected] : cases) {
        SCOPED_TRACE(listField.toStdString());
        DialogRecorder dialogs;
        CategoryForm f;
        f.box->SetListField(listField);
        QStringList seen;
        dialogs.AnswerModal([&](QDialog&) {
            seen = gridTitles(RecordEditor->DBGrid1);
            return mrCancel;
        });
        f.box->MouseDown(f.box, Qt::RightButton, {}, 1, 1);
        EXPECT_EQ(seen, expected);
    }
}

// Neither a left click, nor a right click with AllowRecordAdd off, nor a right click on a box with
// its own OnMouseDown handler may open the editor. The handler must still be called exactly once.
// hidePopup closes any popup the left press opened.
TEST(cvDBLookupComboBoxTest, OtherPressesNeverOpenTheRecordEditor) {
    struct Case {
        const char* name;
        Qt::MouseButton button;
        bool allowRecordAdd;
        bool formHandler;
    };
    const std::vector<Case> cases = {
        {"left click", Qt::LeftButton, true, false},
        {"right click without AllowRecordAdd", Qt::RightButton, false, false},
        {"right click on a box with the form's own handler", Qt::RightButton, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DialogRecorder dialogs;
        CategoryForm f;
        f.box->SetAllowRecordAdd(c.allowRecordAdd);
        int formPresses = 0;
        if (c.formHandler)
            f.box->OnMouseDown = [&](QObject*, Qt::MouseButton, Qt::KeyboardModifiers, int, int) {
                ++formPresses;
            };
        QTest::mousePress(f.box, c.button, {}, QPoint(5, 5));
        QTest::mouseRelease(f.box, c.button, {}, QPoint(5, 5));
        f.box->hidePopup();
        EXPECT_TRUE(dialogs.Requests().empty());
        EXPECT_TRUE(RecordEditor.isNull());
        EXPECT_EQ(formPresses, c.formHandler ? 1 : 0);
    }
}

// An exception thrown inside the modal editor must pass out of MouseDown. The editor must still be
// freed, and the box's items must stay as loaded.
TEST(cvDBLookupComboBoxTest, AFailureInsideTheRecordEditorStillFreesIt) {
    DialogRecorder dialogs;
    CategoryForm f;
    QPointer<TRecordEditor> shown;
    dialogs.AnswerModal([&](QDialog&) -> TModalResult {
        shown = RecordEditor;
        throw EDatabaseError("Lost the list");
    });
    EXPECT_THROW(f.box->MouseDown(f.box, Qt::RightButton, {}, 1, 1), EDatabaseError);
    EXPECT_TRUE(shown.isNull());
    EXPECT_TRUE(RecordEditor.isNull());
    EXPECT_EQ(f.box->Items(), QStringList({"Clients", "Suppliers"}));
}

} // namespace
