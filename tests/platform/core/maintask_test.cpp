// Starting tasks on the main thread, yielding to its event loop and
// cancelling: the scheduling every scan of the session runs on.
#include "platform/core/maintask.h"

#include <string>
#include <vector>

#include <QCoreApplication>
#include <QThread>

#include <qcoro/qcorofuture.h>

#include <gtest/gtest.h>

#include "platform/core/executors.h"
#include "platform/core/manualclock.h"
#include "support/qtwait.h"

namespace pq::platform {
namespace {

using test::processEventsUntil;

TEST(MainTask, AStartedTaskDoesNotRunInlineButFromTheEventLoop)
{
    std::vector<std::string> log;
    TaskHandle handle = startOnMainThread([&log](std::stop_token) -> QCoro::Task<> {
        log.push_back("body");
        co_return;
    });
    log.push_back("after start");
    // The event loop has not run yet, so the body cannot have begun. The order in `log` below
    // confirms it.
    EXPECT_FALSE(handle.isFinished());
    ASSERT_TRUE(processEventsUntil([&] { return handle.isFinished(); }));
    EXPECT_EQ(log, (std::vector<std::string>{"after start", "body"}));
}

TEST(MainTask, CapturesOfTheBodyOutliveItsSuspensions)
{
    // A lambda coroutine reads its captures through the callable: it must
    // still be there after the first suspension.
    auto text = std::make_shared<std::string>("kept");
    std::string seen;
    TaskHandle handle = startOnMainThread([text, &seen](std::stop_token stop) -> QCoro::Task<> {
        co_await yieldMainThread(stop);
        co_await yieldMainThread(stop);
        seen = *text;
    });
    // The test gives up its share before the body has begun, leaving the lambda's capture as the
    // sole owner. The body reads it after two suspensions, so the callable has to be kept until
    // the task ends.
    text.reset();
    ASSERT_TRUE(processEventsUntil([&] { return handle.isFinished(); }));
    EXPECT_EQ(seen, "kept");
}

TEST(MainTask, YieldsKeepTheirOrder)
{
    std::vector<std::string> log;
    // Each call gives a coroutine lambda with its own copy of `name`. The copy lives in the
    // callable, not in the coroutine's frame, and is read again after each yield.
    auto worker = [&log](std::string name) {
        return [&log, name](std::stop_token stop) -> QCoro::Task<> {
            for (int step = 0; step < 3; ++step) {
                log.push_back(name + std::to_string(step));
                co_await yieldMainThread(stop);
            }
        };
    };
    TaskHandle a = startOnMainThread(worker("a"));
    TaskHandle b = startOnMainThread(worker("b"));
    ASSERT_TRUE(processEventsUntil([&] { return a.isFinished() && b.isFinished(); }));
    // A yield puts a task behind the one already waiting, so the two take turns: a0, b0, then a1,
    // b1, then a2, b2. Had a yield returned at once, all the steps of "a" would come first.
    EXPECT_EQ(log, (std::vector<std::string>{"a0", "b0", "a1", "b1", "a2", "b2"}));
}

TEST(MainTask, ACancelledTaskNeverBeginsAndARunningOneSeesItAtItsNextYield)
{
    bool began = false;
    TaskHandle notBegun = startOnMainThread([&began](std::stop_token) -> QCoro::Task<> {
        began = true;
        co_return;
    });
    // The cancel comes before the event loop turns. The task still has to reach its finished
    // state, or whoever waits for it would wait for ever.
    notBegun.cancel();
    EXPECT_TRUE(notBegun.isCancelled());
    ASSERT_TRUE(processEventsUntil([&] { return notBegun.isFinished(); }));
    EXPECT_FALSE(began);

    int steps = 0;
    std::optional<bool> lastYield;
    // The body refers to this handle, so it is declared first and assigned on the next line. A
    // started task does not run inline, so the handle is filled in before the body uses it.
    TaskHandle running;
    running = startOnMainThread([&](std::stop_token stop) -> QCoro::Task<> {
        while (true) {
            ++steps;
            if (steps == 2)
                running.cancel();
            // Cancelling does not interrupt the body. In step 2 the body cancels itself, goes on
            // to this yield, gets false and returns, so `steps` stays at 2; the yield of step 1
            // gave true.
            lastYield = co_await yieldMainThread(stop);
            if (!*lastYield)
                co_return;
        }
    });
    ASSERT_TRUE(processEventsUntil([&] { return running.isFinished(); }));
    EXPECT_EQ(steps, 2);
    EXPECT_EQ(lastYield, false);
    // A handle without a task answers false instead of needing one.
    EXPECT_FALSE(TaskHandle().isCancelled());
}

TEST(MainTask, ACancelledSleepReturnsFalseAndAnElapsedOneTrue)
{
    ManualClock clock;
    std::vector<bool> results;
    auto sleeper = [&clock, &results](std::stop_token stop) -> QCoro::Task<> {
        results.push_back(co_await clock.sleep(std::chrono::seconds(8), stop));
    };
    TaskHandle elapsed = startOnMainThread(sleeper);
    TaskHandle cancelled = startOnMainThread(sleeper);
    // Both sleeps must be registered with the clock before one is cancelled and the time is moved,
    // or the advance could pass before a sleep had begun.
    ASSERT_TRUE(processEventsUntil([&] { return clock.activeTimerCount() == 2; }));
    cancelled.cancel();
    ASSERT_TRUE(processEventsUntil([&] { return cancelled.isFinished(); }));
    // The clock has not moved yet, so the false comes from the cancel alone, and the other sleeper
    // is still waiting.
    EXPECT_EQ(results, std::vector<bool>{false});
    // The step equals the length of the sleep, so reaching the deadline exactly counts as elapsed.
    clock.advance(std::chrono::seconds(8));
    ASSERT_TRUE(processEventsUntil([&] { return elapsed.isFinished(); }));
    EXPECT_EQ(results, (std::vector<bool>{false, true}));
}

TEST(MainTask, DetachedWorkResumesOnTheMainThread)
{
    QThread* const main = QCoreApplication::instance()->thread();
    std::vector<QThread*> workedOn;
    std::vector<QThread*> resumedOn;
    TaskHandle handle = startOnMainThread([&](std::stop_token) -> QCoro::Task<> {
        for (TaskPriority priority : {TaskPriority::utility, TaskPriority::userInitiated}) {
            // The body does not ask to return to the main thread; the await itself is expected to
            // bring it back, for work of either priority.
            QThread* worker = co_await runDetached(priority, [] { return QThread::currentThread(); });
            workedOn.push_back(worker);
            resumedOn.push_back(QThread::currentThread());
        }
    });
    ASSERT_TRUE(processEventsUntil([&] { return handle.isFinished(); }));
    ASSERT_EQ(resumedOn.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_NE(workedOn[i], main);
        EXPECT_EQ(resumedOn[i], main);
    }
}

TEST(MainTask, AnExceptionLeavingTheBodyEndsTheTask)
{
    TaskHandle handle = startOnMainThread([](std::stop_token) -> QCoro::Task<> {
        // The yield makes the exception leave a coroutine that the event loop has resumed, not one
        // still in its first stretch.
        co_await yieldMainThread();
        throw std::runtime_error("scan failed");
    }, "failing test task");
    // Reaching this end also shows that the exception did not escape through the event loop into
    // the test.
    ASSERT_TRUE(processEventsUntil([&] { return handle.isFinished(); }));
}

} // namespace
} // namespace pq::platform
