/*
 * Exercises the shared application object through Qt events. It covers hints that follow the
 * control or menu item under the pointer, a message pump that still runs timers and queued calls,
 * and idle clients updated whenever the event loop is about to wait. It also covers idle failures
 * routed to an installed exception handler, and help requests answered by the OnHelp callback. All
 * tests share one application object, so each test resets whatever it set before it returns:
 * OnHint, OnHelp, the hint, idle clients and the handler.
 */
#include "platform/ui/Application.h"

#include "platform/os/ExceptionHub.h"
#include "platform/os/Exceptions.h"

#include <QEventLoop>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

TEST(ApplicationObjectTest, HintFollowsTheControlUnderThePointer) {
    QWidget window;
    auto* first = new QLineEdit(&window);
    auto* second = new QLineEdit(&window);
    // The text before the bar becomes the tooltip and the text after it the hint, as the two
    // checks below show with "Surname" and "The contact's family name".
    TApplication::SetHintOf(first, "Surname|The contact's family name");
    int changes = 0;
    QStringList followed;
    // OnHint counts notifications while HintChanged collects each new hint text, so the test can
    // tell a repeated hint from a changed one.
    Application().OnHint = [&](QObject*) { ++changes; };
    QObject::connect(&Application(), &TApplication::HintChanged, &window,
                     [&](const QString& hint) { followed << hint; });
    // A synthetic Enter event stands in for the pointer moving onto a control; it is sent
    // directly, so the window never needs to be shown.
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(first, &enter);
    EXPECT_EQ(Application().Hint(), "The contact's family name");
    EXPECT_EQ(first->toolTip(), "Surname");
    QApplication::sendEvent(first, &enter);
    EXPECT_EQ(changes, 1) << "the same hint again is no change";
    // The second edit has no hint, so entering it sets the hint to empty, which is a change and is
    // reported through HintChanged.
    QApplication::sendEvent(second, &enter);
    EXPECT_EQ(Application().Hint(), "");
    EXPECT_EQ(followed, (QStringList{"The contact's family name", ""}));
    // Cleared because the lambda captures locals of this test that are gone once it returns.
    Application().OnHint = nullptr;
}

TEST(ApplicationObjectTest, HintFollowsTheHighlightedMenuItem) {
    QMenu menu;
    QAction* item = menu.addAction("Print");
    TApplication::SetHintOf(item, "Print|Print labels for the contacts shown");
    // The menu must be exposed before one of its actions can be made active.
    menu.popup(QPoint(10, 10));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
    menu.setActiveAction(item);
    EXPECT_EQ(Application().Hint(), "Print labels for the contacts shown");
    menu.hide();
    // Resets the shared hint so a later test does not start with this one's text.
    Application().SetHint(QString());
}

TEST(ApplicationObjectTest, ProcessMessagesRunsPendingTimersAndPaints) {
    // User input from the window system is held back by Qt itself (ExcludeUserInputEvents);
    // what a long loop needs from the call is that timers and repaints still happen.
    QLineEdit edit;
    edit.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&edit));
    bool timerRan = false;
    // A zero-delay timer and a queued call both stay pending until events are processed, so only
    // ProcessMessages can have set the two flags.
    QTimer::singleShot(0, &edit, [&] { timerRan = true; });
    bool posted = false;
    QMetaObject::invokeMethod(
        &edit, [&] { posted = true; }, Qt::QueuedConnection);
    Application().ProcessMessages();
    EXPECT_TRUE(timerRan);
    EXPECT_TRUE(posted);
}

// An idle client that counts its updates.
struct Counter : TIdleClient {
    int updates = 0;
    void IdleUpdate() override { ++updates; }
};

TEST(ApplicationObjectTest, IdleTimeUpdatesRegisteredClients) {
    Counter counter;
    // Idle is when the event loop is about to wait.
    const auto runLoop = [] {
        QEventLoop loop;
        QTimer::singleShot(30, &loop, &QEventLoop::quit);
        loop.exec();
    };
    Application().AddIdleClient(&counter);
    runLoop();
    EXPECT_GE(counter.updates, 1);
    // After removal a further idle pass must leave the count where it was.
    Application().RemoveIdleClient(&counter);
    const int seen = counter.updates;
    runLoop();
    EXPECT_EQ(counter.updates, seen);
}

// An idle client whose update fails.
struct Failing : TIdleClient {
    void IdleUpdate() override { throw EConvertError("update failed"); }
};

TEST(ApplicationObjectTest, FailingIdleUpdateReachesTheExceptionEvent) {
    QStringList caught;
    // The handler captures a local list, so the returned token is kept to remove it before the
    // test ends.
    const TExceptionHandlerToken token = InstallExceptionHandler(
        [&](QObject*, const std::exception_ptr& error, const auto&) { caught << ExceptionMessage(error); });
    Failing failing;
    Counter counter;
    // The failing client goes in first, so the test shows that its exception does not keep the
    // counter added after it from updating.
    Application().AddIdleClient(&failing);
    Application().AddIdleClient(&counter);
    // DoIdle runs one idle pass directly, with no event loop.
    Application().DoIdle();
    Application().RemoveIdleClient(&failing);
    Application().RemoveIdleClient(&counter);
    RemoveExceptionHandler(token);
    EXPECT_EQ(caught, QStringList{"update failed"});
    EXPECT_EQ(counter.updates, 1) << "the other clients still update";
}

TEST(ApplicationObjectTest, HelpEventAnswersForAHelpContext) {
    int asked = 0;
    // The handler answers true only for command 1, so the checks below show that HelpContext
    // passes command 1 with the context number 2105 as data.
    Application().OnHelp = [&](int command, int data, bool&) {
        asked = data;
        return command == 1;
    };
    EXPECT_TRUE(Application().HelpContext(2105));
    EXPECT_EQ(asked, 2105);
    Application().OnHelp = nullptr;
    // With no handler set, HelpContext reports false.
    EXPECT_FALSE(Application().HelpContext(1));
}

} // namespace
