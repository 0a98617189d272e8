/*
 * Checks the test suite's application object. An exception thrown in a widget's event handler,
 * whether the event is sent directly or posted and run by the loop, must end as a dialog message
 * while the application goes on running. quit() must mark the application terminated. The three
 * windowed programs, each started as a child process in a scratch home, must end with a single
 * error line: exit code 2 for an unknown option, exit code 1 with no display. Either way the
 * home's file tree must stay as it was.
 */
#include "platform/os/Application.h"
#include "platform/os/DialogService.h"
#include "platform/os/Exceptions.h"
#include "tests/support/TestSupport.h"

#include <QDir>

#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

// A widget whose event handler fails, as a window's handler would.
class FailingWidget : public QWidget {
protected:
    // Only User events throw; every other event goes to QWidget, so the widget can be shown and
    // destroyed normally.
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
    // The exception must not reach this test. sendEvent then reports the event as not handled.
    EXPECT_FALSE(QCoreApplication::sendEvent(&widget, &event));
    QCoreApplication::postEvent(&widget, new QEvent(QEvent::User));
    // processEvents runs the posted event, so the recorder must now hold the message twice, once
    // for each route.
    QCoreApplication::processEvents();
    EXPECT_EQ(dialogs.MessageTexts(), (QStringList{"Field 'Name' not found", "Field 'Name' not found"}));
    EXPECT_FALSE(ApplicationTerminated());
}

TEST(ApplicationTest, QuitCountsAsTermination) {
    // quit after 10 ms should end exec with 0. The exit(1) at 5 s only ends a loop that quit
    // failed to stop, making the check fail instead of hanging.
    QTimer::singleShot(10, [] { QCoreApplication::quit(); });
    QTimer::singleShot(5000, [] { QCoreApplication::exit(1); });
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_TRUE(TcvApplication::Instance()->Terminated());
}

// The three windowed programs as a user might start them wrongly: each says what is wrong in
// one line and ends at once, before it makes any file, folder or setting.
TEST(ApplicationTest, WindowedProgramsRefuseBadArgumentsAndAMissingDisplayAndMakeNothing) {
    const QString home = corvane::test::homeDir() + "/desktop";
    QDir().mkpath(home);
    const QStringList before = corvane::test::TreeOf(home);
    for (const QString program : {"rosterly", "linkprobe", "tidewell"}) {
        SCOPED_TRACE(program.toStdString());
        const corvane::test::ProgramResult bad =
            corvane::test::RunProgramInHome(program, {"--data", "/somewhere"}, home);
        EXPECT_EQ(bad.ExitCode, 2) << bad.Err.toStdString();
        EXPECT_TRUE(bad.Err.contains("\"--data\"")) << bad.Err.toStdString();
        EXPECT_EQ(bad.Err.count('\n'), 1) << bad.Err.toStdString();
        EXPECT_EQ(corvane::test::TreeOf(home), before);

        const corvane::test::ProgramResult headless = corvane::test::RunProgramInHome(
            program, {}, home, QProcessEnvironment(), {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"});
        EXPECT_EQ(headless.ExitCode, 1) << headless.Err.toStdString();
        EXPECT_TRUE(headless.Err.contains("no display")) << headless.Err.toStdString();
        EXPECT_EQ(headless.Err.count('\n'), 1) << headless.Err.toStdString();
        EXPECT_EQ(corvane::test::TreeOf(home), before);
    }
}
