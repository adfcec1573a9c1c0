// The door of a main-thread object: entered from a worker, the check ends
// the test; from the main thread it lets the call through.
#include "platform/core/mainthread.h"

#include <QThread>

#include <gtest/gtest.h>

#include "platform/core/executors.h"

namespace pq::platform {
namespace {

// Stands for a store of the main thread.
class Board {
public:
    void post() { checkMainThread("Board::post"); ++m_posts; }
    int posts() const { return m_posts; }

private:
    int m_posts = 0;
};

TEST(MainThreadCheck, ACallFromTheMainThreadPasses)
{
    Board board;
    board.post();
    EXPECT_EQ(board.posts(), 1);
}

TEST(MainThreadCheckDeathTest, ACallFromAWorkerFailsTheTest)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Board board;
    EXPECT_DEATH(
        {
            auto call = runDetached(TaskPriority::userInitiated, [&board] { board.post(); });
            call.waitForFinished();
        },
        "Board::post was called off the main thread");
}

TEST(MainThreadCheck, ARunWithoutFatalChecksLogsAndGoesOn)
{
    setMainThreadChecksFatal(false);
    Board board;
    auto call = runDetached(TaskPriority::userInitiated, [&board] { board.post(); });
    call.waitForFinished();
    setMainThreadChecksFatal(true);
    EXPECT_EQ(board.posts(), 1);
}

} // namespace
} // namespace pq::platform
