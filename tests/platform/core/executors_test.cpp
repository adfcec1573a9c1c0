#include "platform/core/executors.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QThread>

#include <qcoro/qcorofuture.h>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include "platform/core/mainthread.h"
#include "platform/core/serialexecutor.h"
#include "platform/core/worknames.h"
#include "support/qtwait.h"

namespace pq::platform {
namespace {

QThread* mainThread()
{
    return QCoreApplication::instance()->thread();
}

struct PlanError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

TEST(Executors, DetachedWorkRunsOnAPoolAndTheTaskResumesHere)
{
    for (TaskPriority priority : {TaskPriority::utility, TaskPriority::userInitiated}) {
        QThread* workedOn = nullptr;
        QThread* resumedOn = nullptr;
        int result = 0;
        auto task = [&]() -> QCoro::Task<> {
            result = co_await runDetached(priority, [&] {
                workedOn = QThread::currentThread();
                return 42;
            });
            resumedOn = QThread::currentThread();
        };
        QCoro::waitFor(task());
        EXPECT_EQ(result, 42);
        EXPECT_NE(workedOn, mainThread());
        EXPECT_EQ(resumedOn, mainThread());
    }
    EXPECT_NE(&workerPool(TaskPriority::utility), &workerPool(TaskPriority::userInitiated));
    EXPECT_EQ(workerPool(TaskPriority::utility).threadPriority(), QThread::LowPriority);
}

// A long turn of the main thread is told by the name of the task that ran
// in it: a task goes on under its own name after awaiting a worker, whatever
// the main thread ran meanwhile.
TEST(Executors, ATaskResumesUnderItsOwnNameAfterAwaitingAWorker)
{
    const char* resumedAs = "not resumed";
    std::atomic<bool> release = false;
    auto task = [&]() -> QCoro::Task<> {
        nameWork("the task's name");
        co_await runDetached(TaskPriority::userInitiated, [&] {
            while (!release)
                std::this_thread::yield();
        });
        resumedAs = currentWorkName();
    };
    auto running = task();
    nameWork("something else");
    release = true;
    QCoro::waitFor(std::move(running));
    EXPECT_STREQ(resumedAs, "the task's name");
    nameWork(nullptr);
}

// Background work must give way to the window's thread on busy cores:
// QThread's priorities do nothing under Linux's default scheduler, so the
// utility pool's threads are niced; a continuation adopts it itself.
TEST(Executors, UtilityWorkRunsNicerThanTheCallerAndUserInitiatedWorkDoesNot)
{
    const auto niceness = [] { return getpriority(PRIO_PROCESS, pid_t(gettid())); };
    const int caller = niceness();
    const auto niceOn = [&](TaskPriority priority) {
        QFuture<int> future = runDetached(priority, niceness);
        future.waitForFinished();
        return future.result();
    };
    if (caller < 19) {
        EXPECT_GT(niceOn(TaskPriority::utility), caller);
    }
    EXPECT_EQ(niceOn(TaskPriority::userInitiated), caller);
    EXPECT_EQ(niceness(), caller) << "the caller's own thread is left alone";

    QFuture<int> continued = QtFuture::makeReadyFuture(0).then(QThreadPool::globalInstance(), [&](int) {
        adoptPriority(TaskPriority::utility);
        return niceness();
    });
    continued.waitForFinished();
    if (caller < 19) {
        EXPECT_GT(continued.result(), caller);
    }
}

TEST(Executors, AnExceptionOfTheWorkReachesTheAwaiterUnchanged)
{
    std::string message;
    auto task = [&]() -> QCoro::Task<> {
        try {
            co_await runDetached(TaskPriority::userInitiated, []() -> int { throw PlanError("no plan"); });
        } catch (const PlanError& e) {
            message = e.what();
        }
    };
    QCoro::waitFor(task());
    EXPECT_EQ(message, "no plan");
}

TEST(Executors, MoveOnlyWorkAndValues)
{
    auto owned = std::make_unique<int>(7);
    QFuture<std::unique_ptr<int>> future =
        runDetached(TaskPriority::utility, [owned = std::move(owned)]() mutable { return std::move(owned); });
    future.waitForFinished();
    EXPECT_EQ(*future.takeResult(), 7);
}

TEST(SerialExecutor, RunsWorkOneAtATimeInOrderOnItsThread)
{
    SerialExecutor executor(QStringLiteral("catalog"));
    std::vector<int> order; // no lock: only the executor touches it
    std::set<QThread*> threads;
    QFuture<void> last;
    for (int i = 0; i < 200; ++i) {
        last = executor.submit([&, i] {
            EXPECT_TRUE(executor.isCurrent());
            order.push_back(i);
            threads.insert(QThread::currentThread());
        });
    }
    last.waitForFinished();
    executor.waitForDone();
    ASSERT_EQ(order.size(), 200u);
    for (int i = 0; i < 200; ++i)
        EXPECT_EQ(order[i], i);
    EXPECT_EQ(threads.size(), 1u);
    EXPECT_FALSE(executor.isCurrent());
    EXPECT_EQ(executor.submit([] { return 5; }).result(), 5);
}

QCoro::Task<> hopAndRecord(QThread*& startedOn, QThread*& resumedOn)
{
    startedOn = QThread::currentThread();
    co_await resumeOnMainThread();
    resumedOn = QThread::currentThread();
}

TEST(MainThread, ATaskHopsFromAWorkerToTheMainThread)
{
    QThread* startedOn = nullptr;
    QThread* resumedOn = nullptr;
    std::thread worker([&] { hopAndRecord(startedOn, resumedOn); });
    worker.join();
    ASSERT_TRUE(test::processEventsUntil([&] { return resumedOn != nullptr; }));
    EXPECT_NE(startedOn, mainThread());
    EXPECT_EQ(resumedOn, mainThread());
    EXPECT_FALSE(isMainThread() == false);
}

TEST(MainThread, NoHopIsNeededOnTheMainThread)
{
    QThread* startedOn = nullptr;
    QThread* resumedOn = nullptr;
    hopAndRecord(startedOn, resumedOn);
    EXPECT_EQ(resumedOn, mainThread());
}

TEST(MainThread, PostedWorkRunsLaterOnTheMainThread)
{
    QThread* ranOn = nullptr;
    bool workerSawMain = true;
    std::thread worker([&] {
        workerSawMain = isMainThread();
        postToMainThread([&] { ranOn = QThread::currentThread(); });
    });
    worker.join();
    EXPECT_FALSE(workerSawMain);
    ASSERT_TRUE(test::processEventsUntil([&] { return ranOn != nullptr; }));
    EXPECT_EQ(ranOn, mainThread());
}

TEST(MainThread, SpawnedTasksRunToTheEndAndTheirErrorsAreCaught)
{
    bool finished = false;
    auto work = [&]() -> QCoro::Task<> {
        co_await runDetached(TaskPriority::utility, [] {});
        finished = true;
    };
    spawn(work(), "test work");
    ASSERT_TRUE(test::processEventsUntil([&] { return finished; }));

    bool failed = false;
    auto failing = [&]() -> QCoro::Task<> {
        co_await runDetached(TaskPriority::utility, [] {});
        failed = true;
        throw std::runtime_error("expected in this test");
    };
    spawn(failing(), "failing work");
    ASSERT_TRUE(test::processEventsUntil([&] { return failed; }));
    QCoreApplication::processEvents();
}

// Carries what the worker wrote into the exception object itself.
struct CountedError : std::exception {
    explicit CountedError(std::size_t counted) : count(counted) {}
    std::size_t count;
};

// The hand-offs between threads through Qt's queues carry plain memory both
// ways. Under ThreadSanitizer these also show that the hand-offs are marked:
// the reads below race with the writes unless the marks order them.
TEST(HandOff, AWorkerSeesWhatTheCallerWroteAndTheAwaiterWhatTheWorkerWrote)
{
    enum class Ending { value, nothing, exception };
    for (Ending ending : {Ending::value, Ending::nothing, Ending::exception}) {
        SCOPED_TRACE(int(ending));
        for (int round = 0; round < 50; ++round) {
            auto input = std::make_shared<std::vector<int>>(64, round);
            auto output = std::make_shared<std::vector<int>>();
            auto fill = [input, output] {
                for (int v : *input)
                    output->push_back(v + 1);
            };
            std::size_t seen = 0;
            // Named futures: g++ 12 destroys the captures of a lambda made
            // inside a co_await expression twice.
            auto task = [&]() -> QCoro::Task<> {
                if (ending == Ending::value) {
                    auto counting = runDetached(TaskPriority::utility, [fill, output] {
                        fill();
                        return output->size();
                    });
                    seen = co_await counting;
                } else if (ending == Ending::nothing) {
                    auto filling = runDetached(TaskPriority::utility, fill);
                    co_await filling;
                    seen = output->size();
                } else {
                    auto failing = runDetached(TaskPriority::utility, [fill, output]() -> std::size_t {
                        fill();
                        throw CountedError(output->size());
                    });
                    try {
                        co_await failing;
                    } catch (const CountedError& error) {
                        seen = error.count;
                    }
                }
            };
            QCoro::waitFor(task());
            EXPECT_EQ(seen, 64u);
            EXPECT_EQ(output->back(), round + 1);
        }
    }
}

TEST(HandOff, PostedWorkSeesWhatThePosterWrote)
{
    constexpr int posts = 100;
    std::vector<int> seen;
    std::thread poster([&] {
        for (int i = 0; i < posts; ++i) {
            auto written = std::make_shared<std::vector<int>>(16, i);
            postToMainThread([written, &seen] { seen.push_back(written->back()); });
        }
    });
    EXPECT_TRUE(test::processEventsUntil([&] { return seen.size() == std::size_t(posts); }));
    poster.join();
    for (int i = 0; i < posts; ++i)
        EXPECT_EQ(seen[std::size_t(i)], i);
}

// Work whose end posts the next piece (indexing in batches): more links than
// the rounds of finishWorkBeforeExit, which must still return with nothing
// running, since the caller destroys what that work uses next.
TEST(FinishWorkBeforeExit, ALongChainIsCutWithThePoolsIdle)
{
    using namespace std::chrono_literals;
    struct Chain {
        std::atomic<int> done{0};
        std::atomic<bool> stopped{false};
    };
    auto chain = std::make_shared<Chain>();
    std::function<void(int)> link = [chain, &link](int left) {
        if (left == 0 || chain->stopped)
            return;
        workerPool(TaskPriority::utility).start([chain, &link, left] {
            std::this_thread::sleep_for(5ms);
            ++chain->done;
            postToMainThread([chain, &link, left] {
                if (!chain->stopped)
                    link(left - 1);
            });
        });
    };
    link(40);
    finishWorkBeforeExit();
    EXPECT_EQ(workerPool(TaskPriority::utility).activeThreadCount(), 0);
    const int done = chain->done;
    EXPECT_LT(done, 40);
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(chain->done, done);
    // The follow-up still queued must not outlive this test's function.
    chain->stopped = true;
    QCoreApplication::sendPostedEvents();
}

// A store's own serial executor, its owner held past main() by a task that
// never resumes: its work must end before the process does.
TEST(FinishWorkBeforeExit, WaitsForARegisteredPoolOfItsOwn)
{
    using namespace std::chrono_literals;
    QThreadPool own;
    registerPoolForExit(own);
    std::atomic<bool> finished{false};
    own.start([&finished] {
        std::this_thread::sleep_for(100ms);
        finished = true;
    });
    finishWorkBeforeExit();
    EXPECT_TRUE(finished);
    unregisterPoolForExit(own);

    // Unregistered (its owner gone), it is no longer waited for.
    std::atomic<bool> later{false};
    own.start([&later] {
        std::this_thread::sleep_for(100ms);
        later = true;
    });
    finishWorkBeforeExit();
    EXPECT_FALSE(later);
    own.waitForDone();
}

} // namespace
} // namespace pq::platform
