/*
 * Runs the recursive folder watcher against real folders below /tmp and checks which folders it
 * watches, how it gathers changes into calls, and how it ends. The handlers run on the watcher's
 * thread while the test acts as the owner, so what they share is atomic or locked. The first tests
 * count calls after changes on disk. The later ones stop, restart or destroy the watcher from the
 * handler, from the owner or from both, some of them under heavy load. Results that take time are
 * awaited with waitFor, while the absence of a call is checked after a fixed pause.
 */
#include "platform/fswatch/recursivewatcher.h"

#include <algorithm>
#include <atomic>
#include <fstream>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/pollwait.h"

namespace pq::fswatch {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using test::waitFor;

// Creates the file or empties it, then writes one byte, so an existing file changes too. The
// stream is closed at the end of the statement.
void touch(const fs::path& file)
{
    std::ofstream(file) << "x";
}

// Gives each test an empty root folder and a counter for the handler's calls.
class RecursiveWatcherTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An array and not a literal pointer, because mkdtemp writes the final name into it.
        char pattern[] = "/tmp/pq-fswatch-XXXXXX";
        m_root = ::mkdtemp(pattern);
    }
    void TearDown() override { fs::remove_all(m_root); }

    // Starts with a handler that only counts. The counter belongs to the fixture and so outlives a
    // watcher made in the test's body.
    bool startCounting(RecursiveWatcher& watcher, std::chrono::milliseconds latency = 100ms)
    {
        return watcher.start(m_root, latency, [this] { ++m_calls; });
    }
    // Waits for the next call, then for the quiet after it.
    int callsAfterSettling(int atLeast)
    {
        // The result is not checked: if the calls do not come, the count returned is too low and
        // the caller's comparison fails. The pause then gives a surplus call time to show up. When
        // the count is reached already, this only waits out the pause, which checks that nothing
        // more comes.
        waitFor([&] { return m_calls.load() >= atLeast; });
        std::this_thread::sleep_for(400ms);
        return m_calls.load();
    }

    fs::path m_root;
    std::atomic<int> m_calls{0};
};

TEST_F(RecursiveWatcherTest, WatchesTheRootAndEveryFolderBelowItExceptFilteredOnes)
{
    fs::create_directories(m_root / "a/b");
    fs::create_directories(m_root / "c");
    fs::create_directories(m_root / "skip/inner");
    fs::create_directory_symlink(m_root / "a", m_root / "link");
    RecursiveWatcher watcher;
    // The folders below the root are found by the watcher's own thread.
    std::mutex threads;
    // The ids of the threads the filter ran on; exactly one is expected, and not the test's.
    std::set<std::thread::id> walkedOn;
    ASSERT_TRUE(watcher.start(m_root, 50ms, [] {}, [&](const fs::path& folder) {
        const std::lock_guard lock(threads);
        walkedOn.insert(std::this_thread::get_id());
        return folder.filename() != "skip";
    }));
    // start() returns before the subfolders are known, so the count is settled only after this.
    ASSERT_TRUE(waitFor([&] { return watcher.isSetUp(); }));
    EXPECT_EQ(watcher.watchCount(), 4u); // root, a, a/b, c: no link followed, skip not entered
    {
        const std::lock_guard lock(threads);
        EXPECT_EQ(walkedOn.size(), 1u);
        EXPECT_FALSE(walkedOn.contains(std::this_thread::get_id()));
    }
    watcher.stop();
    EXPECT_EQ(watcher.watchCount(), 0u);
    EXPECT_FALSE(watcher.isRunning());
}

TEST_F(RecursiveWatcherTest, ABurstOfChangesGivesOneCall)
{
    RecursiveWatcher watcher;
    // A longer latency than usual, so that the hundred files fall into one period.
    ASSERT_TRUE(startCounting(watcher, 400ms));
    for (int i = 0; i < 100; ++i)
        touch(m_root / ("f" + std::to_string(i)));
    EXPECT_EQ(callsAfterSettling(1), 1);
}

TEST_F(RecursiveWatcherTest, FoldersMadeAfterTheStartAreWatchedWithTheirContent)
{
    RecursiveWatcher watcher;
    ASSERT_TRUE(startCounting(watcher));
    // A whole tree appears at once, as a copy or an unpacked archive does.
    fs::create_directories(m_root / "new/deeper");
    ASSERT_EQ(callsAfterSettling(1), 1);
    // The root, new and new/deeper. The inner folder may exist before the outer one is watched, so
    // it has to be found by looking into the new folder and not only from an event.
    EXPECT_TRUE(waitFor([&] { return watcher.watchCount() == 3; }));
    // Only a watch on the deepest folder can report this file.
    touch(m_root / "new/deeper/photo.jpg");
    EXPECT_EQ(callsAfterSettling(2), 2);
}

TEST_F(RecursiveWatcherTest, AFolderMovedAwayIsNoLongerWatchedAndARenamedOneStillIs)
{
    fs::create_directories(m_root / "in/sub");
    // A sibling of the root, so the move is a plain rename within /tmp, yet leaves the watched
    // tree.
    const fs::path outside = m_root.string() + "-outside";
    RecursiveWatcher watcher;
    ASSERT_TRUE(startCounting(watcher));
    ASSERT_TRUE(waitFor([&] { return watcher.isSetUp(); }));
    ASSERT_EQ(watcher.watchCount(), 3u);

    fs::rename(m_root / "in", m_root / "renamed");
    ASSERT_EQ(callsAfterSettling(1), 1);
    // The root and the two folders again: the rename neither loses a watch nor adds one.
    EXPECT_EQ(watcher.watchCount(), 3u);
    touch(m_root / "renamed/sub/photo.jpg");
    ASSERT_EQ(callsAfterSettling(2), 2);

    fs::rename(m_root / "renamed", outside);
    ASSERT_EQ(callsAfterSettling(3), 3);
    // Moving the folder out must drop its subfolder's watch too, leaving the root alone.
    EXPECT_EQ(watcher.watchCount(), 1u);
    touch(outside / "sub/other.jpg");
    // The count is three already, so this passes only if the file outside causes no fourth call.
    EXPECT_EQ(callsAfterSettling(3), 3);
    // Lies outside m_root, so TearDown would not remove it.
    fs::remove_all(outside);
}

TEST_F(RecursiveWatcherTest, NoCallAfterStop)
{
    RecursiveWatcher watcher;
    ASSERT_TRUE(startCounting(watcher));
    watcher.stop();
    touch(m_root / "late.jpg");
    // Three times the latency, so a call still pending at the stop would have come by now.
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(m_calls.load(), 0);
}

// A handler runs on the very thread that stop() has to end, so a stop from there cannot wait for
// it. The thread ends later and is joined by the owner.
TEST_F(RecursiveWatcherTest, TheHandlerMayStopItsWatcher)
{
    RecursiveWatcher watcher;
    ASSERT_TRUE(watcher.start(m_root, 20ms, [&] {
        // Stops before counting, so a count of one tells the test that the stop has already
        // returned.
        watcher.stop();
        ++m_calls;
    }));
    EXPECT_TRUE(watcher.isRunning());
    touch(m_root / "a.jpg");
    ASSERT_TRUE(waitFor([&] { return m_calls.load() == 1; }));
    EXPECT_FALSE(watcher.isRunning());
    EXPECT_EQ(watcher.watchCount(), 0u);
    touch(m_root / "b.jpg");
    // Joins the thread the handler asked to end: no call can follow.
    watcher.stop();
    EXPECT_EQ(m_calls.load(), 1);
}

// Keeps every core busy, so that the watcher's thread and the owner's are
// preempted at odd moments.
class CpuLoad {
public:
    CpuLoad()
    {
        // hardware_concurrency may return 0 when the number is unknown; two threads are then
        // started.
        for (unsigned i = 0; i < std::max(2u, std::thread::hardware_concurrency()); ++i)
            m_threads.emplace_back([this] {
                // Relaxed order is enough, since the flag protects no other data.
                while (!m_done.load(std::memory_order_relaxed)) {
                }
            });
    }
    ~CpuLoad()
    {
        m_done = true;
        for (std::thread& thread : m_threads)
            thread.join();
    }

private:
    std::atomic<bool> m_done{false};
    std::vector<std::thread> m_threads;
};

// Writes files into a folder without pause, so that changes keep coming.
class ChangeStream {
public:
    explicit ChangeStream(fs::path folder)
        : m_thread([this, folder = std::move(folder)] {
            // Eight names are used in turn, stream0 to stream7, so the folder stays small while
            // changes go on.
            for (int i = 0; !m_done; ++i)
                touch(folder / ("stream" + std::to_string(i % 8)));
        })
    {
    }
    ~ChangeStream()
    {
        m_done = true;
        m_thread.join();
    }

private:
    // Must stay above m_thread: members are set up in this order, and the thread reads the flag as
    // soon as it starts.
    std::atomic<bool> m_done{false};
    std::thread m_thread;
};

// Six cases of 25 rounds each, 150 watchers in all, because a wrong order of the two stops may
// show only now and then. In every round the handler stops the watcher once and the owner stops or
// destroys it.
TEST_F(RecursiveWatcherTest, StopsFromTheHandlerAndFromTheOwnerMeetSafelyInEveryOrder)
{
    enum class Order {
        handlerFirst, // the handler stops, the owner stops later
        ownerFirst, // the owner stops while a handler runs, which then stops too
        together, // both at the same moment
    };
    enum class OwnerAction { stop, destroy };
    struct Case {
        const char* name;
        Order order;
        OwnerAction action;
    };
    const Case cases[] = {
        {"handler first, owner stops", Order::handlerFirst, OwnerAction::stop},
        {"handler first, owner destroys", Order::handlerFirst, OwnerAction::destroy},
        {"owner first, owner stops", Order::ownerFirst, OwnerAction::stop},
        {"owner first, owner destroys", Order::ownerFirst, OwnerAction::destroy},
        {"together, owner stops", Order::together, OwnerAction::stop},
        {"together, owner destroys", Order::together, OwnerAction::destroy},
    };
    const CpuLoad load;
    // Supplies the changes that trigger the handler, so the rounds need no touch of their own.
    const ChangeStream changes(m_root);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int round = 0; round < 25; ++round) {
            auto watcher = std::make_unique<RecursiveWatcher>();
            std::atomic<bool> go{false};
            std::atomic<bool> inHandler{false};
            std::atomic<int> calls{0};
            // The handler uses this pointer and not the unique_ptr, which the owner changes in
            // reset() while the handler may be running.
            RecursiveWatcher* const raw = watcher.get();
            ASSERT_TRUE(watcher->start(m_root, 1ms, [&] {
                inHandler = true;
                ++calls;
                // Holds the handler until the owner's stop or destructor has marked the watcher as
                // not running. The stop below then comes second, on an object whose destructor is
                // still waiting for this handler.
                if (c.order == Order::ownerFirst)
                    waitFor([&] { return !raw->isRunning(); });
                else if (c.order == Order::together)
                    waitFor([&] { return go.load(); });
                raw->stop();
                inHandler = false;
            }));
            // Ensures that a handler has begun, so the owner's action always meets a first call
            // and never a watcher that has seen no change.
            ASSERT_TRUE(waitFor([&] { return calls.load() >= 1; }));
            if (c.order == Order::handlerFirst) {
                ASSERT_TRUE(waitFor([&] { return !raw->isRunning(); }));
            }
            // Lets the waiting handler go just before the owner acts, so that both stops come
            // close together.
            go = true;
            if (c.action == OwnerAction::stop) {
                watcher->stop();
                EXPECT_FALSE(watcher->isRunning());
                EXPECT_EQ(watcher->watchCount(), 0u);
            } else {
                watcher.reset();
            }
            // Once the owner's call returns, no handler runs or follows.
            EXPECT_FALSE(inHandler.load());
            // One call only, although changes never cease: the handler's own stop ends the watch.
            EXPECT_EQ(calls.load(), 1);
        }
    }
}

// Holds the handler open with a flag and shows that stop() does not return before the handler has.
TEST_F(RecursiveWatcherTest, TheOwnersStopWaitsForTheRunningHandler)
{
    RecursiveWatcher watcher;
    std::atomic<bool> entered{false};
    std::atomic<bool> release{false};
    std::atomic<bool> left{false};
    ASSERT_TRUE(watcher.start(m_root, 1ms, [&] {
        entered = true;
        waitFor([&] { return release.load(); });
        left = true;
    }));
    touch(m_root / "a.jpg");
    ASSERT_TRUE(waitFor([&] { return entered.load(); }));
    std::atomic<bool> stopped{false};
    // stop() blocks here, so it needs a thread of its own while the test checks the state and
    // releases the handler.
    std::thread owner([&] {
        watcher.stop();
        stopped = true;
    });
    // The watcher reports that it is not running while stop() still waits, which makes this a sign
    // that the owner has reached the stop.
    ASSERT_TRUE(waitFor([&] { return !watcher.isRunning(); }));
    EXPECT_FALSE(stopped.load());
    release = true;
    owner.join();
    // Read after the join, so it shows that the handler had finished by the time stop() returned.
    EXPECT_TRUE(left.load());
}

TEST_F(RecursiveWatcherTest, AfterItsHandlerStoppedItTheOwnerMayStartAgain)
{
    RecursiveWatcher watcher;
    // Begins as true, so false afterwards can come only from the refused start.
    std::atomic<bool> startedInside{true};
    ASSERT_TRUE(watcher.start(m_root, 1ms, [&] {
        // Refused inside the handler: the thread would have to replace itself.
        startedInside = watcher.start(m_root, 1ms, [] {});
        watcher.stop();
        ++m_calls;
    }));
    touch(m_root / "a.jpg");
    ASSERT_TRUE(waitFor([&] { return m_calls.load() == 1; }));
    EXPECT_FALSE(startedInside.load());

    std::atomic<int> later{0};
    // The owner restarts without a stop() of its own, so start() has to deal with the thread the
    // handler asked to end.
    ASSERT_TRUE(watcher.start(m_root, 1ms, [&] { ++later; }));
    EXPECT_TRUE(watcher.isRunning());
    touch(m_root / "b.jpg");
    EXPECT_TRUE(waitFor([&] { return later.load() >= 1; }));
    watcher.stop();
    // Still one: the second watch calls only its own handler.
    EXPECT_EQ(m_calls.load(), 1);
}

TEST_F(RecursiveWatcherTest, TheHandlerMayDestroyItsWatcher)
{
    auto watcher = std::make_unique<RecursiveWatcher>();
    // Held by the handler, which goes when the thread has ended.
    auto token = std::make_shared<int>(0);
    // Expires when the last copy of the handler is destroyed, which lets the test see the end of a
    // watch whose watcher is gone.
    const std::weak_ptr<int> alive = token;
    std::atomic<bool> gone{false};
    ASSERT_TRUE(watcher->start(m_root, 1ms, [&, token = std::move(token)] {
        if (gone.exchange(true)) {
            ++m_calls; // never: the first call ends the watch
        }
        // Destroys the watcher on its own thread. The test does not touch `watcher` after the
        // start, so the two threads do not meet on the pointer.
        watcher.reset();
    }));
    touch(m_root / "a.jpg");
    ASSERT_TRUE(waitFor([&] { return gone.load(); }));
    // gone is set before the watcher is destroyed, so this second wait is needed: the handler
    // refers to locals of this test and must have ended before they go.
    EXPECT_TRUE(waitFor([&] { return alive.expired(); }));
    EXPECT_EQ(m_calls.load(), 0);
}

// start() reports a root that does not exist, or is a plain file, through its return value.
TEST_F(RecursiveWatcherTest, AMissingFolderCannotBeWatched)
{
    RecursiveWatcher watcher;
    EXPECT_FALSE(watcher.start(m_root / "missing", 50ms, [] {}));
    EXPECT_FALSE(watcher.isRunning());
    touch(m_root / "plain");
    EXPECT_FALSE(watcher.start(m_root / "plain", 50ms, [] {}));
}

} // namespace
} // namespace pq::fswatch
