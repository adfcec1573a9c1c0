/*
 * Tests a clock that stands still until advance() moves it, so that long waits can be checked
 * without waiting. advance() goes from deadline to deadline and fires each timer at its own
 * instant; sleep() waits on the same time as a coroutine and can be ended early by a stop token.
 * The last test runs a sleep and a timer on the system clock, where events must be processed for
 * them to complete.
 */
#include "platform/core/manualclock.h"

#include <stop_token>
#include <thread>

#include <gtest/gtest.h>

#include "platform/core/systemclock.h"
#include "support/qtwait.h"

namespace pq::platform {
namespace {

using namespace std::chrono_literals;

TEST(ManualClock, TimeMovesOnlyWhenAdvanced)
{
    ManualClock clock;
    const Instant start = clock.now();
    const WallTime wallStart = clock.wallNow();
    EXPECT_EQ(clock.wallSecondsSince1970(), 1767225600.0);
    EXPECT_EQ(clock.now(), start);

    clock.advance(1500ms);
    EXPECT_EQ(clock.now() - start, 1500ms);
    EXPECT_EQ(clock.wallNow() - wallStart, 1500ms);

    // A change of the calendar clock leaves intervals alone.
    clock.setWallNow(wallStart - 24h);
    EXPECT_EQ(clock.now() - start, 1500ms);
    EXPECT_EQ(clock.wallNow(), wallStart - 24h);
}

TEST(ManualClock, TimersFireInDeadlineOrderAtTheirOwnInstant)
{
    ManualClock clock;
    const Instant start = clock.now();
    std::vector<std::pair<int, Duration>> fired;
    std::vector<std::unique_ptr<ClockTimer>> timers;
    auto add = [&](int id, Duration after) {
        auto timer = clock.createTimer();
        timer->setSingleShot(true);
        // id is captured by value because it is a parameter of add and gone by the time the timer
        // fires.
        QObject::connect(timer.get(), &ClockTimer::timeout, [&, id] { fired.emplace_back(id, clock.now() - start); });
        timer->start(after);
        timers.push_back(std::move(timer));
    };
    add(1, 300ms);
    add(2, 100ms);
    add(3, 200ms);
    add(4, 100ms); // same deadline as 2, started later
    add(5, 2s);

    clock.advance(1s);
    // Timers 2 and 4 share a deadline and fire in the order they were started. The recorded times
    // are the deadlines and not 1 s, so now() reads the deadline while a receiver runs.
    const std::vector<std::pair<int, Duration>> expected{{2, 100ms}, {4, 100ms}, {3, 200ms}, {1, 300ms}};
    EXPECT_EQ(fired, expected);
    EXPECT_EQ(clock.now() - start, 1s);
    EXPECT_EQ(clock.activeTimerCount(), 1);
    EXPECT_EQ(clock.nextDeadline(), start + 2s);
}

TEST(ManualClock, RestartingATimerDebounces)
{
    ManualClock clock;
    auto timer = clock.createTimer();
    timer->setSingleShot(true);
    int fired = 0;
    QObject::connect(timer.get(), &ClockTimer::timeout, [&] { ++fired; });

    // Three changes 0.1 s and 0.3 s apart, each restarting a 0.4 s wait.
    timer->start(400ms);
    clock.advance(100ms);
    timer->start(400ms);
    clock.advance(300ms);
    timer->start(400ms);
    // The last start was at 400 ms, so the deadline is 800 ms and this stops at 799 ms.
    clock.advance(399ms);
    EXPECT_EQ(fired, 0);
    clock.advance(1ms);
    EXPECT_EQ(fired, 1);
    clock.advance(10s);
    EXPECT_EQ(fired, 1);
    EXPECT_FALSE(timer->isActive());
}

TEST(ManualClock, StoppedTimersStayQuietAndRepeatingOnesRepeat)
{
    ManualClock clock;
    auto stopped = clock.createTimer();
    auto repeating = clock.createTimer();
    int stoppedFired = 0;
    int repeats = 0;
    QObject::connect(stopped.get(), &ClockTimer::timeout, [&] { ++stoppedFired; });
    QObject::connect(repeating.get(), &ClockTimer::timeout, [&] { ++repeats; });
    stopped->setSingleShot(true);
    stopped->start(50ms);
    stopped->stop();
    // Not single-shot, so it fires at 100, 200 and 300 ms within the advance below; stop() then
    // cancels the firing due at 400 ms.
    repeating->start(100ms);

    clock.advance(350ms);
    EXPECT_EQ(stoppedFired, 0);
    EXPECT_EQ(repeats, 3);
    repeating->stop();
    clock.advance(1s);
    EXPECT_EQ(repeats, 3);
}

TEST(ManualClock, TimersStartedOrDestroyedWhileFiring)
{
    ManualClock clock;
    const Instant start = clock.now();
    auto first = clock.createTimer();
    std::unique_ptr<ClockTimer> second;
    std::vector<Duration> fired;
    first->setSingleShot(true);
    QObject::connect(first.get(), &ClockTimer::timeout, [&] {
        fired.push_back(clock.now() - start);
        second = clock.createTimer();
        second->setSingleShot(true);
        QObject::connect(second.get(), &ClockTimer::timeout, [&] {
            fired.push_back(clock.now() - start);
            // advance() is still running here, so it must not touch the timer again after its
            // receiver returns.
            second.reset(); // destroyed by its own receiver
        });
        // Counted from the receiver's instant, 100 ms, not from the advance's end at 200 ms. The
        // deadline of 150 ms falls inside the running advance(), which must therefore look for
        // timers added while it fires.
        second->start(50ms);
    });
    first->start(100ms);
    clock.advance(200ms);
    EXPECT_EQ(fired, (std::vector<Duration>{100ms, 150ms}));
    EXPECT_EQ(second, nullptr);
}

TEST(ManualClock, ATimerMayOutliveItsClock)
{
    std::unique_ptr<ClockTimer> timer;
    {
        ManualClock clock;
        timer = clock.createTimer();
        timer->start(1s);
    }
    // Still active although its clock is gone, so stop() and the destructor have to work without
    // reaching the clock.
    EXPECT_TRUE(timer->isActive());
    timer->stop();
    timer.reset();
}

// The result stays empty during the sleep, then holds true if the time was reached and false if
// the sleep was cancelled. The tests drop the returned task and the coroutine runs on, so clock
// and result, both references, must outlive the sleep.
QCoro::Task<> sleepAndRecord(Clock& clock, Duration duration, std::stop_token stop, std::optional<bool>& result)
{
    result = co_await clock.sleep(duration, stop);
}

TEST(ManualClock, SleepsEndWhenTimeReachesThem)
{
    ManualClock clock;
    std::optional<bool> shortSleep;
    std::optional<bool> longSleep;
    sleepAndRecord(clock, 16ms, {}, shortSleep);
    sleepAndRecord(clock, 500ms, {}, longSleep);
    EXPECT_FALSE(shortSleep);

    clock.advance(16ms);
    EXPECT_EQ(shortSleep, true);
    EXPECT_FALSE(longSleep);
    // 16 ms and 483 ms make 499 ms, one short of the longer sleep.
    clock.advance(483ms);
    EXPECT_FALSE(longSleep);
    clock.advance(1ms);
    EXPECT_EQ(longSleep, true);
    EXPECT_EQ(clock.activeTimerCount(), 0);
}

TEST(ManualClock, ACancelledSleepEndsAtOnceWithoutTimePassing)
{
    ManualClock clock;
    std::stop_source stop;
    std::optional<bool> result;
    sleepAndRecord(clock, 400ms, stop.get_token(), result);

    // Cancelled from another thread, as a task is.
    std::thread([&] { stop.request_stop(); }).join();
    // The stop request came from another thread, so events are processed until the sleep has
    // ended; the clock is not advanced.
    ASSERT_TRUE(test::processEventsUntil([&] { return result.has_value(); }));
    EXPECT_EQ(result, false);
    EXPECT_EQ(clock.activeTimerCount(), 0);

    std::optional<bool> already;
    // The token is already stopped, so the sleep ends within this call, before any events are
    // processed.
    sleepAndRecord(clock, 400ms, stop.get_token(), already);
    EXPECT_EQ(already, false);
}

TEST(SystemClock, SleepsAndTimersComplete)
{
    Clock& clock = Clock::system();
    std::optional<bool> result;
    sleepAndRecord(clock, 1ms, {}, result);
    ASSERT_TRUE(test::processEventsUntil([&] { return result.has_value(); }));
    EXPECT_EQ(result, true);

    auto timer = clock.createTimer();
    int fired = 0;
    QObject::connect(timer.get(), &ClockTimer::timeout, [&] { ++fired; });
    // Repeats by default, so one start is enough for the two firings awaited below.
    timer->start(1ms);
    ASSERT_TRUE(test::processEventsUntil([&] { return fired >= 2; }));
    timer->stop();
    EXPECT_FALSE(timer->isActive());
    EXPECT_GE(clock.now().time_since_epoch().count(), 0);
}

} // namespace
} // namespace pq::platform
