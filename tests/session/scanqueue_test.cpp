// The scan queue on its own (how a replacement keeps snapshots, the pruning
// of photos, the reordering for an opened group, what a publication names,
// the counters, the 0.75 s publish throttle) and through a session on a
// manual clock with the background loop: building and merging work items,
// the startup cap, the group-size limit, stale generations, Stop and Continue.
#include <map>
#include <set>

#include <QSignalSpy>

#include "session/backgroundscan.h"
#include "session/dedupcachefront.h"
#include "session/groupworkitem.h"
#include "session/scanqueue.h"
#include "session/support/browsergroups.h"

namespace pq::session::test {
namespace {

using test::makeScope;
using Kind = GroupScanPhase::Kind;

class ScanQueue : public test::ScanFixture {};

TEST_F(ScanQueue, LeavesOfTwoOrMorePhotosNewestFirstWithTiesInTreeOrder)
{
    auto a = test::photo("a", 100), b = test::photo("b", 200), c = test::photo("c", 300), d = test::photo("d", 300),
         e = test::photo("e", 50), f = test::photo("f", 300), single = test::photo("s", 900);
    using Node = kit::AssetClusterNode;
    // Two leaves end at 300: they keep their tree order.
    const Node tree({a, b, c, d, e, f, single}, {Node({e, c}, {}), Node({single}, {}), Node({a, b}, {}), Node({f, d}, {})});
    const auto leaves = session::ScanQueue::scannableLeaves(tree);
    ASSERT_EQ(leaves.size(), 3u);
    EXPECT_EQ(leaves[0], &tree.children()[0]);
    EXPECT_EQ(leaves[1], &tree.children()[3]);
    EXPECT_EQ(leaves[2], &tree.children()[2]);
}

TEST_F(ScanQueue, ScopeWithoutScannableLeavesLeavesAnEmptyQueue)
{
    auto session = makeSession();
    const auto scope = makeScope({1, 1});
    session->beginScope(scope.tree, std::string("hint"));
    EXPECT_FALSE(session->scan().isScanning());
    EXPECT_EQ(session->scan().scanTotalCount(), 0);
    EXPECT_EQ(session->runner().loopTask(), nullptr);
    EXPECT_EQ(session->runner().generation(), 1); // the reset alone
    session->regroupScope(scope.tree, std::nullopt);
    EXPECT_EQ(session->dedupCache().scopeHint(), std::optional<std::string>("hint"));
    EXPECT_TRUE(session->workOrder().empty());
}

TEST_F(ScanQueue, TheTitleIsReadFromTheScopesOwnerWhileItLivesAndAnnouncedWithItsGroups)
{
    // Without an owner: what made the session named it, and only that.
    SessionEnvironment named = environment();
    named.scopeTitle = QStringLiteral("Trip");
    const auto alone = PelloquintSession::make(QStringLiteral("scan.test.named"), nullptr, std::move(named));
    alone->beginScope(makeScope({1}).tree, std::nullopt);
    EXPECT_EQ(alone->scopeTitle(), u"Trip");

    auto session = makeSession();
    EXPECT_TRUE(session->scopeTitle().isEmpty());
    QString owned = QStringLiteral("Recents");
    auto owner = std::make_unique<QObject>();
    QSignalSpy titles(session.get(), &PelloquintSession::scopeTitleChanged);
    session->followScope(*owner, [&owned] { return owned; });
    EXPECT_EQ(session->scopeTitle(), u"Recents");
    // The owner's title as it is now, announced with each scope, regroup
    // and registration it hands over.
    owned = QStringLiteral("Lisbon");
    const auto scope = makeScope({2});
    session->beginScope(scope.tree, std::nullopt);
    EXPECT_EQ(session->scopeTitle(), u"Lisbon");
    session->regroupScope(scope.tree, std::nullopt);
    session->setScanGroups({}, std::nullopt);
    EXPECT_EQ(titles.count(), 4);
    // The owner gone, the session no longer reads it.
    owner.reset();
    EXPECT_TRUE(session->scopeTitle().isEmpty());
}

TEST_F(ScanQueue, RepeatedGroupIdsCountTwiceWithOneItemAndSnapshot)
{
    auto session = makeSession();
    auto a = test::photo("a", 100), b = test::photo("b", 200);
    using Node = kit::AssetClusterNode;
    const Node tree({a, b}, {Node({a, b}, {}), Node({b, a}, {})});
    session->beginScope(tree, std::nullopt);
    EXPECT_EQ(session->workOrder().size(), 2u);
    EXPECT_EQ(session->scan().scanTotalCount(), 2);
    EXPECT_EQ(session->queue().items().size(), 1u);
    EXPECT_EQ(session->scanStorage().size(), 1u);
    EXPECT_EQ(session->runner().generation(), 2);
    EXPECT_TRUE(session->scan().isScanning());
    EXPECT_TRUE(scanEnds());
    EXPECT_EQ(session->scan().scanFinishedCount(), 1);
}

TEST_F(ScanQueue, ThrottledPublishesAtMostEveryThreeQuartersOfASecondUnlessForced)
{
    session::ScanQueue queue;
    int published = 0;
    auto publish = [&](bool force) {
        if (force) {
            queue.publish(m_clock.now());
            ++published;
        } else if (queue.publishThrottled(m_clock.now())) {
            ++published;
        }
    };
    publish(false);
    publish(false);
    EXPECT_EQ(published, 1);
    m_clock.advance(std::chrono::milliseconds(749));
    publish(false);
    EXPECT_EQ(published, 1);
    publish(true);
    EXPECT_EQ(published, 2);
    m_clock.advance(std::chrono::milliseconds(750));
    publish(false);
    EXPECT_EQ(published, 3);
    // A publication that leaves the throttle alone does not restart it.
    m_clock.advance(std::chrono::milliseconds(750));
    queue.publish();
    publish(false);
    EXPECT_EQ(published, 4);
}

TEST_F(ScanQueue, StartupCapFinishesTwentyGroupsThenContinueFinishesTheRest)
{
    auto session = makeSession();
    const auto scope = makeScope(std::vector<int>(25, 2));
    session->beginScope(scope.tree, std::nullopt);
    ASSERT_EQ(session->workOrder().size(), 25u);
    ASSERT_TRUE(scanEnds());
    EXPECT_EQ(session->scan().scanFinishedCount(), 20);
    EXPECT_EQ(session->scan().startupPrefixTerminalCount(), 20);
    EXPECT_EQ(countPhase(Kind::deferred), 5);
    // The newest twenty are the ones done.
    for (std::size_t i = 0; i < 25; ++i)
        EXPECT_EQ(session->scanStorage().at(session->workOrder()[i]).phase.isFinal(), i < 20) << i;
    EXPECT_TRUE(session->scan().isPaused());
    EXPECT_FALSE(session->scan().isScanning());
    EXPECT_TRUE(session->scan().canResumeBackgroundScan());
    EXPECT_EQ(m_requests, 40);

    session->scan().continueBackgroundScan();
    EXPECT_TRUE(session->runner().ignoresStartupCap());
    ASSERT_TRUE(scanEnds());
    EXPECT_EQ(session->scan().scanFinishedCount(), 25);
    EXPECT_FALSE(session->scan().isPaused());
    EXPECT_FALSE(session->scan().isScanning());
    EXPECT_FALSE(session->scan().canResumeBackgroundScan());
    EXPECT_FALSE(session->runner().ignoresStartupCap()); // back in force after a full run
    EXPECT_EQ(session->groupScans().size(), 25u);
    EXPECT_EQ(m_requests, 50);
}

TEST_F(ScanQueue, GroupsAboveTwoHundredPhotosAreLeftToTheUser)
{
    auto session = makeSession();
    const auto scope = makeScope({200, 201});
    session->beginScope(scope.tree, std::nullopt);
    ASSERT_TRUE(scanEnds());
    const auto& storage = session->scanStorage();
    EXPECT_EQ(storage.at(GroupScanSnapshot::groupID(scope.groups[0])).phase.isFinal(), true);
    EXPECT_EQ(storage.at(GroupScanSnapshot::groupID(scope.groups[1])).phase.kind(), Kind::deferred);
    EXPECT_EQ(m_requests, 200);
    // The large group keeps the prefix unfinished: the loop walked all ids.
    // Continue would pass it over too: nothing is left to resume, and the
    // scan is not paused.
    EXPECT_FALSE(session->scan().isScanning());
    EXPECT_FALSE(session->scan().canResumeBackgroundScan());
    EXPECT_FALSE(session->scan().isPaused());
}

TEST(BackgroundScanIDs, UnknownAndNoneGroupsArePassedOver)
{
    const struct {
        const char* id;
        bool scannable;
    } cases[] = {{"day:2024-01-01", true}, {"loc:unknown", false}, {"cam::unknown:x", false},
                 {"city:none", false},     {"none:city", true},    {"city:nonesuch", true}};
    for (const auto& c : cases)
        EXPECT_EQ(isBackgroundScannableGroupID(c.id), c.scannable) << c.id;
}

TEST_F(ScanQueue, ANewScopeMakesTheOldScansWorkStale)
{
    auto session = makeSession();
    const auto first = makeScope({3}, "old");
    m_holdNext = 1;
    session->beginScope(first.tree, std::nullopt);
    ASSERT_TRUE(runUntil([&] { return !m_heldOrder.empty(); }));
    const std::string oldID = GroupScanSnapshot::groupID(first.groups[0]);
    EXPECT_TRUE(session->scanStorage().at(oldID).phase.isActive());

    const auto second = makeScope({2}, "new");
    session->beginScope(second.tree, std::nullopt);
    EXPECT_EQ(session->runner().generation(), 4);
    releaseHeld();
    ASSERT_TRUE(scanEnds());
    pq::test::processEventsUntil([] { return false; }, 100);
    EXPECT_EQ(session->scanStorage().count(oldID), 0u);
    EXPECT_TRUE(session->scanStorage().at(GroupScanSnapshot::groupID(second.groups[0])).phase.isFinal());
    EXPECT_FALSE(session->scan().leafScanProgress());
    EXPECT_FALSE(session->scan().isScanning());
    EXPECT_EQ(session->scan().scanFinishedCount(), 1);
}

TEST_F(ScanQueue, StopDuringAPhotoLeavesTheGroupDeferredAndPaused)
{
    auto session = makeSession();
    const auto scope = makeScope({4});
    const std::string id = GroupScanSnapshot::groupID(scope.groups[0]);
    m_power.setPowerSupplies(platform::FakePowerMonitor::laptopOnBattery()); // a snapshot after every photo
    m_holdNext = 1;
    session->beginScope(scope.tree, std::nullopt);
    ASSERT_TRUE(runUntil([&] { return !m_heldOrder.empty(); }));
    session->scan().pauseBackgroundScan();
    EXPECT_EQ(session->scanStorage().at(id).phase.kind(), Kind::deferred);
    releaseHeld();
    // The photo in flight is still finished, but nothing is written over the deferred group.
    ASSERT_TRUE(runUntil([&] { return scope.groups[0][0]->imageInfo() != nullptr; }));
    pq::test::processEventsUntil([] { return false; }, 200);
    EXPECT_EQ(session->scanStorage().at(id).phase.kind(), Kind::deferred);
    EXPECT_EQ(session->groupScans().at(id).phase.kind(), Kind::deferred);
    EXPECT_FALSE(session->scan().leafScanProgress());
    EXPECT_FALSE(session->scan().isScanning());
    EXPECT_TRUE(session->scan().isPaused());
    EXPECT_TRUE(session->scan().canResumeBackgroundScan());
    EXPECT_EQ(m_requests, 1);
}

TEST_F(ScanQueue, ContinueRightAfterStopKeepsTheNewLoopsFlags)
{
    auto session = makeSession();
    const auto scope = makeScope({3, 3});
    m_holdNext = 1;
    session->beginScope(scope.tree, std::nullopt);
    ASSERT_TRUE(runUntil([&] { return !m_heldOrder.empty(); }));
    session->scan().pauseBackgroundScan();
    m_holdNext = 1;
    session->scan().continueBackgroundScan();
    // The new loop takes the deferred group again and waits on its first photo.
    ASSERT_TRUE(runUntil([&] { return m_heldOrder.size() == 2; }));
    releaseHeld(); // the old loop winds down
    pq::test::processEventsUntil([] { return false; }, 200);
    EXPECT_TRUE(session->scan().isScanning());
    EXPECT_FALSE(session->scan().isPaused());
    const std::string first = session->workOrder()[0];
    EXPECT_TRUE(session->scanStorage().at(first).phase.isActive());
    releaseHeld();
    ASSERT_TRUE(scanEnds());
    EXPECT_EQ(session->scan().scanFinishedCount(), 2);
    EXPECT_FALSE(session->scan().isScanning());
    EXPECT_FALSE(session->scan().isPaused());
    EXPECT_FALSE(session->scan().canResumeBackgroundScan());
}

TEST_F(ScanQueue, ALoopStartedOverARunningOneHandsItsGroupBack)
{
    auto session = makeSession();
    const auto scope = makeScope({3, 3});
    m_holdNext = 1;
    session->beginScope(scope.tree, std::nullopt);
    ASSERT_TRUE(runUntil([&] { return !m_heldOrder.empty(); }));
    const std::string first = session->workOrder()[0];
    ASSERT_TRUE(session->scanStorage().at(first).phase.isActive());
    // Started again while it runs (a late resume after a regroup, or Continue):
    // the old loop stops without finishing the group.
    session->scan().continueBackgroundScan();
    EXPECT_EQ(session->scanStorage().at(first).phase.kind(), Kind::deferred);
    releaseHeld();
    ASSERT_TRUE(scanEnds());
    pq::test::processEventsUntil([] { return false; }, 100);
    EXPECT_TRUE(session->scanStorage().at(first).phase.isFinal());
    EXPECT_EQ(session->scan().scanFinishedCount(), 2);
    EXPECT_FALSE(session->scan().isScanning());
    EXPECT_FALSE(session->scan().canResumeBackgroundScan());
}

TEST_F(ScanQueue, StopWhileTheStacksAreBuiltStillRecordsThePlan)
{
    auto session = makeSession();
    const auto scope = makeScope({3});
    const std::string id = GroupScanSnapshot::groupID(scope.groups[0]);
    QObject::connect(&session->scan(), &ScanFront::leafScanProgressChanged, session.get(), [&] {
        const auto& progress = session->scan().leafScanProgress();
        if (progress && progress->isFindingStacks && session->scan().isScanning())
            session->scan().pauseBackgroundScan();
    });
    session->beginScope(scope.tree, std::nullopt);
    ASSERT_TRUE(runUntil([&] { return session->scanStorage().at(id).phase.isFinal(); }));
    EXPECT_TRUE(session->scanStorage().at(id).plan.has_value());
    // Nothing is left to scan: the Stop leaves no pause behind.
    EXPECT_FALSE(session->scan().isPaused());
    EXPECT_FALSE(session->scan().isScanning());
    EXPECT_FALSE(session->scan().leafScanProgress());
    EXPECT_EQ(session->scan().scanFinishedCount(), 1);
}

TEST_F(ScanQueue, RegroupKeepsFinishedGroupsAndRestartsAnUnfinishedPrefix)
{
    auto session = makeSession();
    const auto scope = makeScope(std::vector<int>(22, 2));
    session->beginScope(scope.tree, std::nullopt);
    ASSERT_TRUE(scanEnds());
    ASSERT_TRUE(session->scan().isPaused());
    const std::string finishedID = session->workOrder()[0];
    const auto finishedBefore = session->scanStorage().at(finishedID);
    const auto generation = session->runner().generation();

    // Regroup: the newest group's photos with two new ones make a new group;
    // the old finished snapshot stays and counts.
    auto extraA = test::photo("extra-a", 1.7e9 + 40 * 86400.0);
    auto extraB = test::photo("extra-b", 1.7e9 + 40 * 86400.0 + 1);
    std::vector<kit::AssetClusterNode> leaves;
    kit::AssetList all{extraA, extraB};
    leaves.emplace_back(kit::AssetList{extraA, extraB}, std::vector<kit::AssetClusterNode>{});
    for (const auto& group : scope.groups) {
        kit::AssetList members(group.begin(), group.end());
        all.insert(all.end(), members.begin(), members.end());
        leaves.emplace_back(members, std::vector<kit::AssetClusterNode>{});
    }
    const kit::AssetClusterNode regrouped(all, std::move(leaves));
    session->regroupScope(regrouped, std::nullopt);
    EXPECT_EQ(session->runner().generation(), generation);
    EXPECT_EQ(session->workOrder().size(), 23u);
    EXPECT_EQ(session->scanStorage().at(finishedID).plan.has_value(), finishedBefore.plan.has_value());
    EXPECT_EQ(session->scanStorage().at(finishedID).title, finishedBefore.title);
    // Paused with the new group in an unfinished prefix: the scan resumes.
    ASSERT_TRUE(runUntil([&] { return session->scan().isScanning(); }));
    ASSERT_TRUE(scanEnds());
    EXPECT_EQ(session->scanStorage().at(GroupScanSnapshot::groupID({extraA, extraB})).phase.isFinal(), true);
    EXPECT_TRUE(session->scan().isPaused());
    EXPECT_EQ(session->scan().scanFinishedCount(), 21);

    // Paused with the prefix finished: a regroup only recomputes the flags.
    const int requests = m_requests;
    session->regroupScope(regrouped, std::nullopt);
    pq::test::processEventsUntil([] { return false; }, 100);
    EXPECT_FALSE(session->scan().isScanning());
    EXPECT_TRUE(session->scan().isPaused());
    EXPECT_TRUE(session->scan().canResumeBackgroundScan());
    EXPECT_EQ(m_requests, requests);
}

TEST_F(ScanQueue, ARegroupOfAPausedScopeLeavesTheNextScopesScanAlone)
{
    auto session = makeSession();
    const auto first = makeScope({2, 2}, "old");
    session->beginScope(first.tree, std::nullopt);
    session->scan().pauseBackgroundScan();
    // Paused: the regroup resumes the scan once the cache is read, but a new
    // scope is chosen before that happens.
    session->regroupScope(first.tree, std::nullopt);
    const auto second = makeScope({2, 2}, "new");
    session->beginScope(second.tree, std::nullopt);
    ASSERT_TRUE(pq::test::processEventsUntil(
        [&] { return session->scan().scanFinishedCount() == 2 && !session->scan().isScanning(); }, 10000));
    for (const auto& group : second.groups)
        EXPECT_TRUE(session->scanStorage().at(GroupScanSnapshot::groupID(group)).phase.isFinal());
    EXPECT_FALSE(session->scan().isPaused());
}

// A regroup takes the new groups in at once and hands them to the screens
// in the next turn: one announcement naming every group that changed, and
// the published scans then equal the queue's.
TEST_F(ScanQueue, ARegroupIsPublishedWholeInTheNextTurn)
{
    auto session = makeSession();
    const auto first = makeScope({2, 2}, "first");
    session->beginScope(first.tree, std::nullopt);
    session->scan().pauseBackgroundScan();
    pq::test::processEventsUntil([] { return false; }, 50);
    const auto more = makeScope({2, 3, 2, 4}, "more");
    std::vector<kit::AssetClusterNode> leaves;
    kit::AssetList all;
    for (const auto* scope : {&first, &more}) {
        for (const auto& group : scope->groups) {
            kit::AssetList members(group.begin(), group.end());
            all.insert(all.end(), members.begin(), members.end());
            leaves.emplace_back(members, std::vector<kit::AssetClusterNode>{});
        }
    }
    const kit::AssetClusterNode regrouped(all, std::move(leaves));
    int announced = 0;
    std::set<std::string> named;
    bool whole = false;
    const auto connection = QObject::connect(session.get(), &PelloquintSession::groupScanSnapshotsChanged,
                                             [&](const GroupScanChanges& changes) {
                                                 // The first announcement after the regroup.
                                                 if (announced++ > 0)
                                                     return;
                                                 named.insert(changes.ids.begin(), changes.ids.end());
                                                 whole = sameScans(session->groupScans(), session->scanStorage());
                                             });

    session->regroupScope(regrouped, std::nullopt);
    EXPECT_EQ(session->workOrder().size(), 6u);
    EXPECT_EQ(session->scanStorage().size(), 6u);
    EXPECT_EQ(announced, 0);
    ASSERT_TRUE(runUntil([&] { return announced > 0; }));
    QObject::disconnect(connection);
    std::set<std::string> added;
    for (const auto& group : more.groups)
        added.insert(GroupScanSnapshot::groupID(group));
    EXPECT_EQ(named, added);
    EXPECT_TRUE(whole);
}

TEST_F(ScanQueue, RegroupWhileIdleWithEveryGroupFinishedStaysIdle)
{
    auto session = makeSession();
    const auto scope = makeScope({2, 2});
    session->beginScope(scope.tree, std::nullopt);
    ASSERT_TRUE(scanEnds());
    ASSERT_FALSE(session->scan().isPaused());
    session->regroupScope(scope.tree, std::nullopt);
    // The cap would pause the scan, but nothing is left for it.
    EXPECT_FALSE(session->scan().isPaused());
    EXPECT_FALSE(session->scan().isScanning());
    EXPECT_FALSE(session->scan().canResumeBackgroundScan());
}

TEST_F(ScanQueue, ResetDropsTheQueueAndTheImageMemory)
{
    auto session = makeSession();
    const auto scope = makeScope({2, 2, 2});
    session->beginScope(scope.tree, std::nullopt);
    ASSERT_TRUE(scanEnds());
    // Three completed groups empty the image memory once, and the reset again.
    EXPECT_EQ(m_purges, 2);
    EXPECT_EQ(session->groupsSinceImagePurge(), 0);
    EXPECT_EQ(session->phase(), PelloquintSession::Phase::ready().kind() == session->phase().kind()
                                    ? session->phase()
                                    : PelloquintSession::Phase::idle());
    session->resetScan();
    EXPECT_EQ(m_purges, 3);
    EXPECT_TRUE(session->scanStorage().empty());
    EXPECT_TRUE(session->groupScans().empty());
    EXPECT_EQ(session->scan().scanFinishedCount(), 0);
    EXPECT_EQ(session->phase(), PelloquintSession::Phase::idle());
}


// Each publication of a scan is announced twice: the map, then the groups it
// changed. The list of a screen updates exactly those rows.
TEST_F(ScanQueue, EachPublicationNamesExactlyTheGroupsThatChanged)
{
    auto session = makeSession();
    const auto scope = makeScope({2, 3, 2});
    std::vector<std::string> ids;
    for (const auto& group : scope.groups)
        ids.push_back(GroupScanSnapshot::groupID(group));
    std::vector<std::set<std::string>> named;
    int handedTheMapPublished = 0;
    QObject listening;
    QObject::connect(session.get(), &PelloquintSession::groupScanSnapshotsChanged, &listening,
                     [&](const GroupScanChanges& changes) {
                         named.emplace_back(changes.ids.begin(), changes.ids.end());
                         handedTheMapPublished += changes.scans.isSameVersion(session->groupScans()) ? 1 : 0;
                     });
    QSignalSpy lists(session.get(), &PelloquintSession::groupScansChanged);
    session->beginScope(scope.tree, std::nullopt);
    ASSERT_TRUE(scanEnds());

    // The clock stands still: after the first start the 0.75 s throttle
    // holds back every publication but a group's result.
    const std::vector<std::set<std::string>> expected{
        {},                         // the reset of the empty session
        {ids[0], ids[1], ids[2]},   // the new queue
        {ids[2]},                   // the newest group starts
        {ids[2]},                   // its result
        {ids[1]},                   // the next one's start and result together
        {ids[0]},
    };
    EXPECT_EQ(named, expected);
    EXPECT_EQ(lists.count(), int(named.size()));
    EXPECT_EQ(handedTheMapPublished, int(named.size()));

    // Photos gone from the source: only their group.
    named.clear();
    session->dropRemovedAssets({scope.groups[1][0]->uri()});
    EXPECT_EQ(named, (std::vector<std::set<std::string>>{{ids[1]}}));
}

// Continue takes the budget as it is now before the scan starts and
// recomputes the flags once it runs.
TEST_F(ScanQueue, ContinueRefreshesTheBudgetBeforeTheStartAndTheFlagsAfterIt)
{
    auto session = makeSession();
    const auto scope = makeScope({2, 2});
    session->beginScope(scope.tree, std::nullopt);
    session->scan().pauseBackgroundScan();
    ASSERT_TRUE(session->scan().canResumeBackgroundScan());
    ASSERT_EQ(session->scan().powerBudget(), PowerBudget::unlimited);
    // Unplugged: nothing has recomputed the budget yet.
    m_power.setPowerSupplies(platform::FakePowerMonitor::laptopOnBattery());

    std::vector<std::string> events;
    QObject listening;
    QObject::connect(&session->scan(), &ScanFront::powerBudgetChanged, &listening, [&] {
        events.push_back(session->scan().powerBudget() == PowerBudget::constrained ? "budget constrained" : "budget unlimited");
    });
    QObject::connect(&session->scan(), &ScanFront::isScanningChanged, &listening,
                     [&] { events.push_back(session->scan().isScanning() ? "scanning" : "not scanning"); });
    QObject::connect(&session->scan(), &ScanFront::canResumeBackgroundScanChanged, &listening,
                     [&] { events.push_back(session->scan().canResumeBackgroundScan() ? "can resume" : "cannot resume"); });
    session->scan().continueBackgroundScan();
    EXPECT_EQ(events, (std::vector<std::string>{"budget constrained", "scanning", "cannot resume", "cannot resume"}));
    EXPECT_FALSE(session->scan().isPaused());
    EXPECT_TRUE(session->runner().ignoresStartupCap());
    ASSERT_TRUE(scanEnds());
    EXPECT_EQ(session->scan().scanFinishedCount(), 2);
}

// ---- The queue on its own.

sources::DedupAssetList photos(const std::string& prefix, int count, double day = 0)
{
    sources::DedupAssetList list;
    for (int i = 0; i < count; ++i)
        list.push_back(photo(prefix + std::to_string(i), 1.7e9 + day * 86400.0 + double(i)));
    return list;
}

GroupWorkItem item(const std::string& id, sources::DedupAssetList assets, const char* title = nullptr)
{
    return session::ScanQueue::workItem(id, std::move(assets), QString::fromLatin1(title ? title : id.c_str()));
}

std::set<std::string> idsOf(const GroupScanChanges& changes)
{
    return std::set<std::string>(changes.ids.begin(), changes.ids.end());
}

TEST(QueueReplace, EachWayKeepsTheSnapshotsItShould)
{
    using Replace = session::ScanQueue::Replace;
    enum class Before { none, deferred, analysing, ready };
    // samePhotos: the new item holds the photos the snapshot stands for
    // (a group of the tree is named by its photos; an axis bucket is not).
    const struct {
        Replace how;
        Before before;
        bool kept;
        bool samePhotos = false;
    } cases[] = {
        {Replace::fresh, Before::none, false},         {Replace::fresh, Before::deferred, false},
        {Replace::fresh, Before::analysing, false},    {Replace::fresh, Before::ready, false},
        {Replace::regroup, Before::none, false},       {Replace::regroup, Before::deferred, false},
        {Replace::regroup, Before::analysing, true},   {Replace::regroup, Before::ready, false},
        {Replace::regroup, Before::ready, true, true},
        {Replace::registration, Before::none, false},  {Replace::registration, Before::deferred, false},
        {Replace::registration, Before::analysing, false}, {Replace::registration, Before::ready, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "how " << int(c.how) << ", before " << int(c.before));
        session::ScanQueue queue;
        // "x" is a finished group that the new list leaves out.
        std::vector<GroupWorkItem> old{item("x", photos("x", 2), "Old x")};
        const sources::DedupAssetList oldPhotos = photos("old", 2);
        if (c.before != Before::none)
            old.push_back(item("g", oldPhotos, "Old"));
        queue.replace(std::move(old), Replace::fresh);
        queue.store(session::ScanQueue::snapshotOf(*queue.item("x"), GroupScanPhase::ready()));
        if (c.before == Before::analysing)
            queue.store(session::ScanQueue::snapshotOf(*queue.item("g"), GroupScanPhase::analyzing(1, 2)));
        if (c.before == Before::ready)
            queue.store(session::ScanQueue::snapshotOf(*queue.item("g"), GroupScanPhase::ready()));
        queue.publish();

        const sources::DedupAssetList newPhotos = c.samePhotos ? oldPhotos : photos("new", 3);
        queue.replace({item("g", newPhotos, "New")}, c.how);
        const GroupScanSnapshot* g = queue.snapshot("g");
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->title == u"Old", c.kept);
        if (!c.kept) {
            EXPECT_EQ(g->phase, GroupScanPhase::deferred());
            EXPECT_EQ(g->assets.size(), 3u);
        }
        // The work item is always the new one; the order is the new list.
        EXPECT_EQ(queue.item("g")->title, u"New");
        EXPECT_EQ(queue.order(), std::vector<std::string>{"g"});
        EXPECT_EQ(queue.item("x"), nullptr);
        // Only a new scope forgets groups that left the queue.
        EXPECT_EQ(queue.snapshots().count("x"), c.how == Replace::fresh ? 0u : 1u);
        // The publication names what was stored anew or dropped.
        std::set<std::string> changed;
        if (!c.kept)
            changed.insert("g");
        if (c.how == Replace::fresh)
            changed.insert("x");
        EXPECT_EQ(idsOf(queue.publish()), changed);
        EXPECT_EQ(queue.published().size(), queue.snapshots().size());
    }
}

TEST(QueueReplace, RepeatedIdsAndGroupsLeftBehindWhileAnalysed)
{
    using Replace = session::ScanQueue::Replace;
    session::ScanQueue queue;
    // One id twice: counted twice, one item (the later), the first snapshot.
    queue.replace({item("g", photos("a", 2), "First"), item("g", photos("b", 2), "Second")}, Replace::fresh);
    EXPECT_EQ(queue.order(), (std::vector<std::string>{"g", "g"}));
    EXPECT_EQ(queue.items().size(), 1u);
    EXPECT_EQ(queue.item("g")->title, u"Second");
    EXPECT_EQ(queue.snapshot("g")->title, u"First");
    // A regroup of pending groups: the later one wins there too.
    queue.replace({item("g", photos("a", 2), "First"), item("g", photos("b", 2), "Second")}, Replace::regroup);
    EXPECT_EQ(queue.snapshot("g")->title, u"Second");
    // Three times, another id between: the same, and each place counts.
    session::ScanQueue thrice;
    thrice.replace({item("g", photos("a", 2), "First"), item("h", photos("h", 2)), item("g", photos("b", 2), "Second"),
                    item("g", photos("c", 2), "Third")},
                   Replace::fresh);
    EXPECT_EQ(thrice.order(), (std::vector<std::string>{"g", "h", "g", "g"}));
    EXPECT_EQ(thrice.item("g")->title, u"Third");
    EXPECT_EQ(thrice.snapshot("g")->title, u"First");
    thrice.replace({item("g", photos("a", 2), "First"), item("h", photos("h", 2)), item("g", photos("b", 2), "Second"),
                    item("g", photos("c", 2), "Third")},
                   Replace::regroup);
    EXPECT_EQ(thrice.snapshot("g")->title, u"Third");

    // A group being analysed that is not registered again: put back only when asked.
    for (const bool requeue : {false, true}) {
        queue.store(session::ScanQueue::snapshotOf(*queue.item("g"), GroupScanPhase::analyzing(1, 2)));
        queue.replace({item("h", photos("h", 2))}, Replace::registration, requeue);
        EXPECT_EQ(queue.snapshot("g")->phase.isActive(), !requeue);
        queue.replace({item("g", photos("b", 2), "Second")}, Replace::regroup);
    }
}

// The counts the screens show are those of the last publication: what the
// working snapshots hold meanwhile (a group finished, another pruned,
// groups restored) shows with the groups it counts, and a clear with the
// empty map.
TEST(QueueCounts, TheScreensReadTheCountsOfTheLastPublication)
{
    using Counts = session::ScanQueue::Counts;
    using Replace = session::ScanQueue::Replace;
    session::ScanQueue queue;
    queue.replace({item("a", photos("a", 2)), item("b", photos("b", 2, 1)), item("c", photos("c", 3, 2))},
                  Replace::fresh);
    EXPECT_EQ(queue.publishedCounts(), Counts{});
    queue.publish();
    EXPECT_EQ(queue.publishedCounts(), (Counts{.total = 3}));

    queue.store(session::ScanQueue::snapshotOf(*queue.item("a"), GroupScanPhase::ready()));
    queue.store(session::ScanQueue::snapshotOf(*queue.item("b"), GroupScanPhase::empty()));
    queue.countRestored(1);
    const Counts working{.total = 3, .finished = 2, .withStacks = 1, .prefixFinished = 2, .restored = 1};
    EXPECT_EQ(queue.counts(), working);
    EXPECT_EQ(queue.publishedCounts(), (Counts{.total = 3}));
    queue.publish();
    EXPECT_EQ(queue.publishedCounts(), working);

    // A photo of the ready group leaves: it waits again, once published.
    queue.dropPhotos({queue.item("a")->assets[0]->uri()});
    EXPECT_EQ(queue.publishedCounts(), working);
    queue.publish();
    EXPECT_EQ(queue.publishedCounts(), (Counts{.total = 3, .finished = 1, .withStacks = 0, .prefixFinished = 1, .restored = 1}));

    queue.clear();
    EXPECT_EQ(queue.publishedCounts().finished, 1);
    queue.publish();
    EXPECT_EQ(queue.publishedCounts(), Counts{});
}

// Snapshots made ahead beside the order (from a publication that may be
// out of date) leave the queue as a bare order does: the same snapshots,
// counts, publication and status, whatever the guess.
TEST(QueueReplace, SnapshotsMadeAheadLeaveTheQueueAsABareOrderDoes)
{
    using Replace = session::ScanQueue::Replace;
    // Before: a deferred, b queued, c ready, d analysing, e empty (left out
    // of the new order), f deferred; b and f stored after the publication.
    auto before = [] {
        session::ScanQueue queue;
        queue.replace({item("a", photos("a", 2)), item("b", photos("b", 2, 1)), item("c", photos("c", 2, 2)),
                       item("d", photos("d", 2, 3)), item("e", photos("e", 2, 4)), item("f", photos("f", 2, 5))},
                      Replace::fresh);
        queue.store(session::ScanQueue::snapshotOf(*queue.item("c"), GroupScanPhase::ready()));
        queue.store(session::ScanQueue::snapshotOf(*queue.item("d"), GroupScanPhase::analyzing(1, 2)));
        queue.store(session::ScanQueue::snapshotOf(*queue.item("e"), GroupScanPhase::empty()));
        queue.publish();
        queue.store(session::ScanQueue::snapshotOf(*queue.item("b"), GroupScanPhase::queued()));
        queue.store(session::ScanQueue::snapshotOf(*queue.item("f"), GroupScanPhase::ready()));
        return queue;
    };
    // After: a the same, b and c with other photos, d the same, f the
    // same, g new and twice, n new.
    auto after = [] {
        return std::vector<GroupWorkItem>{item("n", photos("n", 3, 9)), item("a", photos("a", 2)),
                                          item("g", photos("g1", 2, 7), "First g"), item("b", photos("b", 3, 1)),
                                          item("c", photos("c", 3, 2)), item("d", photos("d", 2, 3)),
                                          item("f", photos("f", 2, 5)), item("g", photos("g2", 2, 8), "Second g")};
    };
    // Title, phase and photos of each snapshot.
    auto describe = [](const auto& snapshots) {
        std::map<std::string, std::string> out;
        for (const auto& [id, snapshot] : snapshots) {
            out[id] = snapshot.title.toStdString() + " " + std::to_string(int(snapshot.phase.kind())) + " "
                + std::to_string(snapshot.assets.size());
        }
        return out;
    };
    auto state = [&](const session::ScanQueue& queue) { return describe(queue.snapshots()); };
    auto published = [&](const session::ScanQueue& queue) { return describe(queue.published()); };
    for (const Replace how : {Replace::fresh, Replace::regroup, Replace::registration}) {
        for (const bool fromEmpty : {true, false}) {
            SCOPED_TRACE(::testing::Message() << "how " << int(how) << (fromEmpty ? ", all made ahead" : ", guessed"));
            session::ScanQueue bare = before();
            session::ScanQueue made = before();
            ScanOrder order = ScanOrder::of(after());
            session::ScanQueue::prepare(order, fromEmpty ? GroupScanMap() : made.published());
            const bool requeue = how == Replace::registration;
            bare.replace(after(), how, requeue);
            made.replace(std::move(order), how, requeue);
            EXPECT_EQ(made.order(), bare.order());
            EXPECT_EQ(state(made), state(bare));
            EXPECT_EQ(made.finishedCount(), bare.finishedCount());
            EXPECT_EQ(made.withStacksCount(), bare.withStacksCount());
            EXPECT_EQ(made.hasPending(), bare.hasPending());
            EXPECT_EQ(made.hasScannablePending(), bare.hasScannablePending());
            EXPECT_EQ(made.firstActive(), bare.firstActive());
            EXPECT_EQ(made.terminalCountInPrefix(), bare.terminalCountInPrefix());
            // A group stored again before the publication goes out as stored.
            made.store(session::ScanQueue::snapshotOf(*made.item("n"), GroupScanPhase::analyzing(0, 3)));
            bare.store(session::ScanQueue::snapshotOf(*bare.item("n"), GroupScanPhase::analyzing(0, 3)));
            EXPECT_EQ(idsOf(made.publish()), idsOf(bare.publish()));
            EXPECT_EQ(published(made), published(bare));
            EXPECT_EQ(published(made), state(made));
            EXPECT_EQ(made.published().at("n").phase, GroupScanPhase::analyzing(0, 3));
            EXPECT_EQ(made.firstActive(), bare.firstActive());
        }
    }
}

// An order is made on a worker while the scan goes on: what the queue
// stored meanwhile (a group finished, a new group taken up) holds over the
// deferred snapshots made ahead, and every group goes out in the next
// publication as the queue holds it.
TEST(QueueReplace, WhatTheScanStoredWhileTheOrderWasMadeIsKept)
{
    using Replace = session::ScanQueue::Replace;
    session::ScanQueue queue;
    const sources::DedupAssetList aPhotos = photos("a", 2), bPhotos = photos("b", 2, 1);
    queue.replace({item("a", aPhotos), item("b", bPhotos)}, Replace::fresh);
    queue.publish();

    // Made from what was published: every group is pending there.
    ScanOrder order = ScanOrder::of({item("n", photos("n", 3, 9)), item("a", aPhotos, "Renamed a"), item("b", bPhotos)});
    session::ScanQueue::prepare(order, queue.published());
    queue.store(session::ScanQueue::snapshotOf(*queue.item("a"), GroupScanPhase::ready()));
    queue.store(session::ScanQueue::snapshotOf(item("n", photos("n", 3, 9)), GroupScanPhase::analyzing(1, 3)));

    queue.replace(std::move(order), Replace::regroup);
    EXPECT_EQ(queue.order(), (std::vector<std::string>{"n", "a", "b"}));
    EXPECT_EQ(queue.snapshot("a")->phase, GroupScanPhase::ready());
    EXPECT_EQ(queue.snapshot("n")->phase, GroupScanPhase::analyzing(1, 3));
    EXPECT_EQ(queue.snapshot("b")->phase, GroupScanPhase::deferred());
    EXPECT_EQ(queue.finishedCount(), 1);
    EXPECT_EQ(queue.firstActive(), std::optional<std::string>("n"));
    EXPECT_EQ(idsOf(queue.publish()), (std::set<std::string>{"a", "n"}));
    for (const std::string id : {"n", "a", "b"})
        EXPECT_EQ(queue.published().at(id).phase, queue.snapshot(id)->phase) << id;
}

TEST(QueuePrune, GroupsThatHeldAPhotoGoBackWithoutItAndOthersStay)
{
    using Replace = session::ScanQueue::Replace;
    session::ScanQueue queue;
    const auto a = photos("a", 3), b = photos("b", 2, 1), c = photos("c", 2, 2), d = photos("d", 2, 3);
    queue.replace({item("a", a), item("b", b), item("c", c), item("d", d)}, Replace::fresh);
    // "b" holds a[0] only in its plan (a plan made over an older list).
    const kit::AssetList planned{a[0], b[0], b[1]};
    std::vector<kit::ReviewCluster> clusters;
    clusters.emplace_back(planned, std::vector<kit::DuplicateStack>{kit::DuplicateStack(
                                       {a[0], b[0]}, {b[0]}, kit::DuplicateStackKind::nearDuplicate)});
    queue.store(session::ScanQueue::snapshotOf(*queue.item("b"), GroupScanPhase::ready(),
                                               kit::ReviewPlan(std::move(clusters), kit::AssetClusterNode(planned, {}))));
    queue.store(session::ScanQueue::snapshotOf(*queue.item("c"), GroupScanPhase::ready()));
    // "d" left the order: its snapshot is not examined.
    queue.replace({item("a", a), item("b", b), item("c", c)}, Replace::regroup);
    queue.store(session::ScanQueue::snapshotOf(item("d", {a[0], d[0]}), GroupScanPhase::ready()));
    queue.publish();

    EXPECT_FALSE(queue.dropPhotos({"nowhere"}));
    EXPECT_TRUE(queue.publish().ids.empty());

    EXPECT_TRUE(queue.dropPhotos({a[0]->uri()}));
    EXPECT_EQ(urisOf(queue.snapshot("a")->assets), urisOf({a[1], a[2]}));
    EXPECT_EQ(urisOf(queue.item("a")->assets), urisOf({a[1], a[2]}));
    EXPECT_EQ(queue.snapshot("a")->phase, GroupScanPhase::deferred());
    EXPECT_EQ(queue.snapshot("b")->phase, GroupScanPhase::deferred());
    EXPECT_FALSE(queue.snapshot("b")->plan);
    EXPECT_EQ(queue.snapshot("b")->assets.size(), 2u);
    EXPECT_EQ(queue.snapshot("c")->phase, GroupScanPhase::ready());
    EXPECT_EQ(queue.snapshot("d")->phase, GroupScanPhase::ready());
    EXPECT_EQ(idsOf(queue.publish()), (std::set<std::string>{"a", "b"}));
    EXPECT_TRUE(queue.hasPending());
}

// A group named by its photos names its first and last one and its count.
// Photos that left a finished group and came back keep its id: the result
// kept of the photos left is no result for all of them, and the group is
// scanned again. The same photos listed in another order keep the result,
// and so does a bucket's id, whatever its photos.
TEST(QueueEnqueue, AFinishedResultOfOtherPhotosUnderTheIdIsNoResult)
{
    using Replace = session::ScanQueue::Replace;
    using Enqueued = session::ScanQueue::Enqueued;
    const auto burst = photos("f", 7);
    const sources::DedupAssetList left{burst[0], burst[1], burst[4], burst[5], burst[6]};
    const sources::DedupAssetList reversed(burst.rbegin(), burst.rend());
    const std::string named = GroupScanSnapshot::groupID(burst);
    struct Case {
        const char* name;
        std::string id;
        sources::DedupAssetList kept;
        bool queuedBefore;
        sources::DedupAssetList enqueued;
        Kind phase;
        Enqueued done;
    };
    const std::vector<Case> cases{
        {"frames back, queued", named, left, true, burst, Kind::deferred, Enqueued::withSnapshot},
        {"frames back, not queued", named, left, false, burst, Kind::deferred, Enqueued::withSnapshot},
        {"same photos, queued", named, burst, true, reversed, Kind::ready, Enqueued::nothing},
        {"same photos, not queued", named, burst, false, reversed, Kind::ready, Enqueued::itemOnly},
        {"a bucket", "day:2024-07-01", left, true, burst, Kind::ready, Enqueued::nothing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        session::ScanQueue queue;
        queue.replace({item("other", photos("o", 2, 5))}, Replace::fresh);
        if (c.queuedBefore)
            queue.enqueue(item(c.id, c.kept));
        queue.store(session::ScanQueue::snapshotOf(item(c.id, c.kept), GroupScanPhase::ready()));
        queue.publish();
        EXPECT_EQ(queue.enqueue(item(c.id, c.enqueued)), c.done);
        ASSERT_TRUE(queue.snapshot(c.id));
        EXPECT_EQ(queue.snapshot(c.id)->phase.kind(), c.phase);
        if (c.phase == Kind::deferred) {
            EXPECT_EQ(urisOf(queue.snapshot(c.id)->assets), urisOf(burst));
            EXPECT_FALSE(queue.snapshot(c.id)->plan);
            EXPECT_TRUE(idsOf(queue.publish()).count(c.id));
        }
        EXPECT_EQ(queue.withStacksCount(), c.phase == Kind::ready ? 1 : 0);
    }
}

TEST(QueuePrioritize, TheOpenedGroupAndTheGroupsItContainsMoveToTheFront)
{
    using Replace = session::ScanQueue::Replace;
    const auto e0 = photos("e0-", 2, 0), e1 = photos("e1-", 2, 1), e2 = photos("e2-", 2, 2);
    sources::DedupAssetList day = e0;
    day.insert(day.end(), e1.begin(), e1.end());
    day.insert(day.end(), e2.begin(), e2.end());
    const auto o0 = photos("o0-", 2, 9), o1 = photos("o1-", 2, 10);
    const std::vector<std::string> unchanged{"o0", "e0", "day", "o1", "e1", "e2"};
    struct Case {
        const char* name;
        std::vector<std::string> uris;
        std::optional<std::string> groupID;
        std::vector<std::string> order;
        std::optional<std::vector<std::string>> pending;
    };
    const std::vector<Case> cases{
        {"day named", urisOf(day), "day", {"day", "e0", "e1", "e2", "o0", "o1"},
         std::vector<std::string>{"day", "e0", "e2"}},
        {"day not named", urisOf(day), std::nullopt, {"e0", "day", "e1", "e2", "o0", "o1"},
         std::vector<std::string>{"e0", "day", "e2"}},
        {"a finished event", urisOf(e1), "e1", {"e1", "o0", "e0", "day", "o1", "e2"}, std::vector<std::string>{}},
        {"nothing contained", {"elsewhere"}, "month", unchanged, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        session::ScanQueue queue;
        queue.replace({item("o0", o0), item("e0", e0), item("day", day), item("o1", o1), item("e1", e1), item("e2", e2)},
                      Replace::fresh);
        queue.store(session::ScanQueue::snapshotOf(*queue.item("e1"), GroupScanPhase::ready()));
        EXPECT_EQ(queue.prioritize(c.uris, c.groupID), c.pending);
        EXPECT_EQ(queue.order(), c.order);
    }
}

TEST(QueuePublication, EachPublicationNamesWhatChangedSinceTheOneBefore)
{
    using Replace = session::ScanQueue::Replace;
    session::ScanQueue queue;
    queue.replace({item("a", photos("a", 2)), item("b", photos("b", 2, 1)), item("c", photos("c", 2, 2))},
                  Replace::fresh);
    GroupScanChanges first = queue.publish();
    EXPECT_EQ(idsOf(first), (std::set<std::string>{"a", "b", "c"}));
    EXPECT_TRUE(first.scans.isSameVersion(queue.published()));

    // Stored twice between publications: named once.
    queue.store(session::ScanQueue::snapshotOf(*queue.item("b"), GroupScanPhase::analyzing(1, 2)));
    queue.store(session::ScanQueue::snapshotOf(*queue.item("b"), GroupScanPhase::ready()));
    const GroupScanChanges second = queue.publish();
    EXPECT_EQ(second.ids, std::vector<std::string>{"b"});
    EXPECT_EQ(second.scans.at("b").phase, GroupScanPhase::ready());
    // The map handed out before is as it was.
    EXPECT_EQ(first.scans.at("b").phase, GroupScanPhase::deferred());
    EXPECT_EQ(first.scans.share("a").get(), second.scans.share("a").get());

    // Nothing changed: the same map announced again.
    const GroupScanChanges again = queue.publish();
    EXPECT_TRUE(again.ids.empty());
    EXPECT_TRUE(again.scans.isSameVersion(second.scans));

    queue.clear();
    const GroupScanChanges cleared = queue.publish();
    EXPECT_EQ(idsOf(cleared), (std::set<std::string>{"a", "b", "c"}));
    EXPECT_TRUE(cleared.scans.empty());
}

TEST(QueueCounts, FinishedAndReadyCountsFollowEveryChange)
{
    using Replace = session::ScanQueue::Replace;
    session::ScanQueue queue;
    // Only the groups of the order count: snapshots kept of others do not.
    auto recount = [&] {
        std::pair<std::int64_t, std::int64_t> counts;
        for (const std::string& id : queue.order()) {
            const auto it = queue.snapshots().find(id);
            if (it == queue.snapshots().end())
                continue;
            counts.first += it->second.phase.isFinal() ? 1 : 0;
            counts.second += it->second.phase.kind() == GroupScanPhase::Kind::ready ? 1 : 0;
        }
        return counts;
    };
    auto check = [&](const char* step) {
        SCOPED_TRACE(step);
        EXPECT_EQ(std::make_pair(queue.finishedCount(), queue.withStacksCount()), recount());
    };
    queue.replace({item("a", photos("a", 2)), item("b", photos("b", 2, 1)), item("c", photos("c", 2, 2))},
                  Replace::fresh);
    check("new queue");
    queue.store(session::ScanQueue::snapshotOf(*queue.item("a"), GroupScanPhase::ready()));
    queue.store(session::ScanQueue::snapshotOf(*queue.item("b"), GroupScanPhase::empty()));
    queue.store(session::ScanQueue::snapshotOf(*queue.item("c"), GroupScanPhase::failed(QStringLiteral("x"))));
    check("finished");
    EXPECT_EQ(queue.finishedCount(), 3);
    queue.store(session::ScanQueue::snapshotOf(*queue.item("a"), GroupScanPhase::ready()));
    queue.requeue("a");
    check("ready again, then not analysing");
    queue.store(session::ScanQueue::snapshotOf(*queue.item("a"), GroupScanPhase::analyzing(0, 2)));
    EXPECT_TRUE(queue.requeue("a"));
    check("analysing put back");
    EXPECT_TRUE(queue.dropPhotos({queue.item("b")->assets[0]->uri()}));
    check("pruned");
    queue.replace({item("a", photos("a", 2))}, Replace::registration);
    check("registered");
    // b and c left the order: their finished snapshots stay, uncounted.
    EXPECT_EQ(queue.finishedCount(), 0);
    EXPECT_TRUE(queue.snapshots().at("b").phase.isPending());
    EXPECT_TRUE(queue.snapshots().at("c").phase.isFinal());
    EXPECT_EQ(queue.enqueue(item("c", photos("c", 2, 2))), session::ScanQueue::Enqueued::itemOnly);
    check("queued again");
    EXPECT_EQ(queue.finishedCount(), 1);
    queue.replace({item("z", photos("z", 2))}, Replace::fresh);
    check("new scope");
    queue.clear();
    check("cleared");
    EXPECT_EQ(queue.finishedCount(), 0);
}

} // namespace
} // namespace pq::session::test
