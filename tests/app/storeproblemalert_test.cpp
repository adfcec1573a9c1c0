#include "app/storeproblemalert.h"

#include <gtest/gtest.h>

#include "storage/stores/storeproblems.h"
#include "support/qtwait.h"
#include "ui/common/scriptedalertpresenter.h"

namespace {

using pq::storage::StoreProblems;

StoreProblems::Problem problem(StoreProblems::Kind kind, const char* file, const char* message)
{
    StoreProblems::Problem p;
    p.kind = kind;
    p.file = QString::fromLatin1(file);
    p.title = QStringLiteral("Title of ") + QString::fromLatin1(message);
    p.message = QString::fromLatin1(message);
    return p;
}

// Each new problem of the stored files is one alert, also one reported
// before the window was there; closing it is the user's go-ahead, and a
// failure stays on the board until its store resolves it.
TEST(StoreProblemAlert, EachNewProblemIsOneAlertAndClosingItIsSeen)
{
    StoreProblems board;
    pq::ui::ScriptedAlertPresenter presenter(nullptr);
    int seen = 0;
    StoreProblems::Problem salvaged = problem(StoreProblems::Kind::setAside, "/d/review-decisions.json", "kept 3");
    salvaged.onSeen = [&] { ++seen; };
    board.report(salvaged);

    pq::app::StoreProblemAlert alert(board, presenter);
    ASSERT_TRUE(pq::test::processEventsUntil([&] { return alert.showing() == 0; }));
    ASSERT_EQ(presenter.alerts().size(), 1);
    EXPECT_EQ(presenter.alerts()[0].title, QStringLiteral("Title of kept 3"));
    EXPECT_EQ(presenter.alerts()[0].message, QStringLiteral("kept 3"));
    EXPECT_EQ(seen, 1);
    EXPECT_TRUE(board.problems().empty()) << "news leaves the board once seen";

    const auto failed = problem(StoreProblems::Kind::saveFailed, "/d/cleanup-stats.json", "disk full");
    board.report(failed);
    board.report(failed);
    ASSERT_TRUE(pq::test::processEventsUntil([&] { return alert.showing() == 0; }));
    EXPECT_EQ(presenter.alerts().size(), 2) << "one alert for a failure told twice";
    EXPECT_EQ(board.problems().size(), 1u);
    EXPECT_TRUE(board.hasFailures());
    board.resolve(failed.file, failed.kind);
    EXPECT_FALSE(board.hasFailures());
    board.report(failed);
    ASSERT_TRUE(pq::test::processEventsUntil([&] { return alert.showing() == 0; }));
    EXPECT_EQ(presenter.alerts().size(), 3) << "failing again after it was resolved is news again";
}

} // namespace
