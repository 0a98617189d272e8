/*
 * Checks TStopWatch: a new or reset watch reads zero, Stop freezes the reading, and Start begins
 * again from zero.
 */
#include "platform/os/StopWatch.h"

#include <QThread>
#include <gtest/gtest.h>

TEST(StopWatchTest, StoppedWatchKeepsItsLastTimingAndStartBeginsFromZero) {
    TStopWatch watch;
    EXPECT_EQ(watch.ElapsedMilliseconds(), 0);
    EXPECT_EQ(watch.ElapsedSeconds(), 0.0);
    watch.Start();
    QThread::msleep(20);
    watch.Stop();
    const qint64 first = watch.ElapsedMilliseconds();
    EXPECT_GE(first, 20);
    QThread::msleep(20);
    EXPECT_EQ(watch.ElapsedMilliseconds(), first) << "a stopped watch does not run on";
    watch.Stop();
    EXPECT_EQ(watch.ElapsedMilliseconds(), first) << "stopping twice keeps the timing";
    watch.Start();
    // The restart reads below the frozen time of at least 20, so Start does not resume from it.
    EXPECT_LT(watch.ElapsedMilliseconds(), first);
    watch.Reset();
    EXPECT_FALSE(watch.Running());
    EXPECT_EQ(watch.ElapsedMilliseconds(), 0);
}
