// The statistics store over real files, with a stand-in server, and then
// with the real client against an HTTPS server on 127.0.0.1.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <map>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <qcoro/qcorotask.h>
#include <qcoro/qcorotimer.h>

#include "platform/core/clock.h"
#include "platform/core/defaultsstore.h"
#include "platform/core/manualclock.h"
#include "stats/cleanupstatscodec.h"
#include "stats/store/cleanupstatsstore.h"
#include "stats/store/dualcleanupstatsstore.h"
#include "stats/support/statstestsupport.h"
#include "stats/upload/cleanupstatsclient.h"
#include "storage/stores/storeproblems.h"
#include "support/loopbackhttpserver.h"
#include "support/qtwait.h"
#include "support/testcertificates.h"

namespace pq::stats {
namespace {

using test::at;

// Stands in for the server and counts what the store asks of it. Tests read the counters to prove
// that a pass ran or did not, and fill the refuse set to leave events pending.
class FakeSharing final : public CleanupSharingService {
public:
    // The envelope is taken by value, so the coroutine works on its own copy while it is suspended
    // and the store may change its envelope meanwhile.
    QCoro::Task<std::vector<std::string>> uploadPendingEvents(CleanupStatsEnvelope envelope) override
    {
        ++uploadCalls;
        std::vector<std::string> accepted;
        if (!envelope.shareOptIn)
            co_return accepted;
        for (const CleanupEvent& event : envelope.events) {
            const bool pending = std::find(envelope.pendingShareEventIds.begin(), envelope.pendingShareEventIds.end(),
                                           event.eventId) != envelope.pendingShareEventIds.end();
            // Only pending removals are posted. An event that merely sorted photos into an album
            // is passed over even if it is listed as pending.
            if (!pending || !isRemoval(event.disposition))
                continue;
            // The pause hands control back to the event loop between events, so other work of the
            // store can run in the middle of an upload, as it would with a real network.
            co_await QCoro::sleepFor(std::chrono::milliseconds(5));
            // Every attempt is counted, also one that is then refused; only accepted ids are
            // returned to the store, which is how it learns what to take off its pending list.
            ++posts[event.eventId];
            if (!refuse.contains(event.eventId))
                accepted.push_back(event.eventId);
        }
        co_return accepted;
    }
    QCoro::Task<std::optional<CleanupCommunitySummary>> fetchCommunitySummary() override
    {
        ++summaryCalls;
        co_return summary;
    }
    int uploadCalls = 0;
    int summaryCalls = 0;
    std::map<std::string, int> posts;
    std::set<std::string> refuse;
    std::optional<CleanupCommunitySummary> summary = CleanupCommunitySummary{10, 20, {}};
};

// A backend whose load reads the files at once, as the real one does, but
// hands its result over only when the test lets it go.
class GatedBackend final : public CleanupStatsBackend {
public:
    explicit GatedBackend(std::unique_ptr<CleanupStatsBackend> inner) : m_inner(std::move(inner)) {}
    QCoro::Task<std::optional<CleanupStatsEnvelope>> load() override
    {
        // The files are read before the wait. Whatever the store does while the gate is closed is
        // therefore missing from the result, and the store has to reconcile the two.
        std::optional<CleanupStatsEnvelope> loaded = co_await m_inner->load();
        while (!*released)
            co_await QCoro::sleepFor(std::chrono::milliseconds(5));
        co_return loaded;
    }
    // Saving, deleting and the list of files set aside pass straight through; only the load is
    // held back.
    QCoro::Task<> save(CleanupStatsEnvelope envelope) override { return m_inner->save(std::move(envelope)); }
    QCoro::Task<> deleteAll() override { return m_inner->deleteAll(); }
    std::vector<CleanupStatsSetAside> takeSetAside() override { return m_inner->takeSetAside(); }
    // A test opens the gate by setting this flag through the raw pointer it gets from makeStore.
    // Until then the store cannot become idle.
    std::shared_ptr<bool> released = std::make_shared<bool>(false);

private:
    std::unique_ptr<CleanupStatsBackend> m_inner;
};

CleanupContribution contribution(std::string uri, CleanupSourceKind kind, std::optional<std::int64_t> bytes)
{
    return CleanupContribution{std::move(uri), kind, "2026-03-01", std::nullopt, std::nullopt, bytes};
}

// p2 has no known size. It must still count as a photo, but add nothing to the bytes and be
// reported as one item of unknown size. The known sizes are 100, 50 and 70, together 220.
const std::vector<CleanupContribution> commitContributions{
    contribution("p1", CleanupSourceKind::applePhotos, 100), contribution("p2", CleanupSourceKind::applePhotos, std::nullopt),
    contribution("f1", CleanupSourceKind::localFolders, 50), contribution("f2", CleanupSourceKind::localFolders, 70)};

// Gives each test an application folder and a synced folder of its own, and helpers to build a
// store over them and to read or plant either file. The sharing service is a member, so it
// outlives the stores that tests create in their bodies and that hold on to it.
class CleanupStatsStoreTest : public ::testing::Test {
protected:
    QString localPath() const { return QDir(local.path()).filePath("cleanup-stats.json"); }
    // The synced copy, in the application's folder of the synced folder.
    QString cloudPath() const { return QDir(cloud.path()).filePath("Pelloquintar/cleanup-stats.json"); }
    storage::SyncedFolder synced() const { return storage::SyncedFolder(cloud.path()); }

    // Without a gate the store is returned with its first load finished. With a gate it is
    // returned while the load is still held, and the test must release the gate before it calls
    // settle, or settle runs into its time limit.
    std::unique_ptr<CleanupStatsStore> makeStore(CleanupSharingService& service, GatedBackend** gate = nullptr)
    {
        std::unique_ptr<CleanupStatsBackend> backend = DualCleanupStatsStore::make(local.path(), synced(), platform::Clock::system());
        if (gate) {
            // The raw pointer is taken before ownership moves on to the store, so it is valid only
            // as long as that store lives.
            auto gated = std::make_unique<GatedBackend>(std::move(backend));
            *gate = gated.get();
            backend = std::move(gated);
        }
        auto store = std::make_unique<CleanupStatsStore>(localPath(), std::move(backend), service, platform::Clock::system());
        if (!gate)
            settle(*store);
        return store;
    }
    static void settle(const CleanupStatsStore& store)
    {
        // The store works through the event loop, so waiting means running that loop until the
        // store reports that nothing is under way. Files and counters should be checked only after
        // this.
        ASSERT_TRUE(pq::test::processEventsUntil([&] { return store.isIdle(); }));
    }
    // An empty result stands for a file that cannot be opened as well as for one that cannot be
    // decoded, so callers that dereference it at once rely on a finished save.
    std::optional<CleanupStatsEnvelope> file(const QString& path) const
    {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return std::nullopt;
        return decodeCleanupStatsEnvelope(f.readAll().toStdString());
    }
    void put(const QString& path, const CleanupStatsEnvelope& e)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray::fromStdString(encodeCleanupStatsEnvelope(e)));
    }

    QTemporaryDir local;
    QTemporaryDir cloud;
    // The application's folder must exist in the synced folder before a test plants a file there.
    // The member is declared after the temporary folder because its initialiser uses that folder's
    // path.
    const bool m_cloudMade = QDir(cloud.path()).mkpath(QStringLiteral("Pelloquintar"));
    FakeSharing sharing;
};

TEST_F(CleanupStatsStoreTest, FirstStartIsFreshAndWritesNothing)
{
    auto store = makeStore(sharing);
    // The store has a usable identity in memory from the start, but a start alone is no reason to
    // create files or to contact the sharing service.
    EXPECT_FALSE(store->envelope().contributorId.empty());
    EXPECT_FALSE(store->envelope().shareOptIn);
    EXPECT_FALSE(QFile::exists(localPath()));
    EXPECT_FALSE(QFile::exists(cloudPath()));
    EXPECT_EQ(sharing.uploadCalls + sharing.summaryCalls, 0);
}

TEST_F(CleanupStatsStoreTest, RecordCommitCases)
{
    using D = CleanupDisposition;
    // The two dispositions say what the commit did with library photos and with folder files. An
    // empty one means that kind was not handled, so its files add no event even when they are
    // listed as committed.
    struct Case {
        const char* name;
        std::set<std::string> committed;
        std::optional<D> photos;
        std::optional<D> folders;
        std::vector<CleanupSourceKind> kinds; // of the new events, in order
        std::optional<CleanupImpact> impact;
    };
    // In the row with both removed, 100 + 50 + 70 gives 220 bytes for four items, one of unknown
    // size, and the impact is labelled deleted although the folder files were trashed. In the last
    // row the album photo adds an event but not an impact: only f1 counts, with 50 bytes. An album
    // alone reports its two photos with no bytes saved.
    const std::vector<Case> cases{
        {"nothing committed", {}, D::deleted, D::trashed, {}, std::nullopt},
        {"unknown uris", {"x"}, D::deleted, D::trashed, {}, std::nullopt},
        {"library only", {"p1", "p2"}, D::deleted, std::nullopt, {CleanupSourceKind::applePhotos}, CleanupImpact{2, 100, 1, D::deleted}},
        {"both removed", {"p1", "p2", "f1", "f2"}, D::deleted, D::trashed,
         {CleanupSourceKind::applePhotos, CleanupSourceKind::localFolders}, CleanupImpact{4, 220, 1, D::deleted}},
        {"folders without disposition", {"f1", "f2"}, D::deleted, std::nullopt, {}, std::nullopt},
        {"album only", {"p1", "p2"}, D::album, std::nullopt, {CleanupSourceKind::applePhotos}, CleanupImpact{2, 0, 0, D::album}},
        {"sorted and removed", {"p1", "f1"}, D::album, D::trashed,
         {CleanupSourceKind::applePhotos, CleanupSourceKind::localFolders}, CleanupImpact{1, 50, 0, D::trashed}},
    };
    for (const Case& c : cases) {
        // The rows share the fixture's folders. Without removing both copies a new store would
        // load the events of the row before, and the event counts would be off.
        QFile::remove(localPath());
        QFile::remove(cloudPath());
        auto store = makeStore(sharing);
        store->recordCommit(commitContributions, c.committed, c.photos, c.folders, at("2026-03-10T09:30:00Z"));
        settle(*store);
        ASSERT_EQ(store->envelope().events.size(), c.kinds.size()) << c.name;
        for (std::size_t i = 0; i < c.kinds.size(); ++i)
            EXPECT_EQ(store->envelope().events[i].sourceKind, c.kinds[i]) << c.name;
        EXPECT_EQ(store->lastImpact(), c.impact) << c.name;
        // A commit that adds no event must not cause a save either.
        EXPECT_EQ(QFile::exists(localPath()), !c.kinds.empty()) << c.name;
        // Sharing is off in all rows, so new events are not queued for upload.
        EXPECT_TRUE(store->envelope().pendingShareEventIds.empty()) << c.name;
    }
}

TEST_F(CleanupStatsStoreTest, SharingMarksAcceptedEventsAndKeepsRefusedOnesPending)
{
    auto store = makeStore(sharing);
    // This gives event 0, the album. The next commit gives event 1 for the photo and event 2 for
    // the folder file; the ids below are picked by these positions.
    store->recordCommit(commitContributions, {"p1"}, CleanupDisposition::album, std::nullopt, at("2026-03-01T00:00:00Z"));
    store->recordCommit(commitContributions, {"p1", "f1"}, CleanupDisposition::deleted, CleanupDisposition::trashed,
                        at("2026-03-02T00:00:00Z"));
    settle(*store);
    const std::string albumId = store->envelope().events[0].eventId;
    const std::string refusedId = store->envelope().events[2].eventId;
    sharing.refuse = {refusedId};
    // Everything was recorded before sharing was switched on, so switching it on has to queue the
    // earlier removals as well and start a pass.
    store->setShareOptIn(true, at("2026-03-03T00:00:00Z"));
    settle(*store);
    EXPECT_EQ(store->envelope().pendingShareEventIds, std::vector<std::string>{refusedId});
    EXPECT_FALSE(sharing.posts.contains(albumId));
    // Refused once by the first pass and once more by the pass that the
    // first one's acceptance started; then the chain ends.
    EXPECT_EQ(sharing.posts[refusedId], 2);
    EXPECT_EQ(store->communitySummary(), (CleanupCommunitySummary{10, 20, {}}));
    // The list in the file must match the one in memory, or the accepted event would be sent again
    // after a restart.
    EXPECT_EQ(file(localPath())->pendingShareEventIds, std::vector<std::string>{refusedId});

    // Switching again on while on changes nothing.
    const auto before = store->envelope();
    store->setShareOptIn(true, at("2026-04-01T00:00:00Z"));
    // Whole envelopes are compared, so the time of the choice must not move either. A newer time
    // would give this copy the upper hand in a later merge without a real change of mind.
    EXPECT_EQ(store->envelope(), before);

    store->setShareOptIn(false, at("2026-03-04T00:00:00Z"));
    settle(*store);
    // Switching off empties the queue, including the refused event, but the summary already
    // fetched stays available.
    EXPECT_TRUE(store->envelope().pendingShareEventIds.empty());
    EXPECT_TRUE(store->communitySummary().has_value());
    // The counters are noted before the refresh so that the checks below prove the refresh made no
    // call at all while sharing is off.
    const int uploads = sharing.uploadCalls;
    const int summaries = sharing.summaryCalls;
    QCoro::waitFor(store->refreshSharing());
    EXPECT_EQ(sharing.uploadCalls, uploads);
    EXPECT_EQ(sharing.summaryCalls, summaries);
}

TEST_F(CleanupStatsStoreTest, MarkSharedRemovesOnlyPendingIds)
{
    auto store = makeStore(sharing);
    const auto before = store->envelope();
    // An empty list is no change: the envelope keeps its time and no file appears.
    store->markShared({}, at("2026-03-05T00:00:00Z"));
    EXPECT_EQ(store->envelope(), before);
    settle(*store);
    EXPECT_FALSE(QFile::exists(localPath()));
    store->markShared({"nope"}, at("2026-03-05T00:00:00Z"));
    settle(*store);
    // An id that is not pending removes nothing, but the call still stamps the envelope with its
    // time and saves it.
    EXPECT_EQ(store->envelope().updatedAt, at("2026-03-05T00:00:00Z"));
    EXPECT_TRUE(QFile::exists(localPath()));
}

TEST_F(CleanupStatsStoreTest, ResetWritesTheStampedFreshEnvelopeOverBothCopies)
{
    auto store = makeStore(sharing);
    store->setShareOptIn(true, at("2026-03-01T00:00:00Z"));
    store->recordCommit(commitContributions, {"p1"}, CleanupDisposition::deleted, std::nullopt, at("2026-03-02T00:00:00Z"));
    settle(*store);
    const std::string oldId = store->envelope().contributorId;
    // Both must be present before the reset, otherwise finding them gone afterwards would prove
    // nothing.
    ASSERT_TRUE(store->lastImpact() && store->communitySummary());
    // The synced copy from before the reset is kept here, to be planted later as if another
    // machine had written it.
    const CleanupStatsEnvelope oldCloud = *file(cloudPath());

    store->resetStatistics(at("2026-03-03T00:00:00Z"));
    settle(*store);
    EXPECT_FALSE(store->lastImpact());
    EXPECT_FALSE(store->communitySummary());
    EXPECT_NE(store->envelope().contributorId, oldId);
    EXPECT_FALSE(store->envelope().shareOptIn);
    EXPECT_EQ(store->snapshot().photosRemoved, 0);
    // The reset has to reach both files, with its stamp. A synced copy left as it was would offer
    // the old history at the next load.
    for (const QString& path : {localPath(), cloudPath()}) {
        const auto written = file(path);
        ASSERT_TRUE(written);
        EXPECT_EQ(written->contributorId, store->envelope().contributorId);
        EXPECT_EQ(written->resetAt, at("2026-03-03T00:00:00Z"));
        EXPECT_TRUE(written->events.empty());
    }

    // Another machine's older copy does not bring the old history back.
    put(cloudPath(), oldCloud);
    // The first store still exists, so the restarted one gets its own service and the two do not
    // share counters.
    FakeSharing other;
    auto restarted = makeStore(other);
    // The new store merges the stamped local file with the old synced one. The stamp wins over the
    // older creation date, so neither the old id nor the old events return.
    EXPECT_EQ(restarted->envelope().contributorId, store->envelope().contributorId);
    EXPECT_TRUE(restarted->envelope().events.empty());
}

TEST_F(CleanupStatsStoreTest, ACommitDuringTheFirstLoadIsAppliedOnTopOfTheLoadedCopy)
{
    // Only the synced folder holds a copy, so the store begins with a fresh identity of its own
    // until the load delivers this one.
    CleanupStatsEnvelope cloudCopy = CleanupStatsEnvelope::fresh(at("2025-01-01T00:00:00Z"));
    cloudCopy.events = {test::event("CLOUD", "2026-01-05T00:00:00Z", 7)};
    put(cloudPath(), cloudCopy);
    GatedBackend* gate = nullptr;
    auto store = makeStore(sharing, &gate);
    ASSERT_TRUE(store->isInitialLoadRunning());
    store->recordCommit(commitContributions, {"p1"}, CleanupDisposition::deleted, std::nullopt, at("2026-03-02T00:00:00Z"));
    // The event is already visible in memory while the load is held. Its id is generated, so it is
    // noted here to find the same event again after the load.
    const std::string mine = store->envelope().events.back().eventId;
    *gate->released = true;
    settle(*store);
    EXPECT_FALSE(store->isInitialLoadRunning());
    // The temporary identity the store started with gives way to the loaded history, and the
    // commit moves over to it.
    EXPECT_EQ(store->envelope().contributorId, cloudCopy.contributorId);
    EXPECT_EQ(test::idsOf(store->envelope().events), (std::vector<std::string>{"CLOUD", mine}));
    EXPECT_EQ(test::idsOf(file(localPath())->events), (std::vector<std::string>{"CLOUD", mine}));
    // 7 photos from the synced copy and 1 from the commit. A load that simply replaced the
    // envelope would leave 7.
    EXPECT_EQ(store->snapshot().photosRemoved, 8);
}

TEST_F(CleanupStatsStoreTest, AnEventSentInThisRunIsNotSentAgainWhenAMergedCopyListsItAsPending)
{
    // The local file says shared and pending; the cloud copy lists the same
    // event as pending too (written before this machine's upload).
    CleanupStatsEnvelope start = CleanupStatsEnvelope::fresh(at("2025-01-01T00:00:00Z"));
    start.shareOptIn = true;
    start.events = {test::event("E1", "2026-01-05T00:00:00Z", 2)};
    start.pendingShareEventIds = {"E1"};
    // Both files are planted before the store is made, so the copy read at the start and the one
    // held at the gate list E1 as pending alike.
    put(localPath(), start);
    put(cloudPath(), start);
    GatedBackend* gate = nullptr;
    auto store = makeStore(sharing, &gate);
    // The application start's pass runs on the synchronously read copy.
    QCoro::waitFor(store->refreshSharing());
    EXPECT_EQ(sharing.posts["E1"], 1);
    // The load read both copies before that pass, and they list E1 as pending.
    *gate->released = true;
    settle(*store);
    // The merged copy says that E1 is pending, but the store remembers what it sent in this run.
    // It takes the id off the list again, in memory and in the file, and does not post it a second
    // time.
    EXPECT_EQ(sharing.posts["E1"], 1);
    EXPECT_TRUE(store->envelope().pendingShareEventIds.empty());
    EXPECT_TRUE(file(localPath())->pendingShareEventIds.empty());
}

// This machine's file that cannot be read: it is told, nothing is written
// over it, and the commits of this run wait in memory; once the file reads
// again, they are applied on top of what it holds and saved.
// A load can end before the store is given its board (its worker done
// before the constructor returns): what it found is told on the board.
TEST_F(CleanupStatsStoreTest, AProblemFoundBeforeTheBoardIsGivenIsToldOnIt)
{
    // Its load ends in an error without ever suspending, which forces the order this test needs:
    // the failure is known while the store is still being constructed.
    class UnreadableAtOnce final : public CleanupStatsBackend {
    public:
        explicit UnreadableAtOnce(QString path) : m_path(std::move(path)) {}
        QCoro::Task<std::optional<CleanupStatsEnvelope>> load() override
        {
            // The co_return after the throw is not reached but makes this function a coroutine.
            // Without it the exception would leave the call directly and not be delivered through
            // the awaited task.
            throw CleanupStatsUnreadableError(m_path, QStringLiteral("is a folder"));
            co_return std::nullopt;
        }
        QCoro::Task<> save(CleanupStatsEnvelope) override { co_return; }
        QCoro::Task<> deleteAll() override { co_return; }

    private:
        QString m_path;
    };
    CleanupStatsStore store(localPath(), std::make_unique<UnreadableAtOnce>(localPath()), sharing,
                            platform::Clock::system());
    // The state is set before any board exists, so the store has to keep the problem and pass it
    // on when the board is given.
    ASSERT_TRUE(store.isLocalFileUnreadable());
    storage::StoreProblems problems;
    store.setProblemBoard(&problems);
    ASSERT_EQ(problems.problems().size(), 1u);
    EXPECT_EQ(problems.problems()[0].kind, storage::StoreProblems::Kind::unreadable);
    EXPECT_TRUE(problems.problems()[0].message.contains(localPath()));
    settle(store);
}

TEST_F(CleanupStatsStoreTest, AnUnreadableFileKeepsTheCommitsInMemoryUntilItReads)
{
    struct Case {
        const char* name;
        // Makes the file at the given path unreadable and returns the function that undoes it. The
        // planting must come before the store is constructed, since that is when the file is first
        // read.
        std::function<std::function<void()>(const QString&)> plant;
        // The file held statistics before.
        bool held;
    };
    CleanupStatsEnvelope before = CleanupStatsEnvelope::fresh(at("2025-01-01T00:00:00Z"));
    before.events = {test::event("OLD", "2026-01-05T00:00:00Z", 2)};
    std::vector<Case> cases = {
        {"a folder in its place",
         [](const QString& path) -> std::function<void()> {
             // A folder with the file's own name exists but cannot be read as a file, which is
             // different from a missing file. Nothing was stored there, so only the new commit is
             // expected afterwards.
             QDir().mkpath(path);
             return [path] { QDir(path).removeRecursively(); };
         },
         false},
    };
    // Root may read a file whatever its permission bits say, so this case would not fail to read
    // there and is left out.
    if (::geteuid() != 0) {
        cases.push_back({"no permission",
                         [this, before](const QString& path) -> std::function<void()> {
                             put(path, before);
                             // The owner keeps the right to write but not to read. The store could
                             // overwrite the file without seeing what it holds, which is the very
                             // loss this test guards against.
                             QFile::setPermissions(path, QFileDevice::WriteOwner);
                             return [path] {
                                 QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
                             };
                         },
                         true});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The row before has saved a synced copy, whose event would otherwise be loaded here and
        // raise the count.
        QFile::remove(cloudPath());
        const std::function<void()> restore = c.plant(localPath());
        // Declared before the store, so the board is still there while the store is destroyed.
        storage::StoreProblems problems;
        platform::Clock& clock = platform::Clock::system();
        CleanupStatsStore store(localPath(), DualCleanupStatsStore::make(local.path(), synced(), clock), sharing, clock);
        store.setProblemBoard(&problems);
        settle(store);
        ASSERT_TRUE(store.isLocalFileUnreadable());
        ASSERT_EQ(problems.problems().size(), 1u);
        EXPECT_EQ(problems.problems()[0].kind, storage::StoreProblems::Kind::unreadable);
        EXPECT_TRUE(problems.problems()[0].message.contains(localPath()));

        store.recordCommit(commitContributions, {"p1"}, CleanupDisposition::deleted, std::nullopt,
                           at("2026-03-02T00:00:00Z"));
        settle(store);
        EXPECT_EQ(store.envelope().events.size(), 1u) << "counted in memory";
        EXPECT_FALSE(QFile::exists(cloudPath())) << "nothing written anywhere";
        // Unreadable is not the same as damaged: the file may be sound, so it must stay in its
        // place and not be moved aside.
        EXPECT_FALSE(QFile::exists(localPath() + ".damaged"));
        EXPECT_TRUE(store.isLocalFileUnreadable());

        restore();
        // The flush reads the file again before it writes. Only after that succeeds are the
        // commits waiting in memory applied and saved, and the problem taken off the board.
        QCoro::waitFor(store.flush());
        EXPECT_FALSE(store.isLocalFileUnreadable());
        EXPECT_TRUE(problems.problems().empty());
        const auto written = file(localPath());
        ASSERT_TRUE(written);
        // Where the file held OLD, the result is OLD and the new commit. One event would mean that
        // the old statistics were overwritten.
        EXPECT_EQ(written->events.size(), c.held ? 2u : 1u);
        EXPECT_EQ(store.envelope().events.size(), c.held ? 2u : 1u);
        if (c.held) {
            EXPECT_EQ(written->contributorId, before.contributorId);
        }
        // Clears the path for the next row, which plants its own obstacle there.
        QFile::remove(localPath());
    }
}

// A full disk: the failed save is told; flushing after space came back
// writes the statistics and clears the problem.
TEST_F(CleanupStatsStoreTest, AFailedSaveIsToldAndTriedAgainAtTheFlush)
{
    // Lets files be opened but fails the writing of their content, so a save breaks off after its
    // temporary file may already exist.
    class FillingDisk : public platform::FileOps {
    public:
        ssize_t write(int fd, const void* data, std::size_t size) override
        {
            if (full) {
                errno = ENOSPC;
                return -1;
            }
            return FileOps::write(fd, data, size);
        }
        // Atomic because the test changes the flag while file work may be running on another
        // thread.
        std::atomic<bool> full = false;
    } disk;
    storage::StoreProblems problems;
    CleanupStatsStore store(localPath(),
                            DualCleanupStatsStore::make(local.path(), storage::SyncedFolder(), platform::Clock::system(), disk),
                            sharing, platform::Clock::system());
    store.setProblemBoard(&problems);
    settle(store);
    // Set only after the first load has settled, so the fault hits the save and nothing before it.
    disk.full = true;
    store.recordCommit(commitContributions, {"p1"}, CleanupDisposition::deleted, std::nullopt, at("2026-03-02T00:00:00Z"));
    QCoro::waitFor(store.flush());
    ASSERT_TRUE(store.saveError());
    EXPECT_TRUE(store.saveError()->contains(QString::fromLocal8Bit(std::strerror(ENOSPC))));
    ASSERT_EQ(problems.problems().size(), 1u);
    EXPECT_EQ(problems.problems()[0].kind, storage::StoreProblems::Kind::saveFailed);
    // A failed save must leave neither a partly written statistics file nor its temporary file
    // behind.
    EXPECT_FALSE(QFile::exists(localPath()));
    EXPECT_FALSE(QFile::exists(localPath() + ".tmp"));

    disk.full = false;
    // No new commit is made here. The flush alone must know that the earlier one is still unsaved.
    QCoro::waitFor(store.flush());
    EXPECT_FALSE(store.saveError());
    EXPECT_TRUE(problems.problems().empty());
    ASSERT_TRUE(file(localPath()));
    EXPECT_EQ(file(localPath())->events.size(), 1u);
}

// A damaged file is moved aside at the first save and the store says where.
TEST_F(CleanupStatsStoreTest, ADamagedFileIsKeptAsideAndTold)
{
    QFile damaged(localPath());
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    // The text stops right after the opening of the event list, so it holds no whole event to
    // salvage and the one new commit is all that is expected at the end.
    damaged.write("{\"events\": [");
    damaged.close();
    storage::StoreProblems problems;
    CleanupStatsStore store(localPath(), DualCleanupStatsStore::make(local.path(), storage::SyncedFolder(), platform::Clock::system()),
                            sharing, platform::Clock::system());
    store.setProblemBoard(&problems);
    // The commit is recorded without waiting for the load, so it must hold up whether the damage
    // has been noticed by then or not.
    store.recordCommit(commitContributions, {"p1"}, CleanupDisposition::deleted, std::nullopt, at("2026-03-02T00:00:00Z"));
    QCoro::waitFor(store.flush());
    ASSERT_EQ(problems.problems().size(), 1u);
    EXPECT_EQ(problems.problems()[0].kind, storage::StoreProblems::Kind::setAside);
    EXPECT_TRUE(problems.problems()[0].message.contains(localPath() + ".damaged"));
    // A file set aside is told to the user but does not count as a failure, since the new file
    // could be written.
    EXPECT_FALSE(problems.hasFailures());
    ASSERT_TRUE(file(localPath()));
    EXPECT_EQ(file(localPath())->events.size(), 1u);
}

TEST_F(CleanupStatsStoreTest, WithoutABackendTheStoreWorksInMemory)
{
    // No path and no backend: there is nothing to load or save, and the store must still become
    // idle and count commits.
    CleanupStatsStore store(QString(), nullptr, sharing, platform::Clock::system());
    store.recordCommit(commitContributions, {"p1"}, CleanupDisposition::deleted, std::nullopt, at("2026-03-02T00:00:00Z"));
    settle(store);
    EXPECT_EQ(store.envelope().events.size(), 1u);
    EXPECT_FALSE(QFile::exists(localPath()));
}

// The writes of the statistics refused as a fault refuses them: every write
// through the seam (a read-only folder, a full disk), or only those of the
// statistics file itself (`only`: its path), its journal left alone.
class FaultyDisk : public platform::FileOps {
public:
    int open(const char* path, int flags, mode_t mode) override
    {
        // Opening for reading still works, so the fault hits changes only. The flags are tested by
        // their bits because plain reading has none of these set.
        if ((flags & (O_WRONLY | O_RDWR | O_CREAT)) && refuses(path))
            return fail();
        return FileOps::open(path, flags, mode);
    }
    ssize_t write(int fd, const void* data, std::size_t size) override
    {
        // A write has only a descriptor and no path, so it is refused only when all writes are.
        // With a single path set, the fault shows at opening or renaming.
        return refuses(nullptr) ? fail() : FileOps::write(fd, data, size);
    }
    // The target decides, not the source: a temporary file moved over the statistics file is a
    // change to the statistics file.
    int rename(const char* from, const char* to) override { return refuses(to) ? fail() : FileOps::rename(from, to); }
    int renameNoReplace(const char* from, const char* to) override
    {
        return refuses(to) ? fail() : FileOps::renameNoReplace(from, to);
    }
    int link(const char* from, const char* to) override { return refuses(to) ? fail() : FileOps::link(from, to); }
    int unlink(const char* path) override { return refuses(path) ? fail() : FileOps::unlink(path); }
    int mkdir(const char* path, mode_t mode) override { return refuses(path) ? fail() : FileOps::mkdir(path, mode); }

    // Zero means no fault, and any other value is the errno reported. Resetting it to zero ends
    // the fault even if a path is still set.
    std::atomic<int> error = 0;
    QByteArray only;

private:
    bool refuses(const char* path) const
    {
        if (error == 0)
            return false;
        if (only.isEmpty())
            return true;
        // The comparison is by prefix, so names built by adding an ending to the path, such as
        // .tmp or .damaged, are refused along with the file itself.
        return path && QByteArray(path).startsWith(only);
    }
    int fail() const
    {
        errno = error;
        return -1;
    }
};

// A commit of nine photos meets a fault of the statistics' files: after the
// fault is gone (the store tries again by itself, or the next start reads
// the journal), the statistics count the nine photos, once, also at the
// start after that; nothing damaged is removed.
TEST_F(CleanupStatsStoreTest, AfterAFaultTheStatisticsCountEveryPhotoOnceAndKeepWhatWasDamaged)
{
    // The first two faults end while the store is still running and test its own retry. The three
    // for the journal damage it between two runs, and the last one has the synced file damaged
    // from the beginning.
    enum class Fault { readOnlyFolder, fullDisk, journalCutByOneByte, journalOversize, journalNestedDeeply,
                       damagedSyncedFile };
    struct Row {
        const char* name;
        Fault fault;
    };
    const std::vector<Row> rows = {
        {"read-only folder", Fault::readOnlyFolder},
        {"full disk", Fault::fullDisk},
        {"journal cut by one byte", Fault::journalCutByOneByte},
        {"journal over 16 MB", Fault::journalOversize},
        {"journal nested deeply", Fault::journalNestedDeeply},
        {"damaged synced file", Fault::damagedSyncedFile},
    };
    std::vector<CleanupContribution> nine;
    std::set<std::string> moved;
    for (int i = 1; i <= 9; ++i) {
        // Each file has its own uri, since the committed files are matched by uri.
        nine.push_back(contribution("f" + std::to_string(i), CleanupSourceKind::localFolders, 100));
        moved.insert(nine.back().uri);
    }
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QTemporaryDir appFolder;
        QTemporaryDir syncFolder;
        ASSERT_TRUE(appFolder.isValid() && syncFolder.isValid());
        const QString localFile = QDir(appFolder.path()).filePath("cleanup-stats.json");
        const QString cloudFile = QDir(syncFolder.path()).filePath("Pelloquintar/cleanup-stats.json");
        ASSERT_TRUE(QDir(syncFolder.path()).mkpath(QStringLiteral("Pelloquintar")));
        const QString journal = QDir(appFolder.path()).filePath("Cache/commit-statistics.json");
        const bool journalDamaged = row.fault == Fault::journalCutByOneByte || row.fault == Fault::journalOversize
                                    || row.fault == Fault::journalNestedDeeply;
        // Time moves only when the test advances it, so the retry can be triggered without waiting
        // and cannot happen unnoticed.
        platform::ManualClock clock;
        FaultyDisk disk;
        // A synced copy only where it is the fault: elsewhere it would hold
        // what this machine's file lacks.
        const bool synced = row.fault == Fault::damagedSyncedFile;
        // Builds a store over the same folders, clock and disk each time, so calling it again
        // stands for the next start of the program.
        const auto start = [&] {
            auto store = std::make_unique<CleanupStatsStore>(
                localFile,
                DualCleanupStatsStore::make(appFolder.path(),
                                            synced ? storage::SyncedFolder(syncFolder.path()) : storage::SyncedFolder(),
                                            clock, disk),
                sharing, clock);
            // The journal beside it meets the same fault.
            store->setJournalFileOps(disk);
            return store;
        };
        // Another machine's four photos, in a synced file cut short.
        std::int64_t expected = 9;
        // Holds the exact bytes of the damaged file, compared at the end with what was set aside.
        // It stays empty in the rows where no file is damaged.
        QByteArray damaged;
        if (synced) {
            CleanupStatsEnvelope theirs = CleanupStatsEnvelope::fresh(at("2025-06-01T00:00:00Z"));
            theirs.events = {test::event("THEIRS", "2025-12-01T00:00:00Z", 4, CleanupDisposition::trashed,
                                         CleanupSourceKind::localFolders)};
            damaged = QByteArray::fromStdString(encodeCleanupStatsEnvelope(theirs));
            // Only the last byte is missing, so the text no longer parses but the event in it is
            // complete. Its 4 photos must be salvaged, which makes 13 expected in all.
            damaged.chop(1);
            QFile synced(cloudFile);
            ASSERT_TRUE(synced.open(QIODevice::WriteOnly));
            synced.write(damaged);
            expected += 4;
        }

        {
            storage::StoreProblems problems;
            const auto store = start();
            store->setProblemBoard(&problems);
            // The first load finishes on a working disk, so the fault set below meets the commit
            // and not the start.
            settle(*store);
            if (row.fault == Fault::readOnlyFolder || row.fault == Fault::fullDisk) {
                disk.error = row.fault == Fault::readOnlyFolder ? EROFS : ENOSPC;
            } else if (journalDamaged) {
                // The statistics file fails; its journal holds the commit.
                disk.error = EIO;
                // With the path set, only the statistics file is refused. The journal lies in the
                // Cache folder and can still be written, so the commit is on disk there alone when
                // the run ends.
                disk.only = QFile::encodeName(localFile);
            }
            store->recordCommit(nine, moved, std::nullopt, CleanupDisposition::trashed,
                                kit::Date{clock.wallSecondsSince1970()});
            QCoro::waitFor(store->flush());
            // A failed save must not change the count in memory.
            EXPECT_EQ(test::totalCount(store->envelope().events), expected);
            if (row.fault == Fault::readOnlyFolder || row.fault == Fault::fullDisk) {
                ASSERT_TRUE(store->saveError());
                EXPECT_TRUE(problems.problem(localFile, storage::StoreProblems::Kind::saveFailed));
                // The fault is gone; the store tries again by itself.
                disk.error = 0;
                // No flush is called after the fault has ended. Reaching the retry time has to be
                // enough for the store to save by itself and clear the problem.
                clock.advance(CleanupStatsStore::retryInterval);
                settle(*store);
                EXPECT_FALSE(store->saveError());
                EXPECT_FALSE(problems.problem(localFile, storage::StoreProblems::Kind::saveFailed));
                ASSERT_TRUE(file(localFile));
                EXPECT_EQ(test::totalCount(file(localFile)->events), expected);
            }
            if (synced) {
                const storage::StoreProblems::Problem* aside =
                    problems.problem(cloudFile, storage::StoreProblems::Kind::setAside);
                ASSERT_TRUE(aside);
                EXPECT_TRUE(aside->message.contains(cloudFile + ".damaged"));
            }
        } // the process ends

        if (journalDamaged) {
            QFile file(journal);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << "the commit is not in the journal";
            damaged = file.readAll();
            file.close();
            if (row.fault == Fault::journalCutByOneByte) {
                // The closing byte is gone, so the journal no longer parses although the commit in
                // it is whole.
                damaged.chop(1);
            } else if (row.fault == Fault::journalOversize) {
                // Spaces after the end leave the JSON valid, so it is the size alone, 17 MB
                // against a limit of 16, that makes this journal unacceptable.
                damaged.append(QByteArray(17 * 1024 * 1024, ' '));
            } else {
                // The first bracket opens the list of commits. It must exist and must not be the
                // first byte, or the insertion below would not land inside a list within an
                // object.
                const qsizetype commits = damaged.indexOf("[");
                ASSERT_GT(commits, 0);
                // The deep value goes in front of the real commit, followed by a comma. The reader
                // has to get past 100000 levels and still find the commit behind them.
                damaged.insert(commits + 1, QByteArray(100000, '[') + QByteArray(100000, ']') + ',');
            }
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(damaged);
            file.close();
        }
        disk.error = 0;

        // The first start has to recover the commit. The second proves that it was recovered for
        // good: if the journal were applied again, 9 photos would become 18.
        for (int next = 1; next <= 2; ++next) {
            SCOPED_TRACE("start " + std::to_string(next) + " after the fault");
            storage::StoreProblems problems;
            const auto store = start();
            store->setProblemBoard(&problems);
            settle(*store);
            QCoro::waitFor(store->flush());
            EXPECT_EQ(test::totalCount(store->envelope().events), expected);
            ASSERT_TRUE(file(localFile));
            EXPECT_EQ(test::totalCount(file(localFile)->events), expected);
            if (synced) {
                ASSERT_TRUE(file(cloudFile));
                EXPECT_EQ(test::totalCount(file(cloudFile)->events), expected);
            }
            // Once the statistics file holds the commit, the journal must be gone, as a journal
            // left behind would offer the same commit to the next start.
            EXPECT_FALSE(QFile::exists(journal)) << "the commit stays in the journal once saved";
            EXPECT_FALSE(problems.hasFailures());
            // Only the first start meets the damaged journal and moves it aside, so only its board
            // carries the message.
            if (journalDamaged && next == 1) {
                const storage::StoreProblems::Problem* aside =
                    problems.problem(journal, storage::StoreProblems::Kind::setAside);
                ASSERT_TRUE(aside);
                EXPECT_TRUE(aside->message.contains(journal + ".damaged"));
            }
        }
        // Nothing damaged was removed.
        if (!damaged.isEmpty()) {
            QFile aside((synced ? cloudFile : journal) + ".damaged");
            ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
            // The bytes must be the same to the last one, including the padding or the deep value,
            // since the copy set aside is all that is left of the damaged original.
            EXPECT_EQ(aside.readAll(), damaged);
        }
    }
}

// With the real client and an HTTPS server.
class CleanupStatsStoreHttpsTest : public CleanupStatsStoreTest {
protected:
    // The client member is built before this runs, so it gets the server's address through the
    // defaults store, which is filled here before a test makes its first request.
    void SetUp() override
    {
        ASSERT_TRUE(pq::test::TestCertificates::shared().error.isEmpty());
        ASSERT_TRUE(server.isListening());
        defaults->setString(QString::fromLatin1(CleanupStatsClient::baseAddressKey), server.baseAddress());
    }
    // The defaults store and the server are declared before the client, so they exist when it is
    // built and are destroyed after it. The client is given a reference to the defaults.
    std::unique_ptr<platform::DefaultsStore> defaults = platform::DefaultsStore::inMemory();
    pq::test::LoopbackHttpServer server{pq::test::LoopbackHttpServer::Transport::tls,
                                      pq::test::LoopbackHttpServer::Connection::close};
    CleanupStatsClient client{*defaults, {pq::test::TestCertificates::shared().clientConfiguration(),
                                          CleanupStatsClient::defaultTimeout}};
};

TEST_F(CleanupStatsStoreHttpsTest, OverlappingRefreshesPostEachEventOnce)
{
    // The summary is fetched with GET and events are sent with POST, so the method is enough to
    // choose the answer. Status 201 accepts an event.
    server.respond = [](const pq::test::RecordedRequest& request) {
        if (request.method == "GET")
            return pq::test::LoopbackAnswer{200, R"({"photosRemoved":5,"bytesSaved":6})"};
        return pq::test::LoopbackAnswer{201, {}};
    };
    auto store = makeStore(client);
    store->recordCommit(commitContributions, {"p1", "f1"}, CleanupDisposition::deleted, CleanupDisposition::trashed,
                        at("2026-03-02T00:00:00Z"));
    store->setShareOptIn(true, at("2026-03-03T00:00:00Z"));
    // Both refreshes are started before either is awaited, on top of the pass that switching
    // sharing on has started. All of them see the same two pending events, so the store has to
    // keep them from each sending both.
    auto first = store->refreshSharing();
    auto second = store->refreshSharing();
    QCoro::waitFor(std::move(first));
    QCoro::waitFor(std::move(second));
    settle(*store);
    std::map<std::string, int> posted;
    // Attempts are counted from what the server received, by the event id in the body, so a repeat
    // would show even if the store's own list looked right.
    for (const auto& request : server.requests()) {
        if (request.method == "POST")
            ++posted[nlohmann::json::parse(request.body.toStdString())["eventId"].get<std::string>()];
    }
    ASSERT_EQ(posted.size(), 2u);
    for (const auto& [id, times] : posted)
        EXPECT_EQ(times, 1) << id;
    EXPECT_TRUE(store->envelope().pendingShareEventIds.empty());
    EXPECT_EQ(store->communitySummary(), (CleanupCommunitySummary{5, 6, {}}));
}

TEST_F(CleanupStatsStoreHttpsTest, OptedOutTheServerSeesNoConnection)
{
    auto store = makeStore(client);
    store->recordCommit(commitContributions, {"p1"}, CleanupDisposition::deleted, std::nullopt, at("2026-03-02T00:00:00Z"));
    QCoro::waitFor(store->refreshSharing());
    settle(*store);
    // Leaves time for a connection that was started late to reach the server before it is ruled
    // out.
    QCoro::waitFor(QCoro::sleepFor(std::chrono::milliseconds(50)));
    EXPECT_TRUE(server.requests().empty());
    // The connections are counted besides the requests, because a connection opened without a
    // request would already show the server that this machine is there.
    EXPECT_EQ(server.connectionCount(), 0);
}

} // namespace
} // namespace pq::stats
