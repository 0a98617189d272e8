/*
 * Checks TcvLabelDefinition, the geometry of a sheet of labels: page, margins, label size and
 * counts across and down, from which it derives column and row pitches, the label count and the
 * paper orientation. Each setter stores only values its rule allows and, while AutoReCalc is on,
 * recalculates at once. SetAllValues applies a whole TLabelSheetValues, judging each member alone
 * except the two counts, which are judged as a pair. SetIndex places one position's rectangle in
 * the current print direction, GenerateCropLineList builds the corner crop lines, and
 * ReadLabelSheetValues reads a row by field name.
 */
#include "Rosterly/cvPrintUtils.h"

#include "tests/support/ScratchDatabase.h"

#include <QVariantMap>
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <limits>

namespace {

// Inputs the setters must refuse.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();

struct Rect {
    double x1, y1, x2, y2;
};

// Compares the current label rectangle with a tolerance, since pitches such as 239/6 are not exact
// in binary.
void expectRect(const TcvLabelDefinition& def, const Rect& r) {
    EXPECT_NEAR(def.X1(), r.x1, 1e-9);
    EXPECT_NEAR(def.Y1(), r.y1, 1e-9);
    EXPECT_NEAR(def.X2(), r.x2, 1e-9);
    EXPECT_NEAR(def.Y2(), r.y2, 1e-9);
}

// The sheet of two columns of seven 99 x 38 labels on A4.
TLabelSheetValues twoBySevenSheet() {
    // The printable area is 200 wide and 277 high. Labels take 198 of the width and 266 of the
    // height.
    TLabelSheetValues v;
    v.PageWidth = 210;
    v.PageHeight = 297;
    v.LeftMargin = 5;
    v.RightMargin = 5;
    v.TopMargin = 10;
    v.BottomMargin = 10;
    v.LabelWidth = 99;
    v.LabelHeight = 38;
    v.LabelsAcross = 2;
    v.LabelsDown = 7;
    v.CornerRadius = 2;
    return v;
}

TEST(cvPrintUtils, NewDefinitionIsOneLabelOnAPortraitA4Sheet) {
    TcvLabelDefinition def;
    EXPECT_EQ(def.Count(), 1);
    EXPECT_EQ(def.RowPitch(), 0.0);
    EXPECT_EQ(def.ColPitch(), 0.0);
    EXPECT_EQ(def.PrintOrientation(), poPortrait);
    EXPECT_EQ(def.PrintMode(), lpmDOWN);
    EXPECT_TRUE(def.AutoReCalc());
    EXPECT_EQ(def.CropLineLength(), 3.0);
    EXPECT_EQ(def.CropLineGap(), 1.5);
    EXPECT_TRUE(def.LineList().empty());
    // The rectangle stays zero until SetIndex places a position.
    expectRect(def, {0, 0, 0, 0});
    def.SetIndex(0);
    // The default single label fills the page inside margins of 10: 190 wide, 277 high.
    expectRect(def, {10, 10, 200, 287});
}

TEST(cvPrintUtils, SheetGivesPitchesCountAndRectanglesUnderEachPrintDirection) {
    TcvLabelDefinition def;
    def.SetAllValues(twoBySevenSheet());
    // Column pitch is the label width plus the spare width shared among the gaps: 99 + (200 - 2 *
    // 99) / 1 = 101. Row pitch is 38 + (277 - 7 * 38) / 6 = 38 + 11/6.
    EXPECT_DOUBLE_EQ(def.ColPitch(), 101);
    EXPECT_NEAR(def.RowPitch(), 39.833333333333, 1e-9);
    EXPECT_EQ(def.Count(), 14);
    EXPECT_EQ(def.PrintOrientation(), poPortrait);

    struct Case {
        TlblPrintMode mode;
        int position;
        Rect rect;
    };
    // Equals the row pitch, 38 + 11/6.
    const double pitch = 239.0 / 6;
    // Down fills each column before the next, and across fills each row. Position 8 is column 1,
    // row 1 going down (x 5 + 101), but row 4, column 0 going across. lpmNONE gives position 13
    // the first rectangle.
    const Case cases[] = {
        {lpmDOWN, 0, {5, 10, 104, 48}},
        {lpmDOWN, 8, {106, 10 + pitch, 205, 48 + pitch}},
        {lpmACROSS, 8, {5, 10 + 4 * pitch, 104, 48 + 4 * pitch}},
        {lpmACROSS, 1, {106, 10, 205, 48}},
        {lpmDOWN, 1, {5, 10 + pitch, 104, 48 + pitch}},
        // The last position touches the right and bottom margins in both directions.
        {lpmDOWN, 13, {106, 249, 205, 287}},
        {lpmACROSS, 13, {106, 249, 205, 287}},
        {lpmNONE, 13, {5, 10, 104, 48}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " position " << c.position);
        def.SetPrintMode(c.mode);
        def.SetIndex(c.position);
        EXPECT_EQ(def.Index(), c.position);
        expectRect(def, c.rect);
    }
}

TEST(cvPrintUtils, GeometryThatDoesNotFitOverlapsInsteadOfBeingRefused) {
    TcvLabelDefinition def;
    TLabelSheetValues v = twoBySevenSheet();
    v.LabelWidth = 150;
    def.SetAllValues(v);
    EXPECT_DOUBLE_EQ(def.LabelWidth(), 150);
    // 150 + (200 - 300) / 1 = 50: the pitch is smaller than the label, so neighbours overlap.
    EXPECT_DOUBLE_EQ(def.ColPitch(), 50);
}

TEST(cvPrintUtils, SetIndexOutsideTheSheetChangesNothing) {
    TcvLabelDefinition def;
    def.SetAllValues(twoBySevenSheet());
    def.SetIndex(3);
    // Negative, one past the last of 14, and the int extremes are all ignored, leaving position 3
    // going down: column 0, row 3.
    for (int n : {-1, 14, INT_MAX, INT_MIN}) {
        SCOPED_TRACE(n);
        def.SetIndex(n);
        EXPECT_EQ(def.Index(), 3);
        expectRect(def, {5, 10 + 3 * 239.0 / 6, 104, 48 + 3 * 239.0 / 6});
    }
}

TEST(cvPrintUtils, SettersStoreOnlyValuesTheirRulesAllow) {
    using Setter = std::function<void(TcvLabelDefinition&)>;
    using Getter = std::function<double(const TcvLabelDefinition&)>;
    struct Case {
        const char* name;
        Setter set;
        Getter get;
        double expected;
    };
    const Getter left = [](const TcvLabelDefinition& d) { return d.LeftMargin(); };
    const Getter bottom = [](const TcvLabelDefinition& d) { return d.BottomMargin(); };
    const Getter pageWidth = [](const TcvLabelDefinition& d) { return d.PageWidth(); };
    const Getter pageHeight = [](const TcvLabelDefinition& d) { return d.PageHeight(); };
    const Getter labelWidth = [](const TcvLabelDefinition& d) { return d.LabelWidth(); };
    const Getter labelHeight = [](const TcvLabelDefinition& d) { return d.LabelHeight(); };
    const Getter radius = [](const TcvLabelDefinition& d) { return d.CnrRadius(); };
    const Getter across = [](const TcvLabelDefinition& d) { return d.LabelsAcross(); };
    const Getter down = [](const TcvLabelDefinition& d) { return d.LabelsDown(); };
    // Defaults are margins 10, page 210 by 297, label 190 by 277, radius 0, and one label across
    // and down. Margins and radius must be finite and not negative, and page and label sizes
    // finite and above zero. Counts must be at least one, with a product at most
    // MaxLabelPositions, which the bound cases put at 10000.
    const Case cases[] = {
        {"left margin -1 refused", [](auto& d) { d.SetLeftMargin(-1); }, left, 10},
        {"left margin 0 accepted", [](auto& d) { d.SetLeftMargin(0); }, left, 0},
        {"left margin NaN refused", [](auto& d) { d.SetLeftMargin(NaN); }, left, 10},
        {"bottom margin infinity refused", [](auto& d) { d.SetBottomMargin(Inf); }, bottom, 10},
        {"bottom margin 12.5 accepted", [](auto& d) { d.SetBottomMargin(12.5); }, bottom, 12.5},
        {"page width 0 refused", [](auto& d) { d.SetPageWidth(0); }, pageWidth, 210},
        {"page width -210 refused", [](auto& d) { d.SetPageWidth(-210); }, pageWidth, 210},
        {"page width infinity refused", [](auto& d) { d.SetPageWidth(Inf); }, pageWidth, 210},
        {"page height NaN refused", [](auto& d) { d.SetPageHeight(NaN); }, pageHeight, 297},
        {"page height 0.01 accepted", [](auto& d) { d.SetPageHeight(0.01); }, pageHeight, 0.01},
        {"label width 0 refused", [](auto& d) { d.SetLabelWidth(0); }, labelWidth, 190},
        {"label height -infinity refused", [](auto& d) { d.SetLabelHeight(-Inf); }, labelHeight, 277},
        {"label height 38 accepted", [](auto& d) { d.SetLabelHeight(38); }, labelHeight, 38},
        {"corner radius 0 accepted", [](auto& d) { d.SetCnrRadius(0); }, radius, 0},
        {"corner radius -0.5 refused", [](auto& d) { d.SetCnrRadius(-0.5); }, radius, 0},
        {"corner radius NaN refused", [](auto& d) { d.SetCnrRadius(NaN); }, radius, 0},
        {"labels across 0 refused", [](auto& d) { d.SetLabelsAcross(0); }, across, 1},
        {"labels across -1 refused", [](auto& d) { d.SetLabelsAcross(-1); }, across, 1},
        {"labels across at the bound accepted", [](auto& d) { d.SetLabelsAcross(10000); }, across, 10000},
        {"labels across beyond the bound refused", [](auto& d) { d.SetLabelsAcross(10001); }, across, 1},
        {"labels down INT_MAX refused", [](auto& d) { d.SetLabelsDown(INT_MAX); }, down, 1},
        {"labels down whose product with across passes the bound refused",
         [](auto& d) {
             d.SetLabelsAcross(100);
             d.SetLabelsDown(101);
         },
         down, 1},
        {"labels down whose product with across meets the bound accepted",
         [](auto& d) {
             d.SetLabelsAcross(100);
             d.SetLabelsDown(100);
         },
         down, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TcvLabelDefinition def;
        c.set(def);
        EXPECT_EQ(c.get(def), c.expected);
        // After every case the pair still respects the bound and Count matches it. The product is
        // taken as long long so it cannot overflow.
        EXPECT_LE(static_cast<long long>(def.LabelsAcross()) * def.LabelsDown(),
                  TcvLabelDefinition::MaxLabelPositions);
        EXPECT_EQ(def.Count(), def.LabelsAcross() * def.LabelsDown());
    }
}

TEST(cvPrintUtils, SetAllValuesTakesEachCountFromItsNamedMember) {
    TcvLabelDefinition def;
    TLabelSheetValues v = twoBySevenSheet();
    // AutoReCalc is off here, yet SetAllValues turns it back on and recalculates, as the last two
    // checks show.
    def.SetAutoReCalc(false);
    def.SetAllValues(v);
    EXPECT_EQ(def.LabelsAcross(), 2);
    EXPECT_EQ(def.LabelsDown(), 7);
    EXPECT_DOUBLE_EQ(def.CnrRadius(), 2);
    EXPECT_DOUBLE_EQ(def.RightMargin(), 5);
    EXPECT_DOUBLE_EQ(def.TopMargin(), 10);
    EXPECT_TRUE(def.AutoReCalc());
    EXPECT_EQ(def.Count(), 14);
}

TEST(cvPrintUtils, SetAllValuesKeepsOldValuesWhereTheRowHoldsRefusedOnes) {
    TcvLabelDefinition def;
    def.SetAllValues(twoBySevenSheet());
    TLabelSheetValues bad;
    bad.PageWidth = NaN;
    bad.PageHeight = -1;
    bad.LeftMargin = Inf;
    bad.RightMargin = 0;
    bad.TopMargin = -Inf;
    bad.BottomMargin = NaN;
    bad.LabelWidth = 0;
    bad.LabelHeight = NaN;
    bad.LabelsAcross = 0;
    bad.LabelsDown = -3;
    bad.CornerRadius = NaN;
    // Each member is judged alone. The refused ones keep the two-by-seven values, the accepted
    // right margin of 0 replaces 5, and the pitches stay finite.
    def.SetAllValues(bad);
    EXPECT_DOUBLE_EQ(def.PageWidth(), 210);
    EXPECT_DOUBLE_EQ(def.PageHeight(), 297);
    EXPECT_DOUBLE_EQ(def.LeftMargin(), 5);
    EXPECT_DOUBLE_EQ(def.RightMargin(), 0);
    EXPECT_DOUBLE_EQ(def.TopMargin(), 10);
    EXPECT_DOUBLE_EQ(def.BottomMargin(), 10);
    EXPECT_DOUBLE_EQ(def.LabelWidth(), 99);
    EXPECT_DOUBLE_EQ(def.LabelHeight(), 38);
    EXPECT_DOUBLE_EQ(def.CnrRadius(), 2);
    EXPECT_EQ(def.LabelsAcross(), 2);
    EXPECT_EQ(def.LabelsDown(), 7);
    EXPECT_TRUE(std::isfinite(def.ColPitch()));
    EXPECT_TRUE(std::isfinite(def.RowPitch()));
}

TEST(cvPrintUtils, SetAllValuesBoundsTheCountsAsAPair) {
    struct Case {
        const char* name;
        int fromAcross, fromDown, toAcross, toDown;
        int expectedAcross, expectedDown;
    };
    // A pair is judged with both new counts together, so 10000 by 1 is accepted after 1 by 10000
    // although the new across times the old down would exceed the bound. 200 by 200 is 40000, and
    // INT_MAX squared overflows an int, so both old pairs are kept whole. A refused across of 0
    // keeps 2, and down 9 gives 18.
    const Case cases[] = {
        {"a long row after a long column", 1, 10000, 10000, 1, 10000, 1},
        {"a sheet of 200 x 200 is refused whole", 2, 7, 200, 200, 2, 7},
        {"counts beyond the integer product", 2, 7, INT_MAX, INT_MAX, 2, 7},
        {"one refused count keeps only that count", 2, 7, 0, 9, 2, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TcvLabelDefinition def;
        TLabelSheetValues v = twoBySevenSheet();
        v.LabelsAcross = c.fromAcross;
        v.LabelsDown = c.fromDown;
        def.SetAllValues(v);
        v.LabelsAcross = c.toAcross;
        v.LabelsDown = c.toDown;
        def.SetAllValues(v);
        EXPECT_EQ(def.LabelsAcross(), c.expectedAcross);
        EXPECT_EQ(def.LabelsDown(), c.expectedDown);
        EXPECT_EQ(def.Count(), c.expectedAcross * c.expectedDown);
    }
}

TEST(cvPrintUtils, RecomputesAfterEachSetterOnlyWhileAutoReCalcIsOn) {
    TcvLabelDefinition def;
    def.SetLabelsAcross(2);
    EXPECT_EQ(def.Count(), 2);
    // Across 2 with the default label 190 wide in an area 190 wide: 190 + (190 - 380) / 1 = 0, so
    // both columns start at the same x.
    EXPECT_DOUBLE_EQ(def.ColPitch(), 190 + (190 - 2 * 190) / 1.0);

    def.SetAutoReCalc(false);
    def.SetLabelsDown(3);
    def.SetLabelHeight(50);
    def.SetPageWidth(300);
    // With AutoReCalc off, the setters store their values, but Count, RowPitch and orientation
    // keep the old results.
    EXPECT_EQ(def.Count(), 2);
    EXPECT_EQ(def.RowPitch(), 0.0);
    EXPECT_EQ(def.PrintOrientation(), poPortrait);
    EXPECT_EQ(def.LabelsDown(), 3);

    def.ReCalculate();
    EXPECT_EQ(def.Count(), 2); // still off: ReCalculate returns at once
    def.SetAutoReCalc(true);
    def.ReCalculate();
    EXPECT_EQ(def.Count(), 6);
    // Three labels of 50 in 277: 50 + (277 - 150) / 2 = 113.5. The page, now 300 wide, is wider
    // than high, hence landscape.
    EXPECT_DOUBLE_EQ(def.RowPitch(), 50 + (297 - 20 - 150) / 2.0);
    EXPECT_EQ(def.PrintOrientation(), poLandscape);
}

TEST(cvPrintUtils, ReCalculateLeavesTheLabelRectangleUntilTheNextSetIndex) {
    TcvLabelDefinition def;
    def.SetIndex(0);
    def.SetLeftMargin(20);
    // SetLeftMargin recalculates, but the rectangle keeps its old place until SetIndex runs again;
    // it then spans 20 to 210.
    expectRect(def, {10, 10, 200, 287});
    def.SetIndex(0);
    expectRect(def, {20, 10, 210, 287});
}

TEST(cvPrintUtils, OrientationIsLandscapeWhenThePageIsAtLeastAsWideAsHigh) {
    struct Case {
        double width, height;
        TPrinterOrientation expected;
    };
    // A square page counts as landscape, and a thousandth more height makes it portrait.
    for (const Case& c :
         {Case{200, 200, poLandscape}, Case{200, 200.001, poPortrait}, Case{297, 210, poLandscape}}) {
        TcvLabelDefinition def;
        TLabelSheetValues v;
        v.PageWidth = c.width;
        v.PageHeight = c.height;
        def.SetAllValues(v);
        EXPECT_EQ(def.PrintOrientation(), c.expected) << c.width << " x " << c.height;
    }
}

TEST(cvPrintUtils, TwoQuarterTurnsBringSizesBackAndSwapOppositeMargins) {
    TcvLabelDefinition def;
    TLabelSheetValues v = twoBySevenSheet();
    v.LeftMargin = 5;
    v.RightMargin = 6;
    v.TopMargin = 10;
    v.BottomMargin = 12;
    def.SetAllValues(v);
    def.SetPrintMode(lpmACROSS);
    def.SetAutoReCalc(false);

    // One quarter turn makes the new left margin the old top, top the old right, right the old
    // bottom and bottom the old left. Sizes and counts swap, and AutoReCalc comes back on.
    def.TogglePrintOrientation();
    EXPECT_DOUBLE_EQ(def.LeftMargin(), 10);
    EXPECT_DOUBLE_EQ(def.RightMargin(), 12);
    EXPECT_DOUBLE_EQ(def.TopMargin(), 6);
    EXPECT_DOUBLE_EQ(def.BottomMargin(), 5);
    EXPECT_DOUBLE_EQ(def.PageWidth(), 297);
    EXPECT_DOUBLE_EQ(def.PageHeight(), 210);
    EXPECT_DOUBLE_EQ(def.LabelWidth(), 38);
    EXPECT_DOUBLE_EQ(def.LabelHeight(), 99);
    EXPECT_EQ(def.LabelsAcross(), 7);
    EXPECT_EQ(def.LabelsDown(), 2);
    EXPECT_EQ(def.PrintOrientation(), poLandscape);
    EXPECT_TRUE(def.AutoReCalc());
    // Left 10 plus right 12 is 22, so 38 + (297 - 22 - 266) / 6 = 39.5. Top 6 plus bottom 5 is 11,
    // so 99 + (210 - 11 - 198) / 1 = 100.
    EXPECT_NEAR(def.ColPitch(), 38 + (297 - 22 - 7 * 38) / 6.0, 1e-9);
    EXPECT_NEAR(def.RowPitch(), 99 + (210 - 11 - 198) / 1.0, 1e-9);

    // A second turn leaves each margin on the side opposite where it began, while sizes, counts,
    // print mode and radius return.
    def.TogglePrintOrientation();
    EXPECT_DOUBLE_EQ(def.LeftMargin(), 6);
    EXPECT_DOUBLE_EQ(def.RightMargin(), 5);
    EXPECT_DOUBLE_EQ(def.TopMargin(), 12);
    EXPECT_DOUBLE_EQ(def.BottomMargin(), 10);
    EXPECT_DOUBLE_EQ(def.PageWidth(), 210);
    EXPECT_DOUBLE_EQ(def.PageHeight(), 297);
    EXPECT_DOUBLE_EQ(def.LabelWidth(), 99);
    EXPECT_DOUBLE_EQ(def.LabelHeight(), 38);
    EXPECT_EQ(def.LabelsAcross(), 2);
    EXPECT_EQ(def.LabelsDown(), 7);
    EXPECT_EQ(def.PrintMode(), lpmACROSS);
    EXPECT_DOUBLE_EQ(def.CnrRadius(), 2);
}

TEST(cvPrintUtils, AssignCopiesSheetValuesAndPrintModeButNotPositionOrLines) {
    TcvLabelDefinition source;
    source.SetAllValues(twoBySevenSheet());
    source.SetPrintMode(lpmACROSS);

    TcvLabelDefinition target;
    target.SetIndex(0);
    target.GenerateCropLineList();
    target.SetAutoReCalc(false);
    // The target already has a rectangle and eight crop lines from the default sheet, and Assign
    // must leave both.
    target.Assign(source);

    EXPECT_DOUBLE_EQ(target.LeftMargin(), 5);
    EXPECT_DOUBLE_EQ(target.BottomMargin(), 10);
    EXPECT_DOUBLE_EQ(target.LabelWidth(), 99);
    EXPECT_DOUBLE_EQ(target.CnrRadius(), 2);
    EXPECT_EQ(target.LabelsAcross(), 2);
    EXPECT_EQ(target.LabelsDown(), 7);
    EXPECT_EQ(target.PrintMode(), lpmACROSS);
    EXPECT_EQ(target.Count(), 14);
    EXPECT_DOUBLE_EQ(target.ColPitch(), 101);
    // AutoReCalc is on again after Assign, and the derived values are recalculated.
    EXPECT_TRUE(target.AutoReCalc());
    // Not copied: the position, its rectangle and the crop lines.
    EXPECT_EQ(target.Index(), 0);
    expectRect(target, {10, 10, 200, 287});
    EXPECT_EQ(target.LineList().size(), 8u);
    EXPECT_EQ(target.CropLineLength(), 3.0);
    EXPECT_EQ(target.CropLineGap(), 1.5);
}

TEST(cvPrintUtils, CropLinesContinueEachLabelsEdgesInPositionOrder) {
    TcvLabelDefinition def;
    def.GenerateCropLineList();
    ASSERT_EQ(def.LineList().size(), 8u);
    // The default label runs from 10,10 to 200,287 with line length 3 and gap 1.5. Each line
    // starts 1.5 out from a corner along an edge and runs 3 further, horizontal then vertical, for
    // the top-left, top-right, bottom-left and bottom-right corners in turn.
    const Rect expected[8] = {
        {8.5, 10, 5.5, 10},   {10, 8.5, 10, 5.5},     {201.5, 10, 204.5, 10},   {200, 8.5, 200, 5.5},
        {8.5, 287, 5.5, 287}, {10, 288.5, 10, 291.5}, {201.5, 287, 204.5, 287}, {200, 288.5, 200, 291.5},
    };
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i + 1);
        const auto line = AsLine(def.LineList()[i]);
        ASSERT_NE(line, nullptr);
        EXPECT_DOUBLE_EQ(line->GetStartPoint()->GetX(), expected[i].x1);
        EXPECT_DOUBLE_EQ(line->GetStartPoint()->GetY(), expected[i].y1);
        EXPECT_DOUBLE_EQ(line->GetEndPoint()->GetX(), expected[i].x2);
        EXPECT_DOUBLE_EQ(line->GetEndPoint()->GetY(), expected[i].y2);
    }

    // A sheet: eight lines per position in the current print direction, the list rebuilt each
    // time, and the last position's rectangle left afterwards.
    def.SetAllValues(twoBySevenSheet());
    def.SetPrintMode(lpmACROSS);
    def.GenerateCropLineList();
    // Called twice, the list still holds 8 lines per position, so each call replaces the list
    // rather than appending to it.
    def.GenerateCropLineList();
    ASSERT_EQ(def.LineList().size(), 8u * 14);
    for (int n = 0; n < 14; ++n) {
        SCOPED_TRACE(n);
        TcvLabelDefinition probe;
        // Assign copies the sheet and print mode, so SetIndex on the probe gives position n's
        // rectangle without moving def.
        probe.Assign(def);
        probe.SetIndex(n);
        const auto first = AsLine(def.LineList()[8 * n]);
        const auto last = AsLine(def.LineList()[8 * n + 7]);
        // The first line starts 1.5 left of the corner, and the last ends 1.5 + 3 = 4.5 below it.
        EXPECT_NEAR(first->GetStartPoint()->GetX(), probe.X1() - 1.5, 1e-9);
        EXPECT_NEAR(first->GetStartPoint()->GetY(), probe.Y1(), 1e-9);
        EXPECT_NEAR(last->GetEndPoint()->GetX(), probe.X2(), 1e-9);
        EXPECT_NEAR(last->GetEndPoint()->GetY(), probe.Y2() + 4.5, 1e-9);
    }
    EXPECT_EQ(def.Index(), 13);
    expectRect(def, {106, 249, 205, 287});
}

TEST(cvPrintUtils, ClearingTheCropLinesFreesEveryLineAndPoint) {
    std::vector<std::weak_ptr<I2DPoint>> points;
    {
        TcvLabelDefinition def;
        def.GenerateCropLineList();
        for (const auto& element : def.LineList()) {
            points.push_back(AsLine(element)->GetStartPoint());
            points.push_back(AsLine(element)->GetEndPoint());
        }
        // Regenerating replaces the list, so every point of the old eight lines must already be
        // gone. Two positions now give sixteen lines.
        def.SetLabelsAcross(2);
        def.GenerateCropLineList();
        for (const auto& p : points)
            EXPECT_TRUE(p.expired());
        points.clear();
        for (const auto& element : def.LineList())
            points.push_back(AsLine(element)->GetEndPoint());
    }
    // One end point from each line of the second list, all freed with def at the end of the block.
    ASSERT_EQ(points.size(), 16u);
    for (const auto& p : points)
        EXPECT_TRUE(p.expired());
}

TEST(cvPrintUtils, ReadsSheetValuesFromARowByFieldName) {
    QVariantMap row{{"PageWidth", 210.0}, {"PageHeight", 297.0}, {"LeftMargin", 5.0},
                    {"RightMargin", 6.0}, {"TopMargin", 10.0},   {"BottomMargin", 12.0},
                    {"LabelWidth", 99.0}, {"LabelHeight", 38.0}, {"LabelsAcross", 2},
                    {"LabelsDown", 7},    {"CornerRadius", 1.5}, {"Description", "x"}};
    // The reader asks for each field by name, so the unused Description entry is ignored.
    const auto fieldByName = [&row](const QString& name) { return row.value(name); };
    TLabelSheetValues v = ReadLabelSheetValues(fieldByName);
    EXPECT_EQ(v.LabelsAcross, 2);
    EXPECT_EQ(v.LabelsDown, 7);
    EXPECT_EQ(v.RightMargin, 6.0);
    EXPECT_EQ(v.BottomMargin, 12.0);
    EXPECT_EQ(v.CornerRadius, 1.5);

    // A margin rounded a hair below zero is zero; a margin truly below zero stays refused.
    row["RightMargin"] = -0.003;
    row["BottomMargin"] = -0.5;
    v = ReadLabelSheetValues(fieldByName);
    EXPECT_EQ(v.RightMargin, 0.0);
    EXPECT_EQ(v.BottomMargin, -0.5);
    row["RightMargin"] = 6.0;
    row["BottomMargin"] = 12.0;

    // Null, missing, non-finite or absurd values come out as values the model refuses.
    row["PageWidth"] = QVariant();
    row.remove("PageHeight");
    row["LeftMargin"] = Inf;
    row["TopMargin"] = "nan";
    row["LabelWidth"] = "not a number";
    // 1e12 is far beyond any allowed count.
    row["LabelsAcross"] = 1e12;
    row["LabelsDown"] = NaN;
    row["CornerRadius"] = -Inf;
    v = ReadLabelSheetValues(fieldByName);
    TcvLabelDefinition def;
    def.SetAllValues(twoBySevenSheet());
    // Applied over the two-by-seven sheet, every bad field is refused and keeps its value. The
    // right margin is 6 again because it was reset above.
    def.SetAllValues(v);
    EXPECT_DOUBLE_EQ(def.PageWidth(), 210);
    EXPECT_DOUBLE_EQ(def.PageHeight(), 297);
    EXPECT_DOUBLE_EQ(def.LeftMargin(), 5);
    EXPECT_DOUBLE_EQ(def.TopMargin(), 10);
    EXPECT_DOUBLE_EQ(def.RightMargin(), 6);
    EXPECT_DOUBLE_EQ(def.LabelWidth(), 99);
    EXPECT_EQ(def.LabelsAcross(), 2);
    EXPECT_EQ(def.LabelsDown(), 7);
    EXPECT_DOUBLE_EQ(def.CnrRadius(), 2);
}

TEST(cvPrintUtils, LoadsARowOfASheetTableWhoseCountsDiffer) {
    corvane::test::ScratchDatabase db;
    // The columns of the sheet table in their physical order: across before down, radius last.
    db.Exec(
        "CREATE TABLE SheetRows (ID INTEGER PRIMARY KEY, Description VARCHAR(80), PageWidth DOUBLE, "
        "PageHeight DOUBLE, LeftMargin DOUBLE, RightMargin DOUBLE, TopMargin DOUBLE, BottomMargin DOUBLE, "
        "LabelWidth DOUBLE, LabelHeight DOUBLE, LabelsAcross INTEGER, LabelsDown INTEGER, CornerRadius "
        "DOUBLE);"
        "INSERT INTO SheetRows VALUES (1, 'Two by seven', 210, 297, 5, 6, 10, 12, 99, 38, 2, 7, 1.5);"
        "INSERT INTO SheetRows VALUES (2, 'Damaged', NULL, 1e999, -1e999, 4, NULL, 3, 0, 40, NULL, 3, "
        "NULL);");
    auto table = db.Table("SheetRows");
    table->Open();
    TcvLabelDefinition def;
    // Reading by field name keeps across 2 and down 7 apart despite the column order.
    def.SetAllValues(ReadLabelSheetValues(*table));
    EXPECT_EQ(def.LabelsAcross(), 2);
    EXPECT_EQ(def.LabelsDown(), 7);
    EXPECT_EQ(def.Count(), 14);
    EXPECT_DOUBLE_EQ(def.RightMargin(), 6);
    EXPECT_DOUBLE_EQ(def.BottomMargin(), 12);
    EXPECT_DOUBLE_EQ(def.CnrRadius(), 1.5);
    // Left 5 plus right 6 is 11, so 99 + (210 - 11 - 198) / 1 = 100.
    EXPECT_DOUBLE_EQ(def.ColPitch(), 99 + (210 - 11 - 198) / 1.0);

    table->Next();
    // In the damaged row, the NULL, 1e999 and -1e999 fields, the zero label width and the NULL
    // across and radius are refused and keep row 1's values, while right 4, bottom 3, label height
    // 40 and down 3 are taken.
    def.SetAllValues(ReadLabelSheetValues(*table));
    EXPECT_DOUBLE_EQ(def.PageWidth(), 210);
    EXPECT_DOUBLE_EQ(def.PageHeight(), 297);
    EXPECT_DOUBLE_EQ(def.LeftMargin(), 5);
    EXPECT_DOUBLE_EQ(def.RightMargin(), 4);
    EXPECT_DOUBLE_EQ(def.TopMargin(), 10);
    EXPECT_DOUBLE_EQ(def.BottomMargin(), 3);
    EXPECT_DOUBLE_EQ(def.LabelWidth(), 99);
    EXPECT_DOUBLE_EQ(def.LabelHeight(), 40);
    EXPECT_EQ(def.LabelsAcross(), 2);
    EXPECT_EQ(def.LabelsDown(), 3);
    EXPECT_DOUBLE_EQ(def.CnrRadius(), 1.5);
}

} // namespace
