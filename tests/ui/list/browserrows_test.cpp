/*
 * Checks how scan snapshots, review plans and photo lists become browser rows. The path runs from
 * a snapshot's phase through scanStatus to a Status, from many snapshots through groupStatuses to
 * one settled status for a group, and on through groupRows to its row. Inside a group,
 * rowsInsideGroup chooses between stackRows and a single row for the group itself. sortRows and
 * earliestDate are checked apart. A slow reference version, statusesByScan, is compared with
 * groupStatuses on generated input, so a change to the settling rules has to be made in both.
 */
#include <algorithm>
#include <map>
#include <random>
#include <set>

#include <gtest/gtest.h>

#include "support/listfixtures.h"
#include "ui/list/browserrows.h"

using namespace pq;
using namespace pq::ui::list;
using namespace pq::ui::list::test;
using kit::BrowserAssetGroup;
using kit::BrowserRow;
using kit::Date;
using kit::DuplicateStackKind;
using Phase = session::GroupScanPhase;
using Status = kit::BrowserGroupScanStatus;

namespace {

// Borrows the session's own formatter, so a check covers which dates go into a title and in what
// order, not how they are written.
std::string rangeTitle(double start, double end)
{
    return session::GroupScanSnapshot::dateRangeTitle(Date{start}, Date{end}).toStdString();
}

BrowserAssetGroup groupOf(const std::string& id, const sources::DedupAssetList& assets)
{
    // This constructor takes the title before the id; the one that takes URIs, used for the
    // generated levels, has the id first.
    return BrowserAssetGroup(kitAssets(assets), "Group " + id, id);
}

// A ready plan with one stack that can recover one photo.
kit::ReviewPlan planRecoveringOne(const sources::DedupAssetList& assets)
{
    // Reads positions 0 and 1, so the list must hold at least two photos. Recommending the first
    // leaves one of the pair recoverable; photos after the second stay outside the stack.
    return plan(assets, {stack({assets[0], assets[1]}, {assets[0]})});
}

} // namespace

// ---- Scan status -------------------------------------------------------------

TEST(ScanStatus, FollowsTheSnapshotPhase)
{
    const auto ps = photos({"a", "b", "c", "d"});
    // The first stack keeps a and can recover b. The second recommends nothing, so c and d both
    // count: 1 + 2 = 3 photos in 2 stacks, which is the ready(3, 2) expected below.
    const kit::ReviewPlan twoStacks =
        plan(ps, {stack({ps[0], ps[1]}, {ps[0]}), stack({ps[2], ps[3]}, {}, DuplicateStackKind::nearDuplicate)});
    struct Case {
        const char* name;
        std::optional<session::GroupScanSnapshot> snapshot;
        Status expected;
    };
    // Queued and deferred fold into one pending status, and the failure's text is not carried
    // over. Ready without a plan stays ready with zeros rather than turning into empty.
    const std::vector<Case> cases{
        {"none", std::nullopt, Status::unknown()},
        {"analyzing", snapshot("g", ps, Phase::analyzing(3, 10)), Status::analyzing(3, 10)},
        {"queued", snapshot("g", ps, Phase::queued()), Status::pending()},
        {"deferred", snapshot("g", ps, Phase::deferred()), Status::pending()},
        {"ready with a plan", snapshot("g", ps, Phase::ready(), twoStacks), Status::ready(3, 2)},
        {"ready without a plan", snapshot("g", ps, Phase::ready()), Status::ready(0, 0)},
        {"empty", snapshot("g", ps, Phase::empty()), Status::empty()},
        {"failed", snapshot("g", ps, Phase::failed(QStringLiteral("no disk"))), Status::failed()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(scanStatus(c.snapshot ? &*c.snapshot : nullptr), c.expected) << c.name;
}

// ---- Group rows --------------------------------------------------------------

// A month of six photos whose three days were scanned as groups of their own.
class MonthOverDays : public ::testing::Test {
protected:
    sources::DedupAssetList day1 = photos({"d1a", "d1b"}, 1000);
    sources::DedupAssetList day2 = photos({"d2a", "d2b"}, 2000);
    sources::DedupAssetList day3 = photos({"d3a", "d3b"}, 3000);

    BrowserAssetGroup month() const
    {
        sources::DedupAssetList all = day1;
        all.insert(all.end(), day2.begin(), day2.end());
        all.insert(all.end(), day3.begin(), day3.end());
        return groupOf("month", all);
    }

    // A day's snapshot; `recovers` gives it a plan that can recover one photo.
    session::GroupScanSnapshot day(const std::string& id, const sources::DedupAssetList& assets, Phase phase,
                                   bool recovers = false) const
    {
        return snapshot(id, assets, std::move(phase),
                        recovers ? std::optional(planRecoveringOne(assets)) : std::nullopt);
    }
};

TEST_F(MonthOverDays, TakesTheAggregateOfItsDays)
{
    struct Case {
        const char* name;
        std::vector<session::GroupScanSnapshot> days;
        Status expected;
    };
    // A day still waiting or running holds the month at pending, even with another day ready.
    // After that ready days add up, 1 + 1 photos in 1 + 1 stacks, and a failed day shows when
    // nothing can be recovered.
    const std::vector<Case> cases{
        {"a day still queued",
         {day("1", day1, Phase::ready(), true), day("2", day2, Phase::queued()), day("3", day3, Phase::ready())},
         Status::pending()},
        {"a day under analysis",
         {day("1", day1, Phase::ready(), true), day("2", day2, Phase::analyzing(1, 2)), day("3", day3, Phase::empty())},
         Status::pending()},
        {"ready days add up",
         {day("1", day1, Phase::ready(), true), day("2", day2, Phase::ready(), true),
          day("3", day3, Phase::failed(QStringLiteral("x")))},
         Status::ready(2, 2)},
        {"nothing recoverable but a failure",
         {day("1", day1, Phase::ready()), day("2", day2, Phase::failed(QStringLiteral("x"))),
          day("3", day3, Phase::empty())},
         Status::failed()},
        {"nothing recoverable", {day("1", day1, Phase::ready()), day("2", day2, Phase::empty())}, Status::empty()},
    };
    for (const Case& c : cases) {
        GroupScans scans;
        for (const auto& s : c.days)
            scans.emplace(s.id, s);
        EXPECT_EQ(groupStatuses({month()}, scans), std::vector<Status>{c.expected}) << c.name;
    }
}

TEST_F(MonthOverDays, OnlySnapshotsWhollyInsideWithPhotosCount)
{
    const auto outside = photos({"x1", "x2"}, 9000);
    struct Case {
        const char* name;
        std::vector<session::GroupScanSnapshot> scans;
        Status expected;
    };
    // Unknown is kept for an empty set of scans; as soon as some scan exists, a month with nothing
    // inside it is empty. Its own snapshot is found by id and wins even though it lists no photos.
    const std::vector<Case> cases{
        {"no snapshots at all", {}, Status::unknown()},
        {"only snapshots outside", {day("x", outside, Phase::ready(), true)}, Status::empty()},
        {"a snapshot half inside", {day("half", {day1[0], outside[0]}, Phase::queued())}, Status::empty()},
        // An empty snapshot lies inside every set; it must not count.
        {"an empty snapshot", {day("none", {}, Phase::analyzing(0, 0))}, Status::empty()},
        {"its own snapshot wins over its days",
         {day("month", {}, Phase::failed(QStringLiteral("x"))), day("1", day1, Phase::ready(), true)},
         Status::failed()},
    };
    for (const Case& c : cases) {
        GroupScans scans;
        for (const auto& s : c.scans)
            scans.emplace(s.id, s);
        EXPECT_EQ(groupStatuses({month()}, scans), std::vector<Status>{c.expected}) << c.name;
    }
}

TEST_F(MonthOverDays, SnapshotsOfAnotherAxisDoNotAddUpWithItsDays)
{
    // The month was shown by day, then by event (one event over day 1 and
    // day 2, one over day 3), then by day again: the session holds both.
    sources::DedupAssetList days12 = day1;
    days12.insert(days12.end(), day2.begin(), day2.end());
    GroupScans scans;
    // Each plan recovers one photo, the four-photo event12 included, so the totals tell how many
    // snapshots were counted.
    for (const auto& s : {day("1", day1, Phase::ready(), true), day("2", day2, Phase::ready(), true),
                          day("3", day3, Phase::ready(), true), day("event12", days12, Phase::ready(), true),
                          day("event3", day3, Phase::ready(), true)})
        scans.emplace(s.id, s);
    const std::vector<std::string> byDay{"1", "2", "3"};
    const std::vector<std::string> byEvent{"event12", "event3"};
    EXPECT_EQ(groupStatuses({month()}, scans, byDay), std::vector<Status>{Status::ready(3, 3)});
    EXPECT_EQ(groupStatuses({month()}, scans, byEvent), std::vector<Status>{Status::ready(2, 2)});
    // Without the session's order: each photo once, the larger snapshot
    // first.
    EXPECT_EQ(groupStatuses({month()}, scans), std::vector<Status>{Status::ready(2, 2)});
    // A month the current groups miss takes what lies inside it.
    EXPECT_EQ(groupStatuses({month()}, scans, {"elsewhere"}), std::vector<Status>{Status::ready(2, 2)});
}

TEST_F(MonthOverDays, RowsShowTheSettledStatusesInGroupOrder)
{
    // Its stored scan lists this photo twice because planRecoveringOne needs two entries; the
    // group itself has one.
    const auto single = photos({"s"}, 5000);
    GroupScans scans;
    scans.emplace("1", day("1", day1, Phase::ready(), true));
    scans.emplace("2", day("2", day2, Phase::analyzing(1, 2)));
    // A group of one photo is empty whatever its own ready snapshot says.
    scans.emplace("single", day("single", {single[0], single[0]}, Phase::ready(), true));

    // Neither the ids nor the dates are in order here, so the result shows that rows keep the
    // order of the groups passed in.
    const auto rows = groupRows({groupOf("2", day2), groupOf("single", single), groupOf("1", day1)}, scans);
    ASSERT_EQ(idsOf(rows), (std::vector<std::string>{"2", "single", "1"}));
    EXPECT_TRUE(rows[0].isActivelyAnalyzing);
    EXPECT_EQ(rows[0].analyzingDone, 1);
    EXPECT_EQ(rows[0].analyzingTotal, 2);
    EXPECT_EQ(groupStatuses({groupOf("single", single)}, scans), std::vector<Status>{Status::empty()});
    EXPECT_FALSE(rows[1].isDuplicateContent);
    EXPECT_FALSE(rows[1].isPendingScan);
    EXPECT_EQ(rows[1].recoverableCount, 0);
    EXPECT_TRUE(rows[2].isDuplicateContent);
    EXPECT_EQ(rows[2].recoverableCount, 1);
    EXPECT_EQ(rows[2].title, "Group 1");
}

TEST_F(MonthOverDays, TwoGroupsWithOneIDShowTheLatersStatus)
{
    GroupScans scans;
    scans.emplace("1", day("1", day1, Phase::ready(), true));
    sources::DedupAssetList days12 = day1;
    days12.insert(days12.end(), day2.begin(), day2.end());
    // Holds day 1 as well as day 2, so the scan of day 1 lies inside it; the other group with this
    // id has day 2 alone and finds nothing.
    const BrowserAssetGroup monthAsDup = groupOf("dup", days12);
    const BrowserAssetGroup pendingDup = groupOf("dup", day2);
    // day1 lies inside the first, nothing inside the second.
    EXPECT_EQ(groupStatuses({monthAsDup, pendingDup}, scans), (std::vector<Status>{Status::empty(), Status::empty()}));
    EXPECT_EQ(groupStatuses({pendingDup, monthAsDup}, scans),
              (std::vector<Status>{Status::ready(1, 1), Status::ready(1, 1)}));
    const auto rows = groupRows({pendingDup, monthAsDup}, scans);
    EXPECT_EQ(rows[0].recoverableCount, 1);
    EXPECT_EQ(rows[1].recoverableCount, 1);
}

// ---- Rows inside a group -------------------------------------------------------

TEST(StackRowTitle, NamesEachKind)
{
    EXPECT_EQ(stackRowTitle(DuplicateStackKind::burstIdentifier), "Camera burst");
    EXPECT_EQ(stackRowTitle(DuplicateStackKind::nearDuplicate), "Duplicate Stack");
    EXPECT_EQ(stackRowTitle(DuplicateStackKind::singleton), "Photo");
    EXPECT_EQ(stackRowTitle(DuplicateStackKind::isolatedEvent), "Group");
}

TEST(StackRows, BurstsBecomeStackRowsAndTheOtherPhotosSinglePhotoRows)
{
    const auto ps = photos({"p1", "p2", "p3", "p4", "p5", "p6", "p7", "p8"});
    // The burst is given as p3, p1, p2; its row must still list the members by date. Of three
    // photos one is recommended, so two are recoverable.
    const kit::ReviewPlan analysed = plan(ps, {stack({ps[2], ps[0], ps[1]}, {ps[1]}), stack({ps[4], ps[5]}, {}),
                                              // One-photo stacks are passed over: p7 stays a single photo.
                                              stack({ps[6]}, {ps[6]}, DuplicateStackKind::singleton)});
    const auto rows = stackRows(&analysed, ps);
    // Newest row first, singles and stacks mixed: p8 at 1007 leads and the burst ending at 1002
    // closes. A stack's id joins its sorted members with bars.
    ASSERT_EQ(idsOf(rows), (std::vector<std::string>{"single:p8", "single:p7", "p5|p6", "single:p4", "p1|p2|p3"}));

    const BrowserRow& burst = rows[4];
    EXPECT_EQ(burst.kind, BrowserRow::Kind::stack);
    EXPECT_EQ(burst.title, "Camera burst");
    EXPECT_EQ(burst.memberCount, 3);
    EXPECT_EQ(burst.recoverableCount, 2);
    EXPECT_TRUE(burst.isDuplicateContent);
    EXPECT_FALSE(burst.offersManualReview);
    EXPECT_EQ(burst.memberAssetURIs, (std::vector<std::string>{"p1", "p2", "p3"}));
    EXPECT_EQ(burst.coverAssetURIs, std::vector<std::string>{"p2"});
    EXPECT_EQ(burst.startDate, Date{1000});
    EXPECT_EQ(burst.endDate, Date{1002});
    EXPECT_EQ(burst.stackKind, DuplicateStackKind::burstIdentifier);
    // Without a recommended photo the first member is the cover.
    EXPECT_EQ(rows[2].coverAssetURIs, std::vector<std::string>{"p5"});
    EXPECT_EQ(rows[2].recoverableCount, 2);

    const BrowserRow& single = rows[3];
    EXPECT_EQ(single.kind, BrowserRow::Kind::singleton);
    EXPECT_EQ(single.title, "Photo");
    EXPECT_EQ(single.memberAssetURIs, std::vector<std::string>{"p4"});
}

TEST(StackRows, WithoutDuplicateStacksTheGroupIsOfferedAsOneStackBesideItsIsolatedEvents)
{
    // Given out of date order: the manual row lists them by date.
    const auto ps = photos({"p1", "p2", "p3"});
    const sources::DedupAssetList given{ps[2], ps[0], ps[1]};
    const kit::ReviewPlan analysed =
        plan(ps, {stack({ps[0], ps[1]}, {}, DuplicateStackKind::isolatedEvent),
                  stack({ps[2]}, {ps[2]}, DuplicateStackKind::singleton)});
    const auto rows = stackRows(&analysed, given);
    // The manual row ends at 1002 and the event at 1001, so manual comes first. Its id names each
    // member; the event's id names its first and last photo and its size.
    ASSERT_EQ(idsOf(rows), (std::vector<std::string>{"manual:p1|p2|p3", "p1|p2|2"}));

    const BrowserRow& manual = rows[0];
    EXPECT_EQ(manual.title, "Review as stack");
    EXPECT_EQ(manual.kind, BrowserRow::Kind::stack);
    EXPECT_EQ(manual.memberCount, 3);
    // Three members less one, unlike an analysed stack with nothing recommended, where each member
    // counts.
    EXPECT_EQ(manual.recoverableCount, 2);
    EXPECT_TRUE(manual.offersManualReview);
    EXPECT_FALSE(manual.isDuplicateContent);
    EXPECT_EQ(manual.memberAssetURIs, (std::vector<std::string>{"p1", "p2", "p3"}));
    EXPECT_EQ(manual.coverAssetURIs, (std::vector<std::string>{"p3", "p2", "p1"}));
    EXPECT_EQ(manual.stackKind, DuplicateStackKind::nearDuplicate);
    EXPECT_EQ(manual.startDate, Date{1000});
    EXPECT_EQ(manual.endDate, Date{1002});

    EXPECT_EQ(rows[1], makeStackRow(kitAssets({ps[0], ps[1]})));
    EXPECT_EQ(rows[1].kind, BrowserRow::Kind::group);
}

TEST(StackRows, EqualDatesAndCountsComeInIDOrder)
{
    const auto a = photos({"a1", "a2"}, 100);
    const auto b = photos({"b1", "b2"}, 100);
    const auto c = photos({"c1", "c2"}, 100);
    // Listed from c down to a, like the stacks in the plan, so neither input order can yield the
    // expected one.
    const sources::DedupAssetList all{c[0], c[1], b[0], b[1], a[0], a[1]};
    const kit::ReviewPlan analysed = plan(all, {stack(c, {c[0]}), stack(b, {b[0]}), stack(a, {a[0]}),
                                               stack({c[0], c[1]}, {c[0]}, DuplicateStackKind::isolatedEvent)});
    // The isolated event's row ("c1|c2|2") joins the same order.
    EXPECT_EQ(idsOf(stackRows(&analysed, all)), (std::vector<std::string>{"a1|a2", "b1|b2", "c1|c2", "c1|c2|2"}));
}

TEST(StackRows, WithoutAPlan)
{
    const auto ps = photos({"p1", "p2"});
    // A null plan is allowed: no photos give no rows, one photo a single row, and two photos the
    // manual stack row.
    EXPECT_TRUE(stackRows(nullptr, {}).empty());
    EXPECT_EQ(idsOf(stackRows(nullptr, {ps[0]})), std::vector<std::string>{"single:p1"});
    EXPECT_EQ(idsOf(stackRows(nullptr, ps)), std::vector<std::string>{"manual:p1|p2"});
}

TEST(MakeStackRow, AnIsolatedEventIsAGroupRowOfferedForManualReview)
{
    const auto ps = photos({"p1", "p2", "p3", "p4"});
    const BrowserRow row = makeStackRow(kitAssets(ps));
    EXPECT_EQ(row.id, "p1|p4|4");
    EXPECT_EQ(row.kind, BrowserRow::Kind::group);
    EXPECT_EQ(row.title, rangeTitle(1000, 1003));
    EXPECT_EQ(row.memberCount, 4);
    EXPECT_EQ(row.recoverableCount, 0);
    EXPECT_FALSE(row.isDuplicateContent || row.isPendingScan || row.isActivelyAnalyzing);
    EXPECT_EQ(row.analyzingDone + row.analyzingTotal, 0);
    EXPECT_TRUE(row.offersManualReview);
    EXPECT_EQ(row.startDate, Date{1000});
    EXPECT_EQ(row.endDate, Date{1003});
    // Three covers for four photos, starting from the last; p1 is left out.
    EXPECT_EQ(row.coverAssetURIs, (std::vector<std::string>{"p4", "p3", "p2"}));
    EXPECT_EQ(row.memberAssetURIs, urisOf(ps));
    EXPECT_EQ(row.stackKind, DuplicateStackKind::isolatedEvent);

    // Without photos both ends of the id get the empty-set sign, the count is 0 and both dates
    // fall back to the epoch.
    const BrowserRow none = makeStackRow({});
    EXPECT_EQ(none.id, "\u2205|\u2205|0");
    EXPECT_EQ(none.startDate, Date::epoch());
    EXPECT_EQ(none.endDate, Date::epoch());
    EXPECT_TRUE(none.coverAssetURIs.empty());
}

TEST(RowsInsideGroup, AnalysedOrKnownEmptyGroupsShowTheirStacks)
{
    const auto ps = photos({"p1", "p2", "p3"});
    const kit::ReviewPlan analysed = plan(ps, {stack({ps[0], ps[1]}, {ps[0]})});
    const auto withPlan = snapshot("g", ps, Phase::ready(), analysed);
    EXPECT_EQ(rowsInsideGroup("g", ps, &withPlan, scanStatus(&withPlan)), stackRows(&analysed, ps));

    const auto readyNoPlan = snapshot("g", ps, Phase::ready());
    // Both statuses lead to the stack rows even with no plan, with or without a snapshot: three
    // photos make a manual row, one a single row, none no row.
    for (const Status& status : {Status::ready(0, 0), Status::empty()}) {
        EXPECT_EQ(idsOf(rowsInsideGroup("g", ps, &readyNoPlan, status)), std::vector<std::string>{"manual:p1|p2|p3"});
        EXPECT_EQ(idsOf(rowsInsideGroup("g", {ps[1]}, nullptr, status)), std::vector<std::string>{"single:p2"});
        EXPECT_TRUE(rowsInsideGroup("g", {}, nullptr, status).empty());
    }
}

TEST(RowsInsideGroup, AGroupNotYetAnalysedIsItsOwnRow)
{
    const auto ps = photos({"p1", "p2", "p3", "p4"});
    // Neither in date order nor reversed, so the checks below can tell values taken by position
    // from values taken by date.
    const sources::DedupAssetList given{ps[3], ps[0], ps[2], ps[1]};

    const auto queued = snapshot("g", ps, Phase::queued());
    auto rows = rowsInsideGroup("g", given, &queued, scanStatus(&queued));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].id, "g");
    EXPECT_EQ(rows[0].kind, BrowserRow::Kind::group);
    EXPECT_EQ(rows[0].title, "Title g");
    EXPECT_EQ(rows[0].startDate, Date{1000});
    EXPECT_EQ(rows[0].endDate, Date{1003});
    EXPECT_EQ(rows[0].memberAssetURIs, urisOf(given));
    // The last three as given, from the back: p4, p1, p3, p2 yields p2, p3, p1. Dates play no
    // part.
    EXPECT_EQ(rows[0].coverAssetURIs, (std::vector<std::string>{"p2", "p3", "p1"}));
    EXPECT_TRUE(rows[0].isPendingScan);
    EXPECT_FALSE(rows[0].isActivelyAnalyzing);

    // Without a snapshot the photos give the dates; the title spans the
    // first and the last photo as given.
    rows = rowsInsideGroup("g", given, nullptr, Status::analyzing(2, 4));
    ASSERT_EQ(rows.size(), 1u);
    // p4 at 1003 is first in the list and p2 at 1001 last, which sets the title; the start and end
    // dates below are the minimum and maximum instead.
    EXPECT_EQ(rows[0].title, rangeTitle(1003, 1001));
    EXPECT_EQ(rows[0].startDate, Date{1000});
    EXPECT_EQ(rows[0].endDate, Date{1003});
    EXPECT_TRUE(rows[0].isActivelyAnalyzing);
    EXPECT_EQ(rows[0].analyzingDone, 2);
    EXPECT_EQ(rows[0].analyzingTotal, 4);

    // An unknown status keeps the group's row even with no photos, whereas a ready or empty group
    // without photos shows no rows at all.
    rows = rowsInsideGroup("g", {}, nullptr, Status::unknown());
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].title, rangeTitle(0, 0));
    EXPECT_EQ(rows[0].startDate, Date::epoch());
    EXPECT_EQ(rows[0].endDate, Date::epoch());
    EXPECT_EQ(rows[0].memberCount, 0);
}

// ---- Display order ----------------------------------------------------------

TEST(SortRows, BothOrdersWithTheirTieBreaks)
{
    auto dated = [](const std::string& id, double start, double end, std::int64_t recoverable) {
        BrowserRow r = row(id, BrowserRow::Kind::stack);
        r.startDate = Date{start};
        r.endDate = Date{end};
        r.recoverableCount = recoverable;
        return r;
    };
    const std::vector<BrowserRow> rows{dated("b", 10, 20, 1), dated("c", 10, 20, 3), dated("a", 5, 20, 0),
                                       dated("d", 15, 30, 0), dated("a2", 10, 20, 1)};
    // d leads with a count of 0, so dates come before the count. Among the rows with equal dates c
    // recovers 3 and goes first; a2 and b recover 1 each and fall back to the id.
    EXPECT_EQ(idsOf(sortRows(rows, false)), (std::vector<std::string>{"d", "c", "a2", "b", "a"}));
    // Oldest first ignores the recoverable count: equal dates go by id.
    EXPECT_EQ(idsOf(sortRows(rows, true)), (std::vector<std::string>{"a", "a2", "b", "c", "d"}));
}

TEST(SortRows, IsStable)
{
    BrowserRow first = row("same", BrowserRow::Kind::group);
    first.title = "first";
    // Equal in each field but the title, so the titles reveal whether equal rows swapped, also
    // when the direction turns.
    BrowserRow second = first;
    second.title = "second";
    for (bool oldestFirst : {false, true}) {
        const auto sorted = sortRows({first, second}, oldestFirst);
        EXPECT_EQ(sorted[0].title, "first");
        EXPECT_EQ(sorted[1].title, "second");
    }
}

TEST(EarliestDate, OfAListOrNone)
{
    EXPECT_EQ(earliestDate({}), std::nullopt);
    EXPECT_EQ(earliestDate({Date{5}, Date{3}, Date{9}}), Date{3});
}

namespace {

// The plain form of the settling: every group against every snapshot by a
// subset test, the current snapshots inside it taken when there are any,
// of those that share photos the larger (then the smaller id), and the later
// of two groups with one id serving both.
std::vector<Status> statusesByScan(const std::vector<BrowserAssetGroup>& groups, const GroupScans& scans,
                                   const std::vector<std::string>& current = {})
{
    // An empty current list means that no order was given, and then each snapshot counts as
    // current.
    const std::set<std::string> currentIDs(current.begin(), current.end());
    std::map<std::string, Status> byID;
    for (const BrowserAssetGroup& group : groups) {
        // Groups of fewer than two members keep this status; neither their own snapshot nor others
        // are looked at.
        Status status = Status::empty();
        const auto own = scans.find(group.id);
        if (group.memberCount() >= 2 && own != scans.end()) {
            status = scanStatus(&own->second);
        } else if (group.memberCount() >= 2) {
            // std::includes needs both ranges sorted, which std::set provides; it also folds a URI
            // that a generated group lists twice.
            const std::set<std::string> members(group.memberAssetURIs.begin(), group.memberAssetURIs.end());
            struct Candidate {
                std::string key;
                std::set<std::string> uris;
                const session::GroupScanSnapshot* snapshot;
                bool isCurrent;
            };
            std::vector<Candidate> candidates;
            for (const auto& [key, snapshot] : scans) {
                std::set<std::string> uris;
                for (const auto& a : snapshot.assets)
                    uris.insert(a->uri());
                // The empty set is included in any set, so a snapshot without photos has to be
                // ruled out by hand.
                if (key != group.id && !uris.empty()
                    && std::includes(members.begin(), members.end(), uris.begin(), uris.end()))
                    candidates.push_back({key, uris, &snapshot, currentIDs.empty() || currentIDs.count(key) > 0});
            }
            // Snapshots that are not current drop out when at least one current one lies inside;
            // if none does, the others stay and serve instead.
            if (std::any_of(candidates.begin(), candidates.end(), [](const Candidate& c) { return c.isCurrent; }))
                std::erase_if(candidates, [](const Candidate& c) { return !c.isCurrent; });
            // The order matters because the loop below takes snapshots greedily: a large one
            // placed first blocks the smaller ones it overlaps. The key breaks ties, so the result
            // does not depend on the order in scans.
            std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
                return a.uris.size() != b.uris.size() ? a.uris.size() > b.uris.size() : a.key < b.key;
            });
            std::set<std::string> counted;
            std::vector<Status> inside;
            for (const Candidate& c : candidates) {
                // One shared photo is enough to pass over the whole snapshot, so no photo is
                // counted twice.
                if (std::any_of(c.uris.begin(), c.uris.end(), [&](const std::string& u) { return counted.count(u) > 0; }))
                    continue;
                counted.insert(c.uris.begin(), c.uris.end());
                inside.push_back(scanStatus(c.snapshot));
            }
            // Nothing inside means unknown when there are no scans at all and empty otherwise, as
            // in the hand-written cases above.
            status = inside.empty() ? (scans.empty() ? Status::unknown() : Status::empty())
                                    : Status::aggregate(std::nullopt, group.memberCount(), inside);
        }
        // insert_or_assign lets a later group replace the status of an earlier one with the same
        // id; emplace would keep the first.
        byID.insert_or_assign(group.id, status);
    }
    std::vector<Status> out;
    // A second pass is needed because a status is final only after the last group with that id has
    // been settled.
    for (const BrowserAssetGroup& group : groups)
        out.push_back(byID.at(group.id));
    return out;
}

} // namespace

TEST(GroupStatuses, AgreeWithThePlainSubsetTestsOnGeneratedLevels)
{
    const int photoCount = 80;
    sources::DedupAssetList library;
    for (int i = 0; i < photoCount; ++i)
        library.push_back(photo("p" + std::to_string(i), 1000 + i));
    const std::vector<Phase> phases{Phase::ready(), Phase::queued(), Phase::deferred(), Phase::analyzing(1, 3),
                                    Phase::empty(), Phase::failed(QStringLiteral("x"))};

    for (unsigned seed = 1; seed <= 80; ++seed) {
        // The engine's sequence for a seed is fixed by the standard, and below uses a plain
        // remainder instead of a library distribution, whose results may differ between
        // implementations. A reported seed therefore rebuilds the same level.
        std::mt19937 random(seed);
        auto below = [&random](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
        GroupScans scans;
        // Zero to 13 snapshots, so levels without scans, and with them the unknown status, can
        // occur.
        const int snapshots = below(14);
        for (int s = 0; s < snapshots; ++s) {
            // first is at most 69 and the offset below at most 9, so the index stays under 80.
            const int first = below(photoCount - 10);
            sources::DedupAssetList assets;
            const int size = below(8);
            for (int i = 0; i < size; ++i)
                assets.push_back(library[first + below(10)]); // repeats happen
            // About one id in six is drawn from g0 to g7, the range of the group ids, so some
            // groups find a snapshot of their own.
            const std::string id = below(6) == 0 ? "g" + std::to_string(below(8)) : "s" + std::to_string(s);
            // The size test comes first because planRecoveringOne reads two entries; these may be
            // the same photo.
            const bool recovers = assets.size() >= 2 && below(2) == 0;
            scans.insert_or_assign(id, snapshot(id, assets, phases[below(static_cast<int>(phases.size()))],
                                                recovers ? std::optional(planRecoveringOne(assets)) : std::nullopt));
        }
        std::vector<BrowserAssetGroup> groups;
        for (int g = 0; g < 10; ++g) {
            // At most 39, and a group runs over at most 39 photos in a row, so the highest one
            // named is p77.
            const int first = below(photoCount - 40);
            std::vector<std::string> members;
            const int size = below(40);
            for (int i = 0; i < size; ++i)
                members.push_back("p" + std::to_string(first + i));
            // Repeats a member in some groups, to check that a repeat does not disturb the subset
            // test. front() needs a non-empty list.
            if (size > 0 && below(4) == 0)
                members.push_back(members.front());
            // Ten groups share eight possible ids, so each level has at least two groups with the
            // same id.
            const std::string id = "g" + std::to_string(below(8));
            groups.emplace_back(id, "Group", Date{0}, Date{0}, members, std::vector<std::string>{});
        }
        ASSERT_EQ(groupStatuses(groups, scans), statusesByScan(groups, scans)) << "seed " << seed;
        // Some of the snapshots are of the groups the session scans now.
        std::vector<std::string> current;
        for (const auto& [key, snapshot] : scans)
            if (below(2) == 0)
                current.push_back(key);
        // Besides matching no scan, this entry keeps current from being empty, which would mean
        // that no order was given.
        current.push_back("not a snapshot");
        ASSERT_EQ(groupStatuses(groups, scans, current), statusesByScan(groups, scans, current)) << "seed " << seed;
    }
}
