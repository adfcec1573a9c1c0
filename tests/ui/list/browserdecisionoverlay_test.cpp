/*
 * Checks how review decisions change the rows of a browser list. Decisions go into a store,
 * stackWork turns the planned stacks of the group scans into work items, and applyDecisions then
 * drops rows or rewrites a group's recoverable count. The fixture's apply sends the same input
 * through applyDecisionsByScan as well, so the hand-written cases also compare the two walks, and
 * a seeded test does so on generated rows. Decisions must reach the store before stackWork runs,
 * because a work item carries its own decided flag. The last test covers recentUndecidedURIs,
 * which needs no store.
 */
#include <random>
#include <unordered_set>

#include <gtest/gtest.h>

#include "decisions/reviewdecisionstore.h"
#include "platform/core/manualclock.h"
#include "support/listfixtures.h"
#include "ui/list/browserdecisionoverlay.h"

using namespace pq;
using namespace pq::ui::list;
using namespace pq::ui::list::test;
using kit::BrowserRow;
using BrowserDecisionOverlay::StackWork;
using BrowserDecisionOverlay::URITest;
using Phase = session::GroupScanPhase;

namespace {

// GoogleTest builds a new fixture for each test, so no decision carries over from one test to the
// next.
class Overlay : public ::testing::Test {
protected:
    // Declared before the store because the store is constructed with it; members are initialised
    // in declaration order and destroyed in reverse.
    platform::ManualClock clock;
    decisions::ReviewDecisionStore store{"DEV", clock};

    void decide(const sources::DedupAssetList& members, const sources::DedupAssetList& recommended)
    {
        store.setStackDecision(decisions::StackDecision::acceptedRecommended(), members, recommended);
    }

    // The returned test asks the store at the moment it is called, so decisions made after it was
    // created count too. It captures the fixture by pointer and must not outlive it.
    URITest decided()
    {
        return [this](const std::string& uri) { return store.isAssetDecided(uri); };
    }

    // Runs both walks on the same input and hands back the indexed result. An empty isRanked or
    // isKnown, written {} in the calls, switches that test off.
    std::vector<BrowserRow> apply(std::vector<BrowserRow> rows, const std::vector<StackWork>& work,
                                  const URITest& isRanked, const URITest& isKnown, bool includeUnranked)
    {
        auto indexed = BrowserDecisionOverlay::applyDecisions(rows, work, isRanked, isKnown, includeUnranked, store);
        auto scanned =
            BrowserDecisionOverlay::applyDecisionsByScan(rows, work, isRanked, isKnown, includeUnranked, store);
        // EXPECT rather than ASSERT, since GoogleTest's fatal assertions can't be used in a
        // function that returns a value. On a mismatch the caller's own checks still run.
        EXPECT_EQ(indexed, scanned);
        return indexed;
    }
};

// The duplicate flag follows from the count, so a group built with the default 0 is not marked as
// duplicate content.
BrowserRow groupRow(const std::string& id, std::vector<std::string> members, std::int64_t recoverable = 0)
{
    BrowserRow r = row(id, BrowserRow::Kind::group, std::move(members));
    r.recoverableCount = recoverable;
    r.isDuplicateContent = recoverable > 0;
    return r;
}

StackWork work(std::vector<std::string> uris, std::int64_t recoverable, bool decided = false)
{
    return StackWork::of(std::move(uris), recoverable, decided);
}

} // namespace

// Three conditions meet here: a stack of three that is decided, a singleton that must be dropped,
// and a scan without a plan that adds nothing.
TEST_F(Overlay, StackWorkListsTheStacksOfTwoOrMorePhotosOfEveryPlan)
{
    const auto ps = photos({"a", "b", "c", "d", "e", "f", "g"});
    GroupScans scans;
    scans.emplace("one", snapshot("one", {ps[0], ps[1], ps[2], ps[3]}, Phase::ready(),
                                  plan(ps, {stack({ps[0], ps[1], ps[2]}, {ps[0]}),
                                            stack({ps[3]}, {ps[3]}, kit::DuplicateStackKind::singleton)})));
    scans.emplace("two", snapshot("two", {ps[4], ps[5]}, Phase::ready(),
                                  plan(ps, {stack({ps[4], ps[5]}, {}, kit::DuplicateStackKind::isolatedEvent)})));
    scans.emplace("unplanned", snapshot("unplanned", {ps[6]}, Phase::queued()));
    decide({ps[0], ps[1], ps[2]}, {ps[0]});

    auto list = BrowserDecisionOverlay::stackWork(scans, store);
    // Sorting by size, largest first, frees the comparison from the order in which stackWork walks
    // the scans. It works because the two expected stacks differ in size.
    std::sort(list.begin(), list.end(), [](const StackWork& x, const StackWork& y) { return x.uris.size() > y.uris.size(); });
    // The recoverable count is the members less the recommended ones: 3 - 1 = 2 for a, b, c and 2
    // - 0 = 2 for e, f. The first is written as c, a, b to show that the order of the photos makes
    // no difference to equality.
    EXPECT_EQ(list, (std::vector<StackWork>{work({"c", "a", "b"}, 2, true), work({"e", "f"}, 2, false)}));
}

TEST_F(Overlay, StackWorkAgreesWithTheStoresDecidedTest)
{
    // Two spellings of one accented name sort as one uri in a stack key.
    const auto ps = photos({"b", "a", "c", "caf\u00e9", "cafe\u0301", "x", "y"});
    // The first two stacks share photo a and the last two share x, so a decision on one stack
    // touches a photo of its neighbour without deciding that neighbour as a whole.
    const std::vector<sources::DedupAssetList> stacks{{ps[0], ps[1]}, {ps[1], ps[2]}, {ps[3], ps[4], ps[5]}, {ps[5], ps[6]}};
    std::vector<kit::DuplicateStack> planned;
    for (const auto& members : stacks)
        planned.push_back(stack(members, {members.front()}));
    GroupScans scans;
    scans.emplace("g", snapshot("g", ps, Phase::ready(), plan(ps, planned)));

    decide(stacks[0], {ps[0]});
    decide(stacks[2], {ps[3]});
    // An explicit pending decision is stored here, which differs from having no entry but must not
    // count as decided.
    store.setStackDecision(decisions::StackDecision::pending(), stacks[3], {});
    // Taking a photo back reopens its stack.
    decide(stacks[1], {ps[1]});
    // Has to follow both decisions that cover a. Since a sits in the first and second stacks,
    // taking it back reopens the two of them.
    store.clearKeep("a");

    const auto list = BrowserDecisionOverlay::stackWork(scans, store);
    ASSERT_EQ(list.size(), stacks.size());
    int decidedCount = 0;
    for (const auto& members : stacks) {
        // The members pass through work() first so that both sides have their uris in the same
        // form; the 0 plays no part, as only uris are compared.
        const auto found = std::find_if(list.begin(), list.end(), [&](const StackWork& w) {
            return w.uris == work(urisOf(members), 0).uris;
        });
        ASSERT_NE(found, list.end());
        EXPECT_EQ(found->decided, store.isStackDecided(urisOf(members))) << urisOf(members).front();
        decidedCount += found->decided ? 1 : 0;
    }
    // Guards against a loop that passes because both sides say no to everything. With two stacks
    // reopened and one pending, only the accented stack is left as decided.
    EXPECT_EQ(decidedCount, 1);
}

TEST_F(Overlay, AStackPlannedUnderTwoGroupingsCountsOnce)
{
    // One burst, found when the month was shown by day and again by event:
    // the session holds both plans.
    const auto ps = photos({"b1", "b2", "b3", "x1", "x2"});
    const sources::DedupAssetList burst{ps[0], ps[1], ps[2]};
    GroupScans scans;
    // The day's plan also found the two others alike.
    scans.emplace("day", snapshot("day", ps, Phase::ready(),
                                  plan(ps, {stack(burst, {ps[0]}), stack({ps[3], ps[4]}, {ps[3]})})));
    scans.emplace("event", snapshot("event", burst, Phase::ready(), plan(burst, {stack(burst, {ps[0]})})));
    // The starting count of 3 is the burst's 2 plus the pair's 1.
    const BrowserRow month = groupRow("month", urisOf(ps), 3);

    // Three stacks are planned, but the burst appears in both plans and is listed once, leaving
    // the burst and the x pair.
    EXPECT_EQ(BrowserDecisionOverlay::stackWork(scans, store).size(), 2u);
    // Naming only the event grouping leaves out the pair that the day's plan found, so the month
    // drops from 3 to the burst's 3 - 1 = 2.
    const auto byEvent = apply({month}, BrowserDecisionOverlay::stackWork(scans, store, {"event"}), decided(), {}, true);
    ASSERT_EQ(byEvent.size(), 1u);
    EXPECT_EQ(byEvent[0].recoverableCount, 2);
    const auto byDay = apply({month}, BrowserDecisionOverlay::stackWork(scans, store, {"day"}), decided(), {}, true);
    ASSERT_EQ(byDay.size(), 1u);
    EXPECT_EQ(byDay[0].recoverableCount, 3);
    // Without the session's order each set of photos counts once.
    const auto both = apply({month}, BrowserDecisionOverlay::stackWork(scans, store), decided(), {}, true);
    ASSERT_EQ(both.size(), 1u);
    // Counting the burst once per plan would give 2 + 2 + 1 = 5 here.
    EXPECT_EQ(both[0].recoverableCount, 3);
}

TEST_F(Overlay, AGroupCountsTheRecoverablePhotosOfItsUndecidedStacks)
{
    // g8 belongs to neither stack. It stays undecided throughout, which keeps the month from
    // leaving as a fully ranked row once both stacks are decided.
    const auto ps = photos({"g1", "g2", "g3", "g4", "g5", "g6", "g7", "g8"});
    const sources::DedupAssetList first{ps[0], ps[1], ps[2], ps[3]};
    const sources::DedupAssetList second{ps[4], ps[5], ps[6]};
    GroupScans scans;
    scans.emplace("day", snapshot("day", ps, Phase::ready(), plan(ps, {stack(first, {ps[0]}), stack(second, {ps[4]})})));
    // Starts at 7, a value no sum of the stacks gives, so a count left untouched can be told from
    // a computed one.
    BrowserRow month = groupRow("month", urisOf(ps), 7);
    month.title = "March";

    for (bool includeUnranked : {true, false}) {
        const auto rows = apply({month}, BrowserDecisionOverlay::stackWork(scans, store), decided(), {}, includeUnranked);
        ASSERT_EQ(rows.size(), 1u);
        // The first stack yields 4 - 1 = 3 and the second 3 - 1 = 2, together 5, whichever filter
        // is on.
        EXPECT_EQ(rows[0].recoverableCount, 5);
        EXPECT_TRUE(rows[0].isDuplicateContent);
    }

    decide(first, {ps[0]});
    BrowserRow expected = month;
    // Only the second stack is still open, so its 2 remain; title and flags are expected
    // unchanged.
    expected.recoverableCount = 2;
    EXPECT_EQ(apply({month}, BrowserDecisionOverlay::stackWork(scans, store), decided(), {}, true),
              std::vector<BrowserRow>{expected});

    // Every stack decided: the group stays as it is in the unranked view and
    // leaves the duplicates-only one.
    decide(second, {ps[4]});
    // The list is built again after each decision, as the earlier one would still show the second
    // stack as open.
    const auto work = BrowserDecisionOverlay::stackWork(scans, store);
    // With no open stack left there is nothing to write, so the row keeps its original 7 rather
    // than becoming 0.
    EXPECT_EQ(apply({month}, work, decided(), {}, true), std::vector<BrowserRow>{month});
    EXPECT_TRUE(apply({month}, work, decided(), {}, false).empty());
}

TEST_F(Overlay, AStackConcernsAGroupWhenAtMostHalfOfItLiesOutside)
{
    // The 9 marks an untouched row: no case adds up to it, so reading 9 back means that the stack
    // did not concern the group.
    const BrowserRow group = groupRow("g", {"a", "b", "c", "d", "e", "f"}, 9);
    struct Case {
        const char* name;
        StackWork stack;
        std::int64_t expected;
    };
    // Half outside still counts: a, b, x, y has 2 of 4 outside and sets the count to 1. With a, b,
    // v, x, y it is 3 of 5, more than half, and the row keeps 9. A lone photo is ignored even
    // though it lies wholly inside.
    const std::vector<Case> cases{
        {"four with two inside", work({"a", "b", "x", "y"}, 1), 1},
        {"four with one inside", work({"a", "x", "y", "z"}, 1), 9},
        {"five with two inside", work({"a", "b", "v", "x", "y"}, 1), 9},
        {"wholly inside", work({"c", "d", "e"}, 2), 2},
        {"one photo", work({"a"}, 4), 9},
        {"none inside", work({"x", "y"}, 1), 9},
    };
    for (const Case& c : cases) {
        const auto rows = apply({group}, {c.stack}, {}, {}, true);
        ASSERT_EQ(rows.size(), 1u) << c.name;
        EXPECT_EQ(rows[0].recoverableCount, c.expected) << c.name;
    }
}

TEST_F(Overlay, AGroupWhoseStacksAreSettledStaysOnlyInTheUnrankedView)
{
    const BrowserRow group = groupRow("g", {"a", "b", "c", "d"}, 3);
    struct Case {
        const char* name;
        std::vector<StackWork> work;
    };
    // In the second case the open stack has 0 to recover and the 5 belongs to a decided one, so
    // the open total is 0 and the group is treated just like one whose stacks are all decided.
    const std::vector<Case> cases{
        {"all decided", {work({"a", "b"}, 1, true), work({"c", "d"}, 2, true)}},
        {"undecided but nothing to recover", {work({"a", "b"}, 0), work({"c", "d"}, 5, true)}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(apply({group}, c.work, {}, {}, true), std::vector<BrowserRow>{group}) << c.name;
        EXPECT_TRUE(apply({group}, c.work, {}, {}, false).empty()) << c.name;
    }
}

TEST_F(Overlay, PendingRowsAreNeverRewrittenButCanStillLeave)
{
    const auto ps = photos({"a", "b", "c", "d"});
    BrowserRow pending = groupRow("pending", urisOf(ps));
    pending.isPendingScan = true;
    BrowserRow analysing = groupRow("analysing", urisOf(ps));
    analysing.isPendingScan = true;
    analysing.isActivelyAnalyzing = true;
    analysing.analyzingDone = 1;
    analysing.analyzingTotal = 4;
    // The open pair a, b would set an ordinary group's count to 1. Both rows must come back equal
    // to their input, even with the duplicates-only filter on.
    const std::vector<StackWork> open{work({"a", "b"}, 1), work({"c", "d"}, 1, true)};
    EXPECT_EQ(apply({pending, analysing}, open, decided(), {}, false), (std::vector<BrowserRow>{pending, analysing}));

    // Step 1: its photos form a decided stack.
    decide(ps, {ps[0]});
    // The ranked test is left empty, so the rows can leave only through the store's stack decision
    // over exactly their four photos.
    EXPECT_TRUE(apply({pending, analysing}, open, {}, {}, true).empty());

    // Step 2: every photo ranked, without a stack decision over them all.
    platform::ManualClock otherClock;
    decisions::ReviewDecisionStore other{"DEV", otherClock};
    for (const auto& p : ps)
        other.keep(p, false);
    const URITest rankedElsewhere = [&other](const std::string& uri) { return other.isAssetDecided(uri); };
    EXPECT_TRUE(apply({pending, analysing}, open, rankedElsewhere, {}, true).empty());
}

TEST_F(Overlay, AFinishedStackLeavesUnderBothFilters)
{
    const auto ps = photos({"a", "b", "c"});
    decide(ps, {ps[0]});
    BrowserRow finished = row("a|b|c", BrowserRow::Kind::stack, urisOf(ps));
    // Nothing is decided about x and y, so this row shows that the removal is selective.
    BrowserRow open = row("x|y", BrowserRow::Kind::stack, {"x", "y"});
    for (bool includeUnranked : {true, false}) {
        // Without the ranked test only the stack decision removes it.
        EXPECT_EQ(apply({finished, open}, {}, {}, {}, includeUnranked), std::vector<BrowserRow>{open});
    }
}

TEST_F(Overlay, RowsWhoseKnownPhotosAreAllRankedLeave)
{
    // The first letter of a uri sets its state: r is ranked, u is unknown, and k is known but
    // unranked.
    const URITest ranked = [](const std::string& uri) { return uri.starts_with("r"); };
    const URITest known = [](const std::string& uri) { return !uri.starts_with("u"); };
    struct Case {
        const char* name;
        BrowserRow row;
        URITest isKnown;
        bool stays;
    };
    // Only known photos are weighed, so r1 with u1 leaves, and a row whose photos are all unknown
    // leaves as well. Without isKnown, u1 counts as an unranked photo and holds the row. A row
    // with no photos at all stays, unlike the one with only unknown photos.
    const std::vector<Case> cases{
        {"all known ranked", groupRow("g1", {"r1", "r2"}), known, false},
        {"ranked, the rest unknown", groupRow("g2", {"r1", "u1"}), known, false},
        {"none known", groupRow("g3", {"u1", "u2"}), known, false},
        {"one known unranked", groupRow("g4", {"r1", "k1"}), known, true},
        {"every photo counts without isKnown", groupRow("g5", {"r1", "u1"}), {}, true},
        {"a ranked single photo", row("single:r1", BrowserRow::Kind::singleton, {"r1"}), known, false},
        {"an unranked single photo", row("single:k1", BrowserRow::Kind::singleton, {"k1"}), known, true},
        {"a row without photos", groupRow("g6", {}), known, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(apply({c.row}, {}, ranked, c.isKnown, true).size(), c.stays ? 1u : 0u) << c.name;
    // Without the ranked test nothing leaves for being ranked.
    EXPECT_EQ(apply({groupRow("g1", {"r1", "r2"})}, {}, {}, known, true).size(), 1u);
}

TEST_F(Overlay, ARewrittenGroupKeepsEverythingButItsCounts)
{
    // Built with a count of 0 and no duplicate flag, so both fields have to change when the stack
    // a, b brings in 1.
    BrowserRow group = groupRow("g", {"a", "b", "c"});
    group.title = "May";
    group.coverAssetURIs = {"c", "b", "a"};
    group.startDate = kit::Date{10};
    group.endDate = kit::Date{20};
    group.offersManualReview = true;
    const auto rows = apply({group}, {work({"a", "b"}, 1)}, {}, {}, true);
    BrowserRow expected = group;
    expected.recoverableCount = 1;
    expected.isDuplicateContent = true;
    EXPECT_EQ(rows, std::vector<BrowserRow>{expected});
}

TEST_F(Overlay, TheIndexedWalkAgreesWithThePlainOneOnGeneratedLevels)
{
    // Overlapping stacks and groups are drawn from one small library, so that many rows share
    // photos with several work items.
    const int photoCount = 120;
    sources::DedupAssetList library;
    for (int i = 0; i < photoCount; ++i)
        library.push_back(photo("p" + std::to_string(i), 1000 + i));
    // Must spell uris as the library above does, or the generated groups would share no photos
    // with the stacks.
    auto uri = [](int i) { return "p" + std::to_string(i); };

    for (unsigned seed = 1; seed <= 60; ++seed) {
        // Seeding with the loop number lets a failing seed, which the assertion prints, be run
        // again with the same build.
        std::mt19937 random(seed);
        auto below = [&random](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };

        platform::ManualClock seedClock;
        decisions::ReviewDecisionStore seedStore{"DEV", seedClock};
        std::vector<StackWork> stacks;
        std::vector<BrowserRow> rows;
        for (int s = 0; s < 25; ++s) {
            const int first = below(photoCount - 8);
            // Sizes run from 1 to 6, so single-photo items, which must not concern any group, turn
            // up too.
            const int size = 1 + below(6);
            sources::DedupAssetList members;
            for (int i = 0; i < size; ++i)
                members.push_back(library[first + i * (1 + below(2))]);
            stacks.push_back(work(urisOf(members), below(4), below(3) == 0));
            // Drawn separately from the decided flag of the work item, so the store and the item
            // may disagree. Both walks have to treat that alike.
            if (below(4) == 0)
                seedStore.setStackDecision(decisions::StackDecision::keepAll(), members, {});
            if (below(3) == 0)
                rows.push_back(row("stack" + std::to_string(s), BrowserRow::Kind::stack, urisOf(members)));
        }
        for (int g = 0; g < 12; ++g) {
            const int first = below(photoCount - 30);
            // May be 0, which gives groups without photos; the size check below keeps front() from
            // being called on an empty list.
            const int size = below(30);
            std::vector<std::string> members;
            for (int i = 0; i < size; ++i)
                members.push_back(uri(first + i));
            if (size > 0 && below(4) == 0)
                members.push_back(members.front()); // a uri listed twice
            BrowserRow r = groupRow("group" + std::to_string(g), members, below(5));
            // About one group in five is pending, so the rule that such rows are not rewritten is
            // covered as well.
            r.isPendingScan = below(5) == 0;
            rows.push_back(std::move(r));
        }
        for (int p = 0; p < 8; ++p)
            rows.push_back(row("single" + std::to_string(p), BrowserRow::Kind::singleton, {uri(below(photoCount))}));

        // About two thirds of the photos are ranked and five sixths known, drawn independently, so
        // a photo can be ranked yet unknown.
        std::unordered_set<std::string> rankedSet;
        std::unordered_set<std::string> knownSet;
        for (int i = 0; i < photoCount; ++i) {
            if (below(3) != 0)
                rankedSet.insert(uri(i));
            if (below(6) != 0)
                knownSet.insert(uri(i));
        }
        const URITest ranked = [&rankedSet](const std::string& u) { return rankedSet.contains(u); };
        const URITest known = [&knownSet](const std::string& u) { return knownSet.contains(u); };

        // Each test is tried absent and present under both filters: 2 x 2 x 2 = 8 comparisons per
        // seed, 480 over the 60 seeds.
        for (const URITest& isRanked : {URITest{}, ranked})
            for (const URITest& isKnown : {URITest{}, known})
                for (bool includeUnranked : {true, false}) {
                    const auto indexed = BrowserDecisionOverlay::applyDecisions(rows, stacks, isRanked, isKnown,
                                                                                includeUnranked, seedStore);
                    const auto scanned = BrowserDecisionOverlay::applyDecisionsByScan(rows, stacks, isRanked, isKnown,
                                                                                      includeUnranked, seedStore);
                    ASSERT_EQ(indexed, scanned) << "seed " << seed;
                }
    }
}

// Members are read from the end, so the last one listed is taken as the newest.
TEST(RecentUndecidedURIs, NewestUndecidedKnownPhotosElseTheFallback)
{
    const std::vector<std::string> members{"a", "b", "c", "d", "e"};
    const URITest known = [](const std::string& u) { return u != "d"; };
    const URITest rankedE = [](const std::string& u) { return u == "e"; };
    const URITest rankedAll = [](const std::string&) { return true; };
    const std::vector<std::string> fallback{"f1", "f2", "f3", "f4"};

    // e is ranked and d unknown, so the walk from the end gives c, b, a.
    EXPECT_EQ(BrowserDecisionOverlay::recentUndecidedURIs(members, fallback, 3, known, rankedE),
              (std::vector<std::string>{"c", "b", "a"}));
    // With every member ranked the fallback steps in, cut to the limit of 3 and kept in its own
    // order. Its entries are not put through the ranked test, which would reject them all.
    EXPECT_EQ(BrowserDecisionOverlay::recentUndecidedURIs(members, fallback, 3, known, rankedAll),
              (std::vector<std::string>{"f1", "f2", "f3"}));
    // A fallback shorter than the limit is returned as it is, without padding.
    EXPECT_EQ(BrowserDecisionOverlay::recentUndecidedURIs(members, {"f1"}, 3, known, rankedAll),
              std::vector<std::string>{"f1"});
    // A repeated uri counts once, at its newest place: from the end come b, c, then two more b's
    // that are skipped, then a.
    EXPECT_EQ(BrowserDecisionOverlay::recentUndecidedURIs({"a", "b", "b", "c", "b"}, fallback, 3, {}, rankedE),
              (std::vector<std::string>{"b", "c", "a"}));
    // With both tests empty every member qualifies, so the limit alone decides and the last two
    // come back.
    EXPECT_EQ(BrowserDecisionOverlay::recentUndecidedURIs(members, fallback, 2, {}, {}),
              (std::vector<std::string>{"e", "d"}));
}
