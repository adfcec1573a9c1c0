// The problem board lives on the main thread: a store that reports to it
// from a worker is caught.
#include "storage/stores/storeproblems.h"

#include <gtest/gtest.h>

#include "platform/core/executors.h"

namespace pq::storage {
namespace {

StoreProblems::Problem unreadable()
{
    StoreProblems::Problem problem;
    problem.kind = StoreProblems::Kind::unreadable;
    problem.file = QStringLiteral("/tmp/decisions.json");
    problem.title = QStringLiteral("Unreadable");
    problem.message = QStringLiteral("The decisions could not be read.");
    return problem;
}

TEST(StoreProblemsDeathTest, AReportFromAWorkerFailsTheTest)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    StoreProblems board;
    EXPECT_DEATH(
        {
            auto reported = platform::runDetached(platform::TaskPriority::utility,
                                                  [&board] { board.report(unreadable()); });
            reported.waitForFinished();
        },
        "StoreProblems::report was called off the main thread");
    board.report(unreadable());
    EXPECT_EQ(board.problems().size(), 1u);
}

} // namespace
} // namespace pq::storage
