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
        bar->SetButtonSize(31, 30);
        fill(normal, Qt::blue);
        fill(hot, Qt::yellow);
        fill(disabled, Qt::gray);
        bar->SetImages(&normal);
        bar->SetHotImages(&hot);
        bar->SetDisabledImages(&disabled);
        button = new TToolButton(bar);
        action.SetImageIndex(0);
        action.SetHint("Next|Go to the next record");
        button->SetAction(&action);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    QColor centre() { return button->grab().toImage().pixelColor(button->width() / 2, button->height() / 2); }
};

TEST(ToolBarTest, ButtonShowsNormalHotAndDisabledPictures) {
    Bar b;
    EXPECT_EQ(b.button->PictureState(), TToolButton::psNormal);
    EXPECT_EQ(b.centre(), QColor(Qt::blue));
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(b.button, &enter);
    EXPECT_EQ(b.button->PictureState(), TToolButton::psHot);
    EXPECT_EQ(b.centre(), QColor(Qt::yellow));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(b.button, &leave);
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
    b.bar->Realign();
    EXPECT_EQ(b.button->x(), 4);
    EXPECT_EQ(separator->x(), 4 + 31);
    EXPECT_EQ(separator->width(), 8);
    EXPECT_EQ(third->x(), 4 + 31 + 8);
    separator->hide();
    b.bar->Realign();
    EXPECT_EQ(third->x(), 4 + 31) << "hidden controls take no room";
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
        EXPECT_EQ(newHeight, 2 * 30 + 2 * bar->frameWidth());
        resize = false;
    };
    const int before = bar->height();
    bar->MoveBand(band, 0, 1);
    EXPECT_GE(asked, 1);
    EXPECT_EQ(bar->height(), before);
    EXPECT_EQ(band->y(), 30 + 2);
}

} // namespace
