/*
 * Tests waiting while the event loop keeps running. WaitUntil and Nested each raise the depth
 * while they run, and RunWhenIdle holds work back until the depth is zero again, or runs it at
 * once if it already is. Timers provide the events, so they fire only while a wait is serving the
 * loop.
 */
#include "platform/Clock.h"
#include "platform/Pump.h"

#include <gtest/gtest.h>
#include <QTimer>
#include <stdexcept>

TEST(Pump, WaitUntilServesEventsAndCountsDepth) {
    Clock clock;
    Pump pump(clock);
    bool fired = false;
    int depthInside = -1;
    QTimer::singleShot(20, [&] {
        fired = true;
        depthInside = pump.Depth();
    });
    EXPECT_TRUE(pump.WaitUntil([&] { return fired; }, 5000, 5));
    EXPECT_EQ(depthInside, 1);
    EXPECT_EQ(pump.Depth(), 0);
}

TEST(Pump, WaitUntilGivesUpAfterItsLimit) {
    Clock clock;
    Pump pump(clock);
    const qint64 start = clock.SteadyMs();
    EXPECT_FALSE(pump.WaitUntil([] { return false; }, 50, 5));
    EXPECT_GE(clock.SteadyMs() - start, 50);
}

TEST(Pump, AbortEndsEveryWait) {
    Clock clock;
    Pump pump(clock);
    QTimer::singleShot(10, [&] { pump.SetAbort(true); });
    // The limit is far longer than the 10 ms timer, so the abort is what should end this wait.
    EXPECT_FALSE(pump.WaitUntil([] { return false; }, 10000, 5));
    EXPECT_TRUE(pump.Aborted());
}

TEST(Pump, WorkAskedForDuringAWaitRunsOnceTheOutermostWaitReturns) {
    Clock clock;
    Pump pump(clock);
    std::vector<int> order;
    bool innerDone = false;
    // The outer wait starts this one at 5 ms. At 15 ms the other timer fires inside it, queues 3
    // and records 1; the inner wait then returns and records 2. The queued 3 must wait until the
    // outer wait ends after 40 ms.
    QTimer::singleShot(5, [&] {
        // A nested wait, as a message box inside a send would make.
        pump.WaitUntil([&] { return innerDone; }, 2000, 5);
        order.push_back(2);
    });
    QTimer::singleShot(15, [&] {
        pump.RunWhenIdle([&] { order.push_back(3); });
        innerDone = true;
        order.push_back(1);
    });
    bool outerDone = false;
    QTimer::singleShot(40, [&] { outerDone = true; });
    pump.WaitUntil([&] { return outerDone; }, 5000, 5);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));

    bool ranAtOnce = false;
    pump.RunWhenIdle([&] { ranAtOnce = true; });
    EXPECT_TRUE(ranAtOnce);
}

TEST(Pump, AWaitLeftByAnErrorStillEndsItsDepth) {
    Clock clock;
    Pump pump(clock);
    // The condition throws out of WaitUntil, which must still lower the depth, or later work would
    // stay queued.
    EXPECT_THROW(pump.WaitUntil([]() -> bool { throw std::runtime_error("gone"); }, 1000),
                 std::runtime_error);
    EXPECT_EQ(pump.Depth(), 0);
    bool ran = false;
    pump.RunWhenIdle([&] { ran = true; }); // not deferred forever
    EXPECT_TRUE(ran);
}

TEST(Pump, WorkAskedForDuringADialogRunsWhenTheDialogHasClosed) {
    Clock clock;
    Pump pump(clock);
    std::vector<int> order;
    pump.Nested([&] {
        EXPECT_EQ(pump.Depth(), 1);
        pump.RunWhenIdle([&] { order.push_back(2); });
        order.push_back(1);
    });
    // The queued 2 comes before this 3, so the work has run by the time Nested returns.
    order.push_back(3);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(pump.Depth(), 0);
}
