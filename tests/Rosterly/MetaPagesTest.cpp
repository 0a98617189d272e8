/*
 * Tests the page store that keeps each label sheet page as a recording measured in whole
 * hundredths of a millimetre, with ids counted from zero. RecordStart opens a drawing canvas on
 * one page in a chosen map mode and MetaCanvas returns it; RecordStop, starting another page, or
 * drawing a page ends it, while pen, brush and font carry over to the next recording. Outline,
 * fill and margin drawing take their geometry from a label definition and from the active printer
 * metrics, which the fixture replaces with a fixed 600-dpi printer. Each check plays a page onto a
 * white image at a chosen number of pixels per millimetre and probes pixel colours at millimetre
 * positions.
 */
#include "Rosterly/MetaPages.h"

#include "platform/print/PrinterMetrics.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <climits>

namespace {

// A 600-dpi printer whose printable area starts 100 px from the left and 120 px from the top.
TPrinterCaps fakePrinterCaps() {
    TPrinterCaps caps;
    caps.LogPixelsX = 600;
    caps.LogPixelsY = 600;
    caps.PhysicalOffsetX = 100;
    caps.PhysicalOffsetY = 120;
    // At 600 dpi, 4960 x 7016 pixels is about 210 x 297 mm, and the printable 4760 x 6776 pixels
    // is about 201.5 x 286.9 mm.
    caps.PhysicalWidth = 4960;
    caps.PhysicalHeight = 7016;
    caps.HorzRes = 4760;
    caps.VertRes = 6776;
    return caps;
}

class MetaPagesTest : public testing::Test {
protected:
    // Installs the fixed printer for the test and restores the earlier one afterwards.
    void SetUp() override { previous_ = SetActivePrinterMetrics(&printer_); }
    void TearDown() override { SetActivePrinterMetrics(previous_); }

    // The page drawn on a white image at `pixelsPerMM`.
    QImage render(TMetaPages& pages, int id, double pixelsPerMM) {
        const TcvMetafile* page = pages.GetMetaPage(id);
        EXPECT_NE(page, nullptr);
        // The image size follows the page size: a 210 x 297 mm page at 4 pixels per mm gives 840 x
        // 1188 pixels.
        QImage image(int(page->MMWidth() / 100.0 * pixelsPerMM), int(page->MMHeight() / 100.0 * pixelsPerMM),
                     QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        pages.StretchDrawPage(painter, image.rect(), id);
        return image;
    }

    // Whether a pixel of `colour` lies within `slack` pixels of the point (x, y) in millimetres.
    static bool colourNear(const QImage& image, double x, double y, double pixelsPerMM, QColor colour,
                           int slack = 1) {
        // Millimetres become pixels by truncation, and the square searched is (2 * slack + 1)
        // pixels wide, so slack 0 tests exactly one pixel; points outside the image are skipped.
        const int px = int(x * pixelsPerMM);
        const int py = int(y * pixelsPerMM);
        for (int dy = -slack; dy <= slack; ++dy)
            for (int dx = -slack; dx <= slack; ++dx) {
                const QPoint p(px + dx, py + dy);
                if (image.rect().contains(p) && QColor(image.pixel(p)) == colour)
                    return true;
            }
        return false;
    }

    // Two labels of 99 x 38 mm across and seven down, with 5 mm side and 10 mm top and bottom
    // margins and square corners.
    static TcvLabelDefinition& twoBySeven(TcvLabelDefinition& def) {
        TLabelSheetValues v;
        v.LeftMargin = v.RightMargin = 5;
        v.TopMargin = v.BottomMargin = 10;
        v.LabelWidth = 99;
        v.LabelHeight = 38;
        v.LabelsAcross = 2;
        v.LabelsDown = 7;
        v.CornerRadius = 0;
        def.SetAllValues(v);
        return def;
    }

    FixedPrinterMetrics printer_{fakePrinterCaps()};
    PrinterMetrics* previous_ = nullptr;
};

TEST_F(MetaPagesTest, PageIdsStartAtZeroAndSizesAreWholeHundredthsOfAMillimetre) {
    TMetaPages pages;
    // Before any recording there is no current page and no canvas.
    EXPECT_EQ(pages.CurrentPage(), -1);
    EXPECT_EQ(pages.MetaCanvas(), nullptr);
    struct Case {
        double width, height;
        int mmWidth, mmHeight;
    };
    // Sizes are truncated, not rounded: 99.999 mm is 9999.9 hundredths and becomes 9999, 0.019
    // becomes 1, and 1e-9 becomes 0.
    const Case cases[] = {{210, 297, 21000, 29700}, {99.999, 38.005, 9999, 3800}, {0.019, 1e-9, 1, 0}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(pages.AddPage(cases[i].width, cases[i].height), i);
        const TcvMetafile* page = pages.GetMetaPage(i);
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->ID(), i);
        EXPECT_EQ(page->MMWidth(), cases[i].mmWidth);
        EXPECT_EQ(page->MMHeight(), cases[i].mmHeight);
        EXPECT_EQ(pages.MetafileIndex(i), i);
    }
    // Clear resizes page 1 in place: 60.129 mm gives 6012.9 and so 6012.
    pages.Clear(1, 50.5, 60.129);
    EXPECT_EQ(pages.GetMetaPage(1)->MMWidth(), 5050);
    EXPECT_EQ(pages.GetMetaPage(1)->MMHeight(), 6012);
    EXPECT_EQ(pages.AddPage(10, 10), 3);
    EXPECT_EQ(pages.GetMetaPage(4), nullptr);
    EXPECT_EQ(pages.MetafileIndex(-1), -1);
}

TEST_F(MetaPagesTest, EveryOperationIgnoresAnUnknownIdAndLeavesTheRecordingOpen) {
    TMetaPages pages;
    TcvLabelDefinition def;
    const int id = pages.AddPage(210, 297);
    pages.RecordStart(id, MM_HIMETRIC);
    TcvMetafileCanvas* canvas = pages.MetaCanvas();
    ASSERT_NE(canvas, nullptr);
    // The canvas takes its resolution from the fixed printer, and 2540 font pixels per inch
    // matches the hundredths of a millimetre in one inch.
    EXPECT_EQ(canvas->dpiX, 600);
    EXPECT_EQ(canvas->dpiY, 600);
    EXPECT_EQ(canvas->FontPixelsPerInch(), 2540);

    QImage target(100, 100, QImage::Format_RGB32);
    target.fill(Qt::white);
    QPainter painter(&target);
    // Only page 0 exists, so 1 is unknown as well as the out-of-range values.
    for (int unknown : {-1, 1, 99, INT_MAX}) {
        SCOPED_TRACE(unknown);
        pages.RecordStart(unknown, MM_TEXT);
        pages.Clear(unknown, 10, 10);
        pages.StretchDrawPage(painter, target.rect(), unknown);
        pages.DrawPrintMargins(unknown);
        pages.DrawLabelOutlines(unknown, def, Qt::black);
        pages.FillLabelOutlines(unknown, def, 0, 1, Qt::black);
        EXPECT_EQ(pages.MetaCanvas(), canvas);
        EXPECT_EQ(canvas->MapMode(), MM_HIMETRIC);
        EXPECT_EQ(pages.CurrentPage(), id);
    }
    painter.end();
    EXPECT_EQ(target.pixel(50, 50), QColor(Qt::white).rgb());

    pages.RecordStop();
    EXPECT_EQ(pages.MetaCanvas(), nullptr);
    EXPECT_EQ(pages.CurrentPage(), id);
}

TEST_F(MetaPagesTest, APageRecordedInTwoPassesShowsBoth) {
    TMetaPages pages;
    const int id = pages.AddPage(100, 100);
    pages.RecordStart(id, MM_HIMETRIC);
    pages.MetaCanvas()->SetBrush(QBrush(Qt::blue));
    pages.MetaCanvas()->SetPen(QPen(Qt::blue));
    pages.MetaCanvas()->RectangleF(10, 10, 30, 30);
    // A second page in between ends the first recording.
    const int other = pages.AddPage(100, 100);
    pages.RecordStart(other, MM_HIMETRIC);
    pages.RecordStart(id, MM_TEXT);
    pages.MetaCanvas()->SetBrush(QBrush(Qt::red));
    pages.MetaCanvas()->SetPen(QPen(Qt::red));
    // 600 dpi: printer pixels 1417 .. 1653 lie at 60 .. 70 mm.
    pages.MetaCanvas()->Rectangle(1417, 1417, 1653, 1653);

    const QImage image = render(pages, id, 4);
    EXPECT_TRUE(colourNear(image, 20, 20, 4, Qt::blue, 0));
    EXPECT_TRUE(colourNear(image, 65, 65, 4, Qt::red, 0));
    // Between the two squares nothing is drawn.
    EXPECT_TRUE(colourNear(image, 45, 45, 4, Qt::white, 0));
    EXPECT_EQ(pages.MetaCanvas(), nullptr); // drawing the page ended the recording
}

TEST_F(MetaPagesTest, PenBrushAndFontCarryOverToTheNextRecording) {
    TMetaPages pages;
    const int first = pages.AddPage(50, 50);
    const int second = pages.AddPage(50, 50);
    pages.RecordStart(first, MM_HIMETRIC);
    QPen pen(Qt::green);
    // A width of 40 in hundredth-millimetre units.
    pen.setWidth(40); // 0.4 mm
    pages.MetaCanvas()->SetPen(pen);
    pages.MetaCanvas()->SetBrush(Qt::NoBrush);
    QFont font("DejaVu Sans");
    font.setPointSize(20);
    pages.MetaCanvas()->SetFont(font);

    pages.RecordStart(second, MM_HIMETRIC);
    EXPECT_EQ(pages.MetaCanvas()->Pen().color(), QColor(Qt::green));
    EXPECT_EQ(pages.MetaCanvas()->Pen().width(), 40);
    EXPECT_EQ(pages.MetaCanvas()->Brush().style(), Qt::NoBrush);
    EXPECT_EQ(pages.MetaCanvas()->Font().pointSize(), 20);
    EXPECT_EQ(pages.MetaCanvas()->FontPixelsPerInch(), 2540);
    // Only the pen colour changes: the clear brush from before leaves the frame hollow.
    QPen red = pages.MetaCanvas()->Pen();
    red.setColor(Qt::red);
    pages.MetaCanvas()->SetPen(red);
    pages.MetaCanvas()->RectangleF(10, 10, 40, 40);
    pages.RecordStop();
    // The carried pen and brush after RecordStop are those last set on the canvas.
    EXPECT_EQ(pages.CarriedPen().color(), QColor(Qt::red));
    EXPECT_EQ(pages.CarriedBrush().style(), Qt::NoBrush);

    const QImage image = render(pages, second, 8);
    EXPECT_TRUE(colourNear(image, 10, 25, 8, Qt::red));
    EXPECT_TRUE(colourNear(image, 25, 25, 8, Qt::white, 0));
}

TEST_F(MetaPagesTest, OutlinesDrawEveryPositionsEdgeAndLeaveTheRecordingOpen) {
    TMetaPages pages;
    TcvLabelDefinition def;
    twoBySeven(def);
    const int id = pages.AddPage(210, 297);
    // DrawLabelOutlines starts the recording itself, in hundredths of a millimetre with no brush,
    // and leaves it open.
    pages.DrawLabelOutlines(id, def, Qt::black);
    ASSERT_NE(pages.MetaCanvas(), nullptr);
    EXPECT_EQ(pages.MetaCanvas()->MapMode(), MM_HIMETRIC);
    EXPECT_EQ(pages.MetaCanvas()->Brush().style(), Qt::NoBrush);
    const double ppmm = 4;
    const QImage image = render(pages, id, ppmm);
    // The first row starts at 10 mm and the last ends at 297 - 10 = 287 mm, so six gaps between
    // row tops span 287 - 38 - 10 = 239 mm.
    const double pitch = 239.0 / 6;
    for (int row = 0; row < 7; ++row)
        for (int col = 0; col < 2; ++col) {
            SCOPED_TRACE(testing::Message() << "column " << col << " row " << row);
            // The column step of 101 mm is the 99 mm label plus the 2 mm left between columns: 5 +
            // 99 + 2 + 99 + 5 = 210.
            const double x1 = 5 + col * 101, y1 = 10 + row * pitch, x2 = x1 + 99, y2 = y1 + 38;
            EXPECT_TRUE(colourNear(image, x1, (y1 + y2) / 2, ppmm, Qt::black));
            EXPECT_TRUE(colourNear(image, x2, (y1 + y2) / 2, ppmm, Qt::black));
            EXPECT_TRUE(colourNear(image, (x1 + x2) / 2, y1, ppmm, Qt::black));
            EXPECT_TRUE(colourNear(image, (x1 + x2) / 2, y2, ppmm, Qt::black));
            EXPECT_TRUE(colourNear(image, x1, y1, ppmm, Qt::black));
            EXPECT_TRUE(colourNear(image, (x1 + x2) / 2, (y1 + y2) / 2, ppmm, Qt::white, 0));
        }
    // Between the columns (104 .. 106 mm) nothing is drawn.
    EXPECT_TRUE(colourNear(image, 105, 30, ppmm, Qt::white, 0));
}

TEST_F(MetaPagesTest, FillsCoverPositionsStartToFinishMinusOneInThePrintDirection) {
    struct Case {
        TlblPrintMode mode;
        int start, finish;
        std::vector<int> filled;
    };
    // Positions are numbered in print order; a finish of INT_MAX is limited to the 14 positions,
    // leaving 12 and 13, and a start of INT_MIN is raised to 0, so only position 0 is filled.
    const Case cases[] = {
        {lpmDOWN, 3, 5, {3, 4}},    {lpmACROSS, 3, 5, {3, 4}},
        {lpmDOWN, 0, 0, {}},        {lpmACROSS, 12, INT_MAX, {12, 13}},
        {lpmDOWN, INT_MIN, 1, {0}},
    };
    const double ppmm = 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " from " << c.start << " to " << c.finish);
        TMetaPages pages;
        TcvLabelDefinition def;
        twoBySeven(def).SetPrintMode(c.mode);
        const int id = pages.AddPage(210, 297);
        pages.FillLabelOutlines(id, def, c.start, c.finish, Qt::blue);
        ASSERT_NE(pages.MetaCanvas(), nullptr);
        const QImage image = render(pages, id, ppmm);
        // A copy of the definition is stepped through its positions with SetIndex, leaving the one
        // that was drawn untouched.
        TcvLabelDefinition probe;
        probe.Assign(def);
        for (int n = 0; n < probe.Count(); ++n) {
            probe.SetIndex(n);
            const bool filled = std::find(c.filled.begin(), c.filled.end(), n) != c.filled.end();
            const QColor centre(image.pixel(int((probe.X1() + probe.X2()) / 2 * ppmm),
                                            int((probe.Y1() + probe.Y2()) / 2 * ppmm)));
            EXPECT_EQ(centre, filled ? QColor(Qt::blue) : QColor(Qt::white)) << "position " << n;
        }
    }
}

TEST_F(MetaPagesTest, PrintMarginsFrameThePrintersPrintableArea) {
    TMetaPages pages;
    const int id = pages.AddPage(210, 297);
    pages.RecordStart(id, MM_HIMETRIC);
    pages.MetaCanvas()->SetBrush(Qt::NoBrush);
    pages.MetaCanvas()->SetPen(QPen(Qt::red));
    pages.DrawPrintMargins(id);
    const double ppmm = 4;
    const QImage image = render(pages, id, ppmm);
    // 100 / 600 inch = 4.233 mm, 120 / 600 inch = 5.08 mm; printable 201.507 x 286.851 mm.
    const double x1 = 4.2333, y1 = 5.08, x2 = x1 + 201.5067, y2 = y1 + 286.8507;
    EXPECT_TRUE(colourNear(image, x1, 150, ppmm, Qt::red));
    EXPECT_TRUE(colourNear(image, x2, 150, ppmm, Qt::red));
    EXPECT_TRUE(colourNear(image, 100, y1, ppmm, Qt::red));
    EXPECT_TRUE(colourNear(image, 100, y2, ppmm, Qt::red));
    EXPECT_FALSE(colourNear(image, 2, 150, ppmm, Qt::red));
    EXPECT_FALSE(colourNear(image, 100, 150, ppmm, Qt::red));
    EXPECT_FALSE(colourNear(image, 100, 294.5, ppmm, Qt::red));

    // Another printer's frame after recording the page again.
    TPrinterCaps caps = fakePrinterCaps();
    caps.PhysicalOffsetX = 600; // one inch
    // The frame follows the printer set when the page is drawn again: one inch of offset is 25.4
    // mm.
    printer_.SetCaps(caps);
    // Clear removes the earlier frame, so only the new one can be found.
    pages.Clear(id, 210, 297);
    pages.RecordStart(id, MM_HIMETRIC);
    pages.DrawPrintMargins(id);
    const QImage again = render(pages, id, ppmm);
    EXPECT_TRUE(colourNear(again, 25.4, 150, ppmm, Qt::red));
    EXPECT_FALSE(colourNear(again, x1, 150, ppmm, Qt::red));

    // A landscape sheet on the portrait printer: the printable area turns with it.
    printer_.SetCaps(fakePrinterCaps());
    const int wide = pages.AddPage(297, 210);
    pages.RecordStart(wide, MM_HIMETRIC);
    pages.MetaCanvas()->SetBrush(Qt::NoBrush);
    pages.MetaCanvas()->SetPen(QPen(Qt::red));
    pages.DrawPrintMargins(wide);
    const QImage turned = render(pages, wide, ppmm);
    // On the landscape page the left and right edges sit at the portrait top and bottom offsets,
    // and the top and bottom edges at the portrait left and right ones.
    EXPECT_TRUE(colourNear(turned, y1, 100, ppmm, Qt::red));
    EXPECT_TRUE(colourNear(turned, y2, 100, ppmm, Qt::red));
    EXPECT_TRUE(colourNear(turned, 150, x1, ppmm, Qt::red));
    EXPECT_TRUE(colourNear(turned, 150, x2, ppmm, Qt::red));
    EXPECT_FALSE(colourNear(turned, 150, 100, ppmm, Qt::red));
    EXPECT_FALSE(colourNear(turned, x2, 150, ppmm, Qt::red)) << "no portrait frame";
}

TEST_F(MetaPagesTest, RectanglesTakeMillimetresInHiMetricAndLogicalUnitsOtherwise) {
    TMetaPages pages;
    const int id = pages.AddPage(210, 297);
    pages.RecordStart(id, MM_HIMETRIC);
    pages.MetaCanvas()->SetBrush(Qt::NoBrush);
    pages.MetaCanvas()->SetPen(QPen(Qt::black));
    pages.MetaCanvas()->RectangleF(10, 10, 200, 287);
    // Returning to the same page in pixel units adds a second rectangle to the first.
    pages.RecordStart(id, MM_TEXT);
    // In printer pixels with y turned: (600, 1200) .. (1200, 1800) = 25.4 .. 50.8 x 50.8 .. 76.2 mm.
    pages.MetaCanvas()->SetPen(QPen(Qt::blue));
    pages.MetaCanvas()->RectangleF(600.9, -1200.9, 1200, -1800);
    const double ppmm = 4;
    const QImage image = render(pages, id, ppmm);
    EXPECT_TRUE(colourNear(image, 10, 100, ppmm, Qt::black));
    EXPECT_TRUE(colourNear(image, 200, 100, ppmm, Qt::black));
    EXPECT_TRUE(colourNear(image, 100, 287, ppmm, Qt::black));
    EXPECT_TRUE(colourNear(image, 25.4, 60, ppmm, Qt::blue));
    EXPECT_TRUE(colourNear(image, 40, 76.2, ppmm, Qt::blue));
    // The inside of the hollow blue rectangle stays white.
    EXPECT_TRUE(colourNear(image, 40, 60, ppmm, Qt::white, 0));
}

TEST_F(MetaPagesTest, RoundRectCornerEllipseSpansTwiceTheRadius) {
    TMetaPages pages;
    TLabelSheetValues v;
    v.PageWidth = 70;
    v.PageHeight = 50;
    v.LeftMargin = 10;
    v.TopMargin = 10;
    v.LabelWidth = 50;
    v.LabelHeight = 30;
    v.CornerRadius = 3;
    TcvLabelDefinition def;
    def.SetAllValues(v);
    // One label from 10 to 60 mm across and 10 to 40 mm down, with 3 mm corners.
    const int id = pages.AddPage(70, 50);
    pages.FillLabelOutlines(id, def, 0, 1, Qt::black);
    const double ppmm = 20;
    const QImage image = render(pages, id, ppmm);
    const auto at = [&](double x, double y) { return QColor(image.pixel(int(x * ppmm), int(y * ppmm))); };
    // A corner of radius 3 mm: (10.5, 10.5) lies 3.54 mm from the arc's centre (13, 13), outside;
    // an ellipse of only the radius (centre (11.5, 11.5)) would have covered it.
    EXPECT_EQ(at(10.5, 10.5), QColor(Qt::white));
    // The opposite corner is cut off the same way.
    EXPECT_EQ(at(59.5, 39.5), QColor(Qt::white));
    EXPECT_EQ(at(11.2, 11.2), QColor(Qt::black));
    EXPECT_EQ(at(35, 10.2), QColor(Qt::black));
    EXPECT_EQ(at(10.2, 25), QColor(Qt::black));
    EXPECT_EQ(at(35, 25), QColor(Qt::black));
    // Just above the label's top edge stays white.
    EXPECT_EQ(at(35, 9.5), QColor(Qt::white));
}

TEST_F(MetaPagesTest, AbsurdSheetMeasuresAreDrawnWithoutWrappingIntegers) {
    TMetaPages pages;
    TLabelSheetValues v;
    v.PageWidth = 1e308;
    v.PageHeight = 1e300;
    // The page measures exceed the integer range and must clamp to INT_MAX rather than wrap to a
    // negative size.
    v.LabelHeight = 1e308; // two rows of these overflow the pitch to -infinity
    v.LabelsDown = 2;
    v.CornerRadius = 1e200;
    TcvLabelDefinition def;
    def.SetAllValues(v);
    const int id = pages.AddPage(def.PageWidth(), def.PageHeight());
    EXPECT_EQ(pages.GetMetaPage(id)->MMWidth(), INT_MAX);
    EXPECT_EQ(pages.GetMetaPage(id)->MMHeight(), INT_MAX);
    pages.DrawLabelOutlines(id, def, Qt::black);
    pages.FillLabelOutlines(id, def, 0, 2, Qt::black);
    pages.RecordStart(id, MM_TEXT);
    // Drawing and playing such values must complete without a crash; the only check is that
    // playing the page ended the recording.
    pages.MetaCanvas()->RectangleF(-1e300, 1e300, 1e300, -1e300);
    QImage image(50, 50, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    pages.StretchDrawPage(painter, image.rect(), id);
    EXPECT_EQ(pages.MetaCanvas(), nullptr);
}

TEST_F(MetaPagesTest, PointSizesComeOutTrueOnThePageAtEveryResolution) {
    TMetaPages pages;
    const int id = pages.AddPage(100, 60);
    pages.RecordStart(id, MM_HIMETRIC);
    QFont font("DejaVu Sans");
    font.setPointSize(72); // one inch: the capital H of this font is about 0.73 of it
    pages.MetaCanvas()->SetFont(font);
    // The text origin is 10 mm in from the left and 10 mm down, as y grows upward in these units.
    pages.MetaCanvas()->TextOut(1000, -1000, "H");
    const int lineHeight = pages.MetaCanvas()->TextHeight("H");
    // The text line is about 1.16 of the font size, within 10 percent.
    EXPECT_NEAR(lineHeight, 2540 * 1.16, 2540 * 0.1);

    for (double ppmm : {4.0, 12.0}) {
        SCOPED_TRACE(ppmm);
        const QImage image = render(pages, id, ppmm);
        int top = INT_MAX, bottom = -1, left = INT_MAX;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qGray(image.pixel(x, y)) < 128) {
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                    left = std::min(left, x);
                }
        ASSERT_GE(bottom, 0) << "no text drawn";
        const double capHeightMM = (bottom - top + 1) / ppmm;
        // The letter's height in millimetres must come out the same at both resolutions, about
        // 0.729 of an inch, within 1 mm.
        EXPECT_NEAR(capHeightMM, 25.4 * 0.729, 1.0);
        // The letter's top lies below the 10 mm origin, since the line starts above the capital.
        EXPECT_GT(top / ppmm, 10.0);
        EXPECT_NEAR(left / ppmm, 12, 2.5);
    }
}

} // namespace
