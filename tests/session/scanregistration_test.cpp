// Groups the browser registers with the session: the queue replaced by the
// groups shown (finished work kept, the scan started, restarted, stopped or
// left paused), one group appended for the list, and which groups the
// background scan may take up by itself.
#include <QSignalSpy>

#include "session/dedupcachefront.h"
#include "session/support/browsergroups.h"

namespace pq::session {
namespace {

using namespace std::chrono_literals;
using test::makeGroups;
using test::registration;
using Kind = GroupScanPhase::Kind;

class ScanRegistration : public test::BrowserGroupFixture {};

TEST_F(ScanRegistration, GroupsOfOnePhotoOnlyChangeTitleHintAndBudget)
{
    auto session = makeSession();
    const auto groups = makeGroups({3, 2});
    m_holdNext = 1;
    session->setScanGroups(groups, std::string("hint-1"));
    ASSERT_TRUE(runUntil([&] { return !m_heldOrder.empty(); }));
    const auto generation = session->runner().generation();
    ASSERT_EQ(session->scan().powerBudget(), PowerBudget::unlimited);

    m_power.setPowerSupplies(platform::FakePowerMonitor::laptopOnBattery());
    QSignalSpy totals(&session->scan(), &ScanFront::scanTotalCountChanged);
    QSignalSpy titles(session.get(), &PelloquintSession::scopeTitleChanged);
    session->setScanGroups(makeGroups({1, 1, 0}, "single"), std::string("hint-2"));
    EXPECT_EQ(titles.count(), 1);
    EXPECT_EQ(session->dedupCache().scopeHint(), std::optional<std::string>("hint-2"));
    EXPECT_EQ(session->scan().powerBudget(), PowerBudget::constrained);
    EXPECT_EQ(session->workOrder(), (std::vector<std::string>{"day:0", "day:1"}));
    EXPECT_EQ(session->runner().generation(), generation);
    EXPECT_EQ(totals.count(), 0);
    EXPECT_TRUE(session->scan().isScanning());

    // No hint keeps the last one; the running scan goes on to its end.
    session->setScanGroups({}, std::nullopt);
    EXPECT_EQ(session->dedupCache().scopeHint(), std::optional<std::string>("hint-2"));
    releaseHeld();
    ASSERT_TRUE(scanEnds());
    EXPECT_EQ(session->scan().scanFinishedCount(), 2);
}

TEST_F(ScanRegistration, AFinishedGroupKeepsItsPlanWhileItsWorkItemTakesTheNewPhotos)
{
    auto session = makeSession();
    auto groups = makeGroups({2});
    session->setScanGroups(groups, std::nullopt);
    ASSERT_TRUE(scanEnds());
    const GroupScanSnapshot before = session->scanStorage().at("day:0");
    ASSERT_TRUE(before.phase.isFinal());
    ASSERT_TRUE(before.plan);

    auto regrouped = groups;
    regrouped[0].assets.push_back(test::photo("late", 1.7e9 + 10));
    regrouped[0].title = QStringLiteral("Renamed");
    const int requests = m_requests;
    session->setScanGroups(regrouped, std::nullopt);
    const GroupScanSnapshot& after = session->scanStorage().at("day:0");
    EXPECT_EQ(after.phase, before.phase);
    EXPECT_EQ(after.title, before.title);
    EXPECT_EQ(test::urisOf(after.assets), test::urisOf(before.assets));
    EXPECT_EQ(after.plan->recoverableCount(), before.plan->recoverableCount());
    EXPECT_EQ(session->queue().items().at("day:0").assets.size(), 3u);
    EXPECT_EQ(session->queue().items().at("day:0").title, u"Renamed");
    // Not scanning, cap in force, prefix finished, nothing left: neither
    // paused nor scanning.
    EXPECT_FALSE(session->scan().isPaused());
    EXPECT_FALSE(session->scan().isScanning());
    pq::test::processEventsUntil([] { return false; }, 50);
    EXPECT_EQ(m_requests, requests);
}

TEST_F(ScanRegistration, ReplacingTheQueueCancelsTheUsersScanAndRegistersItsGroupAgain)
{
    auto session = makeSession();
    const auto groups = makeGroups({2, 2});
    m_holdNext = 1;
    session->setScanGroups(groups, std::nullopt);
    ASSERT_TRUE(runUntil([&] { return m_heldOrder.size() == 1; })); // the loop waits on day:0
    m_holdNext = 1;
    session->scan().requestIntentScan("day:1", false);
    passStartDelay();
    ASSERT_TRUE(runUntil([&] { return m_heldOrder.size() == 2; }));
    ASSERT_TRUE(session->scan().isIntentScanning());
    const auto generation = session->runner().generation();

    session->setScanGroups(groups, std::nullopt);
    EXPECT_FALSE(session->scan().isIntentScanning());
    EXPECT_FALSE(session->scan().intentScanGroupID());
    EXPECT_EQ(session->runner().intentTask(), nullptr);
    EXPECT_EQ(phaseOf("day:1"), Kind::deferred);
    EXPECT_EQ(phaseOf("day:0"), Kind::deferred);
    EXPECT_EQ(session->runner().generation(), generation + 1);
    EXPECT_TRUE(session->scan().isScanning());
    EXPECT_TRUE(session->runner().userPriorityIDs().empty());

    releaseHeld();
    releaseHeld();
    ASSERT_TRUE(scanEnds());
    EXPECT_TRUE(session->scanStorage().at("day:0").phase.isFinal());
    EXPECT_TRUE(session->scanStorage().at("day:1").phase.isFinal());
    EXPECT_FALSE(session->scan().leafScanProgress());
}

TEST_F(ScanRegistration, RegroupingAlongAnotherAxisAndBackShowsFinishedGroupsAtOnce)
{
    auto session = makeSession();
    const auto days = makeGroups({2, 3});
    session->setScanGroups(days, std::nullopt);
    ASSERT_TRUE(scanEnds());
    ASSERT_EQ(session->scan().scanFinishedCount(), 2);

    sources::DedupAssetList all = days[0].assets;
    all.insert(all.end(), days[1].assets.begin(), days[1].assets.end());
    session->setScanGroups({registration("month:0", all)}, std::nullopt);
    EXPECT_EQ(session->workOrder(), std::vector<std::string>{"month:0"});
    EXPECT_TRUE(session->scanStorage().at("day:0").phase.isFinal());
    ASSERT_TRUE(scanEnds());
    // The days' snapshots stay, but only the groups scanned now count.
    EXPECT_EQ(session->scan().scanFinishedCount(), 1);

    const int requests = m_requests;
    session->setScanGroups(days, std::nullopt);
    for (const auto& day : days) {
        EXPECT_TRUE(session->groupScans().at(day.id).phase.isFinal()) << day.id;
        EXPECT_TRUE(session->groupScans().at(day.id).plan) << day.id;
    }
    EXPECT_EQ(session->scan().scanFinishedCount(), 2);
    EXPECT_EQ(session->scan().scanTotalCount(), 2);
    EXPECT_FALSE(session->scan().isScanning());
    EXPECT_FALSE(session->scan().isPaused());
    pq::test::processEventsUntil([] { return false; }, 50);
    EXPECT_EQ(m_requests, requests);
}

TEST_F(ScanRegistration, ARunningScanStopsWhenNoNewGroupIsAutoScannable)
{
    auto session = makeSession();
    const auto finished = makeGroups({2}, "done");
    session->setScanGroups(finished, std::nullopt);
    ASSERT_TRUE(scanEnds());

    const auto running = makeGroups({3}, "run");
    m_holdNext = 1;
    session->setScanGroups(running, std::nullopt);
    ASSERT_TRUE(runUntil([&] { return !m_heldOrder.empty(); }));
    ASSERT_EQ(phaseOf("run:0"), Kind::analyzing);

    // Final, catch-all and too large: nothing the loop would take up, so
    // nothing to resume either. The scan is not paused.
    sources::DedupAssetList large = makeGroups({201}, "big")[0].assets;
    const std::vector<test::Registration> list{finished[0], registration("loc:none", makeGroups({2}, "n")[0].assets),
                                               registration("cam:unknown:x", makeGroups({2}, "u")[0].assets),
                                               registration("big", large)};
    const auto generation = session->runner().generation();
    session->setScanGroups(list, std::nullopt);
    EXPECT_FALSE(session->scan().isScanning());
    EXPECT_FALSE(session->scan().isPaused());
    EXPECT_EQ(session->runner().generation(), generation + 1);
    EXPECT_EQ(session->runner().loopTask(), nullptr);
    EXPECT_FALSE(session->scan().canResumeBackgroundScan());
    // The group whose analysis the new generation ends does not stay
    // "analysing" once it has left the queue.
    EXPECT_EQ(phaseOf("run:0"), Kind::deferred);
    // The ended analysis gets its photo, then winds down: clearing its leaf
    // progress is its last act. Nothing it does on the way puts the group
    // back to analysing.
    releaseHeld();
    ASSERT_TRUE(runUntil([&] { return !session->scan().leafScanProgress(); }));
    EXPECT_EQ(phaseOf("run:0"), Kind::deferred);

    // Coming back to it scans it.
    session->setScanGroups(running, std::nullopt);
    ASSERT_TRUE(scanEnds());
    EXPECT_TRUE(session->scanStorage().at("run:0").phase.isFinal());

    // A scan running over a list of finished groups only: the cap would
    // pause it, but nothing is left, so it ends.
    m_holdNext = 1;
    const auto more = makeGroups({2}, "more");
    session->setScanGroups(more, std::nullopt);
    ASSERT_TRUE(runUntil([&] { return !m_heldOrder.empty(); }));
    session->setScanGroups(finished, std::nullopt);
    EXPECT_FALSE(session->scan().isScanning());
    EXPECT_FALSE(session->scan().isPaused());
    EXPECT_FALSE(session->scan().canResumeBackgroundScan());
    releaseHeld();
}

TEST_F(ScanRegistration, TwentyFinishedGroupsFirstLeaveTheScanPausedAndOnlyHydrate)
{
    auto session = makeSession();
    auto groups = makeGroups(std::vector<int>(25, 2));
    session->setScanGroups(groups, std::nullopt);
    ASSERT_TRUE(scanEnds());
    ASSERT_TRUE(session->scan().isPaused());
    ASSERT_EQ(session->scan().scanFinishedCount(), 20);
    ASSERT_FALSE(storedStacks(groups[0].assets).empty());

    // The 21st group is the newest day's photos under another id: nothing in
    // the dedup cache under that id, but the catalog holds their stacks.
    groups[20] = registration("again:0", groups[0].assets);
    const int requests = m_requests;
    const auto generation = session->runner().generation();
    session->setScanGroups(groups, std::nullopt);
    EXPECT_FALSE(session->scan().isScanning());
    EXPECT_TRUE(session->scan().isPaused());
    EXPECT_TRUE(session->runner().loopTask()->isFinished()); // the capped loop's, not a new one
    ASSERT_TRUE(runUntil([&] { return session->scan().cacheHydratedCount() == 1; }));
    EXPECT_TRUE(session->scanStorage().at("again:0").phase.isFinal());
    ASSERT_TRUE(runUntil([&] { return session->scan().scanFinishedCount() == 21; }));
    EXPECT_FALSE(session->scan().isScanning());
    EXPECT_TRUE(session->scan().isPaused());
    EXPECT_TRUE(session->scan().canResumeBackgroundScan());
    EXPECT_EQ(session->runner().generation(), generation);
    EXPECT_EQ(m_requests, requests);
}

TEST_F(ScanRegistration, EnqueueAppendsANewGroupAndLeavesStartedOrFinishedOnesAlone)
{
    auto session = makeSession();
    const auto groups = makeGroups({2, 3, 2, 1});
    registerPaused({groups[0], groups[1]});
    ASSERT_EQ(session->scan().scanTotalCount(), 2);

    // A new group goes to the end, deferred, its span from its photos; no scan starts.
    auto reversed = groups[2].assets;
    std::reverse(reversed.begin(), reversed.end());
    session->enqueueScanGroup("day:2", reversed, QStringLiteral("Opened"));
    EXPECT_EQ(session->workOrder(), (std::vector<std::string>{"day:0", "day:1", "day:2"}));
    EXPECT_EQ(session->scan().scanTotalCount(), 3);
    EXPECT_EQ(session->groupScans().at("day:2").phase.kind(), Kind::deferred);
    EXPECT_EQ(session->groupScans().at("day:2").title, u"Opened");
    EXPECT_EQ(session->queue().items().at("day:2").start, groups[2].start);
    EXPECT_EQ(session->queue().items().at("day:2").end, groups[2].end);
    EXPECT_FALSE(session->scan().isScanning());
    EXPECT_EQ(session->runner().loopTask(), nullptr);
    EXPECT_TRUE(session->scan().canResumeBackgroundScan());

    // A pending group: the work item takes the new photos, the snapshot stays.
    auto more = groups[0].assets;
    more.push_back(test::photo("extra", 1.7e9 + 5));
    session->enqueueScanGroup("day:0", more, QStringLiteral("New title"));
    EXPECT_EQ(session->queue().items().at("day:0").assets.size(), 3u);
    EXPECT_EQ(session->scanStorage().at("day:0").assets.size(), 2u);
    EXPECT_EQ(session->scanStorage().at("day:0").title, u"day:0");
    EXPECT_EQ(session->workOrder().size(), 3u);

    // Fewer than two photos, a group being analysed, a finished group: nothing.
    session->scan().requestIntentScan("day:1", false);
    ASSERT_EQ(phaseOf("day:1"), Kind::analyzing);
    QSignalSpy totals(&session->scan(), &ScanFront::scanTotalCountChanged);
    QSignalSpy scans(session.get(), &PelloquintSession::groupScansChanged);
    session->enqueueScanGroup("day:3", groups[3].assets, QStringLiteral("Single"));
    session->enqueueScanGroup("day:1", groups[2].assets, QStringLiteral("Other"));
    EXPECT_EQ(session->queue().items().at("day:1").assets.size(), 3u);
    passStartDelay();
    ASSERT_TRUE(runUntil([&] { return !session->scan().isIntentScanning(); }));
    ASSERT_TRUE(session->scanStorage().at("day:1").phase.isFinal());
    totals.clear();
    scans.clear();
    session->enqueueScanGroup("day:1", groups[2].assets, QStringLiteral("Other"));
    EXPECT_EQ(totals.count(), 0);
    EXPECT_EQ(scans.count(), 0);
    EXPECT_EQ(session->queue().items().at("day:1").title, u"day:1");
    EXPECT_EQ(session->workOrder().size(), 3u);
}

TEST_F(ScanRegistration, AutoScannableGroups)
{
    auto session = makeSession();
    const auto finished = makeGroups({2}, "done");
    session->setScanGroups(finished, std::nullopt);
    ASSERT_TRUE(scanEnds());

    const auto sized = makeGroups({200, 201, 2, 2, 2, 2}, "s");
    registerPaused({finished[0], registration("size:200", sized[0].assets), registration("size:201", sized[1].assets),
                    registration("loc:none", sized[2].assets), registration("cam:unknown:7", sized[3].assets),
                    registration("city:nonesuch", sized[4].assets), registration("day:open", sized[5].assets)});
    session->scan().requestIntentScan("day:open", false);
    ASSERT_EQ(phaseOf("day:open"), Kind::analyzing);
    const struct {
        const char* id;
        bool autoScannable;
    } cases[] = {{"size:200", true},      {"size:201", false},      {"loc:none", false},
                 {"cam:unknown:7", false}, {"city:nonesuch", true}, {"done:0", false},
                 {"day:open", true},       {"not:registered", true}};
    for (const auto& c : cases)
        EXPECT_EQ(session->queue().isAutoScannable(c.id), c.autoScannable) << c.id;
}

} // namespace
} // namespace pq::session

namespace pq::session {
namespace {

using test::makeGroups;
using test::registration;
using Kind = GroupScanPhase::Kind;

// Groups named by their photos carry their bucket key: a catch-all bucket
// stays out of the background scan whatever its id, and the loop passes it
// over while it analyses its neighbour.
TEST_F(ScanRegistration, BucketKeyDecidesAutoScan)
{
    auto session = makeSession();
    const auto groups = makeGroups({2, 3}, "b");
    auto unknown = registration(GroupScanSnapshot::groupID(groups[0].assets), groups[0].assets);
    unknown.bucketKey = "city:unknown";
    auto named = registration(GroupScanSnapshot::groupID(groups[1].assets), groups[1].assets);
    named.bucketKey = "city:lyon";
    session->setScanGroups({unknown, named}, std::nullopt);
    EXPECT_FALSE(session->queue().isAutoScannable(unknown.id));
    EXPECT_TRUE(session->queue().isAutoScannable(named.id));
    ASSERT_TRUE(scanEnds());
    EXPECT_TRUE(session->scanStorage().at(named.id).phase.isFinal());
    EXPECT_TRUE(session->scanStorage().at(unknown.id).phase.isPending());

    const auto more = makeGroups({2}, "e");
    session->enqueueScanGroup(GroupScanSnapshot::groupID(more[0].assets), more[0].assets, QStringLiteral("E"),
                              std::string("cam:none"));
    EXPECT_FALSE(session->queue().isAutoScannable(GroupScanSnapshot::groupID(more[0].assets)));
}

} // namespace
} // namespace pq::session
