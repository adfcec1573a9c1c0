// Merging two copies of the statistics: the rules of the merge, events that
// must not be counted twice (rolled up on one machine, still whole on the
// other; two machines' roll-ups of one month), and a reset that an older copy
// must not undo.
#include <gtest/gtest.h>

#include "stats/cleanupstatscodec.h"
#include "stats/statsaggregation.h"
#include "support/statstestsupport.h"

namespace pq::stats {
namespace {

using test::at;
using test::event;
using test::idsOf;
using test::totalCount;
using Ids = std::vector<std::string>;

// All three times of the envelope are set from the one argument, so a test that needs the history
// date, the last change and the share choice to differ must overwrite them afterwards. Sharing
// stays at its default, which the tests below rely on being off, and no reset time is set. Both
// sides of a merge get the same contributor unless a test names one, so identity plays no part
// where it isn't the subject.
CleanupStatsEnvelope envelope(const char* createdAt, std::vector<CleanupEvent> events, Ids pending = {},
                              std::string contributor = "C")
{
    CleanupStatsEnvelope e;
    e.contributorId = std::move(contributor);
    e.createdAt = at(createdAt);
    e.updatedAt = at(createdAt);
    e.shareOptInUpdatedAt = at(createdAt);
    e.events = std::move(events);
    e.pendingShareEventIds = std::move(pending);
    return e;
}

// Two calls with the same month give the same event id whatever their dates, counts and folded
// ids, which is what makes two machines' roll-ups meet as one event in a merge. The count is
// repeated under France so a test can see that the breakdown by country follows the total.
CleanupEvent rollup(const char* month, const char* committedAt, std::int64_t count, Ids folded)
{
    CleanupEvent e = event(std::string("rollup:") + month + ":deleted:apple.photos", committedAt, count);
    e.byCountry["France"] = {count, 0};
    e.foldedEventIds = std::move(folded);
    return e;
}

TEST(MergeStatsEnvelopes, FirstCopyOfAnEventWinsAndEventsAreSortedByDate)
{
    // The two copies of E1 differ only in their count, so the result tells which rule ran: 3 means
    // the first copy was kept, 30 that it was replaced, 33 that the two were added.
    CleanupEvent mine = event("E1", "2026-02-01T10:00:00Z", 3);
    CleanupEvent theirs = event("E1", "2026-02-01T10:00:00Z", 30);
    const auto merged = mergeStatsEnvelopes(
        envelope("2026-01-01T00:00:00Z", {mine, event("E3", "2026-03-01T10:00:00Z", 1)}),
        envelope("2026-01-01T00:00:00Z", {event("E2", "2026-01-15T10:00:00Z", 2), theirs}));
    // The dates are 15 January, 1 February and 1 March. This order is neither that of the inputs
    // nor that of the ids, so only a sort by date can produce it.
    EXPECT_EQ(idsOf(merged.events), (Ids{"E2", "E1", "E3"}));
    EXPECT_EQ(merged.events[1], mine) << "not combined, not replaced";
    EXPECT_EQ(merged.schemaVersion, 1);
}

TEST(MergeStatsEnvelopes, HistoryUpdateAndShareChoiceTable)
{
    // The two expectations each decide a pair of checks: the contributor also tells whose creation
    // date must survive, and the opt-in also tells whose choice time must. The history and the
    // share choice are settled separately, so they may come from different copies.
    struct Case {
        const char* firstCreated;
        const char* secondCreated;
        const char* firstChoice;
        const char* secondChoice;
        const char* expectedContributor;
        bool expectedOptIn;
    };
    // In the first row everything ties and the first argument wins. In the second row the second
    // copy is a day older, so its history is kept, and its choice is a day newer, so sharing ends
    // up off. The third row mirrors the second.
    const Case cases[] = {
        {"2025-01-01T00:00:00Z", "2025-01-01T00:00:00Z", "2025-06-01T00:00:00Z", "2025-06-01T00:00:00Z", "first", true},
        {"2025-01-02T00:00:00Z", "2025-01-01T00:00:00Z", "2025-06-01T00:00:00Z", "2025-06-02T00:00:00Z", "second", false},
        {"2025-01-01T00:00:00Z", "2025-01-02T00:00:00Z", "2025-06-02T00:00:00Z", "2025-06-01T00:00:00Z", "first", true},
    };
    for (const Case& c : cases) {
        CleanupStatsEnvelope first = envelope(c.firstCreated, {}, {}, "first");
        CleanupStatsEnvelope second = envelope(c.secondCreated, {}, {}, "second");
        // Only the first copy opts in, so the merged flag alone tells whose choice was taken.
        first.shareOptIn = true;
        first.shareOptInUpdatedAt = at(c.firstChoice);
        second.shareOptInUpdatedAt = at(c.secondChoice);
        // The last change differs in every row in the same way. The later of the two times is
        // expected even where the first copy's history wins.
        first.updatedAt = at("2026-01-01T00:00:00Z");
        second.updatedAt = at("2026-02-01T00:00:00Z");
        const auto merged = mergeStatsEnvelopes(first, second);
        EXPECT_EQ(merged.contributorId, c.expectedContributor) << c.firstCreated << " " << c.secondCreated;
        // The expected name is a plain char pointer. Wrapping one side in a string makes this a
        // comparison of the text and not of addresses.
        EXPECT_EQ(merged.createdAt, at(c.expectedContributor == std::string("first") ? c.firstCreated : c.secondCreated));
        EXPECT_EQ(merged.shareOptIn, c.expectedOptIn);
        EXPECT_EQ(merged.shareOptInUpdatedAt, at(c.expectedOptIn ? c.firstChoice : c.secondChoice));
        EXPECT_EQ(merged.updatedAt, at("2026-02-01T00:00:00Z"));
    }
}

TEST(MergeStatsEnvelopes, PendingIdsAreUnitedSortedAndUnique)
{
    // Neither envelope holds any events, so the ids are united as they are; without a reset in
    // play, an id whose event is absent is not dropped.
    const auto merged = mergeStatsEnvelopes(envelope("2025-01-01T00:00:00Z", {}, {"b", "a"}),
                                            envelope("2025-01-01T00:00:00Z", {}, {"a", "c"}));
    EXPECT_EQ(merged.pendingShareEventIds, (Ids{"a", "b", "c"}));
}

TEST(MergeStatsEnvelopes, MergingWithItselfChangesNothingButTheOrder)
{
    // The events are given newest first with the oldest, the roll-up, at the end, so sorting has
    // to move them. The pending ids are already in order, which is why they can be compared
    // unchanged below.
    const CleanupStatsEnvelope e = envelope(
        "2025-01-01T00:00:00Z",
        {event("E2", "2026-02-01T00:00:00Z", 2), event("E1", "2026-01-01T00:00:00Z", 1),
         rollup("2023-05", "2023-05-02T00:00:00Z", 7, {"O1", "O2"})},
        {"E1", "E2"});
    const auto merged = mergeStatsEnvelopes(e, e);
    EXPECT_EQ(idsOf(merged.events), (Ids{"rollup:2023-05:deleted:apple.photos", "E1", "E2"}));
    // 2 + 1 + 7 is 10. A roll-up added to its own copy would give 17, and counting everything
    // twice would give 20.
    EXPECT_EQ(totalCount(merged.events), 10);
    EXPECT_EQ(merged.pendingShareEventIds, e.pendingShareEventIds);
}

// One machine rolled two old events into their month; the cloud copy,
// written before that, still holds them whole. They must count once.
TEST(MergeWithoutDoubleCounting, AnEventBroughtBackByAnOlderCopyIsNotCountedAgain)
{
    const StatsCalendar calendar = StatsCalendar::inTimeZone("Europe/Berlin", "en_US");
    // E1 and E2 fold into January 2023 with 3 + 2 = 5, and E3 stays whole with 4, so the right
    // total is 9 throughout. If the cloud's E1 and E2 were counted beside the roll-up, it would be
    // 14.
    const std::vector<CleanupEvent> raw{
        event("E1", "2023-01-10T10:00:00Z", 3),
        event("E2", "2023-01-20T10:00:00Z", 2),
        event("E3", "2026-01-05T10:00:00Z", 4),
    };
    // Seen from March 2026 the two events of January 2023 are old enough to be folded, while E3,
    // about two months old, is not. The roll-up must list the ids it took in, because the merge
    // has nothing else to recognise the raw events by.
    CleanupStatsEnvelope local = envelope("2022-12-01T00:00:00Z", compactEvents(raw, at("2026-03-01T12:00:00Z"), calendar));
    ASSERT_EQ(idsOf(local.events), (Ids{"rollup:2023-01:deleted:apple.photos", "E3"}));
    EXPECT_EQ(local.events[0].foldedEventIds, (Ids{"E1", "E2"}));
    // The roll-up and the ids it holds survive the file.
    local = *decodeCleanupStatsEnvelope(encodeCleanupStatsEnvelope(local));
    const CleanupStatsEnvelope cloud = envelope("2022-12-01T00:00:00Z", raw);

    // Both argument orders are tried, since either machine may be the one that merges, and the
    // folded ids must win over the raw events from either side.
    for (const auto& merged : {mergeStatsEnvelopes(local, cloud), mergeStatsEnvelopes(cloud, local)}) {
        EXPECT_EQ(idsOf(merged.events), (Ids{"rollup:2023-01:deleted:apple.photos", "E3"}));
        EXPECT_EQ(totalCount(merged.events), 9);
        EXPECT_EQ(makeStatsSnapshot(merged, calendar).photosRemoved, 9);
        // A later compaction of the merged list must find nothing more to add to the roll-up: the
        // total and the folded ids stay as they were.
        const auto compacted = compactEvents(merged.events, at("2026-03-02T12:00:00Z"), calendar);
        EXPECT_EQ(totalCount(compacted), 9);
        EXPECT_EQ(compacted.front().foldedEventIds, (Ids{"E1", "E2"}));
    }
}

TEST(MergeWithoutDoubleCounting, AnOldEventNotYetRolledUpJoinsTheRollupOnce)
{
    const StatsCalendar calendar = StatsCalendar::inTimeZone("Europe/Berlin", "en_US");
    // The roll-up here has taken in E1 alone. The cloud holds E1, which must be dropped, and E2 of
    // the same month, which is new to this machine and must be kept.
    const CleanupStatsEnvelope local =
        envelope("2022-12-01T00:00:00Z", {rollup("2023-01", "2023-01-10T10:00:00Z", 3, {"E1"})});
    const CleanupStatsEnvelope cloud = envelope(
        "2022-12-01T00:00:00Z", {event("E1", "2023-01-10T10:00:00Z", 3), event("E2", "2023-01-25T10:00:00Z", 5)});
    // The merge itself folds nothing: E2 stays a separate event next to the roll-up of its month
    // until the next compaction.
    const auto merged = mergeStatsEnvelopes(cloud, local);
    EXPECT_EQ(idsOf(merged.events), (Ids{"rollup:2023-01:deleted:apple.photos", "E2"}));

    // Compaction extends the existing roll-up and does not start a second one for the month: 3 + 5
    // = 8, with E2 added to the listed ids.
    auto compacted = compactEvents(merged.events, at("2026-03-01T00:00:00Z"), calendar);
    ASSERT_EQ(compacted.size(), 1u);
    EXPECT_EQ(compacted[0].count, 8);
    EXPECT_EQ(compacted[0].foldedEventIds, (Ids{"E1", "E2"}));
    // Compacting again, or with the raw events back in the list, changes nothing.
    compacted.push_back(event("E2", "2023-01-25T10:00:00Z", 5));
    // E2 is already listed in the roll-up, so its raw copy is discarded. Adding it would give 13.
    EXPECT_EQ(totalCount(compactEvents(compacted, at("2026-04-01T00:00:00Z"), calendar)), 8);
}

TEST(MergeWithoutDoubleCounting, TwoMachinesRollupsOfOneMonthCombine)
{
    struct Case {
        const char* name;
        CleanupEvent first;
        CleanupEvent second;
        std::int64_t expectedCount;
        Ids expectedFolded;
    };
    // Which rule applies follows from the folded ids. Lists without a common id are added, 3 + 2 =
    // 5. Where lists overlap one copy is taken whole, because adding 5 and 9 in the partial row
    // would count E1 twice. With one list empty no overlap can be ruled out, so nothing is added.
    const Case cases[] = {
        // Events the other machine never had: nothing is lost.
        {"disjoint", rollup("2023-01", "2023-01-10T00:00:00Z", 3, {"E1"}),
         rollup("2023-01", "2023-01-05T00:00:00Z", 2, {"E2"}), 5, {"E1", "E2"}},
        // One machine rolled up further than the other: the larger one holds both.
        {"contained", rollup("2023-01", "2023-01-05T00:00:00Z", 5, {"E1", "E2"}),
         rollup("2023-01", "2023-01-05T00:00:00Z", 3, {"E1"}), 5, {"E1", "E2"}},
        {"equal", rollup("2023-01", "2023-01-05T00:00:00Z", 5, {"E1", "E2"}),
         rollup("2023-01", "2023-01-05T00:00:00Z", 5, {"E1", "E2"}), 5, {"E1", "E2"}},
        // Shared events cannot be told apart: the copy holding more is kept.
        {"partial", rollup("2023-01", "2023-01-05T00:00:00Z", 5, {"E1", "E2"}),
         rollup("2023-01", "2023-01-05T00:00:00Z", 9, {"E1", "E3", "E4"}), 9, {"E1", "E3", "E4"}},
        // A copy that does not list its events: the first, as before.
        {"unlisted", rollup("2023-01", "2023-01-05T00:00:00Z", 4, {}),
         rollup("2023-01", "2023-01-05T00:00:00Z", 6, {"E9"}), 4, {}},
    };
    for (const Case& c : cases) {
        const auto merged = mergeStatsEnvelopes(envelope("2022-01-01T00:00:00Z", {c.first}),
                                                envelope("2022-01-01T00:00:00Z", {c.second}));
        ASSERT_EQ(merged.events.size(), 1u) << c.name;
        EXPECT_EQ(merged.events[0].count, c.expectedCount) << c.name;
        EXPECT_EQ(merged.events[0].foldedEventIds, c.expectedFolded) << c.name;
        // The country breakdown has to be combined or chosen together with the total. A merge that
        // changed only the count would leave 3 under France in the disjoint row.
        EXPECT_EQ(merged.events[0].byCountry.at("France").count, c.expectedCount) << c.name;
        // The unlisted row expects whichever copy came first, so it has no single answer for both
        // orders and is left out of the swap.
        if (std::string(c.name) != "unlisted") {
            const auto swapped = mergeStatsEnvelopes(envelope("2022-01-01T00:00:00Z", {c.second}),
                                                     envelope("2022-01-01T00:00:00Z", {c.first}));
            EXPECT_EQ(swapped.events[0].count, c.expectedCount) << c.name << " swapped";
        }
        // Merging the result with either copy again changes nothing.
        const auto again = mergeStatsEnvelopes(merged, envelope("2022-01-01T00:00:00Z", {c.second}));
        EXPECT_EQ(again.events, merged.events) << c.name;
    }

    // Disjoint roll-ups combine with the earliest date.
    const auto disjoint = mergeStatsEnvelopes(
        envelope("2022-01-01T00:00:00Z", {rollup("2023-01", "2023-01-10T00:00:00Z", 3, {"E1"})}),
        envelope("2022-01-01T00:00:00Z", {rollup("2023-01", "2023-01-05T00:00:00Z", 2, {"E2"})}));
    // The earlier date comes from the second argument, so keeping the first copy's date would fail
    // here.
    EXPECT_EQ(disjoint.events[0].committedAt, at("2023-01-05T00:00:00Z"));
}

TEST(MergeAfterReset, AnOlderHistoryCannotBringBackTheOldIdOrTotals)
{
    const kit::Date resetTime = at("2026-04-01T12:00:00Z");
    // This machine reset its statistics and has recorded one commit since.
    CleanupStatsEnvelope reset = CleanupStatsEnvelope::afterReset(resetTime);
    // This commit is dated after the reset, so it belongs to the new history and must outlive the
    // merge.
    reset.events = {event("NEW", "2026-04-02T09:00:00Z", 2)};

    // Another machine still holds the old history: older, opted in, with
    // old events and a commit it made after the reset without knowing of it.
    CleanupStatsEnvelope old = envelope("2024-01-01T00:00:00Z",
                                        {rollup("2024-01", "2024-01-03T00:00:00Z", 50, {"X1"}),
                                         event("OLD", "2026-03-20T10:00:00Z", 40),
                                         event("AFTER", "2026-04-03T10:00:00Z", 1)},
                                        {"AFTER", "OLD", "rollup:2024-01:deleted:apple.photos"}, "OLD-CONTRIBUTOR");
    old.shareOptIn = true;
    // The old opt-in dates from before the reset. The reset counts as a share choice of its own,
    // made later, so it switches sharing off in the merged copy.
    old.shareOptInUpdatedAt = at("2025-06-01T00:00:00Z");
    old.updatedAt = at("2026-04-03T10:00:00Z");

    // The stamp survives the file.
    reset = *decodeCleanupStatsEnvelope(encodeCleanupStatsEnvelope(reset));
    for (const auto& merged : {mergeStatsEnvelopes(reset, old), mergeStatsEnvelopes(old, reset)}) {
        // Without the reset stamp the older creation date, 2024, would win and bring back the old
        // contributor. The stamp has to override that rule in both argument orders.
        EXPECT_EQ(merged.contributorId, reset.contributorId);
        EXPECT_EQ(merged.createdAt, resetTime);
        EXPECT_EQ(merged.resetAt, resetTime);
        // The cut is the reset time, noon on 1 April 2026. The roll-up of 2024 and OLD of 20 March
        // fall before it and go; AFTER of 3 April stays although it comes from the old history.
        EXPECT_EQ(idsOf(merged.events), (Ids{"NEW", "AFTER"}));
        // Pending ids go together with their events, so nothing from before the reset stays queued
        // for upload.
        EXPECT_EQ(merged.pendingShareEventIds, (Ids{"AFTER"}));
        EXPECT_FALSE(merged.shareOptIn) << "the reset's choice is the newer one";
        EXPECT_EQ(merged.updatedAt, at("2026-04-03T10:00:00Z"));
    }
}

TEST(MergeAfterReset, ARollupOfTheResetMonthKeepsWhatCameAfterTheReset)
{
    // Reset in mid-January 2024; two years on, this machine has rolled up
    // the commit it made later that month.
    CleanupStatsEnvelope reset = CleanupStatsEnvelope::afterReset(at("2024-01-15T12:00:00Z"));
    // Both machines' roll-ups have the same id but disjoint lists, N1 and X1. The old one, dated 3
    // January, must be dropped before equal ids are combined. Combined first, they would give 53
    // photos dated 3 January, which counts as before the reset and would take the new commit away
    // too.
    reset.events = {rollup("2024-01", "2024-01-20T00:00:00Z", 3, {"N1"})};
    reset.shareOptIn = true;
    reset.pendingShareEventIds = {"rollup:2024-01:deleted:apple.photos"};
    // The other machine never saw the reset and rolled up the same month of
    // its old history.
    const CleanupStatsEnvelope old =
        envelope("2023-01-01T00:00:00Z", {rollup("2024-01", "2024-01-03T00:00:00Z", 50, {"X1"})});
    for (const auto& merged : {mergeStatsEnvelopes(reset, old), mergeStatsEnvelopes(old, reset)}) {
        ASSERT_EQ(merged.events.size(), 1u);
        EXPECT_EQ(merged.events[0].count, 3);
        EXPECT_EQ(merged.events[0].foldedEventIds, (Ids{"N1"}));
        EXPECT_EQ(merged.events[0].committedAt, at("2024-01-20T00:00:00Z"));
        // The pending id is the same for the dropped and the kept roll-up. It stays because an
        // event with that id survives.
        EXPECT_EQ(merged.pendingShareEventIds, (Ids{"rollup:2024-01:deleted:apple.photos"}));
    }
}

TEST(MergeAfterReset, TheLaterResetWins)
{
    CleanupStatsEnvelope first = CleanupStatsEnvelope::afterReset(at("2026-01-01T00:00:00Z"));
    // A and B lie on either side of the second reset, 1 February. Only B outlives it, although it
    // was recorded under the first history.
    first.events = {event("A", "2026-01-05T00:00:00Z", 1), event("B", "2026-02-05T00:00:00Z", 1)};
    CleanupStatsEnvelope second = CleanupStatsEnvelope::afterReset(at("2026-02-01T00:00:00Z"));
    second.events = {event("C", "2026-02-06T00:00:00Z", 1)};
    for (const auto& merged : {mergeStatsEnvelopes(first, second), mergeStatsEnvelopes(second, first)}) {
        // The contributor and the reset time both come from the later reset, whichever argument
        // holds it, and the surviving events of both machines continue under that one id.
        EXPECT_EQ(merged.contributorId, second.contributorId);
        EXPECT_EQ(merged.resetAt, at("2026-02-01T00:00:00Z"));
        EXPECT_EQ(idsOf(merged.events), (Ids{"B", "C"}));
    }
}

} // namespace
} // namespace pq::stats
