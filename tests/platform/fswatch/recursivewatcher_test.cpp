#include "platform/fswatch/recursivewatcher.h"

#include <atomic>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "support/pollwait.h"

namespace pq::fswatch {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using test::waitFor;

void touch(const fs::path& file)
{
    std::ofstream(file) << "x";
}

class RecursiveWatcherTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/pq-fswatch-XXXXXX";
        m_root = ::mkdtemp(pattern);
    }
    void TearDown() override { fs::remove_all(m_root); }

    bool startCounting(RecursiveWatcher& watcher, std::chrono::milliseconds latency = 100ms)
    {
        return watcher.start(m_root, latency, [this] { ++m_calls; });
    }
    // Waits for the next call, then for the quiet after it.
    int callsAfterSettling(int atLeast)
    {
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
    ASSERT_TRUE(watcher.start(m_root, 50ms, [] {}, [](const fs::path& folder) { return folder.filename() != "skip"; }));
    EXPECT_EQ(watcher.watchCount(), 4u); // root, a, a/b, c: no link followed, skip not entered
    watcher.stop();
    EXPECT_EQ(watcher.watchCount(), 0u);
    EXPECT_FALSE(watcher.isRunning());
}

TEST_F(RecursiveWatcherTest, ABurstOfChangesGivesOneCall)
{
    RecursiveWatcher watcher;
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
    EXPECT_TRUE(waitFor([&] { return watcher.watchCount() == 3; }));
    touch(m_root / "new/deeper/photo.jpg");
    EXPECT_EQ(callsAfterSettling(2), 2);
}

TEST_F(RecursiveWatcherTest, AFolderMovedAwayIsNoLongerWatchedAndARenamedOneStillIs)
{
    fs::create_directories(m_root / "in/sub");
    const fs::path outside = m_root.string() + "-outside";
    RecursiveWatcher watcher;
    ASSERT_TRUE(startCounting(watcher));
    ASSERT_EQ(watcher.watchCount(), 3u);

    fs::rename(m_root / "in", m_root / "renamed");
    ASSERT_EQ(callsAfterSettling(1), 1);
    EXPECT_EQ(watcher.watchCount(), 3u);
    touch(m_root / "renamed/sub/photo.jpg");
    ASSERT_EQ(callsAfterSettling(2), 2);

    fs::rename(m_root / "renamed", outside);
    ASSERT_EQ(callsAfterSettling(3), 3);
    EXPECT_EQ(watcher.watchCount(), 1u);
    touch(outside / "sub/other.jpg");
    EXPECT_EQ(callsAfterSettling(3), 3);
    fs::remove_all(outside);
}

TEST_F(RecursiveWatcherTest, NoCallAfterStop)
{
    RecursiveWatcher watcher;
    ASSERT_TRUE(startCounting(watcher));
    watcher.stop();
    touch(m_root / "late.jpg");
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(m_calls.load(), 0);
}

TEST_F(RecursiveWatcherTest, TheHandlerMayStopItsWatcher)
{
    RecursiveWatcher watcher;
    ASSERT_TRUE(watcher.start(m_root, 20ms, [&] {
        ++m_calls;
        watcher.stop();
    }));
    touch(m_root / "a.jpg");
    ASSERT_TRUE(waitFor([&] { return m_calls.load() == 1; }));
    touch(m_root / "b.jpg");
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(m_calls.load(), 1);
}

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
