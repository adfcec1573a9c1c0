/*
 * Drives FolderRootWatcher on real temporary folders and checks when its handler runs, which
 * folders it watches and what is left after a stop. Most tests start the watcher, touch files,
 * wait for the count to rise, then stay quiet for twice the latency so that a surplus call would
 * show. The counting handler and the folder belong to the fixture, so both outlive the watcher in
 * a test body. Kernel watch counts from /proc back up the watcher's own numbers.
 */
#include "sources/folders/folderrootwatcher.h"

#include <atomic>
#include <thread>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "support/pollwait.h"

namespace pq::sources {
namespace {

using namespace std::chrono_literals;

using test::waitFor;

void touch(const QString& path)
{
    QFile file(path);
    // ASSERT_TRUE needs a void function, and a failure here returns from touch alone; the test
    // that called it goes on, marked as failed.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write("jpeg");
}

// Watches of this process, from the kernel's own account.
int inotifyWatchesOfProcess()
{
    int count = 0;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    // The descriptor links of inotify point at no real path, and QDir lists dangling links only
    // with the System filter; without it the count would stay 0.
    for (const QString& fd : fds.entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System)) {
        if (!QFile::symLinkTarget(fds.filePath(fd)).contains(QStringLiteral("inotify")))
            continue;
        // fdinfo holds one "inotify wd:" line per watch, so counting that text counts watches. The
        // sum covers the whole process, not one watcher.
        QFile info(QStringLiteral("/proc/self/fdinfo/") + fd);
        if (info.open(QIODevice::ReadOnly))
            count += int(info.readAll().count("inotify wd:"));
    }
    return count;
}

class FolderRootWatcherTest : public ::testing::Test {
protected:
    QString path(const QString& relative) const { return m_dir.filePath(relative); }
    FolderRootWatcher::Handler counting()
    {
        return [this] { ++m_calls; };
    }
    // The next call, then a quiet of more than the latency.
    int callsAfterSettling(int atLeast)
    {
        waitFor([&] { return m_calls.load() >= atLeast; });
        // waitFor returns as soon as the count is reached, so a second call for the same burst
        // could still be due. The timeout result is ignored: a missing call shows in the returned
        // number.
        std::this_thread::sleep_for(FolderRootWatcher::latency * 2);
        return m_calls.load();
    }

    QTemporaryDir m_dir;
    // Atomic because the handler raises it on another thread while the test reads it.
    std::atomic<int> m_calls{0};
};

TEST_F(FolderRootWatcherTest, ABurstOfAHundredNewFilesGivesOneCall)
{
    FolderRootWatcher watcher;
    watcher.start(m_dir.path(), counting());
    for (int i = 0; i < 100; ++i)
        touch(path(QStringLiteral("IMG_%1.jpg").arg(i)));
    EXPECT_EQ(callsAfterSettling(1), 1);
}

TEST_F(FolderRootWatcherTest, SeesAFileInASubfolderMadeAfterTheStart)
{
    FolderRootWatcher watcher;
    watcher.start(m_dir.path(), counting());
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("Day 2/Evening"))));
    // The folders' own call must be over before the file is made; otherwise both could merge into
    // one call and the total of 2 would not be reached.
    ASSERT_EQ(callsAfterSettling(1), 1);
    touch(path(QStringLiteral("Day 2/Evening/IMG_1.jpg")));
    EXPECT_EQ(callsAfterSettling(2), 2);
}

TEST_F(FolderRootWatcherTest, FoldersTheWalkSkipsAreNotWatched)
{
    for (const char* folder : {"Day 1", "Day 2/Evening", ".git/objects", "Library/Caches", "Trip.photoslibrary/x"})
        ASSERT_TRUE(QDir().mkpath(path(QString::fromUtf8(folder))));
    FolderRootWatcher watcher;
    watcher.start(m_dir.path(), counting());
    ASSERT_TRUE(waitFor([&] { return watcher.isSetUp(); }));
    EXPECT_EQ(watcher.watchedFolderCount(), 4u); // the root, Day 1, Day 2, Day 2/Evening
    touch(path(QStringLiteral("Library/Caches/cache.db")));
    // No event marks a call that does not come, so the test can only let the time for one pass.
    std::this_thread::sleep_for(FolderRootWatcher::latency * 2);
    EXPECT_EQ(m_calls.load(), 0);
}

TEST_F(FolderRootWatcherTest, StopRemovesEveryWatchAndEndsTheCalls)
{
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("a/b/c"))));
    FolderRootWatcher watcher;
    watcher.start(m_dir.path(), counting());
    EXPECT_TRUE(watcher.isWatching());
    ASSERT_TRUE(waitFor([&] { return watcher.isSetUp(); }));
    // The root, a, a/b and a/b/c make four.
    EXPECT_EQ(watcher.watchedFolderCount(), 4u);
    EXPECT_EQ(inotifyWatchesOfProcess(), 4);
    watcher.stop();
    EXPECT_FALSE(watcher.isWatching());
    EXPECT_EQ(watcher.watchedFolderCount(), 0u);
    EXPECT_EQ(inotifyWatchesOfProcess(), 0);
    touch(path(QStringLiteral("a/b/c/late.jpg")));
    std::this_thread::sleep_for(FolderRootWatcher::latency * 2);
    EXPECT_EQ(m_calls.load(), 0);
    watcher.stop(); // idle: nothing happens
}

TEST_F(FolderRootWatcherTest, StartingAgainWatchesOnlyTheSecondFolder)
{
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("first"))));
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("second"))));
    std::atomic<int> firstCalls{0};
    FolderRootWatcher watcher;
    watcher.start(path(QStringLiteral("first")), [&] { ++firstCalls; });
    watcher.start(path(QStringLiteral("second")), counting());
    // Read without a wait, so on return from the second start its watch must be in place and the
    // first folder's gone.
    EXPECT_EQ(inotifyWatchesOfProcess(), 1);
    touch(path(QStringLiteral("first/a.jpg")));
    touch(path(QStringLiteral("second/b.jpg")));
    EXPECT_EQ(callsAfterSettling(1), 1);
    EXPECT_EQ(firstCalls.load(), 0);
}

TEST_F(FolderRootWatcherTest, AFolderThatCannotBeWatchedStaysQuiet)
{
    FolderRootWatcher watcher;
    watcher.start(path(QStringLiteral("missing")), counting());
    EXPECT_FALSE(watcher.isWatching());
    EXPECT_EQ(inotifyWatchesOfProcess(), 0);
    watcher.stop();
}

TEST_F(FolderRootWatcherTest, TheHandlerRunsOffTheCallersThread)
{
    std::atomic<bool> onOtherThread{false};
    const auto caller = std::this_thread::get_id();
    FolderRootWatcher watcher;
    watcher.start(m_dir.path(), [&] {
        // Stored before the count rises, so the flag is settled once the wait below sees a call.
        onOtherThread = std::this_thread::get_id() != caller;
        ++m_calls;
    });
    touch(path(QStringLiteral("x.jpg")));
    ASSERT_TRUE(waitFor([&] { return m_calls.load() > 0; }));
    EXPECT_TRUE(onOtherThread.load());
}

} // namespace
} // namespace pq::sources
