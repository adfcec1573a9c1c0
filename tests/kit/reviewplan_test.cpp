/*
 * Checks how photos become duplicate stacks, stacks become clusters and clusters become a review
 * plan, with the order and the recoverable count kept at each level. Short Photo records are
 * turned into assets by make, and viewsOf flattens the resulting stacks into strings so that a
 * whole expectation compares at once. The first tests build stacks, clusters and plans directly.
 * The table-driven ones run ReviewPlan::make over the photos of a single event, and the last ones
 * cover empty input, two days and the passing of options.
 */
#include <map>

#include <gtest/gtest.h>

#include "kit/reviewplan.h"
#include "kit/support/assets.h"

using namespace pq::kit;

namespace {

// 2024-05-01T10:00:00Z
constexpr double kMorning = 1714557600;

// The tables below fill this by position, so the field order is part of the cases: {"pano", 5,
// {{0.1f, 0}}, 0.2, true} sets print, aesthetics and panorama. A field inserted in the middle
// would shift the values behind it.
struct Photo {
    std::string uri;
    double t = 0; // seconds after kMorning
    std::optional<std::pair<float, float>> print = {};
    std::optional<double> aesthetics = {};
    bool panorama = false;
    std::optional<std::string> burst = {};
    std::optional<PixelSize> size = {};
    bool hidden = false;
};

// The aesthetics score travels in the image info, which is made only for a photo with a print; a
// score given without a print is dropped. The hidden flag does not reach the asset either: it goes
// to the plan through marksOf.
AssetRef make(const Photo& p)
{
    PlainAsset::Fields f;
    f.uri = p.uri;
    f.creationDate = Date{kMorning + p.t};
    if (p.print) {
        auto info = test::infoWithPrint({p.print->first, p.print->second});
        info->aestheticsScore = p.aesthetics;
        f.imageInfo = info;
    }
    f.pixelSize = p.size;
    f.isPanorama = p.panorama;
    f.burstIdentifier = p.burst;
    return PlainAsset::make(std::move(f));
}

AssetList makeAll(const std::vector<Photo>& photos)
{
    return test::assetsOf(photos, make);
}

// The photos the review rejected.
PhotoMarks marksOf(const std::vector<Photo>& photos)
{
    PhotoMarks marks;
    for (const Photo& p : photos) {
        // Marks are keyed by uri, so the photos of a case need distinct uris for one of them to be
        // rejected alone.
        if (p.hidden)
            marks.hidden.insert(p.uri);
    }
    return marks;
}

// Photos without prints, in the order given and not sorted, so that a test can pass a list out of
// date order and watch it being sorted.
AssetList photosAt(std::initializer_list<std::pair<const char*, double>> photos)
{
    AssetList out;
    for (const auto& [uri, t] : photos)
        out.push_back(make({uri, t}));
    return out;
}

// Both lists keep the order in which the stack holds them, so comparing two views checks order as
// well as content.
struct StackView {
    std::string kind;
    std::vector<std::string> members;
    std::vector<std::string> recommended;
    bool operator==(const StackView&) const = default;
};

// Found by gtest through argument-dependent lookup, so a failed comparison prints the stacks in
// words.
std::ostream& operator<<(std::ostream& os, const StackView& s)
{
    os << s.kind << " {";
    for (const auto& m : s.members)
        os << m << ' ';
    os << "} keep {";
    for (const auto& r : s.recommended)
        os << r << ' ';
    return os << '}';
}

std::vector<StackView> viewsOf(const std::vector<DuplicateStack>& stacks)
{
    std::vector<StackView> out;
    for (const auto& s : stacks)
        out.push_back({std::string(rawValue(s.kind())), test::uris(s.members()), test::uris(s.recommended())});
    return out;
}

// Keeps the first members as passed in, before the stack sorts them. The count may not exceed the
// number of members, or the end iterator would run past the list.
DuplicateStack stackOf(const AssetList& members, std::size_t recommended)
{
    return DuplicateStack(members, AssetList(members.begin(), members.begin() + recommended),
                          DuplicateStackKind::nearDuplicate);
}

} // namespace

TEST(DuplicateStackKind, RawStrings)
{
    // Parsing is exact: another capital, an empty string or a trailing space gives nullopt. A kind
    // that does parse must also be written back as the same string.
    const std::pair<const char*, std::optional<DuplicateStackKind>> cases[] = {
        {"burstIdentifier", DuplicateStackKind::burstIdentifier},
        {"nearDuplicate", DuplicateStackKind::nearDuplicate},
        {"singleton", DuplicateStackKind::singleton},
        {"isolatedEvent", DuplicateStackKind::isolatedEvent},
        {"NearDuplicate", std::nullopt},
        {"", std::nullopt},
        {"nearDuplicate ", std::nullopt},
    };
    for (const auto& [raw, kind] : cases) {
        EXPECT_EQ(duplicateStackKindFromRaw(raw), kind) << raw;
        if (kind) {
            EXPECT_EQ(rawValue(*kind), raw);
        }
    }
}

TEST(DuplicateStack, OrdersMembersAndKeepsTheRest)
{
    const AssetList members = photosAt({{"c", 2}, {"a", 0}, {"b", 1}});
    // Only the members are sorted, to a, b, c by date; the recommended list stays as passed, c
    // before a.
    const DuplicateStack stack(members, {members[0], members[1]}, DuplicateStackKind::burstIdentifier);
    EXPECT_EQ(test::uris(stack.members()), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(test::uris(stack.recommended()), (std::vector<std::string>{"c", "a"}));
    EXPECT_EQ(stack.kind(), DuplicateStackKind::burstIdentifier);
}

TEST(DuplicateStack, RecoverableCountNeverNegative)
{
    const AssetList five = photosAt({{"a", 0}, {"b", 1}, {"c", 2}, {"d", 3}, {"e", 4}});
    const struct {
        std::size_t members, recommended;
        // Members minus recommended, but at least 0: three members with one kept recover 2, while
        // two members with three kept would give -1 and must read 0.
        std::int64_t recoverable;
    } cases[] = {{0, 0, 0}, {1, 1, 0}, {3, 1, 2}, {2, 3, 0}};
    for (const auto& c : cases) {
        const DuplicateStack stack(AssetList(five.begin(), five.begin() + c.members),
                                   AssetList(five.begin(), five.begin() + c.recommended),
                                   DuplicateStackKind::nearDuplicate);
        EXPECT_EQ(stack.recoverableCount(), c.recoverable) << c.members << " members, " << c.recommended << " kept";
    }
}

TEST(ReviewCluster, StackOrder)
{
    // Three sets an hour apart, so that stacks recovering the same number can be told apart by the
    // date of their first member.
    const AssetList at10 = photosAt({{"a1", 0}, {"a2", 1}, {"a3", 2}, {"a4", 3}});
    const AssetList at11 = photosAt({{"b1", 3600}, {"b2", 3601}, {"b3", 3602}, {"b4", 3603}});
    const AssetList at12 = photosAt({{"c1", 7200}, {"c2", 7201}, {"c3", 7202}});

    // More to recover first, then the older first member; a stack without
    // members counts as the oldest; ties keep their order.
    const ReviewCluster cluster({}, {stackOf(at10, 3), stackOf(at11, 1), stackOf(at12, 1), stackOf(at10, 2),
                                     stackOf({}, 0), stackOf(at12, 3), stackOf(at10, 4),
                                     stackOf(photosAt({{"x", 0}, {"y", 1}}), 1)});
    std::vector<std::pair<std::string, std::int64_t>> order;
    for (const auto& s : cluster.stacks())
        order.emplace_back(s.members().empty() ? "-" : s.members().front()->uri(), s.recoverableCount());
    // Among the stacks recovering 1, a1 and x both start at kMorning, so the order they were
    // passed in decides. Among those recovering 0, the stack without members precedes a1 and c1.
    EXPECT_EQ(order, (std::vector<std::pair<std::string, std::int64_t>>{
                         {"b1", 3}, {"a1", 2}, {"c1", 2}, {"a1", 1}, {"x", 1}, {"-", 0}, {"a1", 0}, {"c1", 0}}));
    // The sum over the stacks: 3 + 2 + 2 + 1 + 1, the other three adding nothing.
    EXPECT_EQ(cluster.recoverableCount(), 9);
}

TEST(ReviewCluster, AssetsAndStartDate)
{
    // z is the earliest and sets the start date; b and a share a date and are ordered by uri. A
    // cluster without assets starts at the epoch.
    const ReviewCluster cluster(photosAt({{"b", 5}, {"a", 5}, {"z", 1}}), {});
    EXPECT_EQ(test::uris(cluster.assets()), (std::vector<std::string>{"z", "a", "b"}));
    EXPECT_EQ(cluster.startDate(), Date{kMorning + 1});
    EXPECT_EQ(ReviewCluster({}, {}).startDate(), Date::epoch());
    EXPECT_EQ(ReviewCluster({}, {}).recoverableCount(), 0);
}

TEST(ReviewPlan, ClusterOrderAndTotals)
{
    // Makes recoverable + 1 photos, one second apart, in a single stack that keeps one, so the
    // cluster recovers exactly the number asked for. With 0 it still holds one photo and one
    // stack.
    auto clusterOf = [](const char* uri, double t, std::size_t recoverable) {
        AssetList members;
        for (std::size_t i = 0; i <= recoverable; ++i)
            members.push_back(make({uri + std::to_string(i), t + static_cast<double>(i)}));
        return ReviewCluster(members, {stackOf(members, 1)});
    };
    const ReviewPlan plan({clusterOf("zero", 0, 0), clusterOf("fiveLate", 900, 5), clusterOf("two", 100, 2),
                           clusterOf("fiveEarly", 50, 5), ReviewCluster({}, {})},
                          AssetClusterNode());
    std::vector<std::string> order;
    for (const auto& c : plan.clusters())
        order.push_back(c.assets().empty() ? "empty" : c.assets().front()->uri());
    // The two clusters recovering 5 go by start date, 50 before 900. Of the two recovering 0, the
    // empty one comes first because its start date is the epoch.
    EXPECT_EQ(order, (std::vector<std::string>{"fiveEarly0", "fiveLate0", "two0", "empty", "zero0"}));
    EXPECT_EQ(plan.recoverableCount(), 12);

    std::vector<std::string> allFirsts;
    for (const auto& s : plan.allStacks())
        allFirsts.push_back(s.members().front()->uri());
    // The stacks follow the cluster order; the empty cluster has none and leaves no gap in the
    // list.
    EXPECT_EQ(allFirsts, (std::vector<std::string>{"fiveEarly0", "fiveLate0", "two0", "zero0"}));

    // A photo that belongs to no stack adds nothing to the stacks or to the count.
    const ReviewPlan none({ReviewCluster(photosAt({{"a", 0}}), {})}, AssetClusterNode());
    EXPECT_TRUE(none.allStacks().empty());
    EXPECT_EQ(none.recoverableCount(), 0);
}

TEST(AssetCulling, AssetsExcludingByIdentity)
{
    const AssetList list = photosAt({{"a", 0}, {"b", 1}, {"c", 2}});
    // Equal to list[1] in uri and date but a different object. Exclusion goes by object, so
    // passing this one removes nothing.
    const AssetRef lookalike = make({"b", 1});
    const AssetList withDuplicate = {list[0], list[1], list[0], list[2]};

    // Excluding b leaves both occurrences of a: the call filters the list and does not remove
    // repeats.
    EXPECT_EQ(test::uris(AssetCulling::assets(withDuplicate, {list[1]})), (std::vector<std::string>{"a", "a", "c"}));
    EXPECT_EQ(test::uris(AssetCulling::assets(list, {lookalike})), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(AssetCulling::assets(withDuplicate, {}), withDuplicate);
    EXPECT_TRUE(AssetCulling::assets({}, list).empty());
}

TEST(ReviewPlanOptions, DefaultsAndStackingParameters)
{
    const ReviewPlanOptions& d = ReviewPlanOptions::defaults();
    EXPECT_EQ(d.clusterOptions, EventClusterOptions::defaults());
    EXPECT_FALSE(d.includeSingletons);
    EXPECT_TRUE(d.includeIsolatedEvents);

    ReviewPlanOptions o;
    EXPECT_EQ(o, d);
    // Eight different values, so that two fields swapped on their way into StackingParameters
    // would show up in the comparison below.
    o.burstTimeGap = 1;
    o.burstLooseTimeGap = 2;
    o.burstSimilarityThreshold = 3;
    o.burstIsolatedTimeGap = 4;
    o.burstIsolationNeighborGap = 5;
    o.burstPreviousContinuationGap = 6;
    o.burstPreviousContinuationThreshold = 7;
    o.burstHeadDriftSlack = 8;
    const StackingParameters p = o.stackingParameters();
    EXPECT_EQ((std::vector<double>{p.timeGap, p.looseTimeGap, p.similarityThreshold, p.isolatedTimeGap,
                                   p.isolationNeighborGap, p.previousContinuationGap, p.previousContinuationThreshold,
                                   p.headDriftSlack}),
              (std::vector<double>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_NE(o, d);

    // Equality must reach into the nested cluster options, not just the burst fields.
    ReviewPlanOptions otherClusters;
    otherClusters.clusterOptions.maxLeafSize = 10;
    EXPECT_NE(otherClusters, d);
}

namespace {

// The photos of one event, the two options that decide what becomes of photos outside a duplicate
// stack, and the stacks expected in the order the cluster holds them.
struct MakeCase {
    const char* name;
    std::vector<Photo> photos;
    bool includeSingletons;
    bool includeIsolatedEvents;
    std::vector<StackView> stacks;
    std::int64_t recoverable;
};

// Called by gtest when it prints a parameter, so a failure shows the name of the case.
void PrintTo(const MakeCase& c, std::ostream* os)
{
    *os << c.name;
}

// Three photos within a minute, far apart in content.
const std::vector<Photo> kDissimilar = {{"a", 0, {{0, 0}}}, {"b", 20, {{1, 0}}}, {"c", 40, {{0, 1}}}};

// Where no score separates the photos, the last one is kept, as with x2 in the burst and e among
// c, d and e. A panorama is kept in addition to the best photo, which leaves nothing to recover
// from a pair. Photos of an isolated event are all recommended and turn into singletons only when
// isolated events are switched off. The final case puts three groups in one event, with
// recoverable counts of 2, 1 and 0, and expects them in that order with a total of 3.
const MakeCase makeCases[] = {
    {"near-duplicate pair keeps the better photo",
     {{"a", 0, {{0, 0}}, 0.2}, {"b", 5, {{0.1f, 0}}, 0.7}},
     false,
     true,
     {{"nearDuplicate", {"a", "b"}, {"b"}}},
     1},
    {"a panorama is kept beside the better photo",
     {{"a", 0, {{0, 0}}, 0.9}, {"pano", 5, {{0.1f, 0}}, 0.2, true}},
     false,
     true,
     {{"nearDuplicate", {"a", "pano"}, {"a", "pano"}}},
     0},
    {"a lone photo makes no stack", {{"a", 0}}, false, true, {}, 0},
    {"a lone photo as a singleton", {{"a", 0}}, true, true, {{"singleton", {"a"}, {"a"}}}, 0},
    {"dissimilar photos make an isolated event", kDissimilar, false, true,
     {{"isolatedEvent", {"a", "b", "c"}, {"a", "b", "c"}}}, 0},
    {"photos of an isolated event are no singletons", kDissimilar, true, true,
     {{"isolatedEvent", {"a", "b", "c"}, {"a", "b", "c"}}}, 0},
    {"without isolated events", kDissimilar, false, false, {}, 0},
    {"without isolated events, with singletons", kDissimilar, true, false,
     {{"singleton", {"a"}, {"a"}}, {"singleton", {"b"}, {"b"}}, {"singleton", {"c"}, {"c"}}}, 0},
    {"a lone burst photo is a lone photo", {{"x", 0, {}, {}, false, "X"}, {"y", 600}}, true, true,
     {{"singleton", {"x"}, {"x"}}, {"singleton", {"y"}, {"y"}}}, 0},
    {"a burst", {{"x1", 0, {}, {}, false, "X"}, {"x2", 600, {}, {}, false, "X"}}, false, true,
     {{"burstIdentifier", {"x1", "x2"}, {"x2"}}}, 1},
    {"stacks in stack order",
     {{"i", 0, {{0, 0}}}, {"j", 20, {{1, 0}}},                                  // isolated event, recoverable 0
      {"a", 300}, {"b", 302},                                                   // recoverable 1
      {"c", 600, {{0, 0}}}, {"d", 605, {{0, 0}}}, {"e", 610, {{0, 0}}}},      // recoverable 2
     false,
     true,
     {{"nearDuplicate", {"c", "d", "e"}, {"e"}}, {"nearDuplicate", {"a", "b"}, {"b"}},
      {"isolatedEvent", {"i", "j"}, {"i", "j"}}},
     3},
};

class ReviewPlanMake : public testing::TestWithParam<MakeCase> {};

} // namespace

TEST_P(ReviewPlanMake, OneEvent)
{
    const MakeCase& c = GetParam();
    ReviewPlanOptions options;
    options.includeSingletons = c.includeSingletons;
    options.includeIsolatedEvents = c.includeIsolatedEvents;
    const AssetList assets = makeAll(c.photos);
    const ReviewPlan plan = ReviewPlan::make(assets, options);

    // Ends the test before clusters()[0] could be read from an empty plan. Photos of a new case
    // must therefore lie close enough in time to form one event; 600 s between neighbours still
    // does.
    ASSERT_EQ(plan.clusters().size(), 1u);
    // Every photo stays in its cluster, stacked or not.
    EXPECT_EQ(test::uris(plan.clusters()[0].assets()), test::uris(AssetCulling::sortedByDate(assets)));
    EXPECT_EQ(viewsOf(plan.clusters()[0].stacks()), c.stacks);
    EXPECT_EQ(plan.recoverableCount(), c.recoverable);
}

INSTANTIATE_TEST_SUITE_P(Examples, ReviewPlanMake, testing::ValuesIn(makeCases), [](const auto& info) {
    // gtest takes only letters, digits and underscores here and rejects repeated names, so two
    // case names may not differ in punctuation alone.
    std::string name = info.param.name;
    // The cast is needed because isalnum is undefined for negative values, which a plain char can
    // hold.
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return name;
});

namespace {

constexpr PixelSize kPortrait{3000, 4000};
constexpr PixelSize kLandscape{4000, 3000};
constexpr PixelSize kSquare{3000, 3000};

// A photo of the given shape with a print near the origin (near-duplicates
// of each other) or far from it, and an aesthetics score.
Photo shot(const char* uri, double t, PixelSize size, bool nearOrigin, double aesthetics, bool hidden = false)
{
    // Near prints creep along one axis with time: t = 4 gives (0.02, 0) and t = 30 gives (0.15,
    // 0), so they differ slightly but stay close. The far print is (5, 5), about 7 away from them,
    // which no similarity threshold in use here would accept.
    Photo p{uri, t, {{nearOrigin ? 0.05f * float(t) / 10 : 5.0f, nearOrigin ? 0.0f : 5.0f}}, aesthetics};
    p.size = size;
    p.hidden = hidden;
    return p;
}

// Each case expects exactly one stack, with the keepers listed in date order and not by score.
struct OrientationCase {
    const char* name;
    std::vector<Photo> photos;
    StackView stack;
};

void PrintTo(const OrientationCase& c, std::ostream* os)
{
    *os << c.name;
}

// The landscape photos far from the portrait ones in content: only the time
// gap lets them in.
const OrientationCase orientationCases[] = {
    {"a portrait burst with a landscape single keeps both orientations",
     {shot("p1", 0, kPortrait, true, 0.2), shot("p2", 2, kPortrait, true, 0.9), shot("p3", 4, kPortrait, true, 0.4),
      shot("l", 9, kLandscape, false, 0.1)},
     {"nearDuplicate", {"p1", "p2", "p3", "l"}, {"p2", "l"}}},
    {"a landscape single before a portrait burst keeps both orientations",
     {shot("l", 0, kLandscape, false, 0.95), shot("p1", 5, kPortrait, true, 0.2), shot("p2", 7, kPortrait, true, 0.6)},
     {"nearDuplicate", {"l", "p1", "p2"}, {"l", "p2"}}},
    {"a burst turned mid-way keeps the best of each orientation",
     {shot("p1", 0, kPortrait, true, 0.7), shot("p2", 2, kPortrait, true, 0.3), shot("l1", 4, kLandscape, false, 0.2),
      {"l2", 6, {{5.0f, 5.1f}}, 0.8, false, {}, kLandscape}, {"l3", 8, {{5.1f, 5.0f}}, 0.5, false, {}, kLandscape}},
     {"nearDuplicate", {"p1", "p2", "l1", "l2", "l3"}, {"p1", "l2"}}},
    {"a square after the turn was compared with the first photo",
     {shot("p1", 0, kPortrait, true, 0.3), shot("l", 3, kLandscape, false, 0.9), shot("s", 6, kSquare, true, 0.5)},
     {"nearDuplicate", {"p1", "l", "s"}, {"l", "s"}}},
    {"an orientation wholly rejected needs no keeper",
     {shot("p1", 0, kPortrait, true, 0.2), shot("p2", 2, kPortrait, true, 0.9),
      shot("l", 5, kLandscape, false, 0.1, true)},
     {"nearDuplicate", {"p1", "p2", "l"}, {"p2"}}},
    {"a burst of one orientation is unchanged",
     {shot("p1", 0, kPortrait, true, 0.2), shot("p2", 2, kPortrait, true, 0.9), shot("p3", 4, kPortrait, true, 0.4)},
     {"nearDuplicate", {"p1", "p2", "p3"}, {"p2"}}},
    {"orientations compared across a sparse run are unchanged",
     {shot("p", 0, kPortrait, true, 0.9), shot("l", 30, kLandscape, true, 0.1)},
     {"nearDuplicate", {"p", "l"}, {"p"}}},
};

// Photos that entered on time alone were not found to resemble the others, so each orientation
// keeps its own best: p1, p2 and p3 score 0.2, 0.9 and 0.4, which gives p2, and l stays with only
// 0.1. At 30 s the orientations were compared by print, so p alone is kept. A square goes with the
// photo it was compared with: s at 0.5 beats p1 at 0.3, and l is kept beside it.
class UncomparedOrientations : public testing::TestWithParam<OrientationCase> {};

} // namespace

TEST_P(UncomparedOrientations, KeepTheBestOfEach)
{
    const OrientationCase& c = GetParam();
    const AssetList assets = makeAll(c.photos);
    const PhotoMarks marks = marksOf(c.photos);
    // The marks decide who may be kept, not who is a member: the rejected l still appears in its
    // stack but is not recommended.
    const ReviewPlan plan = ReviewPlan::make(assets, ReviewPlanOptions::defaults(), marks);
    ASSERT_EQ(plan.clusters().size(), 1u);
    EXPECT_EQ(viewsOf(plan.clusters()[0].stacks()), std::vector<StackView>{c.stack});

    // A stack stored before the keepers were chosen per orientation, with
    // only the first cover pick, reads back with what the plan recommends.
    const DuplicateStack& made = plan.clusters()[0].stacks().front();
    // The same marks have to go into both calls. Without them the rejected l would count as a
    // landscape that needs a keeper, and the result would differ from the plan's.
    const AssetList stored = AssetCulling::coverPicks(made.members(), marks);
    EXPECT_EQ(test::uris(AssetCulling::withKeeperOfEachOrientation(made.members(), stored,
                                                                   AssetCulling::defaultBurstTimeGap, marks)),
              c.stack.recommended);
}

INSTANTIATE_TEST_SUITE_P(Examples, UncomparedOrientations, testing::ValuesIn(orientationCases), [](const auto& info) {
    std::string name = info.param.name;
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return name;
});

TEST(ReviewPlanMakeTree, EmptyInput)
{
    // No photos give no cluster at all, rather than one empty cluster, and the tree is a root
    // without assets or children.
    const ReviewPlan plan = ReviewPlan::make({}, ReviewPlanOptions::defaults());
    EXPECT_TRUE(plan.clusters().empty());
    EXPECT_TRUE(plan.allStacks().empty());
    EXPECT_EQ(plan.recoverableCount(), 0);
    EXPECT_TRUE(plan.clusterTree().assets().empty());
    EXPECT_TRUE(plan.clusterTree().children().empty());
}

TEST(ReviewPlanMakeTree, OneClusterPerLeaf)
{
    // Two days: a quiet one, then one with a near-duplicate pair.
    const double day = 86400;
    // a and b are 600 s apart and form neither a stack nor an isolated event; c and d are 2 s
    // apart and join without prints.
    const AssetList assets = makeAll({{"a", 0}, {"b", 600}, {"c", day}, {"d", day + 2}});
    const ReviewPlan plan = ReviewPlan::make(assets, ReviewPlanOptions::defaults());

    ASSERT_EQ(plan.clusters().size(), 2u);
    // The later day comes first because its pair recovers one photo and the quiet day none; the
    // date decides only between equal counts.
    EXPECT_EQ(test::uris(plan.clusters()[0].assets()), (std::vector<std::string>{"c", "d"}));
    EXPECT_EQ(test::uris(plan.clusters()[1].assets()), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(viewsOf(plan.allStacks()), (std::vector<StackView>{{"nearDuplicate", {"c", "d"}, {"d"}}}));

    // The whole tree is kept, holding the caller's objects.
    const AssetClusterNode& tree = plan.clusterTree();
    EXPECT_EQ(tree.assets().size(), 4u);
    EXPECT_EQ(tree.leaves().size(), 2u);
    // Compares references to the asset, so a copy of c with the same uri and date would fail.
    EXPECT_EQ(plan.clusters()[0].assets()[0], assets[2]);
}

TEST(ReviewPlanMakeTree, PassesTheStackingOptions)
{
    // Neither photo has a print, so the loose time gap alone decides whether they join.
    const AssetList pair = makeAll({{"a", 0}, {"b", 5}});
    ReviewPlanOptions options;
    EXPECT_EQ(viewsOf(ReviewPlan::make(pair, options).allStacks()),
              (std::vector<StackView>{{"isolatedEvent", {"a", "b"}, {"a", "b"}}}));
    // The limit is inclusive: a gap of exactly 5 s now joins the pair, and the stack replaces the
    // isolated event.
    options.burstLooseTimeGap = 5;
    EXPECT_EQ(viewsOf(ReviewPlan::make(pair, options).allStacks()),
              (std::vector<StackView>{{"nearDuplicate", {"a", "b"}, {"b"}}}));
}
