// Handing work to a worker and taking its result back on the main thread:
// only the owner's latest request is answered, and an owner that ended is
// never called.
#include "platform/core/latestwork.h"

#include <atomic>
#include <memory>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include "platform/core/executors.h"
#include "support/qtwait.h"
#include "support/workgate.h"

namespace pq::platform {
namespace {

using test::processEventsUntil;

using Gate = test::WorkGate;

// `work` is declared last and so destroyed first, while `taken` and `takenOn`, which the callbacks
// write to, still exist.
struct Owner {
    std::vector<int> taken;
    QThread* takenOn = nullptr;
    LatestWork work;
};

TEST(LatestWork, TheResultComesBackOnTheMainThread)
{
    Owner owner;
    QThread* workedOn = nullptr;
    owner.work.start(
        TaskPriority::userInitiated,
        [&workedOn] {
            workedOn = QThread::currentThread();
            return 7;
        },
        [&owner](int value) {
            owner.taken.push_back(value);
            owner.takenOn = QThread::currentThread();
        });
    // The result needs the event loop to reach the main thread, and the loop has not run since
    // start(). The work counts as busy until its answer is taken, however soon the worker is done.
    EXPECT_TRUE(owner.work.isBusy());
    ASSERT_TRUE(processEventsUntil([&] { return !owner.taken.empty(); }));
    EXPECT_EQ(owner.taken, std::vector<int>{7});
    EXPECT_NE(workedOn, QCoreApplication::instance()->thread());
    EXPECT_EQ(owner.takenOn, QCoreApplication::instance()->thread());
    EXPECT_FALSE(owner.work.isBusy());
}

TEST(LatestWork, AnOwnerDestroyedWhileItsWorkRunsGetsNoCall)
{
    auto gate = std::make_shared<Gate>();
    // The flag is shared and lives outside the owner, so it can be read after the owner has gone.
    // The callback's raw pointer would dangle if the callback were ever run.
    auto called = std::make_shared<bool>(false);
    auto owner = std::make_unique<Owner>();
    owner->work.start(
        TaskPriority::userInitiated, [gate] { gate->pass(); return 1; },
        [raw = owner.get(), called](int value) {
            *called = true;
            raw->taken.push_back(value);
        });
    // The owner goes only once the work is really running. Destroyed sooner, it might merely have
    // kept the work from starting.
    ASSERT_TRUE(processEventsUntil([&] { return gate->entered.load(); }));
    owner.reset();
    gate->open = true;
    // To show that a call does not come, the worker must first have finished and posted whatever
    // it would post; then the main thread takes its events. In the other order a late call could
    // be missed.
    waitForWorkerPools();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_FALSE(*called);
}

TEST(LatestWork, AnOlderRequestsResultIsDropped)
{
    // Whether the older one ends before or after the newer, and whether it
    // was replaced or dropped, only the newer one (if any) is answered.
    enum class Then { newerRequest, drop };
    for (const bool olderEndsFirst : {true, false}) {
        for (const Then then : {Then::newerRequest, Then::drop}) {
            SCOPED_TRACE(testing::Message() << "older ends first " << olderEndsFirst << ", then " << int(then));
            Owner owner;
            auto older = std::make_shared<Gate>();
            auto newer = std::make_shared<Gate>();
            // Both requests share one callback, so the value tells which was answered: 1 for the
            // older, 2 for the newer.
            const auto take = [&owner](int value) { owner.taken.push_back(value); };
            owner.work.start(TaskPriority::userInitiated, [older] { older->pass(); return 1; }, take);
            // The older work has to be inside its gate before it is replaced or dropped, so that
            // it runs to its end and has a result to be refused.
            ASSERT_TRUE(processEventsUntil([&] { return older->entered.load(); }));
            if (then == Then::newerRequest)
                owner.work.start(TaskPriority::userInitiated, [newer] { newer->pass(); return 2; }, take);
            else
                owner.work.drop();
            (olderEndsFirst ? older : newer)->open = true;
            (olderEndsFirst ? newer : older)->open = true;
            // Both gates are open by now, so the held work can finish and this wait can end. In
            // the drop case nothing waits at the newer gate, and opening it has no effect.
            waitForWorkerPools();
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
            // After a newer request the list is {2}. After a drop it is empty, because nothing
            // took the place of the older request.
            EXPECT_EQ(owner.taken, then == Then::newerRequest ? std::vector<int>{2} : std::vector<int>{});
            EXPECT_FALSE(owner.work.isBusy());
        }
    }
}

TEST(LatestWork, AResultThatArrivedLateIsNotHandedOn)
{
    // Finished and posted, then replaced before the main thread took it.
    Owner owner;
    const auto take = [&owner](int value) { owner.taken.push_back(value); };
    owner.work.start(TaskPriority::userInitiated, [] { return 1; }, take);
    // This waits for the worker without running the event loop, so the first result is ready but
    // not yet taken when the second start() replaces it.
    waitForWorkerPools();
    owner.work.start(TaskPriority::userInitiated, [] { return 2; }, take);
    ASSERT_TRUE(processEventsUntil([&] { return !owner.work.isBusy(); }));
    // One more round gives a stray first result the chance to arrive and spoil the list.
    QCoreApplication::processEvents();
    EXPECT_EQ(owner.taken, std::vector<int>{2});
}

TEST(LatestWork, DroppedWorkSeesItsStopTokenAndVoidWorkIsAnswered)
{
    Owner owner;
    auto gate = std::make_shared<Gate>();
    // The worker writes this flag and the main thread reads it, hence the atomic. It is shared so
    // that the work does not depend on the test's frame.
    auto sawStop = std::make_shared<std::atomic<bool>>(false);
    owner.work.start(
        TaskPriority::utility,
        [gate, sawStop](std::stop_token stop) {
            gate->pass();
            *sawStop = stop.stop_requested();
        },
        [&owner] { owner.taken.push_back(-1); });
    ASSERT_TRUE(processEventsUntil([&] { return gate->entered.load(); }));
    bool answered = false;
    // This start() replaces the held work and so asks it to stop. The gate is opened only
    // afterwards, which makes the first work read its token after the request. The work returns
    // nothing, so its callback takes no argument.
    owner.work.start(TaskPriority::utility, [] {}, [&answered] { answered = true; });
    gate->open = true;
    ASSERT_TRUE(processEventsUntil([&] { return answered; }));
    // The second answer says nothing about the first work, which may still be on its way to
    // setting the flag.
    waitForWorkerPools();
    EXPECT_TRUE(sawStop->load());
    EXPECT_TRUE(owner.taken.empty());
}

TEST(LatestWork, WorkThatThrowsIsNotAnswered)
{
    Owner owner;
    // The lambda needs its `-> int`: a body that just throws would be deduced as void and would
    // not fit a callback that takes an int.
    owner.work.start(
        TaskPriority::userInitiated, []() -> int { throw std::runtime_error("no rows"); },
        [&owner](int value) { owner.taken.push_back(value); }, "failing work");
    // With no answer to wait for, the end of the busy state is how a failure shows. The request
    // after it checks that the same LatestWork can still be used.
    ASSERT_TRUE(processEventsUntil([&] { return !owner.work.isBusy(); }));
    EXPECT_TRUE(owner.taken.empty());
    bool answered = false;
    owner.work.start(TaskPriority::userInitiated, [] { return 3; }, [&answered](int) { answered = true; });
    ASSERT_TRUE(processEventsUntil([&] { return answered; }));
}

} // namespace
} // namespace pq::platform
