// Work forked onto a pool and joined: every index runs once, failures come
// back in index order, and forking from a worker of the same pool never
// waits on itself.
#include "platform/core/forkedwork.h"

#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <QThreadPool>

#include <gtest/gtest.h>

#include "platform/core/executors.h"

namespace pq::platform {
namespace {

TEST(ForkedWork, EveryIndexRunsOnceBeforeTheJoinReturns)
{
    for (const std::size_t count : {std::size_t(0), std::size_t(1), std::size_t(1000)}) {
        std::vector<std::atomic<int>> runs(count);
        ForkedWork work(workerPool(TaskPriority::userInitiated), count, [&runs](std::size_t i) { ++runs[i]; });
        work.join();
        for (std::size_t i = 0; i < count; ++i)
            ASSERT_EQ(runs[i].load(), 1) << i << " of " << count;
    }
}

TEST(ForkedWork, TheJoinRethrowsTheFailureOfTheLowestIndex)
{
    ForkedWork work(workerPool(TaskPriority::userInitiated), 64, [](std::size_t i) {
        if (i == 9 || i == 40)
            throw std::runtime_error("index " + std::to_string(i));
    });
    try {
        work.join();
        FAIL() << "the failure was swallowed";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "index 9");
    }
    EXPECT_NO_THROW(work.join());
}

TEST(ForkedWork, ForksJoinedOnAPoolThreadOfTheSamePoolFinish)
{
    // A pool of one thread: the forked work can only run on the joiner.
    QThreadPool pool;
    pool.setMaxThreadCount(1);
    std::atomic<int> leaves = 0;
    std::function<void(int)> fork = [&](int depth) {
        if (depth == 0) {
            ++leaves;
            return;
        }
        ForkedWork children(pool, 3, [&fork, depth](std::size_t) { fork(depth - 1); });
        children.join();
    };
    auto done = runOn(pool, [&] { fork(4); });
    done.waitForFinished();
    EXPECT_EQ(leaves.load(), 81);
}

} // namespace
} // namespace pq::platform
