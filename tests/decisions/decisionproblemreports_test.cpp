#include "decisions/decisionproblemreports.h"

#include <memory>

#include <gtest/gtest.h>

namespace {

using pq::decisions::DecisionProblemReports;
using pq::storage::StoreProblems;

// A write of the persistence can end after the composition, and the board
// with it, has gone: what it tells then goes nowhere, not to freed memory.
TEST(DecisionProblemReports, AReportEndingAfterItsBoardHasGoneIsToldToNobody)
{
    auto board = std::make_unique<StoreProblems>();
    DecisionProblemReports reports(board.get(), nullptr);
    reports.noteChanged(QStringLiteral("/store/unseen-decision-holds.json"), QStringLiteral("disk full"));
    ASSERT_EQ(board->problems().size(), 1u);
    EXPECT_EQ(&reports.board(), board.get());

    board.reset();
    reports.noteChanged(QStringLiteral("/store/unseen-decision-holds.json"), QStringLiteral("disk still full"));
    reports.noteChanged(QStringLiteral("/store/unseen-decision-holds.json"), std::nullopt);
    reports.saveFailed(QStringLiteral("/store/review-decisions.json"), QStringLiteral("read-only"));
    ASSERT_EQ(reports.board().problems().size(), 1u);
    EXPECT_EQ(reports.board().problems().front().file, QStringLiteral("/store/review-decisions.json"));
}

} // namespace
