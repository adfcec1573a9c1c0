/*
 * Exercises the container's file layer on real folders: finding the synced folder, making source
 * cache folders, and writing, deleting, reading and waiting for files. A rule that runs through it
 * is that links inside the container are refused or replaced, while outside it they are followed.
 * A write goes to a temporary file that is renamed over the target, guarded by a lock file in the
 * same folder, and FaultyOps makes a chosen step of this fail or stop as a crash would. Waits run
 * on a manual clock, so their limits can be checked to the step.
 */
#include "storage/cloud/ubiquitouscontainer.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/core/atomicfile.h"

#include "platform/core/apppaths.h"
#include "platform/core/defaultsstore.h"
#include "platform/core/manualclock.h"
#include "platform/core/ownthread.h"
#include "storage/cloud/dedupresultstoreerror.h"
#include "storage/cloud/filesignature.h"
#include "storage/cloud/ownwriteregistry.h"
#include "storage/cloud/storageroots.h"
#include "storage/cloud/ubiquitouscachemonitor.h"
#include "storage/support/storagetest.h"
#include "support/stepfault.h"

namespace pq::storage {
namespace {

using namespace std::chrono_literals;
using platform::FileReadResult;
using test::CloudFolder;

// Turns a path into the bytes that system calls take. Callers use constData() within the same
// expression, because the temporary array is gone after it.
QByteArray encoded(const QString& path)
{
    return QFile::encodeName(path);
}

// Asks about the entry itself, not about what it points to, so a link to an ordinary file still
// answers true.
bool isLink(const QString& path)
{
    return QFileInfo(path).isSymLink();
}

// ---- where the container is

TEST(SyncedFolder, IsAvailableOnlyWhileItNamesAnExistingFolder)
{
    QTemporaryDir scratch;
    ASSERT_TRUE(test::writeBytes(scratch.filePath("plain-file"), "x"));
    struct Case {
        const char* name;
        SyncedFolder folder;
    };
    const Case cases[] = {
        {"none", SyncedFolder()},
        {"an empty text", SyncedFolder(QString())},
        {"a missing folder", SyncedFolder(scratch.filePath("gone"))},
        {"a file", SyncedFolder(scratch.filePath("plain-file"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.folder.root(), std::nullopt);
        EXPECT_EQ(c.folder.applicationFolder(), std::nullopt);
        // The path lies below the folder named in the third case, so that case is refused because
        // the folder is missing and not because the path is elsewhere.
        EXPECT_FALSE(c.folder.contains(scratch.filePath("gone/a.json")));
    }
    EXPECT_FALSE(SyncedFolder().named().has_value());

    // Named before it is there: available once it is.
    const SyncedFolder later(scratch.filePath("later"));
    // The same const object gives another answer after the mkpath below: the disk is looked at on
    // each call, and nothing found here is remembered.
    EXPECT_EQ(later.root(), std::nullopt);
    ASSERT_TRUE(QDir().mkpath(scratch.filePath("later")));
    EXPECT_EQ(later.root(), QDir::cleanPath(scratch.filePath("later")));
    EXPECT_TRUE(later.contains(scratch.filePath("later/Pelloquintar/a.json")));
    // The folder later2 begins with the same letters but is a different folder, so comparing the
    // texts alone would accept it.
    EXPECT_FALSE(later.contains(scratch.filePath("later2/a.json")));
}

TEST(SyncedFolder, TheVariableWinsOverTheSettingAndPathsAreMadeAbsoluteAndClean)
{
    QTemporaryDir fromSetting;
    QTemporaryDir fromVariable;
    const QString setting = QDir::cleanPath(fromSetting.path());
    struct Case {
        const char* name;
        QString variable;
        QString setting;
        std::optional<QString> root;
    };
    const Case cases[] = {
        {"the setting alone, with a dot", QString(), fromSetting.path() + QStringLiteral("/./"), setting},
        {"the variable first", fromVariable.path(), fromSetting.path(), QDir::cleanPath(fromVariable.path())},
        {"relative to the current folder", QDir::current().relativeFilePath(fromVariable.path()), QString(),
         QDir::cleanPath(fromVariable.path())},
        {"neither", QString(), QString(), std::nullopt},
        // A variable that names a missing folder names it still.
        {"the variable's folder is missing", fromVariable.filePath("gone"), fromSetting.path(), std::nullopt},
    };
    // The last case expects nothing although the setting's folder exists: the variable wins by
    // being set, and a wrong one does not fall back to the setting.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SyncedFolder folder = SyncedFolder::resolve(c.variable, c.setting);
        EXPECT_EQ(folder.root(), c.root);
    }
    const SyncedFolder folder = SyncedFolder::resolve(QString(), setting + QStringLiteral("/./"));
    const auto below = folder.applicationFolder();
    ASSERT_TRUE(below.has_value());
    EXPECT_EQ(*below, setting + QStringLiteral("/Pelloquintar"));
    // The test never makes this folder, so it is SyncedFolder that has created it by the time
    // applicationFolder() returns.
    EXPECT_TRUE(QFileInfo(*below).isDir());
}

TEST(UbiquitousContainer, PathsAreComparedByWholeComponents)
{
    struct Case {
        const char* path;
        const char* folder;
        bool within;
    };
    // Both sides are cleaned before they are compared. The path through ".." starts with /cloud/
    // as text but becomes /elsewhere/a.json and lies outside. The root folder needs care of its
    // own, since adding a separator to "/" gives "//", with which no cleaned path here begins.
    const Case cases[] = {
        {"/cloud/a.json", "/cloud", true},
        {"/cloud", "/cloud", true},
        {"/cloud/", "/cloud", true},
        {"/cloud/./Cache/x", "/cloud/", true},
        {"/cloud2/a.json", "/cloud", false},
        {"/cloud2", "/cloud", false},
        {"/clou", "/cloud", false},
        {"/cloud/../elsewhere/a.json", "/cloud", false},
        {"/anything", "/", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(UbiquitousContainer::isWithin(QString::fromUtf8(c.path), QString::fromUtf8(c.folder)), c.within)
            << c.path << " in " << c.folder;
    }
}

// ---- storage roots

TEST(StorageRoots, TheApplicationSupportRootIsMadeOnceAndFoundAgain)
{
    const QString first = applicationSupportRoot();
    const QString second = applicationSupportRoot();
    EXPECT_EQ(first, second);
    EXPECT_TRUE(first.endsWith(QStringLiteral("/Pelloquintar")));
    EXPECT_TRUE(QFileInfo(first).isDir());
}

TEST(StorageRoots, SourceCacheFoldersAreMadeBelowTheRootAndRefuseOddNames)
{
    QTemporaryDir root;
    const QString folder = sourceCacheFolder(root.path(), QStringLiteral("apple.photos"), SyncedFolder());
    EXPECT_EQ(folder, QDir::cleanPath(root.path()) + QStringLiteral("/Cache/apple.photos"));
    EXPECT_TRUE(QFileInfo(folder).isDir());
    // None of these names one folder directly below Cache: the empty name and "." would mean Cache
    // itself, ".." the root above it, and "a/b" two levels.
    for (const char* bad : {"", ".", "..", "a/b"})
        EXPECT_THROW(sourceCacheFolder(root.path(), QString::fromUtf8(bad), SyncedFolder()), platform::AppPathError) << bad;
}

TEST(StorageRoots, CacheFoldersInsideTheContainerAreNotMadeThroughLinks)
{
    CloudFolder cloud;
    QTemporaryDir elsewhere;
    QDir().mkpath(cloud.applicationFolder());
    // The link stands where the Cache folder belongs, one level above the folder that is asked
    // for, so checking only the last component would not notice it.
    ASSERT_TRUE(QFile::link(elsewhere.path(), cloud.applicationFolder() + QStringLiteral("/Cache")));
    EXPECT_THROW(sourceCacheFolder(cloud.applicationFolder(), QStringLiteral("apple.photos"), cloud.folder()),
                 platform::AppPathError);
    // The exception alone would not show this: the folder could have been made through the link
    // before the refusal.
    EXPECT_FALSE(QFileInfo::exists(elsewhere.filePath("apple.photos")));
}

// ---- coordinated writes and deletes

TEST(CoordinatedWrite, MakesTheFolderAndHoldsExactlyTheBytes)
{
    CloudFolder cloud;
    const QString path = cloud.path("Pelloquintar/Cache/apple.photos/dedup-cache.json");
    // The length is given because the text holds a zero byte, at which a plain C string would end.
    // It counts 7 for the braces part, 1 for the newline, 1 for the zero and 4 for the tail, 13
    // together.
    const QByteArray bytes("{\"a\":1}\n\0tail", 13);
    UbiquitousContainer::coordinatedWrite(bytes, path, cloud.folder());
    EXPECT_EQ(test::readBytes(path), bytes);
    EXPECT_TRUE(platform::temporaryFilesOf(path).isEmpty());
    // The lock file stays in the folder after the write; unlike the temporary file it is not
    // cleaned up.
    EXPECT_TRUE(QFileInfo::exists(cloud.path("Pelloquintar/Cache/apple.photos/.pelloquintar.lock")));

    OwnWriteRegistry own;
    UbiquitousContainer::coordinatedWrite("second", path, cloud.folder(), ContainerFileOps::system(), &own);
    EXPECT_EQ(test::readBytes(path), "second");
    // The version on disk is known as this process's own.
    const auto signature = FileSignature::ofPath(path);
    // The signature is taken from the finished file, so the registry has to hold the version that
    // ended up under the final name.
    ASSERT_TRUE(signature.has_value());
    EXPECT_TRUE(own.contains(*signature));
}

TEST(CoordinatedWrite, WorksOutsideTheContainerToo)
{
    QTemporaryDir dir;
    // Neither "deep" nor "er" exists yet, so missing parents are made here as they are in the
    // container.
    const QString path = dir.filePath("deep/er/file.json");
    UbiquitousContainer::coordinatedWrite("local", path, SyncedFolder());
    EXPECT_EQ(test::readBytes(path), "local");
}

TEST(CoordinatedWrite, NeverFollowsALinkInsideTheContainer)
{
    CloudFolder cloud;
    QTemporaryDir elsewhere;
    const QString outsideFile = elsewhere.filePath("victim.json");
    ASSERT_TRUE(test::writeBytes(outsideFile, "victim"));

    // A linked folder on the way.
    QDir().mkpath(cloud.path("Pelloquintar/Cache"));
    ASSERT_TRUE(QFile::link(elsewhere.path(), cloud.path("Pelloquintar/Cache/apple.photos")));
    // A link among the parent folders makes the write fail, whereas a link as the last name, tried
    // below, is replaced. Renaming onto a link swaps the folder entry and leaves the link's target
    // alone.
    EXPECT_THROW(UbiquitousContainer::coordinatedWrite("x", cloud.path("Pelloquintar/Cache/apple.photos/victim.json"),
                                                      cloud.folder()),
                 platform::FileWriteError);
    EXPECT_EQ(test::readBytes(outsideFile), "victim");

    // A link in the file's place is replaced, not written through.
    const QString linked = cloud.path("Pelloquintar/dedup-cache.json");
    ASSERT_TRUE(QFile::link(outsideFile, linked));
    UbiquitousContainer::coordinatedWrite("mine", linked, cloud.folder());
    EXPECT_FALSE(isLink(linked));
    EXPECT_EQ(test::readBytes(linked), "mine");
    EXPECT_EQ(test::readBytes(outsideFile), "victim");

    // A link planted under the temporary name is not followed either.
    ASSERT_TRUE(QFile::link(outsideFile, linked + ".tmp"));
    UbiquitousContainer::coordinatedWrite("again", linked, cloud.folder());
    EXPECT_EQ(test::readBytes(linked), "again");
    EXPECT_EQ(test::readBytes(outsideFile), "victim");
}

// The points at which a write can be broken off, in the order in which it reaches them.
enum class Step { open, write, fsync, close, rename };

using test::ProcessDied;

// Hands each operation on to the real one until the chosen step comes up. In fail mode that step
// returns -1 as a failed system call would; in die mode ProcessDied is thrown, so the writer stops
// there as in a crash. Every override asks at() whether its step is the one to break.
class FaultyOps : public ContainerFileOps, public test::StepFault<Step> {
public:
    using StepFault::StepFault;

    int openat(int folder, const char* name, int flags, mode_t mode) override
    {
        // Only creating the temporary file counts as the open step; every other openat goes
        // straight through, so the fault hits the new version's file and nothing before it.
        const bool temporary = QByteArray(name).contains(".tmp-") && (flags & O_CREAT);
        if (temporary && at(Step::open))
            return -1;
        return ContainerFileOps::openat(folder, name, flags, mode);
    }
    ssize_t write(int fd, const void* data, std::size_t size) override
    {
        // The real write is passed as a function of the size, so the fault can choose how many
        // bytes get through.
        return faultyWrite(Step::write, size, [&](std::size_t n) { return ContainerFileOps::write(fd, data, n); });
    }
    // Only the first call can fail. A sync after the rename would come too late for the test,
    // which expects the old file to be still in place. The counter rises on each call, whether or
    // not the fault applies.
    int fsync(int fd) override { return m_fsyncs++ == 0 && at(Step::fsync) ? -1 : ContainerFileOps::fsync(fd); }
    int close(int fd) override
    {
        if (at(Step::close)) {
            // The descriptor is really closed before the failure is reported, so a failing run
            // does not leak it.
            ContainerFileOps::close(fd);
            return -1;
        }
        return ContainerFileOps::close(fd);
    }
    int renameat(int folder, const char* from, const char* to) override
    {
        // Until this call succeeds the target still names the old file, which is why a fault at
        // any step up to here must leave it whole.
        return at(Step::rename) ? -1 : ContainerFileOps::renameat(folder, from, to);
    }

private:
    int m_fsyncs = 0;
};

TEST(CoordinatedWrite, AFailedOrInterruptedWriteLeavesTheOldFileWhole)
{
    for (Step step : {Step::open, Step::write, Step::fsync, Step::close, Step::rename}) {
        for (FaultyOps::Mode mode : {FaultyOps::Mode::fail, FaultyOps::Mode::die}) {
            // Each of the ten combinations gets a container of its own, so leftovers of a write
            // that died cannot reach the next one.
            CloudFolder cloud;
            const QString path = cloud.path("Pelloquintar/review-decisions.json");
            UbiquitousContainer::coordinatedWrite("old and whole", path, cloud.folder());
            FaultyOps ops(step, mode);
            if (mode == FaultyOps::Mode::fail) {
                // A write that fails normally has to clear its temporary file away. The other
                // branch does not check for one, since a dead process could not have tidied up.
                EXPECT_THROW(UbiquitousContainer::coordinatedWrite("the new version", path, cloud.folder(), ops),
                             platform::FileWriteError);
                EXPECT_TRUE(platform::temporaryFilesOf(path).isEmpty()) << int(step);
            } else {
                EXPECT_THROW(UbiquitousContainer::coordinatedWrite("the new version", path, cloud.folder(), ops), ProcessDied);
            }
            EXPECT_EQ(test::readBytes(path), "old and whole") << int(step) << " " << int(mode);
            // The next write replaces whatever the crash left behind.
            UbiquitousContainer::coordinatedWrite("next", path, cloud.folder());
            EXPECT_EQ(test::readBytes(path), "next");
            EXPECT_TRUE(platform::temporaryFilesOf(path).isEmpty());
        }
    }
}

TEST(CoordinatedWrite, WaitsForAnotherWriterOfThisMachine)
{
    CloudFolder cloud;
    const QString folder = cloud.path("Pelloquintar");
    QDir().mkpath(folder);
    // Opens the lock file by the name the writer uses. A lock taken with flock belongs to the open
    // file and not to the process, so a thread of this same process, opening the file again, is
    // kept out like another program.
    const int lock = ::open(encoded(folder + "/.pelloquintar.lock").constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(::flock(lock, LOCK_EX), 0);
    std::atomic<bool> written = false;
    platform::OwnThread writer([&] {
        UbiquitousContainer::coordinatedWrite("after the other", folder + "/review-decisions.json", cloud.folder());
        written = true;
    });
    // The pause can miss a fault but not invent one: if the thread is slow to start, written is
    // false as well.
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(written.load());
    ::close(lock);
    // The close above gave up the lock. Joining before it would wait for ever, as the writer would
    // still be waiting for this thread.
    writer.join();
    EXPECT_TRUE(written.load());
    EXPECT_EQ(test::readBytes(folder + "/review-decisions.json"), "after the other");
}

TEST(CoordinatedDelete, RemovesTheFileAndIgnoresWhatIsNotThere)
{
    CloudFolder cloud;
    const QString path = cloud.path("Pelloquintar/cleanup-stats.json");
    UbiquitousContainer::coordinatedWrite("stats", path, cloud.folder());
    UbiquitousContainer::coordinatedDelete(path, cloud.folder());
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_NO_THROW(UbiquitousContainer::coordinatedDelete(path, cloud.folder()));
    // A missing parent folder is treated like a missing file: there is nothing to delete, so
    // nothing is thrown.
    EXPECT_NO_THROW(
        UbiquitousContainer::coordinatedDelete(cloud.path("Pelloquintar/no/such/folder/x.json"), cloud.folder()));

    QTemporaryDir elsewhere;
    ASSERT_TRUE(test::writeBytes(elsewhere.filePath("x.json"), "keep"));
    ASSERT_TRUE(QFile::link(elsewhere.path(), cloud.path("Pelloquintar/linked")));
    // A linked folder on the way is an error and not "nothing there", although the file can be
    // reached through it.
    EXPECT_THROW(UbiquitousContainer::coordinatedDelete(cloud.path("Pelloquintar/linked/x.json"), cloud.folder()),
                 platform::FileWriteError);
    EXPECT_EQ(test::readBytes(elsewhere.filePath("x.json")), "keep");
}

// ---- reading

TEST(ContainerRead, TellsMissingDamagedAndGoodFilesApart)
{
    CloudFolder cloud;
    QTemporaryDir elsewhere;
    const QString outside = elsewhere.filePath("outside.json");
    ASSERT_TRUE(test::writeBytes(outside, "outside"));
    const QString folder = cloud.path("Pelloquintar/Cache/apple.photos");
    ASSERT_TRUE(test::writeBytes(folder + "/good.json", "good"));
    // Twice the limit of 1024 bytes that the reads below pass in.
    ASSERT_TRUE(test::writeBytes(folder + "/big.json", QByteArray(2048, 'x')));
    ASSERT_TRUE(QFile::link(outside, folder + "/link.json"));
    ASSERT_TRUE(QFile::link(elsewhere.path(), cloud.path("Pelloquintar/Cache/linked")));
    // A plain open for reading would block on a fifo until somebody opens it for writing, so a
    // reader that did not guard against that would hang here and never reach the status check.
    ASSERT_EQ(::mkfifo(encoded(folder + "/fifo.json").constData(), 0666), 0);
    QDir().mkpath(folder + "/folder.json");

    struct Case {
        QString path;
        FileReadResult::Status status;
    };
    // Missing means that there is no such entry, even when its parent folder is gone too. An entry
    // that exists but cannot be accepted, being too large, a link, a fifo or a folder, is
    // unreadable, so a caller can tell damage from absence.
    const Case cases[] = {
        {folder + "/good.json", FileReadResult::Status::ok},
        {folder + "/none.json", FileReadResult::Status::missing},
        {cloud.path("Pelloquintar/Cache/nothing/here.json"), FileReadResult::Status::missing},
        {folder + "/big.json", FileReadResult::Status::unreadable},
        {folder + "/link.json", FileReadResult::Status::unreadable},
        {cloud.path("Pelloquintar/Cache/linked/outside.json"), FileReadResult::Status::unreadable},
        {folder + "/fifo.json", FileReadResult::Status::unreadable},
        {folder + "/folder.json", FileReadResult::Status::unreadable},
        // Outside the container links are the user's own and are followed.
        {outside, FileReadResult::Status::ok},
    };
    for (const Case& c : cases) {
        const FileReadResult result = UbiquitousContainer::readFile(c.path, cloud.folder(), 1024);
        EXPECT_EQ(result.status, c.status) << c.path.toStdString() << ": " << result.error.toStdString();
    }
    EXPECT_EQ(UbiquitousContainer::readFile(folder + "/good.json", cloud.folder()).data, "good");
    EXPECT_TRUE(UbiquitousContainer::readFile(folder + "/big.json", cloud.folder(), 1024).error.contains("larger"));
}

// ---- waiting for a container file

TEST(EnsureDownloaded, ReturnsAtOnceWhenThereIsNothingToWaitFor)
{
    platform::ManualClock clock;
    QTemporaryDir elsewhere;
    {
        // No synced folder.
        UbiquitousCacheMonitor none(clock);
        // The clock is never advanced in this test, so a finished outcome means that the call did
        // not wait even for one poll.
        auto outcome = test::run(UbiquitousContainer::ensureDownloaded(elsewhere.filePath("a.json"), {}, 12s, &none));
        EXPECT_TRUE(outcome.finished);
    }
    CloudFolder cloud;
    UbiquitousCacheMonitor monitor(clock, cloud.folder());
    // Outside the container, present or not; inside and present.
    ASSERT_TRUE(test::writeBytes(cloud.path("Pelloquintar/Cache/apple.photos/dedup-cache.json"), "{}"));
    // The first path is missing, yet it does not wait: the monitor has no say over files outside
    // the container. The second is there already, so it does not matter that the monitor has
    // gathered nothing.
    for (const QString& path : {elsewhere.filePath("missing.json"),
                                cloud.path("Pelloquintar/Cache/apple.photos/dedup-cache.json")}) {
        test::Outcome<void> outcome;
        test::start(UbiquitousContainer::ensureDownloaded(path, {}, 12s, &monitor), outcome);
        EXPECT_TRUE(outcome.finished) << path.toStdString();
    }
}

TEST(EnsureDownloaded, AMissingFileWaitsOnlyWhileTheMonitorStillGathers)
{
    CloudFolder cloud;
    platform::ManualClock clock;
    UbiquitousCacheMonitor monitor(clock, cloud.folder());
    const QString path = cloud.path("Pelloquintar/Cache/apple.photos/dedup-cache.json");

    // Not gathered yet: polled until the timeout.
    test::Outcome<void> waiting;
    test::start(UbiquitousContainer::ensureDownloaded(path, {}, 12s, &monitor), waiting);
    EXPECT_FALSE(waiting.finished);
    // 11.8 s is still inside the limit, and the last step of 200 ms reaches 12 s exactly. The file
    // never appears, so only the limit can end this wait.
    clock.advance(11800ms);
    EXPECT_FALSE(waiting.finished);
    clock.advance(200ms);
    EXPECT_TRUE(waiting.finished);

    // Gathered: absent ends the wait at once.
    monitor.start();
    ASSERT_TRUE(test::processEventsUntil([&] { return monitor.gatheringComplete(); }));
    test::Outcome<void> absent;
    // The same path and limit as before, but the clock stands still: the finished gathering alone
    // makes the difference.
    test::start(UbiquitousContainer::ensureDownloaded(path, {}, 12s, &monitor), absent);
    EXPECT_TRUE(absent.finished);

    // A file that appears while the wait polls ends it at the next poll.
    test::Outcome<void> arriving;
    {
        // A fresh monitor is needed, because the first has finished gathering and would end the
        // wait at once.
        UbiquitousCacheMonitor gathering(clock, cloud.folder());
        test::start(UbiquitousContainer::ensureDownloaded(path, QStringLiteral("dedup-cache.json"), 12s, &gathering),
                    arriving);
        ASSERT_TRUE(test::writeBytes(path, "{}"));
        // Writing the file does not wake the wait; it is noticed only when the clock moves on by
        // one poll.
        EXPECT_FALSE(arriving.finished);
        clock.advance(200ms);
        EXPECT_TRUE(arriving.finished);
    }
}

} // namespace
} // namespace pq::storage
