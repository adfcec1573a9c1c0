// The refresh actions: each awaits its own action of the library, and the
// pane's reload runs once at a time.
#include <QFuture>
#include <QPromise>
#include <QSignalSpy>

#include <qcoro/qcorofuture.h>

#include <gtest/gtest.h>

#include "support/qtwait.h"
#include "ui/list/levelrefresh.h"

using namespace pq;
using namespace pq::ui::list;

namespace {

// An action the test ends: it counts its calls and waits for finish().
struct GatedAction {
    // Goes up when the action starts, while finished goes up only after the gate opens; calls 1
    // with finished 0 means the action is suspended.
    int calls = 0;
    int finished = 0;
    // Null until the first call and replaced by each later one, so finish() needs a call that has
    // already started and ends the latest.
    std::unique_ptr<QPromise<void>> gate;

    LevelRefresh::Action action()
    {
        // The coroutine uses this object after it resumes, so a GatedAction must outlive each
        // action it started.
        return [this]() -> QCoro::Task<> {
            ++calls;
            gate = std::make_unique<QPromise<void>>();
            gate->start();
            QFuture<void> future = gate->future();
            co_await future;
            ++finished;
        };
    }
    void finish()
    {
        gate->finish();
    }
};

TEST(LevelRefresh, TheRailsRefreshLoadsTheScopesPhotos)
{
    GatedAction load;
    GatedAction reload;
    LevelRefresh refresh(load.action(), reload.action());
    refresh.refresh();
    // Started from the event loop, not inside the call.
    EXPECT_EQ(load.calls, 0);
    ASSERT_TRUE(test::processEventsUntil([&] { return load.calls == 1; }, 5000));
    EXPECT_EQ(reload.calls, 0);
    // The flag follows the pane's reload only: it stays false here although the load is still
    // suspended.
    EXPECT_FALSE(refresh.isRefreshing());
    load.finish();
    // Waits for the coroutine to run out, since it still writes to load, a local of this test.
    ASSERT_TRUE(test::processEventsUntil([&] { return load.finished == 1; }, 5000));
}

TEST(LevelRefresh, ThePaneReloadsTheLibraryOnceAtATime)
{
    GatedAction load;
    GatedAction reload;
    LevelRefresh refresh(load.action(), reload.action());
    QSignalSpy ended(&refresh, &LevelRefresh::paneRefreshed);
    EXPECT_TRUE(refresh.paneRefresh());
    EXPECT_TRUE(refresh.isRefreshing());
    ASSERT_TRUE(test::processEventsUntil([&] { return reload.calls == 1; }, 5000));
    // F5 again while the library reloads: ignored.
    EXPECT_FALSE(refresh.paneRefresh());
    reload.finish();
    ASSERT_TRUE(ended.wait(5000));
    EXPECT_FALSE(refresh.isRefreshing());
    // Still 1: the second paneRefresh() returned false and started nothing, neither then nor after
    // the first ended.
    EXPECT_EQ(reload.calls, 1);
    EXPECT_EQ(load.calls, 0);
    EXPECT_TRUE(refresh.paneRefresh());
    // The second call makes a new gate, so finish() must wait for calls to reach 2; earlier it
    // would reach the gate already finished.
    ASSERT_TRUE(test::processEventsUntil([&] { return reload.calls == 2; }, 5000));
    reload.finish();
    ASSERT_TRUE(ended.wait(5000));
}

TEST(LevelRefresh, AwaitableFormsRunTheirActionsAndEmptyOnesDoNothing)
{
    int loads = 0;
    int reloads = 0;
    LevelRefresh refresh([&]() -> QCoro::Task<> { ++loads; co_return; },
                         [&]() -> QCoro::Task<> { ++reloads; co_return; });
    // waitFor runs an event loop until the task is done, so the counts can be checked straight
    // after.
    QCoro::waitFor(refresh.refreshAction());
    QCoro::waitFor(refresh.paneRefreshAction());
    EXPECT_EQ(loads, 1);
    EXPECT_EQ(reloads, 1);

    LevelRefresh empty({}, {});
    QSignalSpy ended(&empty, &LevelRefresh::paneRefreshed);
    QCoro::waitFor(empty.refreshAction());
    // With no action to run, the reload is still accepted and still reports its end through
    // paneRefreshed.
    EXPECT_TRUE(empty.paneRefresh());
    ASSERT_TRUE(ended.wait(5000));
}

TEST(LevelRefresh, ALevelGoneBeforeThePaneReloadEndsIsNotTold)
{
    GatedAction reload;
    // Held by pointer so that it can be destroyed while its reload is suspended at the gate.
    auto refresh = std::make_unique<LevelRefresh>(LevelRefresh::Action{}, reload.action());
    refresh->paneRefresh();
    ASSERT_TRUE(test::processEventsUntil([&] { return reload.calls == 1; }, 5000));
    refresh.reset();
    reload.finish();
    // The action runs to its end although the LevelRefresh that started it is gone.
    ASSERT_TRUE(test::processEventsUntil([&] { return reload.finished == 1; }, 5000));
}

} // namespace
