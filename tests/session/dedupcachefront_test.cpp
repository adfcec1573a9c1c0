// The session's dedup cache: finished groups saved after a quiet half
// second, restored after a restart from the cache or the catalog's stacks,
// and foreign or damaged files ignored and replaced.
#include <cmath>
#include <filesystem>
#include <fstream>

#include <QFile>

#include "session/dedupcachefront.h"
#include "platform/core/mainthread.h"
#include "session/support/scanfixture.h"
#include "support/pollwait.h"
#include "support/workgate.h"
#include "storage/dedupstore/dualdedupresultstore.h"
#include "storage/dedupstore/filededupresultstore.h"

namespace pq::session::test {
namespace {

using namespace std::chrono_literals;

class DedupCacheFront : public ScanFixture {
protected:
    QString cacheFile() const { return m_session->dedupCache().store()->local()->fileURL(); }

    std::optional<storage::DedupCacheEnvelope> readCacheFile() const
    {
        QFile file(cacheFile());
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        const QByteArray text = file.readAll();
        return storage::DedupCacheEnvelope::decoded(std::string_view(text.constData(), std::size_t(text.size())));
    }

    void writeCacheFile(const std::string& text) const
    {
        std::filesystem::create_directories(std::filesystem::path(cacheFile().toStdString()).parent_path());
        std::ofstream(cacheFile().toStdString(), std::ios::binary | std::ios::trunc) << text;
    }

    // A first session scans the scope to the end and saves its cache.
    void scanAndSave(const ScopeTree& scope)
    {
        makeSession(m_sourceId.empty() ? std::string() : m_sourceId);
        m_session->beginScope(scope.tree, std::nullopt);
        ASSERT_TRUE(scanEnds());
        // The last group may be recorded (and its save timer set) after the
        // scan task ends: keep time moving until the save lands.
        ASSERT_TRUE(runUntil([this] {
            m_clock.advance(100ms);
            return readCacheFile().has_value();
        }));
        ASSERT_TRUE(runUntil([this] { return m_session->dedupCache().saveTask()->isFinished(); }));
    }

    // The second session finds the catalog but no cache file.
    void restartWithoutCacheFile()
    {
        const QString file = cacheFile();
        restart();
        ASSERT_TRUE(QFile::remove(file));
    }

    std::string cacheFileText() const
    {
        QFile file(cacheFile());
        return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
    }

    // Runs the task on the main thread's loop until it has finished.
    bool finish(QCoro::Task<> task)
    {
        bool done = false;
        platform::spawn([](QCoro::Task<> task, bool* done) -> QCoro::Task<> {
            co_await std::move(task);
            *done = true;
        }(std::move(task), &done), "test task");
        return runUntil([&] { return done; });
    }

    // Lets the first session go and starts a second one on the same source.
    void restart()
    {
        m_session->resetScan();
        m_session.reset();
        pq::test::processEventsUntil([] { return false; }, 20);
        m_requests = 0;
        m_requested.clear();
        makeSession(m_sourceId);
    }
};

TEST_F(DedupCacheFront, ThreeGroupsFinishingAFifthOfASecondApartAreSavedOnceHalfASecondAfterTheLast)
{
    const ScopeTree scope = makeScope({2, 2, 2});
    makeSession();
    m_holdNext = 6;
    m_session->beginScope(scope.tree, std::nullopt);
    auto finished = [this] { return countPhase(GroupScanPhase::Kind::ready) + countPhase(GroupScanPhase::Kind::empty); };
    for (int group = 0; group < 3; ++group) {
        if (group > 0)
            m_clock.advance(200ms);
        ASSERT_TRUE(runUntil([this] { return m_heldOrder.size() >= 2; }));
        releaseHeld();
        releaseHeld();
        ASSERT_TRUE(runUntil([&] { return finished() == group + 1; }));
        // Time moves on only once this group's save waits half a second from
        // now (the one before it cancelled), as a group finishing then would.
        ASSERT_TRUE(runUntil([&] { return m_clock.nextDeadline() == m_clock.now() + 500ms; }));
    }
    const platform::Instant lastFinished = m_clock.now();
    ASSERT_TRUE(scanEnds());
    // The save's timer is set from the main loop: let it be set before time moves.
    ASSERT_TRUE(runUntil([&] { return m_clock.nextDeadline() == lastFinished + 500ms; }));
    // 0.8 s after the first group and 0.4 s after the last: nothing written.
    m_clock.advance(400ms);
    pq::test::processEventsUntil([] { return false; }, 50);
    EXPECT_FALSE(QFile::exists(cacheFile()));

    m_clock.advance(100ms);
    const double savedAt = m_clock.wallSecondsSince1970();
    ASSERT_TRUE(runUntil([this] { return readCacheFile().has_value(); }));
    const auto saved = readCacheFile();
    EXPECT_EQ(saved->groups.size(), 3u);
    EXPECT_EQ(saved->updatedAt.seconds, std::floor(savedAt));
    EXPECT_TRUE(isAcceptedCacheEnvelope(*saved, QString::fromStdString(m_sourceId)));
}

TEST_F(DedupCacheFront, ARestartRestoresEveryGroupFromTheCacheWithoutAnalysing)
{
    scanAndSave(makeScope({3, 2, 2}));
    restart();
    // New asset objects for the same photos, as a new launch loads them.
    const ScopeTree again = makeScope({3, 2, 2});
    m_session->beginScope(again.tree, std::nullopt);
    ASSERT_TRUE(scanEnds());
    EXPECT_EQ(m_requests, 0);
    EXPECT_EQ(m_session->scan().cacheHydratedCount(), 3);
    EXPECT_EQ(countPhase(GroupScanPhase::Kind::ready) + countPhase(GroupScanPhase::Kind::empty), 3);
    EXPECT_TRUE(sameScans(m_session->groupScans(), m_session->scanStorage()));
}

TEST_F(DedupCacheFront, WithoutTheCacheFileTheCatalogsStacksRestoreTheGroups)
{
    scanAndSave(makeScope({3, 2}));
    const auto first = m_session->scanStorage();
    restartWithoutCacheFile();
    const ScopeTree again = makeScope({3, 2});
    m_session->beginScope(again.tree, std::nullopt);
    ASSERT_TRUE(scanEnds());
    EXPECT_EQ(m_requests, 0);
    EXPECT_GE(m_session->scan().cacheHydratedCount(), 1);
    for (const auto& [id, snapshot] : m_session->scanStorage()) {
        ASSERT_TRUE(snapshot.plan.has_value()) << id;
        EXPECT_EQ(snapshot.plan->recoverableCount(), first.at(id).plan->recoverableCount()) << id;
    }
}

TEST_F(DedupCacheFront, AGroupWithANewPhotoIsAnalysedNotRestoredFromTheCatalog)
{
    scanAndSave(makeScope({3, 2}));
    restartWithoutCacheFile();
    // The newest group gained a photo the catalog has no record of.
    const ScopeTree again = makeScope({3, 3});
    m_session->beginScope(again.tree, std::nullopt);
    ASSERT_TRUE(scanEnds());
    ASSERT_EQ(m_requested.size(), 1u);
    EXPECT_EQ(m_requested.front(), "p1-2");
    const std::string grown = GroupScanSnapshot::groupID(again.groups[1]);
    const auto& snapshot = m_session->scanStorage().at(grown);
    ASSERT_TRUE(snapshot.plan.has_value());
    std::int64_t members = 0;
    for (const auto& stack : snapshot.plan->allStacks())
        members += std::int64_t(stack.members().size());
    EXPECT_EQ(members, 3);
}

TEST_F(DedupCacheFront, AForeignOrDamagedCacheFileIsIgnoredAndReplaced)
{
    struct Case {
        const char* name;
        std::function<std::string(storage::DedupCacheEnvelope)> text;
    };
    const std::vector<Case> cases = {
        {"damaged", [](storage::DedupCacheEnvelope) { return std::string("{\"schemaVersion\": 5, \"groups\": [tru"); }},
        {"other source", [](storage::DedupCacheEnvelope e) { e.sourceId = "someone.else"; return e.encoded(); }},
        {"other kit", [](storage::DedupCacheEnvelope e) { e.kitPeg = "Other-2.0"; return e.encoded(); }},
        {"analysis 1", [](storage::DedupCacheEnvelope e) { e.analysisVersion = 1; return e.encoded(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_sourceId.clear();
        const ScopeTree scope = makeScope({2, 2});
        scanAndSave(scope);
        const storage::DedupCacheEnvelope good = *readCacheFile();
        restart();
        writeCacheFile(c.text(good));
        const ScopeTree again = makeScope({2, 2});
        m_session->beginScope(again.tree, std::nullopt);
        ASSERT_TRUE(scanEnds());
        // The catalog's stacks may restore, but never from the bad file.
        EXPECT_TRUE(m_session->dedupCache().isLoaded());
        ASSERT_TRUE(m_session->dedupCache().envelope().has_value());
        EXPECT_TRUE(isAcceptedCacheEnvelope(*m_session->dedupCache().envelope(), QString::fromStdString(m_sourceId)));
        EXPECT_TRUE(m_session->dedupCache().envelope()->groups.empty());
        platform::spawn(m_session->dedupCache().saveNow(), "test save");
        ASSERT_TRUE(runUntil([&] {
            try {
                const auto now = readCacheFile();
                return now && isAcceptedCacheEnvelope(*now, QString::fromStdString(m_sourceId));
            } catch (...) {
                return false;
            }
        }));
        restart();
        m_session.reset();
    }
}

TEST_F(DedupCacheFront, AnOutdatedGenerationRestoresNothing)
{
    scanAndSave(makeScope({2, 2}));
    restart();
    m_session->scan().pauseBackgroundScan();
    const ScopeTree again = makeScope({2, 2});
    m_session->beginScope(again.tree, std::nullopt);
    m_session->resetScan();
    m_session->beginScope(again.tree, std::nullopt);
    const std::int64_t stale = m_session->runner().generation() - 1;
    bool done = false;
    platform::spawn([](std::shared_ptr<PelloquintSession> session, std::int64_t generation, bool* done) -> QCoro::Task<> {
        co_await session->hydrateFromCacheIfNeeded(generation);
        *done = true;
    }(m_session, stale, &done), "stale hydrate");
    ASSERT_TRUE(runUntil([&] { return done; }));
    ASSERT_TRUE(scanEnds());
    // Only the current generation's own run restored the groups.
    EXPECT_EQ(m_session->scan().cacheHydratedCount(), 2);
}

// A restore that is waiting on the catalog when a new scope begins writes
// nothing into the new scope's groups when it wakes up.
TEST_F(DedupCacheFront, ARestoreOverTakenByANewScopeWritesNothing)
{
    scanAndSave(makeScope({2, 2}));
    restartWithoutCacheFile();
    const ScopeTree again = makeScope({2, 2});
    m_session->beginScope(again.tree, std::nullopt);
    m_session->scan().pauseBackgroundScan();
    ASSERT_TRUE(runUntil([this] { return !m_session->runner().loopTask() || m_session->runner().loopTask()->isFinished(); }));
    const std::int64_t before = m_session->scan().cacheHydratedCount();
    ASSERT_TRUE(finish(m_session->dedupCache().loadIfNeeded(false)));

    bool done = false;
    platform::spawn([](std::shared_ptr<PelloquintSession> session, std::int64_t generation, bool* done) -> QCoro::Task<> {
        co_await session->hydrateFromCacheIfNeeded(generation);
        *done = true;
    }(m_session, m_session->runner().generation(), &done), "overtaken hydrate");
    // The restore is now waiting for the catalog; the scope begins anew.
    m_session->resetScan();
    m_session->beginScope(again.tree, std::nullopt);
    m_session->scan().pauseBackgroundScan();
    ASSERT_TRUE(runUntil([&] { return done; }));
    ASSERT_TRUE(runUntil([this] { return !m_session->runner().loopTask() || m_session->runner().loopTask()->isFinished(); }));

    EXPECT_EQ(m_session->scan().cacheHydratedCount(), 0) << "before the reset: " << before;
    for (const auto& [id, snapshot] : m_session->scanStorage()) {
        EXPECT_TRUE(snapshot.phase.isPending()) << id;
        EXPECT_FALSE(snapshot.plan.has_value()) << id;
    }
    EXPECT_EQ(m_requests, 0);
}

// Another machine replaced the cache file with its own groups: a forced
// reload keeps what this machine recorded and adds the other's, and the
// next save writes both.
TEST_F(DedupCacheFront, AForcedReloadMergesTheOtherMachinesGroupsIntoOurs)
{
    const ScopeTree theirs = makeScope({2}, "theirs");
    scanAndSave(theirs);
    const std::string theirText = cacheFileText();
    ASSERT_FALSE(theirText.empty());
    restartWithoutCacheFile();
    const ScopeTree ours = makeScope({2}, "ours");
    m_session->beginScope(ours.tree, std::nullopt);
    ASSERT_TRUE(scanEnds());
    const std::string ourID = GroupScanSnapshot::groupID(ours.groups[0]);
    const std::string theirID = GroupScanSnapshot::groupID(theirs.groups[0]);
    ASSERT_TRUE(m_session->dedupCache().envelope() && m_session->dedupCache().envelope()->group(ourID));

    writeCacheFile(theirText);
    ASSERT_TRUE(finish(m_session->dedupCache().loadIfNeeded(true)));
    ASSERT_TRUE(finish(m_session->dedupCache().saveNow()));

    EXPECT_TRUE(m_session->dedupCache().envelope()->group(ourID));
    EXPECT_TRUE(m_session->dedupCache().envelope()->group(theirID));
    const auto saved = readCacheFile();
    ASSERT_TRUE(saved);
    EXPECT_TRUE(saved->group(ourID));
    EXPECT_TRUE(saved->group(theirID));
}

// The groups by key that a restore looks cached groups up in follow every
// change of the envelope: groups recorded, merged in, forgotten, removed.
TEST_F(DedupCacheFront, TheGroupsByKeyFollowEveryChangeOfTheEnvelope)
{
    const auto expectIndexed = [this](const char* after) {
        SCOPED_TRACE(after);
        const auto& envelope = m_session->dedupCache().envelope();
        ASSERT_TRUE(envelope);
        std::unordered_map<std::string, std::size_t> fresh;
        for (std::size_t i = 0; i < envelope->groups.size(); ++i)
            fresh.try_emplace(kit::composedText(envelope->groups[i].groupKey), i);
        EXPECT_EQ(m_session->dedupCache().groupsByKey(), fresh);
    };
    const ScopeTree theirs = makeScope({2, 3}, "theirs");
    scanAndSave(theirs);
    const std::string theirText = cacheFileText();
    restartWithoutCacheFile();
    const ScopeTree ours = makeScope({2, 2, 4}, "ours");
    m_session->beginScope(ours.tree, std::nullopt);
    ASSERT_TRUE(finish(m_session->dedupCache().loadIfNeeded(false)));
    expectIndexed("the first load");
    ASSERT_TRUE(scanEnds());
    expectIndexed("groups recorded");
    ASSERT_EQ(m_session->dedupCache().envelope()->groups.size(), 3u);

    writeCacheFile(theirText);
    ASSERT_TRUE(finish(m_session->dedupCache().loadIfNeeded(true)));
    expectIndexed("their groups merged in");
    ASSERT_EQ(m_session->dedupCache().envelope()->groups.size(), 5u);

    m_session->dedupCache().forgetGroup(GroupScanSnapshot::groupID(ours.groups[0]));
    expectIndexed("a group forgotten");
    std::unordered_set<std::string> keys;
    for (const auto& asset : theirs.groups[1])
        keys.insert(storage::primaryIdentityKey(*asset, {}));
    ASSERT_TRUE(finish(m_session->dedupCache().removeGroupsHolding(keys)));
    expectIndexed("groups holding a photo removed");
    EXPECT_EQ(m_session->dedupCache().envelope()->groups.size(), 3u);
}

// A change from another machine restores the paused queue's groups from the
// cache it wrote; before any photos were handed over there is nothing to
// reload for.
TEST_F(DedupCacheFront, ARemoteChangeRestoresPendingGroupsOnceThePhotosAreKnown)
{
    const ScopeTree scope = makeScope({2, 3});
    scanAndSave(scope);
    const std::string written = cacheFileText();
    ASSERT_FALSE(written.empty());
    restartWithoutCacheFile();
    m_session->beginScope(scope.tree, std::nullopt);
    m_session->scan().pauseBackgroundScan();
    ASSERT_TRUE(runUntil([this] { return !m_session->runner().loopTask() || m_session->runner().loopTask()->isFinished(); }));
    writeCacheFile(written);

    ASSERT_TRUE(finish(m_session->reloadFromRemote()));
    EXPECT_EQ(m_session->scan().cacheHydratedCount(), 0);

    sources::DedupAssetList all;
    for (const auto& group : scope.groups)
        all.insert(all.end(), group.begin(), group.end());
    ASSERT_TRUE(finish(m_session->decisions().hydrate(all)));
    ASSERT_TRUE(finish(m_session->reloadFromRemote()));
    EXPECT_EQ(m_session->scan().cacheHydratedCount(), 2);
    for (const auto& [id, snapshot] : m_session->scanStorage())
        EXPECT_TRUE(snapshot.phase.isFinal()) << id;
    EXPECT_EQ(m_requests, 0);
}

// A group the user had analysed before the cache file was first read (the
// scan's restore not yet begun): reading the file must not drop it, and a
// save that comes first must not write over the groups in the file.
TEST_F(DedupCacheFront, AGroupRecordedBeforeTheFirstLoadIsKeptAndTheFileIsNotWrittenOver)
{
    for (const bool saveFirst : {false, true}) {
        SCOPED_TRACE(saveFirst ? "saved before the load" : "loaded first");
        m_sourceId.clear();
        const ScopeTree older = makeScope({2});
        scanAndSave(older);
        restart();
        const ScopeTree both = makeScope({2, 3});
        const std::string olderID = GroupScanSnapshot::groupID(both.groups[0]);
        const std::string newerID = GroupScanSnapshot::groupID(both.groups[1]);
        m_session->beginScope(both.tree, std::nullopt);
        m_session->scan().pauseBackgroundScan();
        m_session->scan().requestIntentScan(newerID, false);
        ASSERT_TRUE(runUntil([this] {
            m_clock.advance(4ms);
            return !m_session->scan().isIntentScanning();
        }));
        pq::test::processEventsUntil([] { return false; }, 20);
        ASSERT_FALSE(m_session->dedupCache().isLoaded());
        ASSERT_TRUE(m_session->dedupCache().envelope() && m_session->dedupCache().envelope()->group(newerID));

        if (saveFirst) {
            ASSERT_TRUE(finish(m_session->dedupCache().saveNow()));
        }
        ASSERT_TRUE(finish(m_session->dedupCache().loadIfNeeded(false)));
        EXPECT_TRUE(m_session->dedupCache().envelope()->group(newerID));
        EXPECT_TRUE(m_session->dedupCache().envelope()->group(olderID));
        ASSERT_TRUE(finish(m_session->dedupCache().saveNow()));
        const auto saved = readCacheFile();
        ASSERT_TRUE(saved);
        EXPECT_TRUE(saved->group(newerID));
        EXPECT_TRUE(saved->group(olderID));
        restart();
        m_session.reset();
    }
}

// A commit takes a photo out of a group while its restore waits for the
// catalog: the restore must not bring the group back with that photo.
TEST_F(DedupCacheFront, AGroupPrunedWhileItsRestoreWaitsForTheCatalogStaysPending)
{
    scanAndSave(makeScope({3}));
    restartWithoutCacheFile();
    const ScopeTree again = makeScope({3});
    const std::string id = GroupScanSnapshot::groupID(again.groups[0]);
    const std::string gone = again.groups[0][2]->uri();
    m_session->beginScope(again.tree, std::nullopt);
    m_session->scan().pauseBackgroundScan();
    ASSERT_TRUE(runUntil([this] { return !m_session->runner().loopTask() || m_session->runner().loopTask()->isFinished(); }));
    ASSERT_TRUE(finish(m_session->dedupCache().loadIfNeeded(false)));

    // The catalog's thread is held, so that the restore is still waiting for
    // the photos' records when the commit prunes the group, however soon
    // the workers answer.
    auto gate = std::make_shared<pq::test::WorkGate>();
    auto holding = m_session->catalog().store()->perform([gate](storage::CatalogDatabase&) {
        gate->pass();
        return true;
    });
    ASSERT_TRUE(pq::test::waitFor([&] { return gate->entered.load(); }));
    bool done = false;
    platform::spawn([](std::shared_ptr<PelloquintSession> session, std::int64_t generation, bool* done) -> QCoro::Task<> {
        co_await session->hydrateFromCacheIfNeeded(generation);
        *done = true;
    }(m_session, m_session->runner().generation(), &done), "restore");
    // The restore now waits for the catalog; the commit's pruning runs.
    platform::spawn(m_session->commits().pruneCommittedAssets({gone}), "prune");
    const bool pruned = m_session->queue().items().at(id).assets.size() == 2u;
    gate->open = true;
    ASSERT_TRUE(pruned);
    ASSERT_TRUE(runUntil([&] { return done; }));
    pq::test::processEventsUntil([] { return false; }, 20);

    const GroupScanSnapshot& snapshot = m_session->scanStorage().at(id);
    EXPECT_TRUE(snapshot.phase.isPending());
    if (snapshot.plan) {
        for (const kit::DuplicateStack& stack : snapshot.plan->allStacks())
            for (const kit::AssetRef& member : stack.members())
                EXPECT_NE(member->uri(), gone);
    }
    EXPECT_EQ(m_session->scan().cacheHydratedCount(), 0);
}

TEST_F(DedupCacheFront, AGroupWithAPhotoWithoutAnImageIsNotCached)
{
    const ScopeTree scope = makeScope({3});
    makeSession();
    m_refused.insert("p0-1");
    m_session->beginScope(scope.tree, std::nullopt);
    ASSERT_TRUE(scanEnds());
    ASSERT_TRUE(m_session->hasMissingImages(GroupScanSnapshot::groupID(scope.groups[0])));
    EXPECT_TRUE(!m_session->dedupCache().envelope() || m_session->dedupCache().envelope()->groups.empty());
    EXPECT_EQ(m_session->dedupCache().saveTask(), nullptr);
}

// The cached form of a finished group: what a snapshot becomes in the dedup
// cache. P0..P2 are a burst recommending P0, P3 stands alone, P4 and P2 are
// near-duplicates keeping both.
class CachedGroupOfASnapshot : public testing::Test {
protected:
    void SetUp() override
    {
        for (int i = 0; i < 5; ++i)
            m_photos.push_back(photo("P" + std::to_string(i), 1000.0 + i));
    }

    GroupScanSnapshot snapshot(GroupScanPhase phase) const
    {
        const kit::AssetList all = sources::toKitAssets(m_photos);
        std::vector<kit::DuplicateStack> stacks;
        stacks.emplace_back(kit::AssetList{all[0], all[1], all[2]}, kit::AssetList{all[0]},
                            kit::DuplicateStackKind::burstIdentifier);
        stacks.emplace_back(kit::AssetList{all[3]}, kit::AssetList{all[3]}, kit::DuplicateStackKind::singleton);
        std::vector<kit::ReviewCluster> clusters;
        clusters.emplace_back(all, std::move(stacks));
        std::vector<kit::DuplicateStack> second;
        second.emplace_back(kit::AssetList{all[4], all[2]}, kit::AssetList{all[4], all[2]},
                            kit::DuplicateStackKind::nearDuplicate);
        clusters.emplace_back(kit::AssetList{all[4], all[2]}, std::move(second));
        GroupScanSnapshot s;
        s.id = "P0|P4|5";
        s.title = QStringLiteral("Title");
        s.startDate = kit::Date{1000};
        s.endDate = kit::Date{1004};
        s.assets = m_photos;
        s.phase = phase;
        s.plan.emplace(std::move(clusters), kit::AssetClusterNode(all, {}));
        return s;
    }

    sources::DedupAssetList m_photos;
    platform::ManualClock m_clock;
};

TEST_F(CachedGroupOfASnapshot, OnlyFinishedGroupsAreCached)
{
    const GroupScanPhase phases[] = {GroupScanPhase::analyzing(1, 5), GroupScanPhase::failed(QStringLiteral("x")),
                                     GroupScanPhase::queued(), GroupScanPhase::deferred()};
    for (const auto& phase : phases)
        EXPECT_FALSE(cachedGroup(snapshot(phase), std::nullopt, {}, m_clock).has_value());
    EXPECT_TRUE(cachedGroup(snapshot(GroupScanPhase::ready()), std::nullopt, {}, m_clock));
    // An empty group is cached like a ready one, with its stacks.
    const auto empty = cachedGroup(snapshot(GroupScanPhase::empty()), std::nullopt, {}, m_clock);
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->stacks.size(), 2u);
}

TEST_F(CachedGroupOfASnapshot, PrimaryKeysAndStacksOfTwoOrMore)
{
    using storage::CachedStack;
    using storage::CachedStackKind;
    using Keys = std::vector<std::string>;
    const storage::CloudIdentifierMap cloud = {{"P0", "C0"}, {"P1", ""}};
    const auto g = cachedGroup(snapshot(GroupScanPhase::ready()), "scope:7", cloud, m_clock);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->groupKey, "P0|P4|5");
    EXPECT_EQ(g->scopeHint, "scope:7");
    EXPECT_EQ(g->startDate, kit::Date{1000});
    EXPECT_EQ(g->endDate, kit::Date{1004});
    EXPECT_EQ(g->memberIds, (Keys{"cloud:C0", "local:P1", "local:P2", "local:P3", "local:P4"}));
    EXPECT_EQ(g->updatedAt, kit::Date{m_clock.wallSecondsSince1970()});
    ASSERT_EQ(g->stacks.size(), 2u); // the stack of P3 alone is left out
    EXPECT_EQ(g->stacks[0], (CachedStack{{"cloud:C0", "local:P1", "local:P2"}, {"cloud:C0"}, CachedStackKind::burst, 2}));
    // Kit stacks order their members by date.
    EXPECT_EQ(g->stacks[1], (CachedStack{{"local:P2", "local:P4"}, {"local:P4", "local:P2"}, CachedStackKind::nearDup, 0}));

    // Restored over the same photos, the stacks come back.
    const auto plan = storage::DedupCacheEnvelope::restoreStacks(*g, m_photos, cloud);
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->recoverableCount(), 2);
}

TEST_F(CachedGroupOfASnapshot, WithoutPlanNoStacks)
{
    auto s = snapshot(GroupScanPhase::empty());
    s.plan.reset();
    const auto g = cachedGroup(s, std::nullopt, {}, m_clock);
    ASSERT_TRUE(g);
    EXPECT_TRUE(g->stacks.empty());
    EXPECT_EQ(g->memberIds.size(), 5u);
}

} // namespace
} // namespace pq::session::test
