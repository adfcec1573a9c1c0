/*
 * Checks a one-shot delayed call against a ManualClock, so time moves only when a test advances it
 * and nothing sleeps. start arms the call, while a second start, cancel or destruction withdraws a
 * run that is still pending.
 */
#include "ui/common/delayedaction.h"

#include <chrono>
#include <vector>

#include <gtest/gtest.h>

#include "platform/core/manualclock.h"

using namespace std::chrono_literals;
using pq::platform::ManualClock;
using pq::ui::DelayedAction;

TEST(DelayedAction, RunsOnceWhenTheDelayHasPassed)
{
    ManualClock clock;
    DelayedAction action(clock);
    int runs = 0;
    action.start(450ms, [&] { ++runs; });
    EXPECT_TRUE(action.isPending());
    // The delay is inclusive: at 449 ms nothing has run, and at exactly 450 ms it has.
    clock.advance(449ms);
    EXPECT_EQ(runs, 0);
    clock.advance(1ms);
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(action.isPending());
    clock.advance(10s);
    EXPECT_EQ(runs, 1);
}

TEST(DelayedAction, StartingAgainReplacesThePendingRun)
{
    ManualClock clock;
    DelayedAction action(clock);
    std::vector<int> runs;
    action.start(300ms, [&] { runs.push_back(1); });
    clock.advance(200ms);
    action.start(300ms, [&] { runs.push_back(2); });
    // Now at 400 ms: past the first deadline of 300 ms, but short of the second, which is 200 +
    // 300 = 500 ms.
    clock.advance(200ms);
    EXPECT_TRUE(runs.empty()) << "the first run was replaced; the second is not due yet";
    clock.advance(100ms);
    EXPECT_EQ(runs, std::vector<int>{2});
    clock.advance(1s);
    EXPECT_EQ(runs, std::vector<int>{2});
}

TEST(DelayedAction, CancelDropsThePendingRun)
{
    ManualClock clock;
    DelayedAction action(clock);
    int runs = 0;
    action.start(200ms, [&] { ++runs; });
    action.cancel();
    EXPECT_FALSE(action.isPending());
    clock.advance(1s);
    EXPECT_EQ(runs, 0);
    // Cancelling with nothing pending is allowed and must not block a later start.
    action.cancel();
    action.start(200ms, [&] { ++runs; });
    clock.advance(200ms);
    EXPECT_EQ(runs, 1) << "a cancelled action starts again";
}

TEST(DelayedAction, TheActionMayStartTheNextRun)
{
    ManualClock clock;
    DelayedAction action(clock);
    int runs = 0;
    // A std::function, because the lambda has to name itself to start again.
    std::function<void()> step = [&] {
        if (++runs < 3)
            action.start(100ms, step);
    };
    action.start(100ms, step);
    // One advance covers the whole chain: runs started from inside the callback fall due at 200
    // and 300 ms, within the same second.
    clock.advance(1s);
    EXPECT_EQ(runs, 3);
    EXPECT_FALSE(action.isPending());
}

TEST(DelayedAction, DestroyedWhilePendingNeverRuns)
{
    ManualClock clock;
    int runs = 0;
    {
        DelayedAction action(clock);
        action.start(100ms, [&] { ++runs; });
    }
    clock.advance(1s);
    EXPECT_EQ(runs, 0);
    // The timer is withdrawn from the clock, not merely ignored when it fires.
    EXPECT_EQ(clock.activeTimerCount(), 0);
}
