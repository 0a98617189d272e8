// The sheet layout editor: the dimension overlay's drawing steps for every Tag, and the window
// offscreen on the engine's shipped sheet rows: the overlay follows the focus, Enter posts and
// redraws, a left edit's value is drawn, the panel follows the page size, nothing is drawn
// while another window is active, the record actions, the description rule, the two ways of
// closing, the stored position and text that is not a number.
#include "Rosterly/LabelLayout.h"

#include "tests/support/DbTestSupport.h"
#include "tests/support/TestSupport.h"

#include "Graphics/CorvaneGlyfs/CorvaneGlyfs.h"
#include "Library/cvDBLookupComboBox.h"
#include "Library/cvDbActionList.h"
#include "platform/os/DialogService.h"
#include "platform/ui/DataSetActions.h"

#include <QApplication>
#include <QDir>
#include <QScrollArea>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

using corvane::test::DbWorld;
using corvane::test::SameMachineEngine;

namespace {

// The row's defaults are relied on unchanged, and each case built from it alters at most one
// field, so every expected point below follows from the default A4 sheet.
TLabelSheetValues a4Single() {
    return TLabelSheetValues{}; // 210 x 297, margins 10, one 190 x 277 label
}

// The ideal head at `tip` pointing back along direction `angle` (y downward): 8 mm along the
// shaft, 1.5 mm to each side, each corner within one unit of the cut.
void expectHead(const TDimOverlayStep& step, QPoint tip, double angle) {
    ASSERT_EQ(step.kind, TDimOverlayStep::Head);
    ASSERT_EQ(step.head.size(), 3);
    EXPECT_EQ(step.head[0], tip);
    // Each corner is the tip moved 800 units along (cos, sin) of the angle and ±150 units along
    // the perpendicular (-sin, cos). For example, angle 0 at tip (0, 14800) gives corners (800,
    // 14950) and (800, 14650).
    const double c = std::cos(angle), s = std::sin(angle);
    int k = 1;
    // The +150 side must come first, so a step that lists its two corners the other way round
    // fails.
    for (const double side : {150.0, -150.0}) {
        const QPointF ideal(tip.x() + 800 * c - side * s, tip.y() + 800 * s + side * c);
        EXPECT_NEAR(step.head[k].x(), ideal.x(), 1.0) << "corner " << k;
        EXPECT_NEAR(step.head[k].y(), ideal.y(), 1.0) << "corner " << k;
        ++k;
    }
}

// Line ends are compared exactly, with no tolerance, because the steps hold integer points.
void expectLine(const TDimOverlayStep& step, QPoint from, QPoint to) {
    ASSERT_EQ(step.kind, TDimOverlayStep::Line);
    EXPECT_EQ(step.from, from);
    EXPECT_EQ(step.to, to);
}

// For Tags 1 to 8 and 11 the steps must come in a fixed order: the arrow's line, its one or two
// heads, then zero to two edge lines. No Text step may appear.
TEST(DimOverlaySteps, ArrowsHeadsAndEdgeLinesForEachMeasure) {
    using K = TDimOverlayStep;
    struct Head {
        QPoint tip;
        double angle;
    };
    struct Case {
        const char* name;
        TLabelSheetValues row;
        int tag;
        std::vector<std::pair<QPoint, QPoint>> lines; // in order: the arrow, then edges
        std::vector<Head> heads;
    };
    // 10.7 mm shows the cut to whole millimetres: the arrow is expected to start at 1000, not
    // 1070.
    TLabelSheetValues leftMargin = a4Single();
    leftMargin.LeftMargin = 10.7;
    TLabelSheetValues radius3 = a4Single();
    radius3.CornerRadius = 3;
    const double pi = M_PI;
    // Points are in hundredths of a millimetre and are cut to whole millimetres. The page's
    // vertical middle of 148.5 mm is expected at 14800, not 14850.
    const std::vector<Case> cases = {
        {"page width: Ym 148.5 cut to 148",
         a4Single(),
         1,
         {{{0, 14800}, {21000, 14800}}, {{0, 0}, {0, 29700}}, {{21000, 0}, {21000, 29700}}},
         {{{0, 14800}, 0}, {{21000, 14800}, pi}}},
        {"page height",
         a4Single(),
         2,
         {{{10500, 0}, {10500, 29700}}, {{0, 0}, {21000, 0}}, {{0, 29700}, {21000, 29700}}},
         {{{10500, 0}, pi / 2}, {{10500, 29700}, 3 * pi / 2}}},
        {"left margin of 10.7 mm: 10 to 31",
         leftMargin,
         3,
         {{{1000, 14800}, {3100, 14800}}, {{0, 0}, {0, 29700}}},
         {{{1000, 14800}, 0}}},
        {"right margin",
         a4Single(),
         4,
         {{{17900, 14800}, {20000, 14800}}, {{21000, 0}, {21000, 29700}}},
         {{{20000, 14800}, pi}}},
        {"top margin: 10 to 39.7 cut to 39",
         a4Single(),
         5,
         {{{10500, 1000}, {10500, 3900}}, {{0, 0}, {21000, 0}}},
         {{{10500, 1000}, pi / 2}}},
        {"bottom margin",
         a4Single(),
         6,
         {{{10500, 25700}, {10500, 28700}}, {{0, 29700}, {21000, 29700}}},
         {{{10500, 28700}, 3 * pi / 2}}},
        {"label width",
         a4Single(),
         7,
         {{{1000, 14800}, {20000, 14800}}},
         {{{1000, 14800}, 0}, {{20000, 14800}, pi}}},
        {"label height",
         a4Single(),
         8,
         {{{10500, 1000}, {10500, 28700}}},
         {{{10500, 1000}, pi / 2}, {{10500, 28700}, 3 * pi / 2}}},
        {"corner radius 0 touches the corner itself",
         a4Single(),
         11,
         {{{1000, 1000}, {3100, 3100}}},
         {{{1000, 1000}, pi / 4}}},
        {"corner radius 3: d = 0.88 is cut away, the angle stays",
         radius3,
         11,
         {{{1000, 1000}, {3100, 3100}}},
         {{{1000, 1000}, pi / 4}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<TDimOverlayStep> steps = DimOverlaySteps(c.row, c.tag);
        // Equal counts rule out any extra step beyond the expected lines and heads.
        ASSERT_EQ(steps.size(), c.lines.size() + c.heads.size());
        // The arrow's line, its heads, then the edge lines.
        size_t at = 0;
        // The first line is always the arrow, so the heads are checked right after it and the edge
        // lines last.
        expectLine(steps[at++], c.lines[0].first, c.lines[0].second);
        for (const Head& h : c.heads)
            expectHead(steps[at++], h.tip, h.angle);
        for (size_t i = 1; i < c.lines.size(); ++i)
            expectLine(steps[at++], c.lines[i].first, c.lines[i].second);
        for (const TDimOverlayStep& s : steps)
            EXPECT_NE(s.kind, K::Text);
    }
}

// Tags 9 and 10 give one numbered Text step per label, across or down. Counts that are zero,
// negative or beyond the sheet model's bound give no steps, and so do Tags outside the known set.
TEST(DimOverlaySteps, NumbersCentredOnTheLabelsByPitchAndNothingWithoutACount) {
    struct Case {
        const char* name;
        int across, down, tag;
        std::vector<QPoint> centres;
    };
    // 210 mm page, margins 10, labels 60 x 40: column pitch (190 - 180) / 2 + 60 = 65.
    const std::vector<Case> cases = {
        {"three across at 40, 105 and 170 mm", 3, 1, 9, {{4000, 3000}, {10500, 3000}, {17000, 3000}}},
        {"one down: the middle of the first label", 3, 1, 10, {{4000, 3000}}},
        {"four down: row pitch (277 - 160) / 3 + 40 = 79",
         3,
         4,
         10,
         {{4000, 3000}, {4000, 10900}, {4000, 18800}, {4000, 26700}}},
        {"no count", 0, 1, 9, {}},
        {"a negative count", 3, -2, 10, {}},
        {"a count beyond the sheet model's bound", 1000000, 1, 9, {}},
        {"Tag 0 draws nothing", 3, 4, 0, {}},
        {"an unknown Tag draws nothing", 3, 4, 12, {}},
    };
    // With 10 mm margins and 60 x 40 labels, the first centre is (10 + 30, 10 + 20) mm, which is
    // (4000, 3000). The next column centre is 65 mm on, at 105 mm, and the next row centre is 79
    // mm down, at 109 mm.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TLabelSheetValues row;
        row.LabelWidth = 60;
        row.LabelHeight = 40;
        row.LabelsAcross = c.across;
        row.LabelsDown = c.down;
        const std::vector<TDimOverlayStep> steps = DimOverlaySteps(row, c.tag);
        ASSERT_EQ(steps.size(), c.centres.size());
        for (size_t i = 0; i < steps.size(); ++i) {
            EXPECT_EQ(steps[i].kind, TDimOverlayStep::Text);
            // Numbers start at 1, not 0.
            EXPECT_EQ(steps[i].text, QString::number(i + 1));
            // For a Text step, `from` holds the centre the number is drawn on.
            EXPECT_EQ(steps[i].from, c.centres[i]);
        }
    }
}

TEST(DimOverlaySteps, HugeAndBrokenValuesGiveStepsWithoutOverflow) {
    TLabelSheetValues row;
    row.PageWidth = 1e300;
    row.PageHeight = std::nan("");
    row.LeftMargin = -1e12;
    // Every Tag from 0 to 11 is run against the same broken row: a 1e300 page width, a NaN height
    // and a margin of -1e12.
    for (int tag = 0; tag <= 11; ++tag) {
        SCOPED_TRACE(tag);
        for (const TDimOverlayStep& step : DimOverlaySteps(row, tag)) {
            if (step.head.isEmpty())
                continue;
            // A head's corners lie within its 800 x 150 reach of the tip, never wrapped to the
            // far end of the int range.
            const QPoint tip = step.head.front();
            for (const QPoint& p : step.head) {
                // The difference is taken in qint64 so the check itself cannot overflow. The limit
                // of 810 is the 800-unit reach plus a small slack.
                EXPECT_LE(std::abs(qint64(p.x()) - tip.x()), 810) << p.x() << " tip " << tip.x();
                EXPECT_LE(std::abs(qint64(p.y()) - tip.y()), 810) << p.y() << " tip " << tip.y();
            }
        }
    }
    // A 1e300 mm page width saturates the arrow's far end at INT_MAX instead of wrapping to a
    // negative value.
    EXPECT_EQ(DimOverlaySteps(row, 1).front().to.x(), INT_MAX);
}

// ---- the window on the engine's sheets ----

class LabelLayoutWindow : public ::testing::Test {
protected:
    // cvGlyfs is a global shared by all tests. It is created only when absent and is not deleted
    // here.
    void SetUp() override {
        if (!cvGlyfs)
            cvGlyfs = new TcvGlyfs;
        // Each test gets a new world and its own rlCommon database, so edits made in one test
        // never reach the rows of another.
        world = std::make_unique<DbWorld>(SameMachineEngine());
        TnxDatabase* common = world->NewDatabase(world->NewSession(), QStringLiteral("rlCommon"));
        sheets = world->NewTable(common, QStringLiteral("LabelSheetDefinitions"));
        sheets->Open();
        // The data source is created with the world's owner, so TearDown does not delete it
        // directly.
        source = new TDataSource(world->Owner());
        source->SetDataSet(sheets);
    }
    void TearDown() override {
        // The form goes first because it refers to `source`, which lives only as long as the world
        // does.
        form.reset();
        world.reset();
    }
    // open waits until the form is active, because the form does not draw while another window is
    // active.
    TLabelLayoutForm& open() {
        form = std::make_unique<TLabelLayoutForm>(nullptr, source);
        form->show();
        form->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(form.get()));
        return *form;
    }
    // The millimetre row is mapped to a bitmap row by proportion: 34 mm of 297 on a 594-pixel-high
    // image is row 68. A column counts once if any of the three rows around it is red.
    static int redAlongRow(TLabelLayoutForm& f, double yMM, double pageHeight) {
        const QImage& image = f.DrawPanel1->Bitmap();
        const int y = int(yMM / pageHeight * image.height());
        int red = 0;
        for (int x = 0; x < image.width(); ++x)
            for (int dy = -1; dy <= 1; ++dy) {
                const QRgb c = image.pixel(x, std::clamp(y + dy, 0, image.height() - 1));
                // Red means strongly red with little green or blue, which keeps black outlines and
                // grey labels out of the count.
                if (qRed(c) > 200 && qGreen(c) < 90 && qBlue(c) < 90) {
                    ++red;
                    break;
                }
            }
        return red;
    }
    static int redPixels(TLabelLayoutForm& f) {
        const QImage& image = f.DrawPanel1->Bitmap();
        int red = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QRgb c = image.pixel(x, y);
                if (qRed(c) > 200 && qGreen(c) < 90 && qBlue(c) < 90)
                    ++red;
            }
        return red;
    }
    std::unique_ptr<DbWorld> world;
    TnxTable* sheets = nullptr;
    TDataSource* source = nullptr;
    std::unique_ptr<TLabelLayoutForm> form;
};

TEST_F(LabelLayoutWindow, FocusingEachEditRedrawsWithItsOverlay) {
    TLabelLayoutForm& f = open();
    // The first shipped sheet: A4, 3 x 7 labels of 63.5 x 38.1, top margin 15.15: Ym 34.2.
    ASSERT_EQ(sheets->FieldByName("Description")->AsString(), "A4 21 labels 63.5 x 38.1 mm");
    f.DescriptionEdit->setFocus();
    QApplication::processEvents();
    // Description has Tag 0, so focusing it must leave the bitmap without any red.
    EXPECT_EQ(redPixels(f), 0) << "the description has no overlay";
    f.PageWidthEdit->setFocus();
    QApplication::processEvents();
    const int width = f.DrawPanel1->Bitmap().width();
    // More than nine tenths of the columns must be red, which only an arrow spanning the page
    // gives.
    EXPECT_GT(redAlongRow(f, 34, 297), width * 9 / 10) << "the arrow across the page at 34 mm";
    // Screenshots go to test-artifacts under the binary dir, and saving them must succeed.
    const QString folder = corvane::test::binaryDir() + "/test-artifacts";
    QDir().mkpath(folder);
    EXPECT_TRUE(f.grab().save(folder + "/label-layout.png"));
    // Every edit's focus must raise DrawCount. Only edits with a nonzero Tag add red, and more
    // than 20 red pixels are required.
    for (QWidget* edit : f.Edits()) {
        SCOPED_TRACE(edit->objectName().toStdString());
        const int before = f.DrawCount();
        edit->setFocus();
        QApplication::processEvents();
        EXPECT_GT(f.DrawCount(), before);
        if (TagOf(edit) == 0) {
            EXPECT_EQ(redPixels(f), 0);
        } else {
            EXPECT_GT(redPixels(f), 20);
        }
        if (edit == f.LabelsAcrossEdit) {
            EXPECT_TRUE(f.grab().save(folder + "/label-layout-numbers.png"));
        }
    }
}

TEST_F(LabelLayoutWindow, EnterPostsAndALeftEditIsDrawnWithItsStoredValue) {
    TLabelLayoutForm& f = open();
    f.LabelWidthEdit->setFocus();
    QTest::keyClicks(f.LabelWidthEdit, QString());
    f.LabelWidthEdit->selectAll();
    QTest::keyClicks(f.LabelWidthEdit, "60");
    // Typing alone puts the table into edit state without posting.
    EXPECT_EQ(sheets->State(), dsEdit);
    const int before = f.DrawCount();
    // Return both posts the row, returning the table to browse, and redraws with the posted value.
    QTest::keyClick(f.LabelWidthEdit, Qt::Key_Return);
    EXPECT_EQ(sheets->State(), dsBrowse);
    EXPECT_DOUBLE_EQ(sheets->FieldByName("LabelWidth")->AsFloat(), 60);
    EXPECT_GT(f.DrawCount(), before);
    EXPECT_DOUBLE_EQ(f.FLabelDef->LabelWidth(), 60);

    // Typed without Enter: the next edit's focus draws the value the field then holds.
    f.LeftMarginEdit->setFocus();
    f.LeftMarginEdit->selectAll();
    QTest::keyClicks(f.LeftMarginEdit, "12");
    // Leaving the edit without Return does not post, yet the redraw on the next focus already uses
    // 12 from the field.
    f.TopMarginEdit->setFocus();
    QApplication::processEvents();
    EXPECT_DOUBLE_EQ(f.FLabelDef->LeftMargin(), 12);
    EXPECT_EQ(sheets->State(), dsEdit);
    // Cancel discards the unposted 12.
    sheets->Cancel();
}

TEST_F(LabelLayoutWindow, ARowWithAnotherPageSizeChangesThePanelsProportions) {
    TLabelLayoutForm& f = open();
    // The panel's aspect must match the page within 0.01, here 210 / 297.
    const double a4 = double(f.DrawPanel1->width()) / f.DrawPanel1->height();
    EXPECT_NEAR(a4, 210.0 / 297, 0.01);
    // Locate only moves the cursor. The panel, its page width and the model's count follow the new
    // row with no further call.
    ASSERT_TRUE(sheets->Locate("Description", "Letter 30 labels 2.625 x 1 in", {}));
    EXPECT_DOUBLE_EQ(f.DrawPanel1->PageWidth(), 215.9);
    EXPECT_NEAR(double(f.DrawPanel1->width()) / f.DrawPanel1->height(), 215.9 / 279.4, 0.01);
    EXPECT_EQ(f.FLabelDef->Count(), 30);
}

TEST_F(LabelLayoutWindow, NothingIsDrawnWhileAnotherWindowIsActive) {
    TLabelLayoutForm& f = open();
    // A separate top-level window takes activation away from the form.
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    const int before = f.DrawCount();
    // The next row is edited and posted while the form is inactive, and no draw may happen.
    sheets->Next();
    sheets->Edit();
    sheets->FieldByName("PageWidth")->SetAsFloat(200);
    sheets->Post();
    EXPECT_EQ(f.DrawCount(), before);
    // Reactivating the form draws once with the posted 200.
    f.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
    EXPECT_GT(f.DrawCount(), before);
    EXPECT_DOUBLE_EQ(f.FLabelDef->PageWidth(), 200);
}

TEST_F(LabelLayoutWindow, DeleteAsksAndABlankDescriptionIsStoredAsNull) {
    TLabelLayoutForm& f = open();
    DialogRecorder dialogs;
    // The dialog is answered No, so the delete must be refused after asking exactly this question.
    dialogs.AnswerMessage(mrNo);
    const int rows = sheets->RecordCount();
    f.DataSetDelete1->Execute();
    EXPECT_EQ(dialogs.MessageTexts(), QStringList({"Delete the current record?"}));
    EXPECT_EQ(sheets->RecordCount(), rows);

    f.DescriptionEdit->setFocus();
    f.DescriptionEdit->selectAll();
    // Spaces alone are stored as null at once while editing, and stay null after Post.
    QTest::keyClicks(f.DescriptionEdit, "   ");
    EXPECT_EQ(sheets->State(), dsEdit);
    EXPECT_TRUE(sheets->FieldByName("Description")->IsNull());
    sheets->Post();
    EXPECT_TRUE(sheets->FieldByName("Description")->IsNull());
}

TEST_F(LabelLayoutWindow, CloseReturnsOkAndTheTitleBarCloseCancel) {
    DialogRecorder dialogs;
    {
        TLabelLayoutForm f(nullptr, source);
        // The recorder hands the modal form to this callback. The form's own close action must
        // make ShowModal report mrOk, even though the callback returns mrNone.
        dialogs.AnswerModal([](QDialog& d) {
            auto& form = dynamic_cast<TLabelLayoutForm&>(d);
            form.show();
            form.CloseFormAction1->Execute();
            return mrNone;
        });
        EXPECT_EQ(f.ShowModal(), mrOk);
    }
    {
        TLabelLayoutForm f(nullptr, source);
        dialogs.AnswerModal([](QDialog& d) {
            d.show();
            // Closing the window directly, as the title bar does, must make ShowModal report
            // mrCancel.
            d.close();
            return mrNone;
        });
        EXPECT_EQ(f.ShowModal(), mrCancel);
    }
}

TEST_F(LabelLayoutWindow, TheWindowsPositionIsRestored) {
    {
        TLabelLayoutForm& f = open();
        // The first open, with nothing stored, uses a default size of 600 x 510.
        EXPECT_EQ(f.size(), QSize(600, 510));
        f.setGeometry(40, 30, 700, 560);
        // Closing stores the geometry, and reset destroys this form before the next one is built.
        f.close();
        form.reset();
    }
    // The new form must take the stored geometry at construction, before it is shown.
    TLabelLayoutForm again(nullptr, source);
    EXPECT_EQ(again.geometry(), QRect(40, 30, 700, 560));
}

TEST_F(LabelLayoutWindow, NegativeZeroAndHugeValuesAreDrawnWithoutACrashOrAHang) {
    TLabelLayoutForm& f = open();
    struct Case {
        const char* field;
        QVariant value;
    };
    // Each case posts one bad value on top of the ones before it. An empty QVariant sets the field
    // to null.
    const Case cases[] = {{"PageWidth", 0.0},       {"PageHeight", -297.0},    {"LeftMargin", -10.0},
                          {"LabelWidth", 1e300},    {"LabelsAcross", -3},      {"LabelsDown", 2000000000},
                          {"CornerRadius", -1e308}, {"PageWidth", QVariant()}, {"LabelsAcross", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        sheets->Edit();
        sheets->FieldByName(c.field)->SetValue(c.value);
        sheets->Post();
        // Every edit is focused, so every Tag's overlay is drawn with each bad value.
        for (QWidget* edit : f.Edits()) {
            edit->setFocus();
            QApplication::processEvents();
        }
    }
    // The sheet model kept its last sound values.
    EXPECT_GT(f.FLabelDef->PageWidth(), 0);
    EXPECT_LE(f.FLabelDef->Count(), TcvLabelDefinition::MaxLabelPositions);
}

TEST_F(LabelLayoutWindow, TextThatIsNotANumberGivesTheConversionErrorAndStoresNothing) {
    TLabelLayoutForm& f = open();
    const double before = sheets->FieldByName("PageWidth")->AsFloat();
    DialogRecorder dialogs;
    f.PageWidthEdit->setFocus();
    f.PageWidthEdit->selectAll();
    QTest::keyClicks(f.PageWidthEdit, "wide");
    // Text that is not a number gives exactly one message naming it. The row stays in edit, and
    // Cancel must bring back the old width.
    QTest::keyClick(f.PageWidthEdit, Qt::Key_Return);
    ASSERT_EQ(dialogs.MessageTexts().size(), 1);
    EXPECT_TRUE(dialogs.MessageTexts()[0].contains("wide")) << dialogs.MessageTexts()[0].toStdString();
    EXPECT_EQ(sheets->State(), dsEdit);
    sheets->Cancel();
    EXPECT_DOUBLE_EQ(sheets->FieldByName("PageWidth")->AsFloat(), before);
}

} // namespace
