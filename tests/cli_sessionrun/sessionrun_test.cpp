/*
 * Checks that runUntil returns once its condition holds, and that until then it runs main-thread
 * events without busy polling. In these tests a condition reads a local flag, which a timer or a
 * call posted to the application object sets from inside the wait. Since those handlers capture
 * locals by reference, they have to run or be disconnected before the locals go out of scope.
 */
#include "tools/cli/sessionrun.h"

#include <chrono>
#include <thread>

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include "platform/core/ownthread.h"

namespace pq::cli {
namespace {

using namespace std::chrono_literals;

TEST(RunUntil, ReturnsAtOnceWhenTheConditionAlreadyHolds)
{
    bool handled = false;
    QTimer::singleShot(0, qApp, [&] { handled = true; });
    runUntil([] { return true; });
    EXPECT_FALSE(handled) << "no event runs when there is nothing to wait for";
    // Runs the pending timer while `handled` still exists, and shows that the first call left it
    // queued.
    runUntil([&] { return handled; });
    EXPECT_TRUE(handled);
}

TEST(RunUntil, ReturnsWhenAnEventOfTheMainThreadMeetsTheCondition)
{
    struct Case {
        const char* name;
        // Makes `done` true a little later; a worker it starts is returned.
        platform::OwnThread (*arrange)(bool& done);
    };
    const Case cases[] = {
        {"a timer",
         [](bool& done) {
             QTimer::singleShot(30, qApp, [&done] { done = true; });
             return platform::OwnThread();
         }},
        {"a call posted from a worker thread",
         [](bool& done) {
             return platform::OwnThread([&done] {
                 std::this_thread::sleep_for(30ms);
                 // The queued call runs in the thread of qApp, so the flag is written and read on
                 // the main thread and needs no lock.
                 QMetaObject::invokeMethod(qApp, [&done] { done = true; }, Qt::QueuedConnection);
             });
         }},
        {"several events, the last of which completes it",
         [](bool& done) {
             // The timers at 10 to 40 ms assign false and the one at 50 ms assigns true, so the
             // wait must outlast events that leave the condition unmet.
             for (int i = 1; i <= 5; ++i)
                 QTimer::singleShot(10 * i, qApp, [&done, i] { done = i == 5; });
             return platform::OwnThread();
         }},
    };
    for (const Case& c : cases) {
        bool done = false;
        const platform::OwnThread worker = c.arrange(done);
        runUntil([&] { return done; });
        EXPECT_TRUE(done) << c.name;
    }
}

TEST(RunUntil, SleepsWhileItWaits)
{
    // A loop that polls wakes the main thread thousands of times in a third
    // of a second; one that sleeps wakes for the timer and little else.
    int wakeUps = 0;
    const auto counter = QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::awake,
                                          [&] { ++wakeUps; });
    bool done = false;
    QTimer::singleShot(300, qApp, [&] { done = true; });
    runUntil([&] { return done; });
    // The dispatcher outlives this test, and the connected lambda refers to the local counter.
    QObject::disconnect(counter);
    EXPECT_TRUE(done);
    EXPECT_LT(wakeUps, 20);
}

} // namespace
} // namespace pq::cli
