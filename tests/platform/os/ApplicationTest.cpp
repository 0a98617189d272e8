#include "platform/os/Application.h"
#include "platform/os/DialogService.h"
#include "platform/os/Exceptions.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

// A widget whose event handler fails, as a window's handler would.
class FailingWidget : public QWidget {
protected:
    bool event(QEvent* e) override {
        if (e->type() == QEvent::User)
            throw EDatabaseError("Field 'Name' not found");
        return QWidget::event(e);
    }
};

} // namespace

TEST(ApplicationTest, TestProgramsRunOnTheSuitesApplication) {
    ASSERT_NE(TcvApplication::Instance(), nullptr);
}

TEST(ApplicationTest, FailureInAnEventHandlerIsShownAndTheLoopGoesOn) {
    DialogRecorder dialogs;
    FailingWidget widget;
    QEvent event(QEvent::User);
    EXPECT_FALSE(QCoreApplication::sendEvent(&widget, &event));
    QCoreApplication::postEvent(&widget, new QEvent(QEvent::User));
    QCoreApplication::processEvents();
    EXPECT_EQ(dialogs.MessageTexts(), (QStringList{"Field 'Name' not found", "Field 'Name' not found"}));
    EXPECT_FALSE(ApplicationTerminated());
}

TEST(ApplicationTest, QuitCountsAsTermination) {
    QTimer::singleShot(10, [] { QCoreApplication::quit(); });
    QTimer::singleShot(5000, [] { QCoreApplication::exit(1); });
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_TRUE(TcvApplication::Instance()->Terminated());
}
