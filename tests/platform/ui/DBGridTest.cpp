/*
 * Checks TDBGrid over scratch data. It covers aliases shown as titles, rows kept in step both ways
 * with the data set and with an edit on the same source, and rows fetched in blocks while
 * scrolling. It also covers column titles, widths and batched updates, posting rows inserted or
 * edited through the grid, deletes, and closing the data set. GridWindow shows a grid under a
 * TDBEdit on one source, and the free helpers read columns and cells through the model without
 * painting. The painting tests compare grabbed images against a plain QStyledItemDelegate and a
 * plain QScrollBar in the same window.
 */
#include "platform/ui/DBGrid.h"

#include "platform/os/DialogService.h"
#include "platform/os/Exceptions.h"
#include "tests/support/ScratchDatabase.h"

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QStyledItemDelegate>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <memory>

namespace {

using corvane::test::ScratchDatabase;

// Returns the index of the first column whose field name matches, ignoring case, or -1 when none
// does.
int columnOf(TDBGrid& grid, const QString& fieldName) {
    for (int i = 0; i < grid.Columns().Count(); ++i)
        if (grid.Columns()[i]->FieldName().compare(fieldName, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// Reads the display text of a cell through the grid's model, not from the screen.
QString cell(TDBGrid& grid, int row, int column) {
    return grid.Model()->data(grid.Model()->index(row, column)).toString();
}

// Collects the model's horizontal header texts in column order.
QStringList titles(TDBGrid& grid) {
    QStringList result;
    for (int i = 0; i < grid.Model()->columnCount(); ++i)
        result << grid.Model()->headerData(i, Qt::Horizontal).toString();
    return result;
}

// A shown grid over a data source.
struct GridWindow {
    explicit GridWindow(TDataSet* dataSet) {
        // The edit gets no field here; each test sets the one it reads.
        source.SetDataSet(dataSet);
        window.resize(640, 300);
        grid = new TDBGrid(&window);
        grid->setGeometry(0, 30, 640, 270);
        grid->SetDataSource(&source);
        edit = new TDBEdit(&window);
        edit->setGeometry(0, 0, 300, 24);
        edit->SetDataSource(&source);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    void clickRow(int row) {
        // Scrolled to first, since only a row in view has a valid rectangle to click.
        grid->scrollTo(grid->Model()->index(row, 0));
        const QRect rect = grid->visualRect(grid->Model()->index(row, 0));
        // ASSERT returns from this helper only, so the test carries on after a failed click.
        ASSERT_TRUE(rect.isValid());
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, rect.center());
    }
    TDataSource source;
    QWidget window;
    TDBGrid* grid;
    TDBEdit* edit;
};

TEST(DBGridTest, SampleContactsShowExpressionAliasesAsTitlesAndFollowAnEdit) {
    ScratchDatabase db(QStringLiteral("rlSample"));
    // The "Full Name" alias contains a space, and the titles below show both aliases as written in
    // the query.
    auto query = db.Query("SELECT SURNAME || ', ' || FIRSTNAME AS \"Full Name\", UPPER(CITY) AS Town, Ident "
                          "FROM CONTACT ORDER BY SURNAME, FIRSTNAME");
    query->Open();
    // More than three rows, so the moves to rows 2 and 3 below are possible.
    ASSERT_GT(query->RecordCount(), 3);
    query->First();
    GridWindow w(query.get());
    w.edit->SetDataField("Full Name");

    EXPECT_EQ(titles(*w.grid), QStringList({"Full Name", "Town", "Ident"}));
    EXPECT_EQ(cell(*w.grid, 0, 0), query->FieldByName("Full Name")->AsString());
    // A computed column cannot be edited through the grid.
    EXPECT_FALSE(w.grid->Model()->flags(w.grid->Model()->index(0, 0)) & Qt::ItemIsEditable);

    // Grid to data set to edit ...
    w.clickRow(2);
    EXPECT_EQ(query->RecNo(), 3);
    EXPECT_EQ(w.edit->text(), cell(*w.grid, 2, 0));
    // ... and data set to grid.
    query->Next();
    EXPECT_EQ(w.grid->currentIndex().row(), 3);
    EXPECT_EQ(w.edit->text(), cell(*w.grid, 3, 0));
    query->Last();
    EXPECT_EQ(w.grid->currentIndex().row(), query->RecordCount() - 1);
    EXPECT_EQ(w.edit->text(), cell(*w.grid, query->RecordCount() - 1, 0));
    query->First();
    EXPECT_EQ(w.grid->currentIndex().row(), 0);
}

TEST(DBGridTest, RowsAreFetchedInBlocksAsTheGridIsScrolled) {
    ScratchDatabase db;
    auto table = db.Table("CONTACT");
    table->Open();
    // Far more rows than fit on a screen, so a full fetch would show in RowsFetched.
    const int total = 3000;
    QVector<QVector<QVariant>> rows;
    const int ident = table->FieldByName("Ident")->Index();
    const int surname = table->FieldByName("SURNAME")->Index();
    for (int i = 1; i <= total; ++i) {
        // Each row has a slot for every field, with only Ident and SURNAME filled and the rest
        // left null.
        QVector<QVariant> row(table->FieldCount());
        row[ident] = i;
        row[surname] = QStringLiteral("S%1").arg(i);
        rows << row;
    }
    table->AppendRecords(rows);
    table->Close();
    // Reopened, so the grid starts over a freshly opened data set that has fetched only its first
    // rows.
    table->Open();

    GridWindow w(table.get());
    // Lets the grid lay itself out and ask for the rows its first screen needs.
    QCoreApplication::processEvents();
    EXPECT_LT(table->RowsFetched(), total) << "the first screen needs no full fetch";
    // The model counts only rows already fetched, not the total.
    EXPECT_EQ(w.grid->Model()->rowCount(), table->RowsFetched());

    const int column = columnOf(*w.grid, "SURNAME");
    // Each jump to the bottom makes the view ask for another block; the loop stops once the model
    // has no more to fetch, or after 200 steps.
    for (int step = 0; step < 200 && w.grid->Model()->canFetchMore(QModelIndex()); ++step) {
        w.grid->verticalScrollBar()->setValue(w.grid->verticalScrollBar()->maximum());
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(w.grid->Model()->rowCount(), total);
    EXPECT_EQ(cell(*w.grid, total - 1, column), QStringLiteral("S%1").arg(total));
    // Fetching for the view does not move the current record.
    EXPECT_EQ(table->RecNo(), 1) << "scrolling reads rows without moving the data set";

    w.clickRow(total - 2);
    // Row index 2998 is record 2999.
    EXPECT_EQ(table->RecNo(), total - 1);
}

TEST(DBGridTest, TitlesAndWidthsAreSetAndReadAndATitleClickLeavesTheOrderAlone) {
    ScratchDatabase db;
    db.Exec("INSERT INTO CONTACT (Ident, SURNAME, COMPANY) VALUES (1, 'Zed', 'Acme'), (2, 'Abe', 'Bolt');");
    auto table = db.Table("CONTACT");
    table->Open();
    GridWindow w(table.get());
    const int column = columnOf(*w.grid, "SURNAME");
    ASSERT_GE(column, 0);
    TColumn* surname = w.grid->Columns()[column];
    // The default title is the field name.
    EXPECT_EQ(surname->TitleCaption(), "SURNAME");

    surname->SetTitleCaption("Surname");
    surname->SetWidth(123);
    EXPECT_EQ(surname->Width(), 123);
    EXPECT_EQ(w.grid->horizontalHeader()->sectionSize(column), 123);
    EXPECT_EQ(titles(*w.grid)[column], "Surname");
    // A section resized in the header, as by a drag, is written back to the column's width.
    w.grid->horizontalHeader()->resizeSection(column, 77); // as the user drags the border
    EXPECT_EQ(surname->Width(), 77);

    TColumn* clicked = nullptr;
    w.grid->OnTitleClick = [&](TColumn* c) { clicked = c; };
    // Five pixels into the section, so the click lands inside this column's title.
    const QPoint title(w.grid->horizontalHeader()->sectionViewportPosition(column) + 5, 5);
    QTest::mouseClick(w.grid->horizontalHeader()->viewport(), Qt::LeftButton, {}, title);
    EXPECT_EQ(clicked, surname);
    // The first row is still Zed, though Abe would sort before it.
    EXPECT_EQ(cell(*w.grid, 0, column), "Zed") << "the grid never sorts by itself";

    // Hidden fields leave the grid; the program's own columns replace the fields'.
    table->FieldByName("SeqNo")->SetVisible(false);
    // LayoutChanged rebuilds the columns from the visible fields.
    w.grid->LayoutChanged();
    EXPECT_EQ(columnOf(*w.grid, "SeqNo"), -1);
    EXPECT_EQ(w.grid->Columns()[columnOf(*w.grid, "SURNAME")]->Width(), 77)
        << "kept columns keep their width";
    // Adding the first column of the program's own replaces the field columns, leaving just
    // COMPANY.
    TColumn* company = w.grid->Columns().Add();
    company->SetFieldName("COMPANY");
    EXPECT_EQ(titles(*w.grid), QStringList({"COMPANY"}));
    EXPECT_EQ(cell(*w.grid, 1, 0), "Bolt");
    w.grid->Columns().Clear();
    // Clearing the program's columns brings the field columns back.
    EXPECT_GT(w.grid->Model()->columnCount(), 1);
}

// Columns changed between BeginUpdate and EndUpdate reach the view in one reset, with the
// titles, cells and widths they get one by one; an inner pair shows nothing until the outer
// one ends, and clearing inside an update goes back to the visible fields at its end.
TEST(DBGridTest, ColumnsChangedInOneUpdateAreShownOnceAtItsEnd) {
    ScratchDatabase db;
    db.Exec("INSERT INTO CONTACT (Ident, SURNAME, COMPANY) VALUES (1, 'Zed', 'Acme'), (2, 'Abe', 'Bolt');");
    auto table = db.Table("CONTACT");
    table->Open();
    GridWindow w(table.get());
    // The count of field columns, kept to compare with after the updates.
    const int fieldColumns = w.grid->Model()->columnCount();
    int resets = 0;
    // Counts model resets, the one way an update is expected to reach the view.
    QObject::connect(w.grid->Model(), &QAbstractItemModel::modelReset, [&] { ++resets; });

    TDBGridColumns& columns = w.grid->Columns();
    columns.BeginUpdate();
    columns.Clear();
    // A nested pair; its EndUpdate below must show nothing yet.
    columns.BeginUpdate();
    for (const char* name : {"COMPANY", "SURNAME"}) {
        TColumn* column = columns.Add();
        column->SetFieldName(name);
        column->SetTitleCaption(QString::fromLatin1(name).toLower());
    }
    columns.EndUpdate();
    EXPECT_EQ(resets, 0) << "nothing shows before the outer update ends";
    // Still the field columns, since the outer update is open.
    EXPECT_EQ(w.grid->Model()->columnCount(), fieldColumns);
    columns.EndUpdate();
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(titles(*w.grid), QStringList({"company", "surname"}));
    EXPECT_EQ(cell(*w.grid, 1, 0), "Bolt");
    EXPECT_EQ(cell(*w.grid, 1, 1), "Abe");
    // Outside an update, a width goes to the header at once.
    columns[1]->SetWidth(91);
    EXPECT_EQ(w.grid->horizontalHeader()->sectionSize(1), 91);

    columns.BeginUpdate();
    columns.Clear();
    // Clearing inside an update resets once at its end and brings back the field columns.
    columns.EndUpdate();
    EXPECT_EQ(resets, 2);
    EXPECT_EQ(w.grid->Model()->columnCount(), fieldColumns) << "back to the visible fields";
    columns.BeginUpdate();
    // An empty update causes no reset.
    columns.EndUpdate();
    EXPECT_EQ(resets, 2) << "an update that changes nothing shows nothing";
}

TEST(DBGridTest, RowsBeingInsertedAndCellsEditedInTheGridArePostedOnLeaving) {
    DialogRecorder dialogs;
    ScratchDatabase db;
    db.Exec("INSERT INTO CONTACT (Ident, SURNAME) VALUES (1, 'Ash'), (2, 'Birch'), (3, 'Cedar');");
    auto table = db.Table("CONTACT");
    table->Open();
    GridWindow w(table.get());
    const int column = columnOf(*w.grid, "SURNAME");
    auto* model = w.grid->Model();

    // Next makes row 2 current, so the inserted row shows at index 1, ahead of Birch.
    table->Next();
    table->Insert();
    EXPECT_EQ(model->rowCount(), 4);
    EXPECT_EQ(w.grid->currentIndex().row(), 1);
    table->FieldByName("SURNAME")->SetAsString("Beech");
    EXPECT_EQ(cell(*w.grid, 1, column), "Beech");
    EXPECT_EQ(cell(*w.grid, 2, column), "Birch");
    // Cancel takes the unsaved row out of the grid again.
    table->Cancel();
    EXPECT_EQ(model->rowCount(), 3);
    EXPECT_EQ(cell(*w.grid, 1, column), "Birch");

    // A cell edited as the grid's editor does it, then another row clicked.
    table->Insert();
    ASSERT_EQ(model->rowCount(), 4);
    ASSERT_TRUE(model->setData(model->index(1, column), "Beech"));
    ASSERT_EQ(model->rowCount(), 4);
    // Row index 3 is Cedar while the new row fills index 1; leaving the new row posts it.
    w.clickRow(3); // Cedar, one further down while the new row shows
    EXPECT_EQ(table->State(), dsBrowse);
    EXPECT_EQ(table->FieldByName("SURNAME")->AsString(), "Cedar");
    // The posted row stays in the grid, so there are four rows with Beech at index 1.
    EXPECT_EQ(model->rowCount(), 4);
    EXPECT_EQ(cell(*w.grid, 1, column), "Beech");

    // setData on a browsing row moves to record 1 and puts it in edit.
    ASSERT_TRUE(model->setData(model->index(0, column), "Alder"));
    EXPECT_EQ(table->RecNo(), 1);
    EXPECT_EQ(table->State(), dsEdit);
    EXPECT_EQ(cell(*w.grid, 0, column), "Alder") << "the row being edited shows its new value";
    table->Post();

    // Typed into a cell as the user does: the cell's editor opens, Enter stores into the field.
    w.grid->setCurrentIndex(model->index(3, column));
    EXPECT_EQ(table->RecNo(), 4);
    w.grid->setFocus();
    // A letter key opens the cell's editor, starting it with "E".
    QTest::keyClicks(w.grid, "E");
    auto* editor = w.grid->viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr) << "a key opens the cell's editor";
    QTest::keyClicks(editor, "lm");
    EXPECT_EQ(editor->text(), "Elm");
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents(); // the editor commits once its key has been handled
    EXPECT_EQ(table->State(), dsEdit);
    EXPECT_EQ(table->FieldByName("SURNAME")->AsString(), "Elm");
    table->Post();

    // One count over all three surnames checks that each edit was stored.
    auto check = db.Query("SELECT COUNT(*) AS N FROM CONTACT WHERE SURNAME IN ('Alder', 'Beech', 'Elm')");
    check->Open();
    EXPECT_EQ(check->FieldByName("N")->AsInteger(), 3);
    // No post failed, so no message was shown.
    EXPECT_TRUE(dialogs.MessageTexts().isEmpty());
}

TEST(DBGridTest, DeletedRowsAndAClosedDataSetLeaveTheGridInStep) {
    ScratchDatabase db;
    db.Exec("INSERT INTO CONTACT (Ident, SURNAME) VALUES (1, 'Ash'), (2, 'Birch'), (3, 'Cedar');");
    auto table = db.Table("CONTACT");
    table->Open();
    GridWindow w(table.get());
    const int column = columnOf(*w.grid, "SURNAME");
    // Row index 1, Birch, is the one deleted.
    w.clickRow(1);
    table->Delete();
    EXPECT_EQ(w.grid->Model()->rowCount(), 2);
    // The current row stays at index 1, now Cedar.
    EXPECT_EQ(w.grid->currentIndex().row(), 1);
    EXPECT_EQ(cell(*w.grid, 1, column), "Cedar");
    w.clickRow(0);
    EXPECT_EQ(table->FieldByName("SURNAME")->AsString(), "Ash");

    table->Close();
    // A closed data set leaves the model with no rows and no columns.
    EXPECT_EQ(w.grid->Model()->rowCount(), 0);
    EXPECT_EQ(w.grid->Model()->columnCount(), 0);
    table->Open();
    EXPECT_EQ(w.grid->Model()->rowCount(), 2);
    // Reopening makes the first row current again.
    EXPECT_EQ(w.grid->currentIndex().row(), 0);
    // The column is looked up again, since the columns were rebuilt when the data set reopened.
    EXPECT_EQ(cell(*w.grid, 1, columnOf(*w.grid, "SURNAME")), "Cedar");
}

} // namespace

// The smallest rectangle within `rect` of an image that holds every pixel of another colour
// than `background` (a null rectangle for none).
QRect inkBounds(const QImage& image, const QRect& rect, QRgb background) {
    // Starts as a null rectangle; uniting it with a pixel's 1x1 rectangle yields that pixel, so
    // the first differing pixel starts the bounds and each later one widens them.
    QRect ink;
    for (int x = rect.left(); x <= rect.right(); ++x)
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            if (image.pixel(x, y) != background)
                ink |= QRect(x, y, 1, 1);
    return ink;
}

TEST(DBGridTest, CellsArePaintedWhereTheStylePaintsThemAlignedAndElided) {
    ScratchDatabase db;
    auto query = db.Query(
        "SELECT 12345 AS Num, 'Wollongong and the Illawarra coast, south of the harbour city' AS Place, "
        "'' AS Blank, 'Kiama' AS Town UNION ALL SELECT 7, 'Berry', 'x', 'Nowra'");
    query->Open();
    GridWindow w(query.get());
    w.grid->Columns()[0]->SetWidth(90);
    w.grid->Columns()[1]->SetWidth(120); // far too narrow for the first place: elided
    w.grid->Columns()[2]->SetWidth(60);
    w.grid->Columns()[3]->SetWidth(80);
    // Row index 1 is selected, so its cells are painted on the highlight colour.
    w.clickRow(1); // the second row selected: its text in the highlighted colours
    w.edit->setFocus();
    QCoreApplication::processEvents();

    // repaint paints at once, grab copies the viewport, and RGB32 makes pixels compare as plain
    // colours.
    const auto paint = [&] {
        w.grid->viewport()->repaint();
        return w.grid->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    };
    const QImage ours = paint();
    auto* styled = new QStyledItemDelegate(w.grid);
    QAbstractItemDelegate* own = w.grid->itemDelegate();
    // The plain delegate is swapped in for one paint, then the grid's own delegate is put back.
    w.grid->setItemDelegate(styled);
    const QImage theirs = paint();
    w.grid->setItemDelegate(own);

    const QRgb base = w.grid->palette().color(QPalette::Active, QPalette::Base).rgb();
    const QRgb highlight = w.grid->palette().color(QPalette::Active, QPalette::Highlight).rgb();
    for (int row = 0; row < 2; ++row)
        for (int column = 0; column < 4; ++column) {
            SCOPED_TRACE(QStringLiteral("row %1 column %2").arg(row).arg(column).toStdString());
            // Inside the grid lines: the cell's own pixels.
            const QRect rect = w.grid->visualRect(w.grid->Model()->index(row, column)).adjusted(1, 1, -2, -2);
            // The background is read one pixel in from the corner, where no text is drawn.
            const QRgb background = ours.pixel(rect.left() + 1, rect.top() + 1);
            EXPECT_EQ(background, row == 1 ? highlight : base);
            const QRect ink = inkBounds(ours, rect, background);
            const QRect styleInk = inkBounds(theirs, rect, background);
            // Row 0, column 2 holds the empty string.
            if (column == 2 && row == 0) {
                EXPECT_TRUE(ink.isNull()) << "an empty cell shows no text";
                EXPECT_TRUE(styleInk.isNull());
                continue;
            }
            ASSERT_FALSE(ink.isNull());
            // Each edge of the text's bounds must be within one pixel of where the plain delegate
            // put it.
            for (const auto& [mine, style] :
                 {std::pair{ink.left(), styleInk.left()}, std::pair{ink.right(), styleInk.right()},
                  std::pair{ink.top(), styleInk.top()}, std::pair{ink.bottom(), styleInk.bottom()}})
                EXPECT_NEAR(mine, style, 1);
            EXPECT_GT(ink.left(), rect.left()) << "text stays inside its cell";
        }
    // The number is set to the right of its cell, the long place cut short within its own.
    const QRect number = w.grid->visualRect(w.grid->Model()->index(0, 0));
    // The number is right-aligned, so its ink starts past the cell's middle.
    EXPECT_GT(inkBounds(ours, number.adjusted(1, 1, -2, -2), base).left(), number.center().x());
    const QRect place = w.grid->visualRect(w.grid->Model()->index(0, 1));
    // The elided place ends before the cell's right edge, less two pixels.
    EXPECT_LT(inkBounds(ours, place.adjusted(1, 1, -2, -2), base).right(), place.right() - 2);
}

TEST(DBGridTest, TheScrollBarLooksAsAPlainScrollBarAtRestAndWhilePressed) {
    ScratchDatabase db;
    // 400 rows give the bar a long range to move over.
    auto query = db.Query("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 400) "
                          "SELECT i AS Num FROM n");
    query->Open();
    GridWindow w(query.get());
    QScrollBar* ours = w.grid->verticalScrollBar();
    // A third of the way down, so the handle has groove above and below it.
    ours->setValue(ours->maximum() / 3);
    // In the same window, so that both are painted as in an active window.
    auto* plain = new QScrollBar(Qt::Vertical, &w.window);
    plain->setGeometry(300, 30, ours->width(), ours->height());
    plain->show();

    // Copies range, steps and value from the grid's bar to the plain one, then compares the two
    // images.
    const auto same = [&] {
        plain->setRange(ours->minimum(), ours->maximum());
        plain->setPageStep(ours->pageStep());
        plain->setSingleStep(ours->singleStep());
        plain->setValue(ours->value());
        return ours->grab().toImage() == plain->grab().toImage();
    };
    EXPECT_TRUE(same()) << "at rest";

    // Pressed on the handle, then on the groove below it: each looks as the plain bar pressed there.
    const QStyleOptionSlider option = [&] {
        QStyleOptionSlider o;
        o.initFrom(ours);
        o.orientation = Qt::Vertical;
        o.minimum = ours->minimum();
        o.maximum = ours->maximum();
        o.sliderPosition = o.sliderValue = ours->value();
        o.pageStep = ours->pageStep();
        o.singleStep = ours->singleStep();
        return o;
    }();
    for (const QStyle::SubControl control : {QStyle::SC_ScrollBarSlider, QStyle::SC_ScrollBarAddPage}) {
        SCOPED_TRACE(int(control));
        // The centre of the handle or of the groove below it, the same point on both bars.
        const QPoint at =
            ours->style()->subControlRect(QStyle::CC_ScrollBar, &option, control, ours).center();
        QTest::mousePress(ours, Qt::LeftButton, {}, at);
        QTest::mousePress(plain, Qt::LeftButton, {}, at);
        EXPECT_TRUE(same()) << "pressed";
        // Released on both bars, so the next press starts from rest.
        QTest::mouseRelease(ours, Qt::LeftButton, {}, at);
        QTest::mouseRelease(plain, Qt::LeftButton, {}, at);
        EXPECT_TRUE(same()) << "released";
    }
}
