// SIGTERM closes the registered window through its close path, inside this very process.
#include "platform/os/TerminationSignal.h"

#include <QCloseEvent>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <csignal>

namespace {

// A window that counts its close requests and refuses them while told to.
class CloseCounter : public QWidget {
public:
    int closeRequests = 0;
    bool refuse = false;

protected:
    void closeEvent(QCloseEvent* event) override {
        ++closeRequests;
        if (refuse)
            event->ignore();
        else
            event->accept();
    }
};

} // namespace

TEST(TerminationSignal, SigtermClosesTheWindowThroughItsCloseHandler) {
    CloseCounter window;
    window.show();
    CloseWindowOnTermination(&window);

    window.refuse = true;
    ::raise(SIGTERM);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.closeRequests == 1; }, 5000));
    EXPECT_TRUE(window.isVisible()) << "a refused close keeps the window, as the title-bar button does";

    window.refuse = false;
    ::raise(SIGTERM);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.closeRequests == 2; }, 5000));
    EXPECT_FALSE(window.isVisible());
    CloseWindowOnTermination(nullptr);
}

TEST(TerminationSignal, AWindowGoneBeforeTheSignalLeavesTheProcessAlive) {
    auto window = std::make_unique<CloseCounter>();
    CloseWindowOnTermination(window.get());
    window.reset();
    // With no window left the signal quits the event loop; no loop runs here, so nothing ends.
    ::raise(SIGTERM);
    QTest::qWait(100);
    SUCCEED();
}
