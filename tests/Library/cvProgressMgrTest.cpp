/*
 * Tests a progress manager that paints a bar into one status-bar panel through the bar's
 * OnDrawPanel handler. The ProgressWindow fixture shows a real window so that repaints and pixel
 * grabs happen, and resets the cursor when it goes. The tests count refreshes in value mode and in
 * timer mode, format elapsed time, sample drawn pixels, and check zero ranges and text changes.
 * They also check that a start without a usable panel does nothing, and that Stop or freeing the
 * manager always removes the handler and restores the panel style and cursor.
 */
#include "Library/cvProgressMgr.h"

#include "platform/ui/StatusBar.h"

#include <QImage>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

#include <memory>

namespace {

// A shown window with a status bar of two panels; panel 0 is 350 pixels wide, so the bar's
// inner width with the default border is 348.
struct ProgressWindow {
    QWidget window;
    TStatusBar* bar = nullptr;
    std::unique_ptr<TcvProgressMgr> mgr;

    // The window is wide enough for the 350-pixel panel. The stretch puts the bar at the bottom,
    // and waiting for exposure makes paints actually run.
    ProgressWindow() {
        window.resize(600, 60);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addStretch();
        bar = new TStatusBar(&window);
        layout->addWidget(bar);
        bar->Panels().Add()->SetWidth(350);
        bar->Panels().Add()->SetText("other");
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        mgr = std::make_unique<TcvProgressMgr>();
        mgr->SetStatusBar(bar);
    }
    // Resets the cursor so that a test failing while the manager runs does not leave the hourglass
    // for the next test.
    ~ProgressWindow() { TScreen::SetCursor(crDefault); }
};

TEST(cvProgressMgrTest, ValueChangesRepaintOnlyWhenTheBarLengthMoves) {
    ProgressWindow w;
    w.mgr->SetMax(1000);
    w.mgr->Start(true);
    ASSERT_TRUE(w.mgr->Running());
    EXPECT_EQ(w.mgr->CanvasWidth(), 348);
    const int paintsBefore = w.bar->PaintCount();
    // With 348 pixels and a maximum of 1000, v = 2 gives 0.696, which truncates to 0, the length
    // already drawn, so there is no repaint. v = 3 gives 1.044, which truncates to 1, the first
    // new length. v = 1000 gives 348.
    for (int v = 1; v <= 1000; ++v)
        w.mgr->SetValue(v);
    // One paint at Start plus one per new length: Trunc(v * 348 / 1000) takes 348 new values.
    EXPECT_EQ(w.mgr->RefreshCount(), 349);
    // The bar's own paint count matches, so each counted refresh is a real repaint.
    EXPECT_EQ(w.bar->PaintCount() - paintsBefore, 348);
    EXPECT_EQ(w.mgr->LastRectRight(), 348);
    w.mgr->Stop();
    EXPECT_FALSE(w.mgr->Running());
    EXPECT_TRUE(w.mgr->InternalLog().contains("Refresh Count: 349"));
    EXPECT_TRUE(w.mgr->InternalLog().contains("Mode: Value Change"));
    // The whole run took under a second.
    EXPECT_TRUE(w.mgr->InternalLog().contains("Elapsed Time: 0:0:0"));
    // Stop gives the panel back its text style.
    EXPECT_EQ(w.bar->Panels()[0]->Style(), psText);
}

TEST(cvProgressMgrTest, ElapsedTimeIsHoursMinutesSecondsWithoutLeadingZerosOrDays) {
    // The start lies just before midnight, so the longer offsets cross into the next day.
    const QDateTime start(QDate(2026, 3, 1), QTime(23, 59, 30), Qt::UTC);
    const std::vector<std::pair<qint64, QString>> cases = {
        {0, "0:0:0"},
        {999, "0:0:0"},
        {(3600 + 2 * 60 + 3) * 1000 + 900, "1:2:3"},
        {(10 * 3600 + 59 * 60 + 59) * 1000, "10:59:59"},
        {(26 * 3600 + 5) * 1000, "2:0:5"}, // whole days are dropped, across midnight too
        {-5000, "0:0:0"},
    };
    for (const auto& [ms, expected] : cases) {
        SCOPED_TRACE(ms);
        EXPECT_EQ(TcvProgressMgr::ElapsedTimeText(start, start.addMSecs(ms)), expected);
    }
    EXPECT_EQ(TcvProgressMgr::ElapsedTimeText(QDateTime(), start), "0:0:0") << "never started";
}

TEST(cvProgressMgrTest, BarIsDrawnInTheBarColourUpToTheProportion) {
    ProgressWindow w;
    // Value 50 is expected to fill half of the 348-pixel inner width, so the bar ends near x =
    // 174.
    w.mgr->SetValue(50);
    w.mgr->SetText("Working");
    w.mgr->Start();
    const QImage image = w.bar->grab().toImage();
    const int y = w.bar->height() / 2;
    // x = 110 lies past the drawn text, so the text cannot hide the bar colour there.
    EXPECT_EQ(image.pixelColor(110, y), clSkyBlue) << "inside the bar, past the text";
    EXPECT_EQ(image.pixelColor(170, y), clSkyBlue) << "just before half of 348";
    EXPECT_NE(image.pixelColor(300, y), clSkyBlue) << "beyond the bar";
    w.mgr->Stop();
}

TEST(cvProgressMgrTest, MaxEqualToMinShowsAnEmptyBar) {
    ProgressWindow w;
    w.mgr->SetMax(0);
    w.mgr->SetText("Counting");
    w.mgr->Start();
    w.mgr->SetValue(7); // above Min: the proportion would divide by zero
    // Forces a paint with the zero range before the proportion and rectangle are checked.
    w.bar->repaint();
    EXPECT_EQ(w.mgr->GetProgressProportion(), 0.0);
    EXPECT_EQ(w.mgr->LastRectRight(), 0);
    const QImage image = w.bar->grab().toImage();
    EXPECT_NE(image.pixelColor(300, w.bar->height() / 2), clSkyBlue);
    w.mgr->Stop();
}

TEST(cvProgressMgrTest, TextChangesRepaintOnceAndTheSameTextNotAtAll) {
    ProgressWindow w;
    w.mgr->SetText("Step 1");
    w.mgr->Start();
    const int afterStart = w.mgr->RefreshCount();
    w.mgr->SetText("Step 1");
    EXPECT_EQ(w.mgr->RefreshCount(), afterStart);
    w.mgr->SetText("Step 2");
    EXPECT_EQ(w.mgr->RefreshCount(), afterStart + 1);
    w.mgr->Stop();
}

TEST(cvProgressMgrTest, MinAlsoSetsValue) {
    TcvProgressMgr mgr;
    mgr.SetValue(40);
    mgr.SetMin(5);
    EXPECT_EQ(mgr.Value(), 5);
    // IncrementValue counts up from the Min that SetValue was moved to.
    mgr.IncrementValue();
    EXPECT_EQ(mgr.Value(), 6);
}

TEST(cvProgressMgrTest, StartWithoutAUsablePanelDoesNothing) {
    ProgressWindow w;
    TcvProgressMgr noBar;
    noBar.Start();
    EXPECT_FALSE(noBar.Running());
    // -1 lies below the panel range and 2 is one past the last of the two panels.
    for (int index : {-1, 2}) {
        w.mgr->SetPanelIndex(index);
        w.mgr->Start();
        EXPECT_FALSE(w.mgr->Running()) << index;
        // A refused Start leaves the cursor alone, and the Stop that follows leaves both panels in
        // text style.
        EXPECT_EQ(TScreen::Cursor(), crDefault);
        w.mgr->Stop();
        EXPECT_EQ(w.bar->Panels()[0]->Style(), psText);
        EXPECT_EQ(w.bar->Panels()[1]->Style(), psText);
    }
}

TEST(cvProgressMgrTest, NestedStartStillRestoresTheFirstCursor) {
    ProgressWindow w;
    w.mgr->Start();
    EXPECT_EQ(TScreen::Cursor(), crHourGlass);
    // A second Start while running must not take the hourglass as the cursor to restore later.
    w.mgr->Start();
    w.mgr->Stop();
    EXPECT_EQ(TScreen::Cursor(), crDefault);
    // Each Start is still logged.
    EXPECT_EQ(w.mgr->InternalLog().filter("Start: ").size(), 2);
}

TEST(cvProgressMgrTest, FreedManagerDetachesItsPainting) {
    ProgressWindow w;
    w.mgr->SetValue(30);
    w.mgr->Start();
    // The manager is freed while it is running, without a Stop.
    w.mgr.reset();
    EXPECT_FALSE(w.bar->OnDrawPanel);
    EXPECT_EQ(w.bar->Panels()[0]->Style(), psText);
    EXPECT_EQ(TScreen::Cursor(), crDefault);
    w.bar->repaint(); // would call into the freed manager
}

TEST(cvProgressMgrTest, PaintingLeavesTheBarEvenWhenThePanelOrBarChangedDuringTheRun) {
    // The panel index made invalid, the panels removed, or the manager pointed at another bar
    // while running: Stop, or freeing the manager, still takes the painting routine off the bar
    // it was put on.
    enum Change { badIndex, noPanels, otherBar };
    // Every change is tried with both ways of ending, each in a fresh window.
    for (Change change : {badIndex, noPanels, otherBar}) {
        for (bool endByFreeing : {false, true}) {
            ProgressWindow w;
            TStatusBar another;
            w.mgr->SetValue(30);
            w.mgr->Start();
            ASSERT_TRUE(w.bar->OnDrawPanel);
            if (change == badIndex)
                w.mgr->SetPanelIndex(5);
            else if (change == noPanels)
                w.bar->Panels().Clear();
            else
                w.mgr->SetStatusBar(&another);
            if (endByFreeing)
                w.mgr.reset();
            else
                w.mgr->Stop();
            // The handler is gone from the bar it was put on, and the other bar never received
            // one.
            EXPECT_FALSE(w.bar->OnDrawPanel) << change << endByFreeing;
            EXPECT_FALSE(another.OnDrawPanel) << change << endByFreeing;
            w.bar->repaint(); // would call into the freed manager
        }
    }
}

TEST(cvProgressMgrTest, TimerModeRepaintsOnTicks) {
    ProgressWindow w;
    w.mgr->SetMode(pmOnTimer);
    w.mgr->SetTimerInterval(20);
    w.mgr->Start();
    EXPECT_TRUE(w.mgr->InternalLog().contains("Mode: Timer (20 mSec)"));
    // Three ticks, however slowly the machine runs them.
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.mgr->RefreshCount() >= 3; }, 10000)) << w.mgr->RefreshCount();
    w.mgr->Stop();
    const int stopped = w.mgr->RefreshCount();
    // 60 ms is three 20 ms intervals, and no refresh may come after Stop.
    QTest::qWait(60);
    EXPECT_EQ(w.mgr->RefreshCount(), stopped);
}

} // namespace
