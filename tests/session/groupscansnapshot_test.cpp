// Group identifiers, date-span titles, stacks worth reviewing and the status
// lines under a scanning group.
#include "session/groupscansnapshot.h"

#include <gtest/gtest.h>

#include "kit/calendar.h"
#include "session/support/photos.h"

namespace pq::session {
namespace {

using test::photo;

// Seconds of a UTC date and time.
double utc(const char* iso)
{
    // The parse result is dereferenced without a check, so the text passed in has to be one that
    // fromIso8601 accepts.
    return kit::Date::fromIso8601(iso)->seconds;
}

TEST(GroupID, DoesNotDependOnTheOrderOfTheList)
{
    const auto a = photo("A", 100);
    const auto b = photo("B", 200);
    const auto c1 = photo("C1", 300);
    const auto c2 = photo("C2", 300); // same date as C1: ordered by uri
    const std::string id = GroupScanSnapshot::groupID({a, b, c1, c2});
    // The id joins the uri of the earliest photo, the uri of the latest and the count. C1 and C2
    // share date 300, and C2 sorts after C1 by uri, so the last place goes to C2. Without that
    // tie-break the id would follow the order of the caller's list.
    EXPECT_EQ(id, "A|C2|4");
    EXPECT_EQ(GroupScanSnapshot::groupID({c2, b, a, c1}), id);
    EXPECT_EQ(GroupScanSnapshot::groupID({c1, c2, b, a}), id);
}

TEST(GroupID, IsTheSignatureNotADigestAndTheEmptyListHasItsOwn)
{
    const auto first = photo("first", 100);
    const auto last = photo("last", 900);
    // Same ends and length, different middles.
    EXPECT_EQ(GroupScanSnapshot::groupID({first, photo("x", 500), last}),
              GroupScanSnapshot::groupID({last, photo("y", 400), first}));
    // With no photo to name at either end, the empty-set sign takes both places and the count is
    // 0.
    EXPECT_EQ(GroupScanSnapshot::groupID({}), "\u2205|\u2205|0");
    // A single photo is both the earliest and the latest, so its uri appears twice.
    EXPECT_EQ(GroupScanSnapshot::groupID({first}), "first|first|1");
}

TEST(DateRangeTitle, MediumDatesInTheUsersLocaleAndZone)
{
    // dateRangeTitle takes no zone or locale and reads these defaults, so they have to be set
    // before the first title is made.
    kit::calendar::setDefaults("Europe/Berlin", "en_US");
    const struct {
        const char* start;
        const char* end;
        const char* title;
    } cases[] = {
        {"2026-03-05T08:00:00Z", "2026-03-07T18:00:00Z", "Mar 5, 2026 \u2013 Mar 7, 2026"},
        // One local day, different times: one date, no dash.
        {"2026-03-04T23:30:00Z", "2026-03-05T22:30:00Z", "Mar 5, 2026"},
        // The caller's order is kept.
        {"2026-03-07T12:00:00Z", "2026-03-05T12:00:00Z", "Mar 7, 2026 \u2013 Mar 5, 2026"},
    };
    // Berlin is one hour ahead of UTC on these dates. In the second case 23:30 UTC on 4 March is
    // 00:30 on the 5th, and 22:30 UTC on the 5th is 23:30 the same day, so two UTC dates collapse
    // into one local date.
    for (const auto& c : cases)
        EXPECT_EQ(GroupScanSnapshot::dateRangeTitle(kit::Date{utc(c.start)}, kit::Date{utc(c.end)}).toStdString(),
                  c.title)
            << c.start;

    kit::calendar::setDefaults("America/New_York", "de_DE");
    // 03:30 UTC is still the evening before in New York.
    EXPECT_EQ(GroupScanSnapshot::dateRangeTitle(kit::Date{utc("2026-03-05T03:30:00Z")},
                                                kit::Date{utc("2026-03-05T12:00:00Z")})
                  .toStdString(),
              "04.03.2026 \u2013 05.03.2026");
    // Puts back the pair the test began with, because the defaults outlast this test and other
    // code in the process may read them.
    kit::calendar::setDefaults("Europe/Berlin", "en_US");
}

TEST(DuplicateStackCount, CountsStacksWithSomethingToRemove)
{
    GroupScanSnapshot snapshot;
    // A snapshot without a plan counts 0, so a caller need not look for a plan first.
    EXPECT_EQ(snapshot.duplicateStackCount(), 0);

    const sources::DedupAssetList photos = {photo("P0", 1), photo("P1", 2), photo("P2", 3), photo("P3", 4)};
    const kit::AssetList all = sources::toKitAssets(photos);
    // Wraps the stacks in one cluster over all four photos, so the two plans below differ in
    // nothing but their stacks.
    auto planOf = [&](std::vector<kit::DuplicateStack> stacks) {
        std::vector<kit::ReviewCluster> clusters;
        clusters.emplace_back(all, std::move(stacks));
        return kit::ReviewPlan(std::move(clusters), kit::AssetClusterNode(all, {}));
    };
    // Every stack keeps all its members.
    snapshot.plan.emplace(planOf({kit::DuplicateStack({all[0], all[1]}, {all[0], all[1]}, kit::DuplicateStackKind::nearDuplicate),
                                  kit::DuplicateStack({all[2]}, {all[2]}, kit::DuplicateStackKind::singleton)}));
    // The first stack is of the near-duplicate kind, but its kept photos equal its members. The
    // count goes by what is left to remove, not by the kind.
    EXPECT_EQ(snapshot.duplicateStackCount(), 0);

    snapshot.plan.emplace(planOf({kit::DuplicateStack({all[0], all[1], all[2]}, {all[0]}, kit::DuplicateStackKind::burstIdentifier),
                                  kit::DuplicateStack({all[3]}, {all[3]}, kit::DuplicateStackKind::singleton),
                                  kit::DuplicateStack({all[1], all[3]}, {all[3]}, kit::DuplicateStackKind::nearDuplicate)}));
    // Stacks are counted, not photos: the first would lose two photos and the third one, which
    // makes 2 stacks and not 3. The singleton keeps its only member and adds nothing.
    EXPECT_EQ(snapshot.duplicateStackCount(), 2);
}

TEST(ScanStatusLine, LongAndCompactForms)
{
    const struct {
        std::int64_t photos, done, total;
        bool findingStacks;
        const char* longForm;
        const char* compactForm;
    } cases[] = {
        {24, 3, 24, false, "24 photos \u00b7 analyzing 3 of 24", "24 photos \u00b7 analyzing 3/24"},
        {1, 5, 9, true, "1 photo \u00b7 finding stacks\u2026", "1 photo \u00b7 finding stacks\u2026"},
        {1, 0, 0, false, "1 photo \u00b7 analyzing\u2026", "1 photo \u00b7 analyzing\u2026"},
        {0, 0, 0, false, "0 photos \u00b7 analyzing\u2026", "0 photos \u00b7 analyzing\u2026"},
        // No grouping separators; a done count past the total is shown as it is.
        {12345, 12346, 12345, false, "12345 photos \u00b7 analyzing 12346 of 12345",
         "12345 photos \u00b7 analyzing 12346/12345"},
    };
    // Finding stacks wins over the counts, so 5 of 9 is not shown in the second case. A total of 0
    // leaves the counts out as well, and only a photo count of exactly 1 takes the singular.
    for (const auto& c : cases) {
        EXPECT_EQ(scanStatusLine(c.photos, c.done, c.total, c.findingStacks).toStdString(), c.longForm);
        EXPECT_EQ(compactScanStatusLine(c.photos, c.done, c.total, c.findingStacks).toStdString(), c.compactForm);
    }
    // The last argument replaces the " of " between the two numbers.
    EXPECT_EQ(scanStatusLine(2, 1, 2, false, QStringLiteral(" / ")).toStdString(), "2 photos \u00b7 analyzing 1 / 2");
}

TEST(GroupScanPhase, EqualityAndClasses)
{
    // Equality covers the values a phase carries, here the counts and below the failure message,
    // so a step in progress makes a different phase.
    EXPECT_EQ(GroupScanPhase::analyzing(1, 5), GroupScanPhase::analyzing(1, 5));
    EXPECT_NE(GroupScanPhase::analyzing(1, 5), GroupScanPhase::analyzing(2, 5));
    EXPECT_NE(GroupScanPhase::failed(QStringLiteral("a")), GroupScanPhase::failed(QStringLiteral("b")));
    EXPECT_NE(GroupScanPhase::queued(), GroupScanPhase::deferred());
    // Queued and deferred differ as values, yet both count as pending.
    EXPECT_TRUE(GroupScanPhase::queued().isPending() && GroupScanPhase::deferred().isPending());
    EXPECT_TRUE(GroupScanPhase::analyzing(0, 1).isActive());
    for (const GroupScanPhase& p : {GroupScanPhase::failed({}), GroupScanPhase::ready(), GroupScanPhase::empty()})
        EXPECT_TRUE(p.isFinal());
    EXPECT_EQ(GroupScanSnapshot().phase, GroupScanPhase::deferred());
}

} // namespace
} // namespace pq::session
