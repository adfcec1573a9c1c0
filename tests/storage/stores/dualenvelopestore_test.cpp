/*
 * Drives a store that keeps one envelope of notes in two files, a local one and one in a synced
 * container. A save writes the local file at once and leaves the envelope pending; the cloud file
 * follows when the manual clock reaches the due time or when a flush is asked for. A load reads
 * both files, merges them where both are valid, and may write the result back. The fixture counts
 * cloud writes at the rename that puts them in place, and tests plant or read files directly to
 * see what the store did. Changes to the environment are made before the store is created.
 */
#include "storage/stores/dualenvelopestore.h"

#include <atomic>
#include <cerrno>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

#include <QLoggingCategory>

#include <gtest/gtest.h>

#include "platform/core/manualclock.h"
#include "storage/cloud/storageroots.h"
#include "storage/cloud/ubiquitouscachemonitor.h"
#include "storage/stores/noteenvelope.h"
#include "storage/stores/unreadablestorefileerror.h"
#include "storage/support/storagetest.h"

namespace pq::storage {
namespace {

namespace test = pq::test;
using namespace std::chrono_literals;
using notetest::Note;
using notetest::NoteCodec;
using notetest::NoteEnvelope;
using notetest::notes;
using NoteFileStore = EnvelopeFileStore<NoteCodec>;
using NoteDualStore = DualEnvelopeStore<NoteCodec>;

// The path helpers of the fixture spell this name out, so the two must change together.
const QString kSource = QStringLiteral("apple.photos");
const QString kOther = QStringLiteral("local.folders");
// The manual clock starts at 2026-01-01T00:00:00Z.
constexpr qint64 kStart = 1767225600;

// The real container, counting the files renamed into place, and failing
// them when asked.
class CountingOps : public ContainerFileOps {
public:
    // A forced failure behaves like the system call, with -1 and errno set; the target stays
    // untouched and the count does not move.
    int renameat(int folder, const char* from, const char* to) override
    {
        if (failing) {
            errno = EIO;
            return -1;
        }
        const int result = ContainerFileOps::renameat(folder, from, to);
        // Counted once in place, so a waiting test finds the file.
        if (result == 0)
            ++writes;
        return result;
    }
    // Atomic, because a test polls the count and sets the flag while a write may be in flight.
    std::atomic<int> writes = 0;
    std::atomic<bool> failing = false;
};

// Fails every file it is asked to create.
class NoLocalWrites : public platform::FileOps {
public:
    // Failing at the open means that no temporary or target file comes into being.
    int open(const char*, int, mode_t) override
    {
        errno = EACCES;
        return -1;
    }
};

// Information lines of the stores, as logged.
QStringList* g_logged = nullptr;
// Qt takes a plain function as its handler, which cannot capture, hence the global list. Tests set
// the list before installing this and clear it after putting the previous handler back. The
// category may be null and is checked before it is compared.
void keepStorageLines(QtMsgType, const QMessageLogContext& context, const QString& message)
{
    if (g_logged && context.category && QByteArray(context.category) == "pq.storage")
        g_logged->append(message);
}

class DualStore : public testing::Test {
protected:
    void SetUp() override
    {
        environment.syncedFolder = cloud.folder();
        environment.monitor = &monitor;
        environment.containerOps = &cloudOps;
        // Times in the tests are offsets from this instant.
        m_start = clock.now();
    }

    // The store calls this with a root and a flag saying which of the two files it wants. Both get
    // the same layout below their root and differ in their options. The environment is read at the
    // time of the call, and the lambda holds this, so the fixture must outlive the factory.
    NoteDualStore::FileStoreFactory factory()
    {
        return [this](const QString& root, bool inCloud) {
            const QString folder = sourceCacheFolder(root, kSource, environment.syncedFolder);
            return std::make_shared<NoteFileStore>(kSource, folder + QStringLiteral("/notes.json"),
                                                   inCloud ? FileStoreOptions::inCloud() : FileStoreOptions{},
                                                   environment);
        };
    }
    // Each call gives a store with no memory of earlier ones, which is how the tests play a later
    // launch over the same files.
    std::shared_ptr<NoteDualStore> make() { return NoteDualStore::make(kSource, factory(), environment, local.path()); }

    // Written out rather than built with sourceCacheFolder, so a change of the layout on disk
    // makes the tests fail.
    QString localPath() const { return local.path() + QStringLiteral("/Cache/apple.photos/notes.json"); }
    QString cloudPath() const { return cloud.path("Pelloquintar/Cache/apple.photos/notes.json"); }

    // No envelope means there is nothing to plant and counts as success, so table cases can pass
    // their optional copies straight in.
    static bool put(const QString& path, const std::optional<NoteEnvelope>& envelope)
    {
        return !envelope || test::writeBytes(path, NoteCodec::encode(*envelope));
    }
    static std::optional<NoteEnvelope> read(const QString& path)
    {
        if (!QFileInfo::exists(path))
            return std::nullopt;
        return NoteCodec::decode(test::readBytes(path));
    }

    // Advances by the difference between the target and now: after 10 s, a target of 17999 ms
    // moves the clock by 7999 ms. Targets must not go backwards.
    void advanceTo(std::chrono::milliseconds sinceStart) { clock.advance(m_start + sinceStart - clock.now()); }
    // The cloud file's stamp, in seconds after the start.
    qint64 cloudStamp() const
    {
        // -1 stands for a missing file, since 0 is a real stamp, that of a write at the start. A
        // file stamped 1767225618 gives 18.
        const auto e = read(cloudPath());
        return e ? e->updatedAt - kStart : -1;
    }
    // The failing assertion leaves just this helper, not the test that called it.
    void save(const std::shared_ptr<NoteDualStore>& store, int value)
    {
        auto saved = test::run(store->save(notes(kSource, {{"n", {value, value}}})));
        ASSERT_FALSE(saved.failed()) << saved.message();
    }
    // Lets a cloud write started by the clock finish: the file is in place
    // at the rename, but the writer still flushes the folder through the
    // fixture's operations after it. A flush queues behind the write in
    // flight and so ends after the writer's last step.
    void waitForWrites(const std::shared_ptr<NoteDualStore>& store, int count)
    {
        // The count is the total since the fixture was set up, so a second wait asks for 2. Call
        // this only when no newer save is pending, because the flush below would write that one
        // too and the check after it would fail.
        ASSERT_TRUE(test::processEventsUntil([&] { return cloudOps.writes >= count; })) << cloudOps.writes.load();
        const int written = cloudOps.writes;
        auto flushed = test::run(store->flushPendingCloudWrite());
        ASSERT_FALSE(flushed.failed()) << flushed.message();
        // Nothing was pending any more.
        ASSERT_EQ(cloudOps.writes, written);
        test::settle();
    }

    // Order matters here: members are initialised as declared, and monitor needs both clock and
    // cloud, while environment needs clock.
    test::CloudFolder cloud;
    QTemporaryDir local;
    platform::ManualClock clock;
    UbiquitousCacheMonitor monitor{clock, cloud.folder()};
    CountingOps cloudOps;
    StoreEnvironment environment{clock};
    platform::Instant m_start;
};

TEST_F(DualStore, LoadingReconcilesTheTwoCopies)
{
    const NoteEnvelope localValid = notes(kSource, {{"a", {1, 10}}, {"b", {2, 10}}});
    const NoteEnvelope cloudValid = notes(kSource, {{"b", {3, 20}}, {"c", {4, 5}}});
    // Keys found in one copy are kept, so a and c both survive; the shared b comes out as the
    // cloud's {3, 20} instead of the local {2, 10}.
    const NoteEnvelope merged = notes(kSource, {{"a", {1, 10}}, {"b", {3, 20}}, {"c", {4, 5}}});
    const NoteEnvelope oldFormat = notes(kSource, {{"x", {9, 9}}}, 4);
    const NoteEnvelope otherSource = notes(kOther, {{"y", {8, 8}}});

    struct Case {
        const char* name;
        std::optional<NoteEnvelope> local;
        std::optional<NoteEnvelope> cloud;
        std::optional<NoteEnvelope> result;
        // Whether the load itself is expected to change this file; the same goes for the cloud
        // flag below.
        bool localWritten;
        bool cloudWritten;
    };
    const Case cases[] = {
        {"neither", std::nullopt, std::nullopt, std::nullopt, false, false},
        {"only local", localValid, std::nullopt, localValid, false, false},
        // Returned as it is, old format and all, and copied here.
        {"only cloud", std::nullopt, oldFormat, oldFormat, true, false},
        {"both valid", localValid, cloudValid, merged, true, true},
        {"cloud of an old format", localValid, oldFormat, localValid, false, false},
        {"local of an old format", oldFormat, cloudValid, cloudValid, false, false},
        {"neither valid", oldFormat, notes(kSource, {}, 2), std::nullopt, false, false},
        // Another source's cloud file is no copy at all.
        {"cloud of another source", localValid, otherSource, localValid, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one fixture, so both folders are emptied and a new store is made for
        // each.
        QDir(local.path() + QStringLiteral("/Cache")).removeRecursively();
        QDir(cloud.applicationFolder()).removeRecursively();
        const auto store = make();
        ASSERT_TRUE(put(localPath(), c.local));
        ASSERT_TRUE(put(cloudPath(), c.cloud));
        const QByteArray localBefore = test::readBytes(localPath());
        const QByteArray cloudBefore = test::readBytes(cloudPath());
        // The counter runs on through the cases, so only the difference belongs to this load.
        const int writesBefore = cloudOps.writes;

        auto loaded = test::run(store->load());
        ASSERT_FALSE(loaded.failed()) << loaded.message();
        // There are two layers of optional: the outer says that the operation delivered a result,
        // the inner whether an envelope was found. "neither" passes here and then compares equal
        // to nullopt.
        ASSERT_TRUE(loaded.value.has_value());
        EXPECT_EQ(*loaded.value, c.result);

        EXPECT_EQ(test::readBytes(localPath()) != localBefore, c.localWritten);
        EXPECT_EQ(test::readBytes(cloudPath()) != cloudBefore, c.cloudWritten);
        // Comparing bytes would miss a rewrite with the same content; the counter does not.
        EXPECT_EQ(cloudOps.writes - writesBefore, c.cloudWritten ? 1 : 0);
        if (c.localWritten) {
            // The written copy carries the store's stamp; the returned one
            // keeps what it was loaded or merged with.
            const auto written = read(localPath());
            ASSERT_TRUE(written.has_value());
            // Only the notes are compared, because the stamp of the written file differs from that
            // of the returned envelope.
            EXPECT_EQ(written->notes, c.result->notes);
            EXPECT_EQ(written->updatedAt, kStart);
        }
        if (c.cloudWritten) {
            // A merge is this machine's write: the monitor holds back.
            EXPECT_EQ(monitor.lastLocalWriteAt(), clock.now());
            // Loading again must settle on the same notes, now that both files hold the merge.
            auto again = test::run(store->load());
            ASSERT_TRUE(again.value && *again.value);
            EXPECT_EQ((*again.value)->notes, merged.notes);
        }
    }
}

// A foreign local file is an error even with a valid cloud copy at hand, whereas a foreign cloud
// file is merely ignored. The local file must still be there afterwards, unreplaced.
TEST_F(DualStore, ALocalFileOfAnotherSourceFailsTheLoad)
{
    const auto store = make();
    ASSERT_TRUE(put(localPath(), notes(kOther, {})));
    ASSERT_TRUE(put(cloudPath(), notes(kSource, {{"c", {1, 1}}})));
    auto loaded = test::run(store->load());
    ASSERT_TRUE(loaded.failed());
    EXPECT_THROW(loaded.rethrow(), notetest::NoteSourceMismatch);
    EXPECT_EQ(read(localPath())->sourceId, kOther);
}

TEST_F(DualStore, AnUnusableLocalFileIsKeptAsideAndTheCloudCopyStandsIn)
{
    struct Case {
        const char* name;
        // Writes the damaged content to the path it is given.
        std::function<void(const QString&)> plant;
        bool withCloud;
    };
    const Case cases[] = {
        {"undecodable, with a cloud copy", [](const QString& p) { test::writeBytes(p, "{\"notes\": [garbage"); }, true},
        {"cut short, with a cloud copy", [](const QString& p) { test::writeBytes(p, "{\"notes\": {\"a\": {"); }, true},
        {"undecodable, alone", [](const QString& p) { test::writeBytes(p, "garbage"); }, false},
    };
    const NoteEnvelope cloudValid = notes(kSource, {{"c", {4, 5}}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(local.path() + QStringLiteral("/Cache")).removeRecursively();
        QDir(cloud.applicationFolder()).removeRecursively();
        const auto store = make();
        c.plant(localPath());
        if (c.withCloud) {
            ASSERT_TRUE(put(cloudPath(), cloudValid));
        }

        auto loaded = test::run(store->load());
        ASSERT_FALSE(loaded.failed()) << loaded.message();
        // The suffix is the manual clock's time in UTC, which has not moved from the start, so the
        // name can be foretold.
        const QString aside = localPath() + QStringLiteral(".corrupt-20260101T000000Z");
        EXPECT_TRUE(QFileInfo::exists(aside));
        if (c.withCloud) {
            EXPECT_EQ(*loaded.value, std::optional<NoteEnvelope>(cloudValid));
            // The cloud copy also takes the place of the file set aside, so the local path is
            // usable again.
            EXPECT_EQ(read(localPath())->notes, cloudValid.notes);
        } else {
            // With no other copy the load succeeds but finds nothing, and no empty file is left in
            // place of the damaged one.
            EXPECT_TRUE(loaded.gaveNothing());
            EXPECT_FALSE(QFileInfo::exists(localPath()));
        }
    }
}

// A local file that is there but cannot be read is no damage: what it holds
// is unknown, so it is neither moved nor written over, not even by the cloud
// copy; once it can be read again, the next save keeps what it holds.
TEST_F(DualStore, AnUnreadableLocalFileStaysAndNothingIsWrittenOverIt)
{
    struct Case {
        const char* name;
        // Makes the local file unreadable; gives the way back.
        std::function<std::function<void()>(const QString&)> plant;
        const char* reason;
    };
    const NoteEnvelope before = notes(kSource, {{"kept", {1, 1}}});
    std::vector<Case> cases = {
        {"a folder in its place",
         [](const QString& p) -> std::function<void()> {
             QDir().mkpath(p);
             return [p] { QDir(p).removeRecursively(); };
         },
         "is a folder"},
    };
    // Root reads files whatever their permission bits say, so this case would not fail as expected
    // there.
    if (::geteuid() != 0) {
        cases.push_back({"no permission",
                         [before](const QString& p) -> std::function<void()> {
                             put(p, before);
                             // Writing stays allowed while reading is not, so a store that skipped
                             // the read could overwrite the file; the test would catch that.
                             QFile::setPermissions(p, QFileDevice::WriteOwner);
                             return [p] { QFile::setPermissions(p, QFileDevice::ReadOwner | QFileDevice::WriteOwner); };
                         },
                         "Permission denied"});
    }
    const NoteEnvelope cloudValid = notes(kSource, {{"c", {4, 5}}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(local.path() + QStringLiteral("/Cache")).removeRecursively();
        QDir(cloud.applicationFolder()).removeRecursively();
        const auto store = make();
        const std::function<void()> restore = c.plant(localPath());
        ASSERT_TRUE(put(cloudPath(), cloudValid));
        // The listing of the whole folder is kept, so a renamed copy or a new file beside the
        // original would show up as well.
        const QStringList beforeLoad = QDir(QFileInfo(localPath()).path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);

        auto loaded = test::run(store->load());
        ASSERT_TRUE(loaded.failed());
        // Rethrowing inside a try gives access to the reason, path and detail, which EXPECT_THROW
        // would not.
        try {
            loaded.rethrow();
        } catch (const UnreadableStoreFileError& error) {
            EXPECT_EQ(error.reason(), UnreadableStoreFileError::Reason::unreadable);
            EXPECT_EQ(error.path(), localPath());
            EXPECT_EQ(error.detail(), c.reason);
        } catch (...) {
            ADD_FAILURE() << "another error";
        }
        EXPECT_TRUE(store->isLocalUnreadable());

        // The save must fail too. Had it gone on, it would have replaced notes nobody has seen, or
        // queued for the cloud a state that lacks them.
        auto saved = test::run(store->save(notes(kSource, {{"new", {2, 2}}})));
        EXPECT_TRUE(saved.failed());
        EXPECT_EQ(QDir(QFileInfo(localPath()).path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), beforeLoad)
            << "nothing moved, nothing written beside it";
        EXPECT_FALSE(store->pendingCloudEnvelope());
        EXPECT_EQ(read(cloudPath()), std::optional<NoteEnvelope>(cloudValid));

        // The same store is used again without a new load, so the save itself has to look at the
        // local file once more.
        restore();
        save(store, 3);
        const auto written = read(localPath());
        ASSERT_TRUE(written);
        EXPECT_EQ(written->notes.at("n").value, 3);
        // Only this case had notes in the file; the folder case had none to keep.
        if (QByteArray(c.name) == "no permission") {
            EXPECT_EQ(written->notes.at("kept").value, 1) << "what the file held is kept";
        }
        EXPECT_FALSE(store->isLocalUnreadable());
    }
}

// A synced copy that cannot be read (a pipe or a folder in its place, one
// too large) is passed over: the local copy stands, and why is logged once
// for each reason, not at every load.
TEST_F(DualStore, ASyncedCopyPassedOverIsLoggedOnceWithItsReason)
{
    QStringList logged;
    g_logged = &logged;
    const QtMessageHandler previous = qInstallMessageHandler(keepStorageLines);
    const NoteEnvelope here = notes(kSource, {{"l", {1, 1}}});
    ASSERT_TRUE(put(localPath(), here));
    QDir().mkpath(QFileInfo(cloudPath()).path());
    // A blocking open of a pipe without a writer waits until one appears, so a store that simply
    // opened the path would hang in the load below.
    ASSERT_EQ(::mkfifo(QFile::encodeName(cloudPath()).constData(), 0600), 0);
    const auto store = make();
    // Three loads meet the same obstacle and should log a single line between them.
    for (int i = 0; i < 3; ++i) {
        auto loaded = test::run(store->load());
        ASSERT_FALSE(loaded.failed()) << loaded.message();
        EXPECT_EQ(*loaded.value, std::optional<NoteEnvelope>(here));
    }
    QFile::remove(cloudPath());
    // A folder in place of the pipe is a new reason, so it earns a second line: four loads, two
    // lines in all.
    QDir().mkpath(cloudPath());
    ASSERT_FALSE(test::run(store->load()).failed());
    // The handler goes back before the list is let go, so no message can arrive for a list that is
    // no longer kept.
    qInstallMessageHandler(previous);
    g_logged = nullptr;
    const QStringList skipped = logged.filter(QStringLiteral("Cloud copy skipped"));
    ASSERT_EQ(skipped.size(), 2) << logged.join(u'\n').toStdString();
    EXPECT_TRUE(skipped[0].contains(cloudPath()) && skipped[0].contains(QStringLiteral("not a regular file")));
    EXPECT_TRUE(skipped[1].contains(QStringLiteral("is a folder")));
}

TEST_F(DualStore, AFirstSaveWithoutALoadKeepsAnUnusableLocalFileAside)
{
    const auto store = make();
    // Planted after the store was made and never loaded, so the first save has to discover the
    // damage itself.
    ASSERT_TRUE(test::writeBytes(localPath(), "what was here"));
    save(store, 1);
    EXPECT_EQ(test::readBytes(localPath() + QStringLiteral(".corrupt-20260101T000000Z")), "what was here");
    EXPECT_EQ(read(localPath())->notes.at("n").value, 1);
    // Once only.
    ASSERT_TRUE(test::writeBytes(localPath(), "later garbage"));
    // The same store does not set a file aside again. Had it done so, "later garbage" would have
    // taken the -2 name that is checked at the end.
    save(store, 2);
    EXPECT_EQ(read(localPath())->notes.at("n").value, 2);

    // A later store finds another damaged file: it goes beside the first one
    // set aside, never over it.
    ASSERT_TRUE(test::writeBytes(localPath(), "damaged again"));
    // A new store checks afresh. The clock has not moved, so the stamp is the same and the name
    // needs the -2 to stay distinct.
    save(make(), 3);
    EXPECT_EQ(test::readBytes(localPath() + QStringLiteral(".corrupt-20260101T000000Z")), "what was here");
    EXPECT_EQ(test::readBytes(localPath() + QStringLiteral(".corrupt-20260101T000000Z-2")), "damaged again");
}

// Each save pushes the write back to eight seconds after itself. Saves at 0, 5 and 10 s make it
// due at 18 s, still ahead of the 20 s limit counted from the first save, so the pause decides.
TEST_F(DualStore, ABurstOfSavesMakesOneCloudWriteEightSecondsAfterTheLast)
{
    const auto store = make();
    for (int t : {0, 5, 10}) {
        advanceTo(std::chrono::seconds(t));
        save(store, t);
        // The local copy at once.
        EXPECT_EQ(read(localPath())->notes.at("n").value, t);
    }
    EXPECT_TRUE(store->pendingCloudEnvelope().has_value());
    // One millisecond before the due time nothing may have happened yet.
    advanceTo(17999ms);
    test::settle();
    EXPECT_EQ(cloudOps.writes, 0);
    EXPECT_FALSE(QFileInfo::exists(cloudPath()));

    advanceTo(18s);
    waitForWrites(store, 1);
    EXPECT_EQ(cloudStamp(), 18);
    // The file holds the last save of the burst, not the first.
    EXPECT_EQ(read(cloudPath())->notes.at("n").value, 10);
    EXPECT_EQ(monitor.lastLocalWriteAt(), m_start + 18s);
    EXPECT_FALSE(store->pendingCloudEnvelope().has_value());
    EXPECT_FALSE(store->cloudFirstPendingAt().has_value());

    // A delay left over from the saves at 0 or 5 s would show here as a second write.
    advanceTo(60s);
    test::settle();
    EXPECT_EQ(cloudOps.writes, 1);
}

// Saves every five seconds never leave the eight-second pause, so the limit from the first
// unwritten save decides. The save at 0 s makes the first write due at 20 s, and the save at 20 s
// opens the next round, due at 40 s, ahead of the 43 s that the last save at 35 s would give.
TEST_F(DualStore, SavesWithoutPauseAreWrittenTwentySecondsAfterTheFirstUnwritten)
{
    const auto store = make();
    for (int t = 0; t < 40; t += 5) {
        advanceTo(std::chrono::seconds(t));
        if (t == 20) {
            // Must come before the save of this round: the write due at 20 s then holds 15, and
            // the flush inside the wait finds nothing newer to take.
            waitForWrites(store, 1);
            EXPECT_EQ(cloudStamp(), 20);
            EXPECT_EQ(read(cloudPath())->notes.at("n").value, 15);
        }
        save(store, t);
    }
    advanceTo(39999ms);
    test::settle();
    EXPECT_EQ(cloudOps.writes, 1);
    advanceTo(40s);
    waitForWrites(store, 2);
    EXPECT_EQ(cloudStamp(), 40);
    EXPECT_EQ(read(cloudPath())->notes.at("n").value, 35);
}

TEST_F(DualStore, NoTimeLeftOfTheLongestDelayMeansAWriteAtOnce)
{
    const auto store = make();
    // With no longest delay there is no time left to wait, so the save below leads to a write
    // without the clock moving, stamped at the same 2 s.
    store->cloudWriteMaxDelay = 0s;
    advanceTo(2s);
    save(store, 1);
    waitForWrites(store, 1);
    EXPECT_EQ(cloudStamp(), 2);
    EXPECT_FALSE(store->pendingCloudEnvelope().has_value());
}

TEST_F(DualStore, AFlushWritesAtOnceAndOnlyWhatIsPending)
{
    const auto store = make();
    // Flushing with nothing pending succeeds and touches no file.
    ASSERT_FALSE(test::run(store->flushPendingCloudWrite()).failed());
    EXPECT_EQ(cloudOps.writes, 0);

    advanceTo(3s);
    save(store, 1);
    // The write is done when the flush has finished, so the count can be checked without waiting.
    ASSERT_FALSE(test::run(store->flushPendingCloudWrite()).failed());
    EXPECT_EQ(cloudOps.writes, 1);
    EXPECT_EQ(cloudStamp(), 3);
    // The delayed write then finds nothing.
    advanceTo(60s);
    test::settle();
    EXPECT_EQ(cloudOps.writes, 1);
}

TEST_F(DualStore, WithoutAContainerOnlyTheLocalFileIsWrittenUntilOneAppears)
{
    QStringList logged;
    g_logged = &logged;
    const QtMessageHandler previous = qInstallMessageHandler(keepStorageLines);
    std::shared_ptr<NoteDualStore> store;
    // Taken away before the store is made, so the store starts out with the local file alone.
    ASSERT_TRUE(cloud.takeAway());
    store = make();
    EXPECT_FALSE(store->usesICloud());
    save(store, 1);
    // Nothing is queued for a container that is not there, so there is no old state to write when
    // one appears.
    EXPECT_FALSE(store->pendingCloudEnvelope().has_value());
    advanceTo(30s);
    test::settle();
    EXPECT_EQ(cloudOps.writes, 0);
    ASSERT_TRUE(cloud.bringBack());
    // The save itself notices the container. No new store or load is needed.
    save(store, 2);
    EXPECT_TRUE(store->usesICloud());
    EXPECT_TRUE(store->pendingCloudEnvelope().has_value());
    save(store, 3);
    // The last save was at 30 s, so the write is due eight seconds later.
    advanceTo(38s);
    waitForWrites(store, 1);
    EXPECT_EQ(read(cloudPath())->notes.at("n").value, 3);
    qInstallMessageHandler(previous);
    g_logged = nullptr;
    // Both saves after the return find the container, yet attaching is logged once. The count
    // matches whole lines.
    EXPECT_EQ(logged.count(QStringLiteral("Dual notes iCloud attached")), 1);
}

TEST_F(DualStore, WithoutASyncedFolderOnlyAChangeOfTheLocalFileCountsAsAChange)
{
    // Replaced before the store is made, so neither the store nor its factory gets a synced folder
    // to work with.
    environment.syncedFolder = SyncedFolder();
    ASSERT_TRUE(put(localPath(), notes(kSource, {{"n", {1, 1}}})));
    const auto store = make();
    ASSERT_FALSE(store->usesICloud());
    auto loaded = test::run(store->load());
    ASSERT_FALSE(loaded.failed()) << loaded.message();

    // Nothing changed since the load: no synced copy to look at either.
    auto unchanged = test::run(store->changedSinceLastLoad());
    ASSERT_TRUE(unchanged.finished && !unchanged.failed()) << unchanged.message();
    EXPECT_FALSE(*unchanged.value);

    // Another process writes the local file.
    test::settle();
    // The extra note makes the file differ in length as well as in content.
    ASSERT_TRUE(put(localPath(), notes(kSource, {{"n", {2, 2}}, {"m", {3, 3}}})));
    auto changed = test::run(store->changedSinceLastLoad());
    ASSERT_TRUE(changed.finished && !changed.failed()) << changed.message();
    EXPECT_TRUE(*changed.value);
}

TEST_F(DualStore, AFailedLocalSaveSchedulesNothing)
{
    // Declared ahead of the store, so it outlives the store that uses it through the environment.
    NoLocalWrites failing;
    environment.fileOps = &failing;
    const auto store = make();
    auto saved = test::run(store->save(notes(kSource, {{"n", {1, 1}}})));
    ASSERT_TRUE(saved.failed());
    EXPECT_THROW(saved.rethrow(), platform::FileWriteError);
    // The cloud must not get ahead of the local file, so a failed local save leaves nothing to
    // write there even after the delay has passed.
    EXPECT_FALSE(store->pendingCloudEnvelope().has_value());
    advanceTo(30s);
    test::settle();
    EXPECT_EQ(cloudOps.writes, 0);
}

TEST_F(DualStore, AFailedCloudWriteIsDroppedAndTheNextSaveWritesTheCurrentState)
{
    const auto store = make();
    save(store, 1);
    cloudOps.failing = true;
    // The flush reports success although the rename failed: a cloud write that fails is not passed
    // on to the caller.
    ASSERT_FALSE(test::run(store->flushPendingCloudWrite()).failed());
    // The envelope is dropped rather than retried, and the temporary file is cleared away too.
    EXPECT_FALSE(store->pendingCloudEnvelope().has_value());
    EXPECT_FALSE(QFileInfo::exists(cloudPath()));
    EXPECT_FALSE(QFileInfo::exists(cloudPath() + QStringLiteral(".tmp")));

    cloudOps.failing = false;
    save(store, 2);
    // The clock has stood still so far, so the second save is due at 8 s, and its write carries
    // the current notes.
    advanceTo(8s);
    waitForWrites(store, 1);
    EXPECT_EQ(read(cloudPath())->notes.at("n").value, 2);
}

TEST_F(DualStore, RemovingDropsThePendingWriteAndBothFiles)
{
    const auto store = make();
    save(store, 1);
    ASSERT_FALSE(test::run(store->flushPendingCloudWrite()).failed());
    // Now both files exist and a newer write is pending, so the removal has all three to deal
    // with.
    save(store, 2);
    ASSERT_FALSE(test::run(store->remove()).failed());
    EXPECT_FALSE(QFileInfo::exists(localPath()));
    EXPECT_FALSE(QFileInfo::exists(cloudPath()));
    // Well past both delays: a write that survived the removal would bring the cloud file back.
    advanceTo(60s);
    test::settle();
    EXPECT_FALSE(QFileInfo::exists(cloudPath()));
}

TEST_F(DualStore, AStoreDroppedWithAPendingWriteLeavesQuietly)
{
    {
        const auto store = make();
        save(store, 1);
    }
    // The store is gone when its write falls due. Neither its destruction nor anything left on the
    // clock may write the pending envelope.
    advanceTo(60s);
    test::settle();
    EXPECT_EQ(cloudOps.writes, 0);
}

} // namespace
} // namespace pq::storage
