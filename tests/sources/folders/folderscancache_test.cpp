/*
 * Checks that FolderScanCache walks a root off the main thread, keeps the tree under its root id,
 * and forgets it on request. Three tests swap the walk for ScriptedWalker, whose gate parks a walk
 * at its start. Their order is hold, start the walk, waitForStarts, act on the cache, release. The
 * last test uses real files and the cache's own walker to try the budget. tree hands back a future
 * to await, while treeNow returns the tree itself and is therefore run on a worker through
 * runDetached.
 */
#include "sources/folders/folderscancache.h"

#include <atomic>
#include <condition_variable>
#include <optional>
#include <thread>

#include <QThread>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

#include "platform/core/executors.h"
#include "sources/folders/folderrootpolicyerror.h"
#include "sources/folders/support/folders.h"
#include "sources/folders/support/images.h"

namespace pq::sources {
namespace {

// Awaits the future in a coroutine on this (the main) thread, as the folder
// source does.
FolderScanCache::Tree awaited(QFuture<FolderScanCache::Tree> future)
{
    FolderScanCache::Tree out;
    // The coroutine captures out and future by reference, which holds because waitFor keeps this
    // function on the stack until the coroutine is done.
    auto run = [&]() -> QCoro::Task<> { out = co_await future; };
    QCoro::waitFor(run());
    return out;
}

// A walker that counts, tells where it ran, and can be held at its start.
class ScriptedWalker {
public:
    // The returned function keeps a pointer to this object, so the script is declared before the
    // cache in each test and destroyed after it.
    FolderScanCache::Walker walker()
    {
        return [this](const QString& rootPath, const QString& rootId, int& budget) {
            ++calls;
            // Once true it stays true, so one walk on the main thread is enough to fail the check,
            // whatever later walks do.
            ranOnMainThread = ranOnMainThread || QThread::currentThread() == mainThread;
            {
                std::unique_lock lock(mutex);
                // Raised before the wait on held, so a test released from waitForStarts knows that
                // the walk is inside the walker and, if held, parked there.
                ++started;
                changed.notify_all();
                // The wait gives up the mutex while it sleeps, which lets hold, release and
                // waitForStarts in. With held false it passes straight through.
                changed.wait(lock, [&] { return !held; });
            }
            budget -= 1;
            FolderScanNode node;
            node.title = rootPath;
            node.relativePath = QString();
            Q_UNUSED(rootId);
            return node;
        };
    }
    void hold()
    {
        const std::lock_guard lock(mutex);
        held = true;
    }
    // Opens the gate but leaves started as it is, so the starts add up over several rounds.
    void release()
    {
        const std::lock_guard lock(mutex);
        held = false;
        changed.notify_all();
    }
    void waitForStarts(int count)
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return started >= count; });
    }

    // Taken when the object is made, so the script has to be created on the main thread for
    // ranOnMainThread to mean anything.
    QThread* mainThread = QThread::currentThread();
    std::atomic<int> calls{0};
    std::atomic<bool> ranOnMainThread{false};
    std::mutex mutex;
    std::condition_variable changed;
    // held and started are guarded by mutex; calls and ranOnMainThread are atomic because tests
    // read them without it.
    bool held = false;
    int started = 0;
};

TEST(FolderScanCacheTest, WalksOffTheMainThreadOnceAndThenAnswersFromTheCache)
{
    ScriptedWalker script;
    FolderScanCache cache(folderScanBudget, script.walker());
    const FolderScanCache::Tree first = awaited(cache.tree(QStringLiteral("/photos/Trip"), QStringLiteral("R")));
    EXPECT_EQ(first->title, QStringLiteral("/photos/Trip"));
    EXPECT_FALSE(script.ranOnMainThread.load());
    // Answered from the cache: the same tree, not a copy of it.
    EXPECT_EQ(awaited(cache.tree(QStringLiteral("/photos/Trip"), QStringLiteral("R"))), first);
    EXPECT_EQ(script.calls.load(), 1);
    EXPECT_EQ(cache.cachedTree(QStringLiteral("R")), first);

    cache.invalidate(QStringLiteral("R"));
    EXPECT_FALSE(cache.cachedTree(QStringLiteral("R")));
    awaited(cache.tree(QStringLiteral("/photos/Trip"), QStringLiteral("R")));
    // The count goes from 1 to 2, which shows that the invalidated tree was walked anew and not
    // served again.
    EXPECT_EQ(script.calls.load(), 2);

    awaited(cache.tree(QStringLiteral("/photos/Rome"), QStringLiteral("S")));
    cache.removeAllTrees();
    EXPECT_FALSE(cache.cachedTree(QStringLiteral("R")));
    EXPECT_FALSE(cache.cachedTree(QStringLiteral("S")));
}

TEST(FolderScanCacheTest, WalksRunOneAtATimeAndAWaitingRequestTakesTheTree)
{
    ScriptedWalker script;
    FolderScanCache cache(folderScanBudget, script.walker());
    script.hold();
    auto first = platform::runDetached(platform::TaskPriority::utility,
                                       [&] { return cache.treeNow(QStringLiteral("/p"), QStringLiteral("R")); });
    // Makes sure the first walk is under way before the other two requests are queued; otherwise S
    // could be the one that gets in first.
    script.waitForStarts(1);
    auto second = platform::runDetached(platform::TaskPriority::utility,
                                        [&] { return cache.treeNow(QStringLiteral("/p"), QStringLiteral("R")); });
    auto other = platform::runDetached(platform::TaskPriority::utility,
                                       [&] { return cache.treeNow(QStringLiteral("/q"), QStringLiteral("S")); });
    // Neither can start while the first walk holds the lock.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(script.calls.load(), 1);
    script.release();
    first.waitForFinished();
    second.waitForFinished();
    other.waitForFinished();
    // The first request walks R, the second finds R's tree kept when its turn comes, and the third
    // walks S: three requests, two walks.
    EXPECT_EQ(script.calls.load(), 2) << "R once, S once";
    EXPECT_EQ(second.result()->title, QStringLiteral("/p"));
}

TEST(FolderScanCacheTest, AWalkOverTakenByAnInvalidationIsNotKept)
{
    ScriptedWalker script;
    FolderScanCache cache(folderScanBudget, script.walker());
    script.hold();
    auto walk = platform::runDetached(platform::TaskPriority::utility,
                                      [&] { return cache.treeNow(QStringLiteral("/p"), QStringLiteral("R")); });
    script.waitForStarts(1);
    cache.invalidate(QStringLiteral("R")); // a file changed while the walk ran
    script.release();
    walk.waitForFinished();
    // The caller that asked still gets the tree of its overtaken walk; the cache just does not
    // keep it, so the next request starts from the disk again.
    EXPECT_EQ(walk.result()->title, QStringLiteral("/p"));
    EXPECT_FALSE(cache.cachedTree(QStringLiteral("R")));

    script.hold();
    auto again = platform::runDetached(platform::TaskPriority::utility,
                                       [&] { return cache.treeNow(QStringLiteral("/p"), QStringLiteral("R")); });
    // Two, not one, because the start of the first round is still counted.
    script.waitForStarts(2);
    cache.removeAllTrees();
    script.release();
    again.waitForFinished();
    EXPECT_FALSE(cache.cachedTree(QStringLiteral("R")));
}

TEST(FolderScanCacheTest, ARootBeyondTheBudgetIsRefusedAndNotCached)
{
    test::Folders folders;
    const QByteArray jpeg = test::smallJpeg();
    for (int i = 0; i < 5; ++i)
        folders.write(QStringLiteral("Trip/IMG_%1.jpg").arg(i), jpeg);
    // Five images are refused with a budget of 5 and accepted with the 6 used below, so the two
    // caches sit on either side of the limit.
    FolderScanCache small(5);
    std::optional<FolderRootPolicyError> refusal;
    // Caught inside the coroutine, as every caller must: an exception that
    // leaves a coroutine is not safe with GCC 12 (and QCoro::waitFor would
    // not return).
    auto attempt = [&]() -> QCoro::Task<> {
        try {
            co_await small.tree(folders.path(QStringLiteral("Trip")), QStringLiteral("R"));
        } catch (const FolderRootPolicyException& e) {
            refusal = e.error();
        }
    };
    QCoro::waitFor(attempt());
    // An empty optional equals no error value, so this also fails if nothing was thrown.
    EXPECT_EQ(refusal, FolderRootPolicyError::tooLarge);
    EXPECT_FALSE(small.cachedTree(QStringLiteral("R")));

    FolderScanCache enough(6);
    const FolderScanNode tree = *awaited(enough.tree(folders.path(QStringLiteral("Trip")), QStringLiteral("R")));
    EXPECT_EQ(tree.title, QStringLiteral("Trip"));
    EXPECT_EQ(tree.assets.size(), 5u);
    EXPECT_EQ(tree.assets[0]->rootId(), QStringLiteral("R"));
}

} // namespace
} // namespace pq::sources
