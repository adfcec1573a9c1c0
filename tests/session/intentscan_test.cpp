// Scans the user asks for: requests and rescans with their guards, the cache
// and catalog cleared by a rescan, the queue reordered for an opened group and
// the chain through the user's list, the leaf progress handed on, and the
// queries the screens read.
#include "session/catalogfront.h"
#include "session/dedupcachefront.h"
#include "session/support/browsergroups.h"

namespace pq::session {
namespace {

using namespace std::chrono_literals;
using test::makeGroups;
using test::registration;
using Kind = GroupScanPhase::Kind;

// The tests steer time and images through the fixture. The clock moves when it is advanced,
// m_holdNext makes that many of the next image requests wait for releaseHeld, m_refused lists
// photos whose images are refused, and m_requests counts what was asked for.
class IntentScan : public test::BrowserGroupFixture {};

TEST_F(IntentScan, WithoutRescanOnlyPendingGroupsAreScannedAndARescanStartsFromZero)
{
    auto session = makeSession();
    const auto groups = makeGroups({3, 2});
    session->setScanGroups({groups[0]}, std::nullopt);
    ASSERT_TRUE(scanEnds());
    ASSERT_TRUE(session->scanStorage().at("day:0").phase.isFinal());

    // The group is already final and no rescan is asked for, so the request returns without making
    // a task or touching the phase.
    session->scan().requestIntentScan("day:0", false);
    EXPECT_FALSE(session->scan().isIntentScanning());
    EXPECT_EQ(session->runner().intentTask(), nullptr);
    EXPECT_TRUE(session->scanStorage().at("day:0").phase.isFinal());

    // Registered before but no longer queued: a published snapshot, no work item.
    session->setScanGroups({groups[1]}, std::nullopt);
    ASSERT_TRUE(scanEnds());
    // A rescan needs a work item in the current queue. Setting the scan groups to day:1 alone took
    // day:0 out of it, so its published snapshot is not enough.
    session->scan().requestIntentScan("day:0", true);
    EXPECT_FALSE(session->scan().isIntentScanning());
    session->scan().requestIntentScan("nowhere", true);
    EXPECT_FALSE(session->scan().isIntentScanning());

    // The reset happens inside the call, before the start delay: the finished plan is dropped and
    // the phase goes to 0 of 2, the group's photo count, in the storage and in the published map
    // alike.
    session->scan().requestIntentScan("day:1", true);
    EXPECT_EQ(session->scanStorage().at("day:1").phase, GroupScanPhase::analyzing(0, 2));
    EXPECT_EQ(session->groupScans().at("day:1").phase, GroupScanPhase::analyzing(0, 2));
    EXPECT_FALSE(session->scanStorage().at("day:1").plan);
    EXPECT_TRUE(session->scan().isIntentScanning());
    EXPECT_EQ(intentID(), "day:1");
    EXPECT_EQ(session->scan().intentScanTitle(), std::optional<QString>(QStringLiteral("day:1")));
    EXPECT_EQ(session->scan().leafScanProgress(), (PelloquintSession::LeafScanProgress{QStringLiteral("day:1"), QStringLiteral("day:1"), 0, 2, false}));
    EXPECT_EQ(session->scan().intentScanProgress(), (PelloquintSession::ScanCounts{0, 2}));
    EXPECT_FALSE(session->scan().canResumeBackgroundScan());

    // The analysis begins only after the start delay, so without this step the wait below would
    // not see the scan end.
    passStartDelay();
    ASSERT_TRUE(runUntil([&] { return !session->scan().isIntentScanning(); }));
    EXPECT_TRUE(session->scanStorage().at("day:1").phase.isFinal());
    EXPECT_TRUE(session->scanStorage().at("day:1").plan);
    EXPECT_FALSE(session->scan().intentScanGroupID());
    EXPECT_FALSE(session->scan().intentScanTitle());
    EXPECT_EQ(session->runner().intentTask(), nullptr);
    EXPECT_FALSE(session->scan().leafScanProgress());
    EXPECT_FALSE(session->scan().intentScanProgress());
}

TEST_F(IntentScan, ARescanOfAGroupBeingAnalysedDoesNothing)
{
    auto session = makeSession();
    const auto groups = makeGroups({2, 2});
    // Has to be set before the groups are registered, so that the first photo of day:0 is held and
    // the group is still being analysed when the rescan is asked for.
    m_holdNext = 1;
    session->setScanGroups(groups, std::nullopt);
    ASSERT_TRUE(runUntil([&] { return !m_heldOrder.empty(); }));
    ASSERT_EQ(phaseOf("day:0"), Kind::analyzing);
    session->scan().requestIntentScan("day:0", true);
    EXPECT_FALSE(session->scan().isIntentScanning());
    EXPECT_EQ(session->runner().intentTask(), nullptr);

    // Analysed for the user: the same.
    m_holdNext = 1;
    session->scan().requestIntentScan("day:1", false);
    passStartDelay();
    ASSERT_TRUE(runUntil([&] { return m_heldOrder.size() == 2; }));
    // Taken while one photo of each group is held. If the rescan below started anything, new image
    // requests would raise this number.
    const int requests = m_requests;
    session->scan().requestIntentScan("day:1", true);
    EXPECT_EQ(intentID(), "day:1");
    m_clock.advance(50ms);
    // The condition is never true, so this runs the event loop for its full time and gives an
    // unwanted scan the chance to show itself.
    pq::test::processEventsUntil([] { return false; }, 50);
    EXPECT_EQ(m_requests, requests);
    releaseHeld();
    releaseHeld();
    ASSERT_TRUE(scanEnds());
    ASSERT_TRUE(runUntil([&] { return !session->scan().isIntentScanning(); }));
    // Two groups of two photos, each photo asked for once: neither refused rescan added a request.
    EXPECT_EQ(m_requests, 4);
}

TEST_F(IntentScan, RescansWithinFourFifthsOfASecondOfTheLastStartAreIgnored)
{
    auto session = makeSession();
    const auto groups = makeGroups({2});
    // With both photos refused, each scan has to ask for them again, which makes scans countable:
    // 2 requests after the first, 4 after the rescan.
    for (const auto& asset : groups[0].assets)
        m_refused.insert(asset->uri());
    session->setScanGroups(groups, std::nullopt);
    ASSERT_TRUE(scanEnds());
    ASSERT_EQ(m_requests, 2);

    // Started at t0, finished at t0 + 16 ms (the photos are still refused).
    session->scan().requestIntentScan("day:0", true);
    passStartDelay();
    ASSERT_TRUE(runUntil([&] { return !session->scan().isIntentScanning(); }));
    EXPECT_EQ(m_requests, 4);
    // The scan has ended, so the group is no longer busy and only the time since its start, 16 ms,
    // holds this request back.
    session->scan().requestIntentScan("day:0", true);
    EXPECT_FALSE(session->scan().isIntentScanning());
    m_clock.advance(783ms); // t0 + 799 ms
    session->scan().requestIntentScan("day:0", true);
    EXPECT_FALSE(session->scan().isIntentScanning());

    // t0 + 800 ms: a new scan, whose photos now wait.
    m_clock.advance(1ms);
    m_refused.clear();
    m_holdNext = 2;
    // The ignored requests at 16 ms and 799 ms did not restart the guard. Had they done so, this
    // one would come 1 ms after the last and be refused too.
    session->scan().requestIntentScan("day:0", true);
    ASSERT_TRUE(session->scan().isIntentScanning());
    passStartDelay();
    ASSERT_TRUE(runUntil([&] { return m_heldOrder.size() == 2; }));

    // Long past the guard, but its own scan still runs.
    m_clock.advance(900ms);
    // At 900 ms the time guard no longer applies, so the running scan alone must stop this
    // request. The count stays at 6, the 4 from before and the 2 photos now held.
    session->scan().requestIntentScan("day:0", true);
    pq::test::processEventsUntil([] { return false; }, 50);
    EXPECT_EQ(m_requests, 6);
    releaseHeld();
    releaseHeld();
    ASSERT_TRUE(runUntil([&] { return !session->scan().isIntentScanning(); }));
    EXPECT_TRUE(session->scanStorage().at("day:0").phase.isFinal());

    // The guard counts from the start of the last scan, not its end.
    session->scan().requestIntentScan("day:0", true);
    EXPECT_TRUE(session->scan().isIntentScanning());
}

TEST_F(IntentScan, ARescanDropsTheCachedGroupSchedulesASaveAndDeletesItsStoredStacksFirst)
{
    auto session = makeSession();
    const auto groups = makeGroups({3, 2});
    m_refused.insert(groups[1].assets[0]->uri()); // day:1 is never cached
    session->setScanGroups(groups, std::nullopt);
    ASSERT_TRUE(scanEnds());
    ASSERT_TRUE(session->dedupCache().envelope()->group("day:0"));
    ASSERT_FALSE(session->dedupCache().envelope()->group("day:1"));
    ASSERT_FALSE(storedStacks(groups[0].assets).empty());
    // A stale stack sharing one photo with the group: a rescan must remove it.
    storage::StoredStack stale;
    stale.stackID = "stale";
    stale.kind = "burst";
    stale.memberURIs = {groups[0].assets[0]->uri(), "elsewhere"};
    // The stack names one photo of day:0 and one from outside it, so it goes only if stacks are
    // deleted by any shared photo. The write is awaited to be sure it is stored before the rescan.
    auto upsert = session->catalog().store()->upsertStacks({stale});
    ASSERT_TRUE(runUntil([&] { return upsert.isFinished(); }));

    // Lets the save left over from the first scan finish. An unfinished save task seen after the
    // rescan must then be a new one.
    m_clock.advance(10s);
    ASSERT_TRUE(runUntil([&] { return session->dedupCache().saveTask()->isFinished(); }));
    const double before = session->dedupCache().envelope()->updatedAt.seconds;
    // day:1 has no cached entry, so the envelope keeps its time stamp, yet a save is scheduled all
    // the same.
    session->scan().requestIntentScan("day:1", true);
    EXPECT_EQ(session->dedupCache().envelope()->updatedAt.seconds, before); // nothing removed
    ASSERT_NE(session->dedupCache().saveTask(), nullptr);
    EXPECT_FALSE(session->dedupCache().saveTask()->isFinished());
    passStartDelay();
    ASSERT_TRUE(runUntil([&] { return !session->scan().isIntentScanning(); }));

    // Moves the wall clock on, so that the stamp set by the next rescan can be told from an
    // earlier one.
    m_clock.advance(1s);
    const double now = m_clock.wallSecondsSince1970();
    // The cached entry is removed and the envelope stamped within the call, before the start delay
    // has passed.
    session->scan().requestIntentScan("day:0", true);
    EXPECT_FALSE(session->dedupCache().envelope()->group("day:0"));
    EXPECT_EQ(session->dedupCache().envelope()->updatedAt.seconds, now);
    EXPECT_FALSE(session->dedupCache().saveTask()->isFinished());
    passStartDelay();
    ASSERT_TRUE(runUntil([&] { return !session->scan().isIntentScanning(); }));
    ASSERT_TRUE(session->scanStorage().at("day:0").phase.isFinal());
    // Deleted before the analysis stored the new stacks: those are there.
    ASSERT_TRUE(runUntil([&] {
        const auto stacks = storedStacks(groups[0].assets);
        return !stacks.empty()
            && std::none_of(stacks.begin(), stacks.end(), [](const auto& s) { return s.stackID == "stale"; });
    }));
    // The new analysis put the group back in the cache that the rescan had emptied of it.
    EXPECT_TRUE(session->dedupCache().envelope()->group("day:0"));
}

TEST_F(IntentScan, OpeningAGroupMovesItAndTheGroupsItContainsToTheFront)
{
    // e0..e2 are events of one day; x and y lie elsewhere.
    const auto events = makeGroups({2, 2, 2}, "event");
    const auto others = makeGroups({2, 2}, "other");
    sources::DedupAssetList dayAssets;
    for (const auto& e : events)
        dayAssets.insert(dayAssets.end(), e.assets.begin(), e.assets.end());
    // The day holds all six event photos, so each event lies wholly inside it, while the day only
    // overlaps any single event.
    const auto day = registration("day", dayAssets);
    const auto dayURIs = test::urisOf(dayAssets);
    const std::vector<test::Registration> queue{others[0], events[0], day, others[1], events[1], events[2]};

    struct Case {
        const char* name;
        std::vector<std::string> uris;
        std::optional<std::string> groupID;
        std::vector<std::string> order;
        std::string intent;
        std::vector<std::string> priority;
    };
    // The same order as the queue above, for the cases where nothing may move.
    const std::vector<std::string> unchanged{"other:0", "event:0", "day", "other:1", "event:1", "event:2"};
    // A group counts as contained when all its photos are among the uris given. In the second case
    // that takes in the day itself, whose photos equal the list, so it moves up in its queue place
    // between event:0 and event:1. In the third the day only shares photos with event:1 and stays
    // where it is. The group scanned first is left out of the priority list.
    const std::vector<Case> cases{
        {"day queued", dayURIs, "day", {"day", "event:0", "event:1", "event:2", "other:0", "other:1"}, "day",
         {"event:0", "event:1", "event:2"}},
        {"day not named", dayURIs, std::nullopt, {"event:0", "day", "event:1", "event:2", "other:0", "other:1"},
         "event:0", {"day", "event:1", "event:2"}},
        {"one event", test::urisOf(events[1].assets), "event:1",
         {"event:1", "other:0", "event:0", "day", "other:1", "event:2"}, "event:1", {}},
        {"nothing contained", {"elsewhere"}, "month", unchanged, "", {}},
        {"no photos", {}, "day", unchanged, "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto session = makeSession();
        registerPaused(queue);
        session->scan().prioritizeGroup(c.uris, c.groupID);
        EXPECT_EQ(session->workOrder(), c.order);
        EXPECT_EQ(intentID(), c.intent);
        EXPECT_EQ(session->runner().userPriorityIDs(), c.priority);
        // Reordering neither adds nor drops a group.
        EXPECT_EQ(session->scan().scanTotalCount(), 6);
        // Ends this case's scan before the next case makes its own session.
        session->resetScan();
    }
}

TEST_F(IntentScan, AFinishedOpenedGroupGoesFirstAndItsFirstPendingMemberIsScanned)
{
    const auto events = makeGroups({2, 2}, "event");
    sources::DedupAssetList dayAssets = events[0].assets;
    dayAssets.insert(dayAssets.end(), events[1].assets.begin(), events[1].assets.end());
    const auto day = registration("day", dayAssets);
    auto session = makeSession();
    // Scans the day to its end first. Its finished phase has to survive the registration below,
    // where the two events are still pending.
    session->setScanGroups({day}, std::nullopt);
    ASSERT_TRUE(scanEnds());
    registerPaused({events[1], events[0], day});
    // The day moves to the front but is final, so the scan passes to the first pending group
    // inside it. That is event:1, which was queued ahead of event:0.
    session->scan().prioritizeGroup(test::urisOf(dayAssets), "day");
    EXPECT_EQ(session->workOrder(), (std::vector<std::string>{"day", "event:1", "event:0"}));
    EXPECT_EQ(intentID(), "event:1");
    EXPECT_EQ(session->runner().userPriorityIDs(), std::vector<std::string>{"event:0"});
}

TEST_F(IntentScan, TheUsersGroupsAreScannedOneAfterAnotherAndFinishedOnesAreDropped)
{
    const auto events = makeGroups({2, 2, 2}, "event");
    sources::DedupAssetList dayAssets;
    for (const auto& e : events)
        dayAssets.insert(dayAssets.end(), e.assets.begin(), e.assets.end());
    auto session = makeSession();
    registerPaused({events[0], events[1], events[2], registration("day", dayAssets)});
    std::vector<std::string> started;
    // The connection ends with the test body: the fixture's teardown clears
    // the intent scan again.
    QObject listening;
    // The signal also comes when the intent scan is cleared. Skipping the empty id leaves only the
    // starts in the list.
    QObject::connect(&session->scan(), &ScanFront::intentScanGroupIDChanged, &listening, [&] {
        if (session->scan().intentScanGroupID())
            started.push_back(session->scan().intentScanGroupID()->toStdString());
    });
    session->scan().prioritizeGroup(test::urisOf(dayAssets), "day");
    ASSERT_EQ(session->runner().userPriorityIDs(), (std::vector<std::string>{"event:0", "event:1", "event:2"}));

    // A stale generation continues nothing.
    session->runner().resumePriorityScan(session->runner().generation() - 1);
    EXPECT_EQ(session->runner().userPriorityIDs().size(), 3u);

    // The user opens event:0 meanwhile: the day goes back to pending, and
    // event:0, finished by then, is passed over when the chain goes on.
    session->scan().requestIntentScan("event:0", false);
    EXPECT_EQ(phaseOf("day"), Kind::deferred);
    // Two starts are recorded already, the day and event:0. The first step waits for a third,
    // event:1, and the second for a fourth, event:2. The last step would need a fifth, which
    // doesn't come, so it leaves through the end of the scan.
    for (std::size_t step = 0; step < 3; ++step) {
        passStartDelay();
        ASSERT_TRUE(runUntil([&] { return started.size() == step + 3 || !session->scan().isIntentScanning(); }));
    }
    ASSERT_TRUE(runUntil([&] { return !session->scan().isIntentScanning(); }));
    // event:0 was still on the priority list when its own scan ended, yet it appears once. The day
    // was not on that list, so the chain does not return to it and it stays deferred.
    EXPECT_EQ(started, (std::vector<std::string>{"day", "event:0", "event:1", "event:2"}));
    EXPECT_TRUE(session->runner().userPriorityIDs().empty());
    for (const auto& e : events)
        EXPECT_TRUE(session->scanStorage().at(e.id).phase.isFinal()) << e.id;
    EXPECT_EQ(phaseOf("day"), Kind::deferred);
    EXPECT_FALSE(session->scan().isScanning());
    // The end of the chain does not restart the background scan by itself. The day is still
    // pending, so there is something to resume.
    EXPECT_TRUE(session->scan().canResumeBackgroundScan());
}

TEST_F(IntentScan, TheLeafProgressMovesToAnotherGroupBeingAnalysed)
{
    auto session = makeSession();
    const auto groups = makeGroups({2, 3});
    m_holdNext = 1;
    session->setScanGroups(groups, std::nullopt);
    ASSERT_TRUE(runUntil([&] { return !m_heldOrder.empty(); })); // the loop waits on day:0
    ASSERT_EQ(phaseOf("day:0"), Kind::analyzing);

    // The background loop still waits on day:0. The group opened by the user takes over the leaf
    // progress, while the background analysis goes on reporting day:0 separately at 0 of 2.
    session->scan().requestIntentScan("day:1", false);
    EXPECT_EQ(session->scan().leafScanProgress()->groupID, u"day:1");
    EXPECT_EQ(session->scan().activeBackgroundAnalysis(), (PelloquintSession::BackgroundAnalysis{QStringLiteral("day:0"), 0, 2}));
    EXPECT_EQ(session->scan().intentScanProgress(), (PelloquintSession::ScanCounts{0, 3}));
    EXPECT_EQ(session->scanSnapshot("day:1")->phase, GroupScanPhase::analyzing(0, 3));
    EXPECT_FALSE(session->scanSnapshot("nowhere"));

    passStartDelay();
    ASSERT_TRUE(runUntil([&] { return !session->scan().isIntentScanning(); }));
    // With the user's scan gone the leaf progress falls back to day:0, still at 0 of 2 because its
    // photo is held.
    EXPECT_EQ(session->scan().leafScanProgress(), (PelloquintSession::LeafScanProgress{QStringLiteral("day:0"), QStringLiteral("day:0"), 0, 2, false}));
    EXPECT_FALSE(session->scan().intentScanProgress());
    releaseHeld();
    ASSERT_TRUE(scanEnds());
    EXPECT_FALSE(session->scan().leafScanProgress());
    EXPECT_FALSE(session->scan().activeBackgroundAnalysis());
}

TEST_F(IntentScan, AReplacedScanLeavesItsSuccessorAlone)
{
    auto session = makeSession();
    const auto groups = makeGroups({2, 2});
    registerPaused(groups);

    // Replaced during its start delay: its group goes back to pending and
    // stays there; it never starts analysing.
    session->scan().requestIntentScan("day:0", false);
    // Stops inside the start delay without passing it, so that the next request replaces a scan
    // that has not begun to analyse.
    waitForStartDelay();
    m_holdNext = 1;
    session->scan().requestIntentScan("day:1", false);
    EXPECT_EQ(phaseOf("day:0"), Kind::deferred);
    // Gives the replaced scan time to wind down. Its group must not leave the pending phase, nor
    // may it clear the intent id that now belongs to day:1.
    pq::test::processEventsUntil([] { return false; }, 50);
    EXPECT_EQ(phaseOf("day:0"), Kind::deferred);
    EXPECT_EQ(intentID(), "day:1");

    // Stopped while its photo is out, then opened again at once: the old
    // scan winding down leaves the new one's state alone.
    passStartDelay();
    ASSERT_TRUE(runUntil([&] { return m_heldOrder.size() == 1; }));
    // Pausing the background scan stops the user's scan as well, which puts day:1 back to pending
    // and lets it be requested without a rescan.
    session->scan().pauseBackgroundScan();
    EXPECT_EQ(phaseOf("day:1"), Kind::deferred);
    // Old and new scan are for the same group, so the group id alone can't tell them apart.
    // Releasing the held photo lets the old one run to its end while the new one waits in its
    // start delay.
    session->scan().requestIntentScan("day:1", false);
    releaseHeld();
    pq::test::processEventsUntil([] { return false; }, 100);
    EXPECT_TRUE(session->scan().isIntentScanning());
    EXPECT_EQ(intentID(), "day:1");
    // An old scan that cleared up on its way out would leave this null and the phase below no
    // longer analyzing.
    EXPECT_NE(session->runner().intentTask(), nullptr);
    EXPECT_EQ(phaseOf("day:1"), Kind::analyzing);
    passStartDelay();
    ASSERT_TRUE(runUntil([&] { return !session->scan().isIntentScanning(); }));
    EXPECT_TRUE(session->scanStorage().at("day:1").phase.isFinal());
    EXPECT_EQ(phaseOf("day:0"), Kind::deferred);
}

} // namespace
} // namespace pq::session
