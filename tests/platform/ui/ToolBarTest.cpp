/*
 * Tests TToolBar, TToolButton and TControlBar. The Bar fixture puts one button, linked to an
 * action, on a shown tool bar with one-picture normal, hot and disabled image lists of distinct
 * colours. The button's picture state can then be read from the colour at its centre. Other tests
 * check that the button follows and runs its action, that controls are laid out left to right from
 * the indent, and that a control bar asks OnCanResize before growing, wraps a band that does not
 * fit onto its own row, and puts it back when the bar is widened.
 */
#include "platform/ui/ToolBar.h"

#include <QEnterEvent>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// A picture list of one picture in a single colour.
void fill(TImageList& list, QColor colour) {
    list.SetSize(24, 24);
    QImage picture(24, 24, QImage::Format_RGB32);
    picture.fill(colour);
    // The corner pixel is the mask colour passed below, which keeps the button's centre pixel in
    // the solid fill colour.
    picture.setPixelColor(0, 0, QColor(255, 0, 255));
    list.AddMasked(picture, QColor(255, 0, 255), "ONLY");
}

struct Bar {
    QWidget window;
    TToolBar* bar;
    TImageList normal, hot, disabled;
    TToolButton* button;
    TAction action;

    Bar() {
        window.resize(200, 60);
        bar = new TToolBar(&window);
        // Away from the pointer's place at the screen's corner, so no button starts hot.
        window.move(300, 300);
        bar->setGeometry(0, 20, 200, 34);
        // Every button is 31 wide, which gives the x positions in the layout test.
        bar->SetButtonSize(31, 30);
        fill(normal, Qt::blue);
        fill(hot, Qt::yellow);
        fill(disabled, Qt::gray);
        bar->SetImages(&normal);
        bar->SetHotImages(&hot);
        bar->SetDisabledImages(&disabled);
        button = new TToolButton(bar);
        // Each list holds one picture, at index 0.
        action.SetImageIndex(0);
        action.SetHint("Next|Go to the next record");
        button->SetAction(&action);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    // Samples the middle of the grabbed button, away from the masked corner.
    QColor centre() { return button->grab().toImage().pixelColor(button->width() / 2, button->height() / 2); }
};

TEST(ToolBarTest, ButtonShowsNormalHotAndDisabledPictures) {
    Bar b;
    EXPECT_EQ(b.button->PictureState(), TToolButton::psNormal);
    EXPECT_EQ(b.centre(), QColor(Qt::blue));
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    // An enter event makes the button hot without moving the real pointer.
    QApplication::sendEvent(b.button, &enter);
    EXPECT_EQ(b.button->PictureState(), TToolButton::psHot);
    EXPECT_EQ(b.centre(), QColor(Qt::yellow));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(b.button, &leave);
    // After the leave event the button is no longer hot, so the disabled state shows the grey
    // picture.
    b.action.SetEnabled(false);
    EXPECT_EQ(b.button->PictureState(), TToolButton::psDisabled);
    EXPECT_EQ(b.centre(), QColor(Qt::gray));
}

TEST(ToolBarTest, ButtonFollowsItsActionAndRunsIt) {
    Bar b;
    int runs = 0;
    b.action.OnExecute = [&](QObject*) { ++runs; };
    QTest::mouseClick(b.button, Qt::LeftButton);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(b.button->Hint(), "Next|Go to the next record");
    EXPECT_EQ(b.button->toolTip(), "Next");
    b.action.SetVisible(false);
    // The button's visibility follows the action's Visible setting.
    EXPECT_TRUE(b.button->isHidden());
    b.action.SetEnabled(false);
    b.action.SetVisible(true);
    QTest::mouseClick(b.button, Qt::LeftButton);
    EXPECT_EQ(runs, 1) << "a disabled action does not run";
}

TEST(ToolBarTest, ControlsAreLaidOutLeftToRightFromTheIndent) {
    Bar b;
    b.bar->SetIndent(4);
    auto* separator = new TToolButton(b.bar);
    separator->SetStyle(tbsSeparator);
    auto* third = new TToolButton(b.bar);
    third->show();
    separator->show();
    // Realign applies the layout now, so positions can be read straight away.
    b.bar->Realign();
    EXPECT_EQ(b.button->x(), 4);
    EXPECT_EQ(separator->x(), 4 + 31);
    EXPECT_EQ(separator->width(), 8);
    // Example: indent 4, button 31 wide, separator 8 wide, so the third button starts at 4 + 31 +
    // 8 = 43.
    EXPECT_EQ(third->x(), 4 + 31 + 8);
    separator->hide();
    b.bar->Realign();
    EXPECT_EQ(third->x(), 4 + 31) << "hidden controls take no room";
    // Hidden controls are still counted.
    EXPECT_EQ(b.bar->ControlCount(), 3);
}

TEST(ToolBarTest, ControlBarAsksBeforeResizingAndMayBeRefused) {
    QWidget window;
    auto* bar = new TControlBar(&window);
    bar->SetRowSize(30);
    auto* band = new TToolBar(bar);
    band->setFixedHeight(26);
    int asked = 0;
    bar->OnCanResize = [&](QObject* sender, int&, int& newHeight, bool& resize) {
        ++asked;
        EXPECT_EQ(sender, bar);
        // Moving the band to row 1 would need two 30 px rows plus the frame above and below.
        EXPECT_EQ(newHeight, 2 * 30 + 2 * bar->frameWidth());
        // Refusing the resize leaves the bar's height unchanged, but the band still moves to the
        // second row.
        resize = false;
    };
    const int before = bar->height();
    bar->MoveBand(band, 0, 1);
    EXPECT_GE(asked, 1);
    EXPECT_EQ(bar->height(), before);
    EXPECT_EQ(band->y(), 30 + 2);
}

TEST(ToolBarTest, ControlBarWrapsABandThatDoesNotFitAndTakesItBackWhenWider) {
    QWidget window;
    window.resize(500, 200);
    auto* bar = new TControlBar(&window);
    bar->SetRowSize(30);
    bar->resize(300, 32);
    auto* first = new TToolBar(bar);
    auto* second = new TToolBar(bar);
    auto* below = new TToolBar(bar); // a band the user put on the second row
    for (auto [band, width] : {std::pair{first, 200}, std::pair{second, 150}, std::pair{below, 100}})
        band->setFixedSize(width, 30);
    window.show(); // a shown bar gets its resize events at once
    bar->MoveBand(first, 0, 0);
    // At x 204 the band would end at 354, past the bar's 300 px width, so it gets a row of its own
    // and the band below moves down to a third row.
    bar->MoveBand(second, 204, 0);
    bar->MoveBand(below, 0, 1);
    EXPECT_EQ(second->pos(), QPoint(0, 30)) << "past the right edge: a row of its own";
    EXPECT_EQ(below->pos(), QPoint(0, 60)) << "the rows after it move down";
    EXPECT_EQ(bar->height(), 3 * 30 + 2 * bar->frameWidth());
    // Now 204 + 150 = 354 fits within 420 px, so the band returns to its placed spot and the bar
    // shrinks back to two rows.
    bar->resize(420, bar->height());
    EXPECT_EQ(second->pos(), QPoint(204, 0)) << "back where it was put";
    EXPECT_EQ(below->pos(), QPoint(0, 30));
    EXPECT_EQ(bar->height(), 2 * 30 + 2 * bar->frameWidth());
    EXPECT_EQ(first->pos(), QPoint(0, 0));
}

} // namespace
