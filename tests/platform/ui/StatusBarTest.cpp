/*
 * Tests TStatusBar's panel rectangles, owner drawing through OnDrawPanel, and how AutoHint routes
 * the application hint either into the first panel or to OnHint.
 */
#include "platform/ui/StatusBar.h"

#include "platform/os/Exceptions.h"
#include "platform/ui/Application.h"

#include <QPainter>
#include <QTest>
#include <gtest/gtest.h>

namespace {

TEST(StatusBarTest, OwnerDrawnPanelIsPaintedByTheHandlerInItsRectangle) {
    QWidget window;
    window.resize(400, 40);
    auto* bar = new TStatusBar(&window);
    bar->setGeometry(0, 20, 400, 19);
    bar->Panels().Add()->SetWidth(100);
    bar->Panels().Add()->SetWidth(150);
    bar->Panels().Add()->SetText("last");
    // Only the middle panel is drawn by the handler.
    bar->Panels()[1]->SetStyle(psOwnerDraw);
    QList<QRect> drawn;
    bar->OnDrawPanel = [&](TStatusBar* sender, TStatusPanel* panel, QPainter& canvas, const QRect& rect) {
        EXPECT_EQ(sender, bar);
        EXPECT_EQ(panel->Index(), 1);
        drawn << rect;
        canvas.fillRect(rect, Qt::red);
    };
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // repaint paints at once, so drawn is filled before the check.
    bar->repaint();
    ASSERT_FALSE(drawn.isEmpty());
    // Rectangles are relative to the bar: the first panel takes x 0–99, so this one starts at 100.
    EXPECT_EQ(drawn.last(), QRect(100, 0, 150, 19));
    EXPECT_EQ(bar->PanelRect(2), QRect(250, 0, 150, 19)) << "the last panel reaches the right edge";
    const QImage image = bar->grab().toImage();
    // x 170 lies inside the red middle panel, while x 50 lies in the first panel.
    EXPECT_EQ(image.pixelColor(170, 10), QColor(Qt::red));
    EXPECT_NE(image.pixelColor(50, 10), QColor(Qt::red));
    // Three panels, so index 3 is out of range.
    EXPECT_THROW(bar->Panels()[3], EListError);
}

TEST(StatusBarTest, AutoHintShowsTheCurrentHintOrHandsItToTheBarsHandler) {
    TStatusBar bar;
    bar.Panels().Add();
    bar.SetAutoHint(true);
    Application().SetHint("First hint");
    EXPECT_EQ(bar.Panels()[0]->Text(), "First hint");
    int handled = 0;
    bar.OnHint = [&](QObject*) { ++handled; };
    Application().SetHint("Second hint");
    // Once OnHint is set, the hint goes to the handler and the panel keeps its old text.
    EXPECT_EQ(handled, 1);
    EXPECT_EQ(bar.Panels()[0]->Text(), "First hint");
    // Cleared so the shared application hint does not carry over into other tests.
    Application().SetHint(QString());
}

} // namespace
