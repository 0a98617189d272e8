/*
 * Checks how the draw panel is placed and sized in a scroll area. RePositionGeometry is tested as
 * a pure function that turns a TRePositionInput into a geometry plus optional scroll ranges. The
 * live panel is then tested inside a QScrollArea and compared with that same function. Those tests
 * also check that its bitmap follows its size and back colour, that switching zoom modes leaves no
 * stale scroll range or position, and that RePosition called with the scroll area as sender only
 * shows a message.
 */
#include "Rosterly/DrawPanel.h"

#include "Rosterly/MetaPages.h"
#include "platform/os/DialogService.h"

#include <QApplication>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

#include <climits>
#include <cmath>

namespace {

// The preview's scroll box: outer 583 x 345, client 579 x 341 without scroll bars.
TRePositionInput previewBox(TPanelDrawSize size) {
    TRePositionInput in;
    in.ClientSize = QSize(579, 341);
    in.OuterSize = QSize(583, 345);
    in.VertBarWidth = 17;
    in.HorzBarHeight = 17;
    // 96 dots per inch over 25.4 mm per inch gives about 3.78 pixels per millimetre, which only
    // the true-size cases use.
    in.ScreenPixelsPerMM = 96 / 25.4;
    in.DrawSize = size;
    in.DrawPos = dpCENTRE;
    // Geometry is the panel's current place; only dpNONE and dsNONE keep any part of it in the
    // results below.
    in.Geometry = QRect(77, 33, 210, 297);
    in.Margin = 10;
    in.PageAspect = 210.0 / 297;
    in.PageWidth = 210;
    return in;
}

TEST(DrawPanel, RePositionPlacesAndSizesThePanelByZoomMode) {
    struct Case {
        const char* name;
        TRePositionInput in;
        QRect geometry;
        std::optional<int> horzRange, vertRange;
    };
    std::vector<Case> cases;
    // Room inside the 10 px margins is 559 x 321; the height-limited width is 321 * 210/297 =
    // 226.97, cut to 226, and centring gives (579 - 226) / 2 = 176.
    cases.push_back(
        {"fit all, centred: the worked case", previewBox(dsFITALL), QRect(176, 10, 226, 321), 0, 0});
    {
        TRePositionInput in = previewBox(dsFITALL);
        in.DrawPos = dpLEFT;
        cases.push_back({"fit all, left", in, QRect(10, 10, 226, 321), 0, 0});
        in.DrawPos = dpRIGHT;
        // Right aligned: 579 - 10 - 226 = 343.
        cases.push_back({"fit all, right", in, QRect(343, 10, 226, 321), 0, 0});
        in.DrawPos = dpNONE;
        // dpNONE keeps the left edge 77 from Geometry but still takes the fitted top and size.
        cases.push_back({"fit all, place kept", in, QRect(77, 10, 226, 321), 0, 0});
    }
    {
        // A showing vertical bar is added back: the same size as without it.
        TRePositionInput in = previewBox(dsFITALL);
        // 562 + 17 and 324 + 17 give back 579 and 341, hence the worked case's geometry.
        in.ClientSize = QSize(562, 324);
        in.VertBarShowing = true;
        in.HorzBarShowing = true;
        cases.push_back({"fit all with both bars showing", in, QRect(176, 10, 226, 321), 0, 0});
    }
    {
        TRePositionInput in = previewBox(dsFITALL);
        in.ClientSize = QSize(296, 796);
        in.OuterSize = QSize(300, 800);
        // Width-limited here: 296 - 20 = 276 wide and 276 * 297/210 = 390.3 high, cut to 390.
        cases.push_back({"fit all in a tall box", in, QRect(10, 10, 276, 390), 0, 0});
    }
    // 579 - 17 - 20 = 542 wide, 542 * 297/210 = 766.6 cut to 766, and the vertical range adds both
    // margins: 786.
    cases.push_back({"fit width leaves room for the vertical bar", previewBox(dsFITWIDTH),
                     QRect(10, 10, 542, 766), 0, 786});
    {
        TRePositionInput in = previewBox(dsFITWIDTH);
        in.PageAspect = 4;
        in.PageWidth = 400;
        // 579 - 20 = 559 wide gives 559 / 4 = 139 high; 139 + 20 fits in 341, so no room is held
        // for the vertical bar.
        cases.push_back({"fit width of a page wider than the box", in, QRect(10, 10, 559, 139), 0, 159});
    }
    // Height 321 gives width 226, and the horizontal range is 226 + 20 = 246.
    cases.push_back({"fit height", previewBox(dsFITHEIGHT), QRect(10, 10, 226, 321), 246, 0});
    {
        TRePositionInput in = previewBox(dsFITHEIGHT);
        in.PageAspect = 4;
        in.PageWidth = 400;
        // 341 - 17 - 20 = 304 high and 304 * 4 = 1216 wide, so the range is 1236.
        cases.push_back(
            {"fit height leaves room for the horizontal bar", in, QRect(10, 10, 1216, 304), 1236, 0});
    }
    // 3.78 px/mm * 210 mm = 793.7, cut to 793; the height follows from width and aspect, 793 *
    // 297/210 = 1121.5, cut to 1121.
    cases.push_back({"true size", previewBox(dsSCALE), QRect(10, 10, 793, 1121), 813, 1141});
    {
        TRePositionInput in = previewBox(dsSCALE);
        in.ScreenPixelsPerMM = 2.5;
        // 2.5 * 210 = 525 and 525 * 297/210 = 742.5, cut to 742.
        cases.push_back({"true size on a coarse screen", in, QRect(10, 10, 525, 742), 545, 762});
    }
    // dsNONE returns Geometry unchanged and no ranges, so the scroll bars are left alone.
    cases.push_back(
        {"none changes nothing", previewBox(dsNONE), QRect(77, 33, 210, 297), std::nullopt, std::nullopt});
    {
        TRePositionInput in = previewBox(dsFITALL);
        // A NaN aspect yields the full 559 width and a height of 0.
        in.PageAspect = 0.0 / 0.0;
        cases.push_back({"a page without size", in, QRect(10, 10, 559, 0), 0, 0});
        in.DrawSize = dsSCALE;
        in.PageAspect = 0;
        // Aspect 0 leaves the height unbounded; it is clamped to MaxDrawPanelSide and the range
        // still adds both margins.
        cases.push_back({"true size of a page without height", in, QRect(10, 10, 793, MaxDrawPanelSide), 813,
                         MaxDrawPanelSide + 20});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TRePositionResult out = RePositionGeometry(c.in);
        EXPECT_EQ(out.Geometry, c.geometry);
        EXPECT_EQ(out.HorzRange, c.horzRange);
        EXPECT_EQ(out.VertRange, c.vertRange);
    }
}

class DrawPanelWidget : public testing::Test {
protected:
    void SetUp() override {
        // With no frame the viewport is the full 583 x 345, so outer and client sizes match when
        // RePosition reads them.
        box.resize(583, 345);
        box.setFrameShape(QFrame::NoFrame);
        box.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
        panel = new TDrawPanel(&box);
        panel->SetScreenPixelsPerMM(96 / 25.4);
    }

    QScrollArea box;
    TDrawPanel* panel = nullptr;
};

TEST_F(DrawPanelWidget, FitsThePageIntoItsScrollAreaAndShowsADrawnPage) {
    // Before any RePosition the panel has the page's own 210 x 297 size.
    EXPECT_EQ(panel->size(), QSize(210, 297));
    EXPECT_EQ(panel->Bitmap().size(), QSize(210, 297));
    panel->SetBackColour(QColor(255, 251, 240));
    panel->RePosition(nullptr);
    TRePositionInput in;
    in.ClientSize = box.viewport()->size();
    in.OuterSize = box.size();
    in.DrawSize = dsFITALL;
    in.DrawPos = dpCENTRE;
    in.Margin = 10;
    in.PageAspect = panel->PageAspect();
    // Built from the live box, so the widget must agree with the pure function.
    EXPECT_EQ(panel->geometry(), RePositionGeometry(in).Geometry);
    // Height-limited: the 345 high viewport minus two 10 px margins.
    EXPECT_EQ(panel->geometry().height(), 345 - 20);
    EXPECT_EQ(panel->Bitmap().size(), panel->size());
    EXPECT_EQ(QColor(panel->Bitmap().pixel(5, 5)), QColor(255, 251, 240));
    EXPECT_EQ(box.horizontalScrollBar()->maximum(), 0);
    EXPECT_EQ(box.verticalScrollBar()->maximum(), 0);

    // A page drawn onto the panel fills it whole.
    TMetaPages pages;
    TcvLabelDefinition def;
    const int id = pages.AddPage(210, 297);
    pages.FillLabelOutlines(id, def, 0, 1, Qt::blue);
    panel->Paint([&](QPainter& canvas, const QRect& clip) { pages.StretchDrawPage(canvas, clip, id); });
    const QImage shown = panel->grab().toImage();
    EXPECT_EQ(QColor(shown.pixel(shown.width() / 2, shown.height() / 2)), QColor(Qt::blue));
    EXPECT_EQ(QColor(shown.pixel(1, 1)), QColor(255, 251, 240)); // the 10 mm margin
}

TEST_F(DrawPanelWidget, SwitchingModesLeavesNoStaleScrollRange) {
    panel->SetPageWidth(400);
    panel->SetPageHeight(100);
    panel->SetDrawSize(dsFITHEIGHT);
    panel->RePosition(nullptr);
    EXPECT_GT(box.horizontalScrollBar()->maximum(), 0);
    EXPECT_EQ(box.verticalScrollBar()->maximum(), 0);
    // A nonzero horizontal position that the next mode must not carry over.
    box.horizontalScrollBar()->setValue(50);

    panel->SetPageWidth(210);
    panel->SetPageHeight(297);
    panel->SetDrawSize(dsFITWIDTH);
    panel->RePosition(nullptr);
    EXPECT_EQ(box.horizontalScrollBar()->maximum(), 0);
    EXPECT_GT(box.verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(box.verticalScrollBar()->value(), 0);
    // The left edge is the 10 px margin, not shifted by the earlier scroll value of 50.
    EXPECT_EQ(panel->geometry().left(), 10);

    panel->SetDrawSize(dsSCALE);
    panel->RePosition(nullptr);
    // True size is 793 wide and taller than the box, so the vertical bar gets a range.
    EXPECT_EQ(panel->width(), int(96 / 25.4 * 210));
    EXPECT_GT(box.verticalScrollBar()->maximum(), 0);

    panel->SetDrawSize(dsFITALL);
    panel->RePosition(nullptr);
    // Fit all must clear both ranges left by true size.
    EXPECT_EQ(box.horizontalScrollBar()->maximum(), 0);
    EXPECT_EQ(box.verticalScrollBar()->maximum(), 0);
}

TEST_F(DrawPanelWidget, RePositionFromTheScrollAreaOnlyShowsItsMessage) {
    DialogRecorder dialogs;
    const QRect before = panel->geometry();
    // With the scroll area as sender, exactly one message is shown and the geometry is left as it
    // was.
    panel->RePosition(&box);
    ASSERT_EQ(dialogs.MessageTexts().size(), 1);
    EXPECT_EQ(dialogs.MessageTexts().first(),
              QString("Do not call RePosition from TScrollBox.OnResize!\rUse TForm.OnResize instead."));
    EXPECT_EQ(panel->geometry(), before);
    // A nullptr sender shows no further message.
    panel->RePosition(nullptr);
    EXPECT_EQ(dialogs.MessageTexts().size(), 1);
}

} // namespace
