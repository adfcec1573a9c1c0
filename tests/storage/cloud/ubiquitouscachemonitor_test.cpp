/*
 * Checks how the cache monitor gathers, watches and reports container files, using real files in
 * temporary folders but time on a manual clock. File notifications arrive through the event loop,
 * so tests pump events until a condition holds, while the hold after a local write and the retry
 * delays move only when the clock is advanced. Callback counts are asserted beside fileState,
 * because a file can be known to the monitor without having been reported. The later tests build
 * their own monitor, since they need a container that is missing at first or a wait begun before
 * start().
 */
#include "storage/cloud/ubiquitouscachemonitor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>

#include <gtest/gtest.h>

#include "platform/core/manualclock.h"
#include "storage/cloud/ubiquitouscontainer.h"
#include "storage/support/storagetest.h"

namespace pq::storage {
namespace {

using namespace std::chrono_literals;
using test::CloudFolder;
using State = UbiquitousCacheMonitor::FileState;

// A monitor on a manual clock over a temporary container, counting its
// callbacks.
class Monitor : public testing::Test {
protected:
    void SetUp() override
    {
        // Set before any start(), so a report made by the first gathering is counted too.
        monitor.onRemoteChange = [this] { ++calls; };
    }

    QString sourceFile(const QString& name, const QString& source = QStringLiteral("apple.photos")) const
    {
        return cloud.path(QStringLiteral("Pelloquintar/Cache/") + source + u'/' + name);
    }

    // A failed ASSERT leaves only this helper: the test is marked as failed, but the body that
    // called it goes on.
    void startAndGather()
    {
        monitor.start();
        ASSERT_TRUE(monitor.isWatching());
        ASSERT_TRUE(test::processEventsUntil([&] { return monitor.gatheringComplete(); }));
    }

    // Writes as another machine's sync client does: a new file renamed
    // over the old one.
    void writeRemotely(const QString& path, const QByteArray& data)
    {
        ASSERT_TRUE(test::writeBytes(path + ".sync-partial", data));
        // QFile::rename does not overwrite, so the old file has to go first. A path that never
        // existed passes as well, which lets this helper both add and replace.
        ASSERT_TRUE(QFile::remove(path) || !QFileInfo::exists(path));
        ASSERT_TRUE(QFile::rename(path + ".sync-partial", path));
    }

    // Runs every processing the watch has queued and one more.
    void processNow()
    {
        // The direct call after settling makes sure a pass has run, so an unchanged count
        // afterwards means that nothing new was found, not that nobody looked.
        test::settle();
        monitor.processResults(false);
    }

    // The order matters: the monitor is built from the clock and the folder, and members are
    // destroyed in reverse, so it goes before both of them.
    CloudFolder cloud;
    platform::ManualClock clock;
    UbiquitousCacheMonitor monitor{clock, cloud.folder()};
    int calls = 0;
};

TEST_F(Monitor, AContainerWithoutTrackedFilesGathersQuietly)
{
    monitor.start();
    // No events have run since start(), so the file cannot be ruled out yet. Only a finished
    // gathering turns unknown into absent.
    EXPECT_EQ(monitor.fileState(QStringLiteral("dedup-cache.json")), State::unknownStillGathering());
    ASSERT_TRUE(test::processEventsUntil([&] { return monitor.gatheringComplete(); }));
    EXPECT_EQ(monitor.fileState(QStringLiteral("dedup-cache.json")), State::absent());
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(QFileInfo(cloud.applicationFolder()).isDir());
}

TEST_F(Monitor, ATrackedFileFoundAtTheFirstGatheringIsReportedOnce)
{
    ASSERT_TRUE(test::writeBytes(sourceFile("dedup-cache.json"), "{}"));
    startAndGather();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(monitor.fileState(QStringLiteral("dedup-cache.json")), State::found(sourceFile("dedup-cache.json")));
    EXPECT_EQ(monitor.fileState(QStringLiteral("review-decisions.json")), State::absent());
    // A second pass over the same unchanged file must not count it again.
    processNow();
    EXPECT_EQ(calls, 1);
}

TEST_F(Monitor, UntrackedFilesChangeNothing)
{
    // Two ways to be untracked: a file outside the source folders, and one inside a source folder
    // under a name that is not tracked. Both are tried before the start, and again while the watch
    // runs.
    ASSERT_TRUE(test::writeBytes(cloud.path("Pelloquintar/cleanup-stats.json"), "{}"));
    ASSERT_TRUE(test::writeBytes(sourceFile("other.json"), "{}"));
    startAndGather();
    EXPECT_EQ(calls, 0);
    writeRemotely(cloud.path("Pelloquintar/cleanup-stats.json"), "{\"x\":1}");
    writeRemotely(sourceFile("place-names.json"), "{}");
    processNow();
    EXPECT_EQ(calls, 0);
    // The file does exist on disk; absent here means that the monitor keeps no entry for that
    // name.
    EXPECT_EQ(monitor.fileState(QStringLiteral("cleanup-stats.json")), State::absent());
    EXPECT_EQ(monitor.fileState(QStringLiteral("other.json")), State::absent());
}

TEST_F(Monitor, TheWatchReportsFilesAddedReplacedRewrittenAndRemovedByAnotherMachine)
{
    startAndGather();
    const QString path = sourceFile("review-decisions.json");

    // Added, in a source folder that did not exist at the start.
    writeRemotely(path, "{\"v\":1}");
    ASSERT_TRUE(test::processEventsUntil([&] { return calls == 1; }));
    EXPECT_EQ(monitor.fileState(QStringLiteral("review-decisions.json")), State::found(path));

    // Replaced under the same name: same name, same folder, a new file.
    writeRemotely(path, "{\"v\":2}");
    ASSERT_TRUE(test::processEventsUntil([&] { return calls == 2; }));

    // Rewritten in place, same size, only the time differs.
    {
        // ReadWrite does not truncate, so the seven bytes overwrite the old seven in the same
        // file. The scope closes and flushes it before the time is set below; a later flush would
        // set a fresh time again.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.write("{\"v\":3}");
    }
    // The access time is left alone and the modification time becomes 1000 seconds after the
    // epoch. That is older than before, so a monitor that looked only for newer times would miss
    // the change.
    struct timespec times[2] = {{0, UTIME_OMIT}, {1000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
    ASSERT_TRUE(test::processEventsUntil([&] { return calls == 3; }));

    ASSERT_TRUE(QFile::remove(path));
    // A removal counts as a change like the others, bringing the count from 3 to 4.
    ASSERT_TRUE(test::processEventsUntil([&] { return calls == 4; }));
    EXPECT_EQ(monitor.fileState(QStringLiteral("review-decisions.json")), State::absent());

    processNow();
    EXPECT_EQ(calls, 4);
}

TEST_F(Monitor, WritesOfThisProcessAreNeverReported)
{
    startAndGather();
    const QString path = sourceFile("dedup-cache.json");
    // Passing the monitor's own registry is what lets it recognise these versions. Two writes in a
    // row check that both stay quiet, whichever of them a pass happens to see.
    UbiquitousContainer::coordinatedWrite("first", path, cloud.folder(), ContainerFileOps::system(), &monitor.ownWrites());
    UbiquitousContainer::coordinatedWrite("second", path, cloud.folder(), ContainerFileOps::system(), &monitor.ownWrites());
    processNow();
    EXPECT_EQ(calls, 0);
    // Staying quiet concerns the callback only; the file's state is still brought up to date.
    EXPECT_EQ(monitor.fileState(QStringLiteral("dedup-cache.json")), State::found(path));

    // Another machine's write right after ours is.
    writeRemotely(path, "theirs");
    processNow();
    EXPECT_EQ(calls, 1);
}

TEST_F(Monitor, AChangeInsideTheHoldIsReportedWhenTheHoldEnds)
{
    startAndGather();
    const QString path = sourceFile("dedup-cache.json");
    // Starts the hold at the clock's present time. The steps below add up to 2900 + 99 = 2999 ms
    // with no report, and the next millisecond completes the 3 s.
    monitor.noteLocalWrite();

    clock.advance(2900ms);
    writeRemotely(path, "theirs");
    processNow();
    EXPECT_EQ(calls, 0);
    // The hold delays the report, not the knowledge: the state already shows the file while the
    // count is still 0.
    EXPECT_EQ(monitor.fileState(QStringLiteral("dedup-cache.json")), State::found(path));

    clock.advance(99ms);
    EXPECT_EQ(calls, 0);
    clock.advance(1ms);
    // No events are pumped between the advance and this check, so the report comes from the clock
    // reaching the end of the hold.
    EXPECT_EQ(calls, 1);
    processNow();
    EXPECT_EQ(calls, 1);

    // After the hold a change is reported at once.
    monitor.noteLocalWrite();
    // At 3100 ms the hold is over, so the pass below reports without a further advance.
    clock.advance(3100ms);
    writeRemotely(path, "theirs again");
    processNow();
    EXPECT_EQ(calls, 2);
}

TEST_F(Monitor, OurOwnWriteInsideTheHoldStaysQuietAfterIt)
{
    startAndGather();
    const QString path = sourceFile("dedup-cache.json");
    monitor.noteLocalWrite();
    // Written inside the hold and also registered as our own, so no report is left waiting when
    // the 3 s are up.
    UbiquitousContainer::coordinatedWrite("ours", path, cloud.folder(), ContainerFileOps::system(), &monitor.ownWrites());
    processNow();
    clock.advance(3s);
    processNow();
    EXPECT_EQ(calls, 0);
}

TEST_F(Monitor, LinksInTheContainerAreNotFollowed)
{
    QTemporaryDir elsewhere;
    ASSERT_TRUE(test::writeBytes(elsewhere.filePath("dedup-cache.json"), "{}"));
    // A real source folder holds a linked file, and a second source folder is itself a link.
    // Following either one would lead to the same existing dedup-cache.json and make it appear
    // found.
    QDir().mkpath(cloud.path("Pelloquintar/Cache/apple.photos"));
    ASSERT_TRUE(QFile::link(elsewhere.filePath("dedup-cache.json"), sourceFile("dedup-cache.json")));
    ASSERT_TRUE(QFile::link(elsewhere.path(), cloud.path("Pelloquintar/Cache/local.folders")));
    startAndGather();
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(monitor.fileState(QStringLiteral("dedup-cache.json")), State::absent());
}

TEST(MonitorRetries, AMissingContainerIsLookedForAgainThenGivenUp)
{
    platform::ManualClock clock;
    UbiquitousCacheMonitor monitor(clock);
    int calls = 0;
    monitor.onRemoteChange = [&] { ++calls; };
    monitor.start();
    // start() itself makes the first attempt, so the count is 1 before any time has passed.
    EXPECT_EQ(monitor.retryCount(), 1);
    EXPECT_FALSE(monitor.gatheringComplete());
    const int expected[] = {2, 3, 4, 5, 6};
    // Counted from start(), the attempts come at 1, 3, 7, 15 and 30 s, taking the count from 2 to
    // 6. Each step stops 1 ms short first, to show that the attempt is not early. The last wait of
    // 30 s then ends the search at 60 s.
    const std::chrono::seconds delays[] = {1s, 2s, 4s, 8s, 15s};
    for (int i = 0; i < 5; ++i) {
        clock.advance(delays[i] - 1ms);
        EXPECT_EQ(monitor.retryCount(), expected[i] - 1);
        clock.advance(1ms);
        EXPECT_EQ(monitor.retryCount(), expected[i]);
    }
    EXPECT_FALSE(monitor.gatheringComplete());
    clock.advance(30s);
    // Giving up counts as a finished gathering, which is why the state below is absent and not
    // unknown for ever.
    EXPECT_TRUE(monitor.gatheringComplete());
    EXPECT_FALSE(monitor.isWatching());
    EXPECT_EQ(monitor.fileState(QStringLiteral("dedup-cache.json")), State::absent());
    EXPECT_EQ(calls, 0);
    // Waiting stores are not held up by a container that is not there.
    auto waited = test::run(monitor.waitForInitialGather(12s));
    EXPECT_TRUE(waited.finished);
}

TEST(MonitorRetries, AContainerThatAppearsOnARetryIsWatchedAndReported)
{
    // Named, but not there yet.
    QTemporaryDir scratch;
    const QString later = scratch.filePath(QStringLiteral("cloud"));
    platform::ManualClock clock;
    UbiquitousCacheMonitor monitor(clock, SyncedFolder(later));
    int calls = 0;
    monitor.onRemoteChange = [&] { ++calls; };
    monitor.start();
    // The first retry, after 1 s, still finds nothing; the next one is due 2 s later.
    clock.advance(1s);
    EXPECT_FALSE(monitor.isWatching());

    ASSERT_TRUE(QDir().mkpath(later));
    clock.advance(2s);
    EXPECT_TRUE(monitor.isWatching());
    // A container that turns up on a retry is reported in its own right, even though it is empty.
    // The gathering that follows finds no tracked file and adds nothing.
    EXPECT_EQ(calls, 1);
    ASSERT_TRUE(test::processEventsUntil([&] { return monitor.gatheringComplete(); }));
    EXPECT_EQ(calls, 1);
}

TEST(MonitorGathering, WaitingForTheFirstGatheringEndsWhenItIsDone)
{
    CloudFolder cloud;
    platform::ManualClock clock;
    UbiquitousCacheMonitor monitor(clock, cloud.folder());
    test::Outcome<void> waited;
    // start() was not called, so it is the wait itself that sets the monitor watching.
    test::start(monitor.waitForInitialGather(12s), waited);
    EXPECT_TRUE(monitor.isWatching());
    EXPECT_FALSE(waited.finished);
    // The clock stands still throughout, so the 12 s limit cannot be what ends the wait; only the
    // finished gathering can.
    ASSERT_TRUE(test::processEventsUntil([&] { return waited.finished; }));
    EXPECT_TRUE(monitor.gatheringComplete());

    auto again = test::run(monitor.waitForInitialGather(12s));
    EXPECT_TRUE(again.finished);
}

} // namespace
} // namespace pq::storage
