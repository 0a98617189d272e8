/*
 * Tests WaitHandlingEvents: it runs events while waiting and returns true after the full time, but
 * returns false early once the application terminates, and at once for every later wait.
 */
#include "platform/os/Wait.h"
#include "platform/os/Application.h"

#include <QTimer>
#include <gtest/gtest.h>

TEST(WaitTest, WaitHandlesEventsAndRunsItsFullTime) {
    bool timerRan = false;
    QTimer::singleShot(5, [&] { timerRan = true; });
    EXPECT_TRUE(WaitHandlingEvents(30));
    EXPECT_TRUE(timerRan);
}

TEST(WaitTest, WaitEndsEarlyWhenTheApplicationTerminates) {
    QTimer::singleShot(20, [] { TcvApplication::Instance()->Terminate(); });
    EXPECT_FALSE(WaitHandlingEvents(60000));
    EXPECT_TRUE(ApplicationTerminated());
    EXPECT_FALSE(WaitHandlingEvents(1000)) << "a wait after termination returns at once";
}
