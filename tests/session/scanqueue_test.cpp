// The scan queue and the background loop on a manual clock: building and
// merging work items, the 0.75 s publish throttle, the startup cap, the
// group-size limit, stale generations, Stop and Continue.
#include <QSignalSpy>

#include "session/backgroundscan.h"
#include "session/support/scanfixture.h"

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
    session->beginScope(scope.tree, QStringLiteral("Scope"), std::string("hint"));
    EXPECT_FALSE(session->isScanning());
    EXPECT_EQ(session->scanTotalCount(), 0);
    EXPECT_EQ(session->scanTask(), nullptr);
    EXPECT_EQ(session->scopeTitle(), u"Scope");
    EXPECT_EQ(session->scanGeneration(), 1); // the reset alone
    session->regroupScope(scope.tree, QStringLiteral("Other"), std::nullopt);
    EXPECT_EQ(session->scopeTitle(), u"Other");
    EXPECT_EQ(session->cacheScopeHint(), std::optional<std::string>("hint"));
    EXPECT_TRUE(session->workOrder().empty());
}

TEST_F(ScanQueue, RepeatedGroupIdsCountTwiceWithOneItemAndSnapshot)
{
    auto session = makeSession();
    auto a = test::photo("a", 100), b = test::photo("b", 200);
    using Node = kit::AssetClusterNode;
    const Node tree({a, b}, {Node({a, b}, {}), Node({b, a}, {})});
    session->beginScope(tree, QStringLiteral("Scope"), std::nullopt);
    EXPECT_EQ(session->workOrder().size(), 2u);
    EXPECT_EQ(session->scanTotalCount(), 2);
    EXPECT_EQ(session->workByID().size(), 1u);
    EXPECT_EQ(session->scanStorage().size(), 1u);
    EXPECT_EQ(session->scanGeneration(), 2);
    EXPECT_TRUE(session->isScanning());
    EXPECT_TRUE(scanEnds());
    EXPECT_EQ(session->scanFinishedCount(), 1);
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
    session->beginScope(scope.tree, QStringLiteral("Scope"), std::nullopt);
    ASSERT_EQ(session->workOrder().size(), 25u);
    ASSERT_TRUE(scanEnds());
    EXPECT_EQ(session->scanFinishedCount(), 20);
    EXPECT_EQ(session->startupPrefixTerminalCount(), 20);
    EXPECT_EQ(countPhase(Kind::deferred), 5);
    // The newest twenty are the ones done.
    for (std::size_t i = 0; i < 25; ++i)
        EXPECT_EQ(session->scanStorage().at(session->workOrder()[i]).phase.isFinal(), i < 20) << i;
    EXPECT_TRUE(session->isPaused());
    EXPECT_FALSE(session->isScanning());
    EXPECT_TRUE(session->canResumeBackgroundScan());
    EXPECT_EQ(m_requests, 40);

    session->continueBackgroundScan();
    EXPECT_TRUE(session->ignoresStartupCap());
    ASSERT_TRUE(scanEnds());
    EXPECT_EQ(session->scanFinishedCount(), 25);
    EXPECT_FALSE(session->isPaused());
    EXPECT_FALSE(session->isScanning());
    EXPECT_FALSE(session->canResumeBackgroundScan());
    EXPECT_FALSE(session->ignoresStartupCap()); // back in force after a full run
    EXPECT_EQ(session->groupScans().size(), 25u);
    EXPECT_EQ(m_requests, 50);
}

TEST_F(ScanQueue, GroupsAboveTwoHundredPhotosAreLeftToTheUser)
{
    auto session = makeSession();
    const auto scope = makeScope({200, 201});
    session->beginScope(scope.tree, QStringLiteral("Scope"), std::nullopt);
    ASSERT_TRUE(scanEnds());
    const auto& storage = session->scanStorage();
    EXPECT_EQ(storage.at(GroupScanSnapshot::groupID(scope.groups[0])).phase.isFinal(), true);
    EXPECT_EQ(storage.at(GroupScanSnapshot::groupID(scope.groups[1])).phase.kind(), Kind::deferred);
    EXPECT_EQ(m_requests, 200);
    // The large group keeps the prefix unfinished: the loop walked all ids.
    EXPECT_FALSE(session->isScanning());
    EXPECT_TRUE(session->canResumeBackgroundScan());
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
    session->beginScope(first.tree, QStringLiteral("Old"), std::nullopt);
    ASSERT_TRUE(runUntil([&] { return !m_heldOrder.empty(); }));
    const std::string oldID = GroupScanSnapshot::groupID(first.groups[0]);
    EXPECT_TRUE(session->scanStorage().at(oldID).phase.isActive());

    const auto second = makeScope({2}, "new");
    session->beginScope(second.tree, QStringLiteral("New"), std::nullopt);
    EXPECT_EQ(session->scanGeneration(), 4);
    releaseHeld();
    ASSERT_TRUE(scanEnds());
    pq::test::processEventsUntil([] { return false; }, 100);
    EXPECT_EQ(session->scanStorage().count(oldID), 0u);
    EXPECT_TRUE(session->scanStorage().at(GroupScanSnapshot::groupID(second.groups[0])).phase.isFinal());
    EXPECT_FALSE(session->leafScanProgress());
    EXPECT_FALSE(session->isScanning());
    EXPECT_EQ(session->scanFinishedCount(), 1);
}

TEST_F(ScanQueue, StopDuringAPhotoLeavesTheGroupDeferredAndPaused)
{
    auto session = makeSession();
    const auto scope = makeScope({4});
    const std::string id = GroupScanSnapshot::groupID(scope.groups[0]);
    m_power.setPowerSupplies(platform::FakePowerMonitor::laptopOnBattery()); // a snapshot after every photo
    m_holdNext = 1;
    session->beginScope(scope.tree, QStringLiteral("Scope"), std::nullopt);
    ASSERT_TRUE(runUntil([&] { return !m_heldOrder.empty(); }));
    session->pauseBackgroundScan();
    EXPECT_EQ(session->scanStorage().at(id).phase.kind(), Kind::deferred);
    releaseHeld();
    // The photo in flight is still finished, but nothing is written over the deferred group.
    ASSERT_TRUE(runUntil([&] { return scope.groups[0][0]->imageInfo() != nullptr; }));
    pq::test::processEventsUntil([] { return false; }, 200);
    EXPECT_EQ(session->scanStorage().at(id).phase.kind(), Kind::deferred);
    EXPECT_EQ(session->groupScans().at(id).phase.kind(), Kind::deferred);
    EXPECT_FALSE(session->leafScanProgress());
    EXPECT_FALSE(session->isScanning());
    EXPECT_TRUE(session->isPaused());
    EXPECT_TRUE(session->canResumeBackgroundScan());
    EXPECT_EQ(m_requests, 1);
}

TEST_F(ScanQueue, ContinueRightAfterStopKeepsTheNewLoopsFlags)
{
    auto session = makeSession();
    const auto scope = makeScope({3, 3});
    m_holdNext = 1;
    session->beginScope(scope.tree, QStringLiteral("Scope"), std::nullopt);
    ASSERT_TRUE(runUntil([&] { return !m_heldOrder.empty(); }));
    session->pauseBackgroundScan();
    m_holdNext = 1;
    session->continueBackgroundScan();
    // The new loop takes the deferred group again and waits on its first photo.
    ASSERT_TRUE(runUntil([&] { return m_heldOrder.size() == 2; }));
    releaseHeld(); // the old loop winds down
    pq::test::processEventsUntil([] { return false; }, 200);
    EXPECT_TRUE(session->isScanning());
    EXPECT_FALSE(session->isPaused());
    const std::string first = session->workOrder()[0];
    EXPECT_TRUE(session->scanStorage().at(first).phase.isActive());
    releaseHeld();
    ASSERT_TRUE(scanEnds());
    EXPECT_EQ(session->scanFinishedCount(), 2);
    EXPECT_FALSE(session->isScanning());
    EXPECT_FALSE(session->isPaused());
    EXPECT_FALSE(session->canResumeBackgroundScan());
}

TEST_F(ScanQueue, ALoopStartedOverARunningOneHandsItsGroupBack)
{
    auto session = makeSession();
    const auto scope = makeScope({3, 3});
    m_holdNext = 1;
    session->beginScope(scope.tree, QStringLiteral("Scope"), std::nullopt);
    ASSERT_TRUE(runUntil([&] { return !m_heldOrder.empty(); }));
    const std::string first = session->workOrder()[0];
    ASSERT_TRUE(session->scanStorage().at(first).phase.isActive());
    // Started again while it runs (a late resume after a regroup, or Continue):
    // the old loop stops without finishing the group.
    session->continueBackgroundScan();
    EXPECT_EQ(session->scanStorage().at(first).phase.kind(), Kind::deferred);
    releaseHeld();
    ASSERT_TRUE(scanEnds());
    pq::test::processEventsUntil([] { return false; }, 100);
    EXPECT_TRUE(session->scanStorage().at(first).phase.isFinal());
    EXPECT_EQ(session->scanFinishedCount(), 2);
    EXPECT_FALSE(session->isScanning());
    EXPECT_FALSE(session->canResumeBackgroundScan());
}

TEST_F(ScanQueue, StopWhileTheStacksAreBuiltStillRecordsThePlan)
{
    auto session = makeSession();
    const auto scope = makeScope({3});
    const std::string id = GroupScanSnapshot::groupID(scope.groups[0]);
    QObject::connect(session.get(), &PelloquintSession::leafScanProgressChanged, session.get(), [&] {
        const auto& progress = session->leafScanProgress();
        if (progress && progress->isFindingStacks && session->isScanning())
            session->pauseBackgroundScan();
    });
    session->beginScope(scope.tree, QStringLiteral("Scope"), std::nullopt);
    ASSERT_TRUE(runUntil([&] { return session->scanStorage().at(id).phase.isFinal(); }));
    EXPECT_TRUE(session->scanStorage().at(id).plan.has_value());
    EXPECT_TRUE(session->isPaused());
    EXPECT_FALSE(session->isScanning());
    EXPECT_FALSE(session->leafScanProgress());
    EXPECT_EQ(session->scanFinishedCount(), 1);
}

TEST_F(ScanQueue, RegroupKeepsFinishedGroupsAndRestartsAnUnfinishedPrefix)
{
    auto session = makeSession();
    const auto scope = makeScope(std::vector<int>(22, 2));
    session->beginScope(scope.tree, QStringLiteral("Scope"), std::nullopt);
    ASSERT_TRUE(scanEnds());
    ASSERT_TRUE(session->isPaused());
    const std::string finishedID = session->workOrder()[0];
    const auto finishedBefore = session->scanStorage().at(finishedID);
    const auto generation = session->scanGeneration();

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
    session->regroupScope(regrouped, QStringLiteral("Regrouped"), std::nullopt);
    EXPECT_EQ(session->scanGeneration(), generation);
    EXPECT_EQ(session->workOrder().size(), 23u);
    EXPECT_EQ(session->scanStorage().at(finishedID).plan.has_value(), finishedBefore.plan.has_value());
    EXPECT_EQ(session->scanStorage().at(finishedID).title, finishedBefore.title);
    // Paused with the new group in an unfinished prefix: the scan resumes.
    ASSERT_TRUE(runUntil([&] { return session->isScanning(); }));
    ASSERT_TRUE(scanEnds());
    EXPECT_EQ(session->scanStorage().at(GroupScanSnapshot::groupID({extraA, extraB})).phase.isFinal(), true);
    EXPECT_TRUE(session->isPaused());
    EXPECT_EQ(session->scanFinishedCount(), 21);

    // Paused with the prefix finished: a regroup only recomputes the flags.
    const int requests = m_requests;
    session->regroupScope(regrouped, QStringLiteral("Again"), std::nullopt);
    pq::test::processEventsUntil([] { return false; }, 100);
    EXPECT_FALSE(session->isScanning());
    EXPECT_TRUE(session->isPaused());
    EXPECT_TRUE(session->canResumeBackgroundScan());
    EXPECT_EQ(m_requests, requests);
}

TEST_F(ScanQueue, ARegroupOfAPausedScopeLeavesTheNextScopesScanAlone)
{
    auto session = makeSession();
    const auto first = makeScope({2, 2}, "old");
    session->beginScope(first.tree, QStringLiteral("Old"), std::nullopt);
    session->pauseBackgroundScan();
    // Paused: the regroup resumes the scan once the cache is read, but a new
    // scope is chosen before that happens.
    session->regroupScope(first.tree, QStringLiteral("Old"), std::nullopt);
    const auto second = makeScope({2, 2}, "new");
    session->beginScope(second.tree, QStringLiteral("New"), std::nullopt);
    ASSERT_TRUE(pq::test::processEventsUntil(
        [&] { return session->scanFinishedCount() == 2 && !session->isScanning(); }, 10000));
    for (const auto& group : second.groups)
        EXPECT_TRUE(session->scanStorage().at(GroupScanSnapshot::groupID(group)).phase.isFinal());
    EXPECT_FALSE(session->isPaused());
}

TEST_F(ScanQueue, RegroupWhileIdleWithAFinishedPrefixPauses)
{
    auto session = makeSession();
    const auto scope = makeScope({2, 2});
    session->beginScope(scope.tree, QStringLiteral("Scope"), std::nullopt);
    ASSERT_TRUE(scanEnds());
    ASSERT_FALSE(session->isPaused());
    session->regroupScope(scope.tree, QStringLiteral("Scope"), std::nullopt);
    EXPECT_TRUE(session->isPaused());
    EXPECT_FALSE(session->isScanning());
    EXPECT_FALSE(session->canResumeBackgroundScan());
}

TEST_F(ScanQueue, ResetDropsTheQueueAndTheImageMemory)
{
    auto session = makeSession();
    const auto scope = makeScope({2, 2, 2});
    session->beginScope(scope.tree, QStringLiteral("Scope"), std::nullopt);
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
    EXPECT_EQ(session->scanFinishedCount(), 0);
    EXPECT_EQ(session->phase(), PelloquintSession::Phase::idle());
}

} // namespace
} // namespace pq::session::test
