/*
 * Checks how AssetCulling sorts photos into stacks and isolated events, going by capture time,
 * print distance, orientation and burst identifier. A table lists photos with the groups expected
 * from them, and one parameterised test runs buildStacks and isolatedEvents over each case with
 * default parameters, in both input orders. A second test changes one StackingParameters value at
 * a time and expects the number of groups to change, which shows that the value takes effect.
 */
#include <algorithm>
#include <set>

#include <gtest/gtest.h>

#include "kit/assetculling.h"
#include "kit/support/assets.h"

using namespace pq::kit;

namespace {

using Groups = std::vector<std::vector<std::string>>;

// The cases use these two shapes and a 100 by 100 square, which can be compared with either of
// them.
constexpr PixelSize portrait{3000, 4000};
constexpr PixelSize landscape{4000, 3000};

// One photo of a case; prints are points in the plane, so distances are
// plain Euclidean distances of the points.
struct Photo {
    std::string uri;
    double t;
    // A photo without a print gets no image info, so its revision, subject and scene are ignored.
    std::optional<std::pair<float, float>> print = {};
    std::optional<PixelSize> size = {};
    std::optional<std::string> burst = {};
    // Prints of two revisions cannot be compared. Revision 1 has distances 20 times as large: 10
    // apart counts like 0.5 and joins, 12 apart counts like 0.6 and does not.
    std::int64_t revision = 2;
    // What the analysis saw of its subject: the salient region and the
    // scene's first label.
    std::optional<Rect> subject = {};
    std::optional<std::string> scene = {};
};

AssetRef make(const Photo& p)
{
    PlainAsset::Fields f;
    f.uri = p.uri;
    f.creationDate = Date{p.t};
    if (p.print) {
        auto info = test::infoWithPrint({p.print->first, p.print->second}, p.revision);
        info->salientRect = p.subject;
        // The second label is the same throughout, so two scenes can differ only in the first.
        if (p.scene)
            info->sceneLabels = std::vector<std::string>{*p.scene, "night"};
        f.imageInfo = std::move(info);
    }
    f.pixelSize = p.size;
    f.burstIdentifier = p.burst;
    return PlainAsset::make(std::move(f));
}

// Keeps the order of the groups and of the photos within them, so the cases check both.
Groups urisOf(const std::vector<AssetList>& groups)
{
    Groups out;
    for (const auto& g : groups)
        out.push_back(test::uris(g));
    return out;
}

// The stacks name each photo once, a lone one as a group of its own, ordered by the first member.
// The events name only runs of two or more photos outside bursts in which no two photos joined;
// one joined pair in a run is enough to leave its other photos out of the events.
struct Case {
    const char* name;
    std::vector<Photo> photos;
    Groups stacks;
    Groups events;
};

// c lies 0.62 from a and 0.3 from b, with b 0.5 from a.
constexpr std::pair<float, float> chainA{0, 0}, chainB{0.5f, 0}, chainC{0.5444f, 0.2966962f};

// Salient regions: the left and right thirds do not overlap; the left
// third and a slightly shifted copy overlap by 0.8.
constexpr Rect left{0.0, 0.2, 0.33, 0.6}, right{0.67, 0.2, 0.33, 0.6}, leftShifted{0.02, 0.22, 0.33, 0.6};

// In the continuation cases c is 0.62 from the head a, too far by itself, but 0.3 from the last
// photo b: 5 s after b it joins, 9 s after b it does not. The dense runs have gaps of 2, 2 and
// then 12 or 13 s; the median of 2 keeps the limit at 12 s. With equal timestamps the gaps are 0,
// 0 and 30, and only the 30 counts. Were the zeros included, the run would look dense and d would
// stay apart.
const Case cases[] = {
    {"empty", {}, {}, {}},
    {"single photo", {{"a", 0}}, {{"a"}}, {}},
    {"no prints 3 s apart join loosely", {{"a", 0}, {"b", 3}}, {{"a", "b"}}, {}},
    {"no prints 5 s apart stay apart", {{"a", 0}, {"b", 5}}, {{"a"}, {"b"}}, {{"a", "b"}}},
    {"similar 10 s apart", {{"a", 0, {{0, 0}}}, {"b", 10, {{0.5f, 0}}}}, {{"a", "b"}}, {}},
    {"0.6 from the head and the last photo",
     {{"a", 0, {{0, 0}}}, {"b", 6, {{0.6f, 0}}}},
     {{"a"}, {"b"}},
     {{"a", "b"}}},
    {"continuation: near the last photo, slightly beyond the head",
     {{"a", 0, chainA}, {"b", 5, chainB}, {"c", 10, chainC}},
     {{"a", "b", "c"}},
     {}},
    {"continuation needs a gap of at most 8 s",
     {{"a", 0, chainA}, {"b", 5, chainB}, {"c", 14, chainC}},
     {{"a", "b"}, {"c"}},
     {}},
    {"continuation without a print on the last photo",
     {{"a", 0, {{0, 0}}}, {"b", 3}, {"c", 6, {{0.6f, 0}}}},
     {{"a", "b"}, {"c"}},
     {}},
    {"revision 1 scales the thresholds by 20",
     {{"a", 0, {{0, 0}}, {}, {}, 1}, {"b", 5, {{6, 8}}, {}, {}, 1}, {"c", 200, {{0, 0}}, {}, {}, 1},
      {"d", 205, {{12, 0}}, {}, {}, 1}},
     {{"a", "b"}, {"c"}, {"d"}},
     {{"c", "d"}}},
    {"revision 2 is not scaled", {{"a", 0, {{0, 0}}}, {"b", 5, {{6, 8}}}}, {{"a"}, {"b"}}, {{"a", "b"}}},
    {"prints of different revisions are undecided",
     {{"a", 0, {{0, 0}}, {}, {}, 1}, {"b", 3, {{0, 0}}}, {"c", 200, {{0, 0}}, {}, {}, 1}, {"d", 205, {{0, 0}}}},
     {{"a", "b"}, {"c"}, {"d"}},
     {{"c", "d"}}},
    {"other orientation joins within 12 s without comparison",
     {{"p", 0, {{0, 0}}, portrait}, {"l", 12, {{5, 0}}, landscape}},
     {{"p", "l"}},
     {}},
    {"other orientation after 12 s is judged against the first photo",
     {{"p", 0, {{0, 0}}, portrait}, {"l", 20, {{5, 0}}, landscape}, {"q", 300, {{0, 0}}, portrait},
      {"m", 320, {{0.5f, 0}}, landscape}},
     {{"p"}, {"l"}, {"q", "m"}},
     {{"p", "l"}}},
    {"the head is the first member of compatible orientation",
     {{"p", 0, {{0, 0}}, portrait}, {"l1", 5, {{5, 0}}, landscape}, {"l2", 10, {{5.3f, 0}}, landscape},
      {"s", 15, {{0.2f, 0}}, PixelSize{100, 100}}},
     {{"p", "l1", "l2", "s"}},
     {}},
    {"sparse run: similar photos join across 30 s", {{"a", 0, {{0, 0}}}, {"b", 30, {{0, 0}}}, {"c", 60, {{0, 0}}}},
     {{"a", "b", "c"}},
     {}},
    {"sparse run: 100 s is beyond the effective gap",
     {{"a", 0, {{0, 0}}}, {"b", 100, {{0, 0}}}, {"c", 200, {{0, 0}}}},
     {{"a"}, {"b"}, {"c"}},
     {{"a", "b", "c"}}},
    {"120 s separates runs", {{"a", 0, {{0, 0}}}, {"b", 120, {{0, 0}}}, {"c", 240, {{0, 0}}}},
     {{"a"}, {"b"}, {"c"}},
     {}},
    {"just under 120 s is one run", {{"a", 0}, {"b", 119.9}}, {{"a"}, {"b"}}, {{"a", "b"}}},
    {"dense run: exactly 12 s still joins",
     {{"a", 0, {{0, 0}}}, {"b", 2, {{0, 0}}}, {"c", 4, {{0, 0}}}, {"d", 16, {{0, 0}}}},
     {{"a", "b", "c", "d"}},
     {}},
    {"dense run: 13 s does not",
     {{"a", 0, {{0, 0}}}, {"b", 2, {{0, 0}}}, {"c", 4, {{0, 0}}}, {"d", 17, {{0, 0}}}},
     {{"a", "b", "c"}, {"d"}},
     {}},
    {"equal timestamps add no gap to the median",
     {{"a", 0, {{0, 0}}}, {"b", 0, {{0, 0}}}, {"c", 0, {{0, 0}}}, {"d", 30, {{0, 0}}}},
     {{"a", "b", "c", "d"}},
     {}},
    {"a burst is one group however far apart",
     {{"x1", 0, {}, {}, "X"}, {"x2", 7200, {}, {}, "X"}},
     {{"x1", "x2"}},
     {}},
    {"burst identifiers match exactly", {{"x1", 0, {}, {}, "X"}, {"x2", 1, {}, {}, "x"}}, {{"x1"}, {"x2"}}, {}},
    {"burst photos take no part in runs",
     {{"x1", 0, {}, {}, "X"}, {"n1", 5}, {"y", 8, {}, {}, "Y"}, {"n2", 11}, {"x2", 3600, {}, {}, "X"}},
     {{"x1", "x2"}, {"n1"}, {"y"}, {"n2"}},
     {{"n1", "n2"}}},
    {"dissimilar photos form an isolated event",
     {{"a", 0, {{0, 0}}}, {"b", 20, {{1, 0}}}, {"c", 40, {{0, 1}}}, {"d", 240, {{2, 2}}}},
     {{"a"}, {"b"}, {"c"}, {"d"}},
     {{"a", "b", "c"}}},
    {"equal dates order by uri", {{"b", 0}, {"a", 0}, {"c", 10}}, {{"a", "b"}, {"c"}}, {}},
    // The chaining reads prints, times and orientations only: where the
    // analysis saw the subject and how it named the scene change nothing.
    // A burst that pans moves its salient region, and a label at its
    // threshold flips from frame to frame.
    {"salient regions apart at 0.4: one stack, the camera panned",
     {{"a", 0, {{0, 0}}, {}, {}, 2, left}, {"b", 5, {{0.4f, 0}}, {}, {}, 2, right}},
     {{"a", "b"}},
     {}},
    {"salient regions apart at 0.25: one subject, the camera moved",
     {{"a", 0, {{0, 0}}, {}, {}, 2, left}, {"b", 5, {{0.25f, 0}}, {}, {}, 2, right}},
     {{"a", "b"}},
     {}},
    {"salient regions overlapping at 0.5: one subject",
     {{"a", 0, {{0, 0}}, {}, {}, 2, left}, {"b", 5, {{0.5f, 0}}, {}, {}, 2, leftShifted}},
     {{"a", "b"}},
     {}},
    {"scene named differently at 0.5: one stack",
     {{"a", 0, {{0, 0}}, {}, {}, 2, {}, "document"}, {"b", 5, {{0.5f, 0}}, {}, {}, 2, {}, "vegetation"}},
     {{"a", "b"}},
     {}},
    {"scene named differently at 0.4: one subject at a label's threshold",
     {{"a", 0, {{0, 0}}, {}, {}, 2, {}, "sky"}, {"b", 5, {{0.4f, 0}}, {}, {}, 2, {}, "vegetation"}},
     {{"a", "b"}},
     {}},
    {"a region or label on one photo only decides nothing",
     {{"a", 0, {{0, 0}}, {}, {}, 2, left, "sky"}, {"b", 5, {{0.5f, 0}}}},
     {{"a", "b"}},
     {}},
    {"a continuation is judged by the prints alone",
     {{"a", 0, chainA, {}, {}, 2, left}, {"b", 5, chainB, {}, {}, 2, left}, {"c", 10, chainC, {}, {}, 2, right}},
     {{"a", "b", "c"}},
     {}},
    {"regions and labels apart do not split a panning burst",
     {{"a", 0, {{0, 0}}, {}, {}, 2, left, "sky"}, {"b", 1, {{0.2f, 0}}, {}, {}, 2, leftShifted, "sky"},
      {"c", 2, {{0.35f, 0}}, {}, {}, 2, right, "vegetation"}, {"d", 3, {{0.5f, 0}}, {}, {}, 2, right, "document"}},
     {{"a", "b", "c", "d"}},
     {}},
    // Within the time gap a photo of the other orientation joins without a
    // comparison, whatever it shows: the photographer turned the camera.
    {"other orientation joins within 12 s whatever it shows",
     {{"p", 0, {{0, 0}}, portrait, {}, 2, left, "sky"}, {"l", 8, {{5, 0}}, landscape, {}, 2, right, "document"}},
     {{"p", "l"}},
     {}},
    {"a square photo is judged against the first member, not a landscape it resembles",
     {{"p", 0, {{0, 0}}, portrait}, {"l", 5, {{5, 0}}, landscape}, {"s", 10, {{5.1f, 0}}, PixelSize{100, 100}}},
     {{"p", "l"}, {"s"}},
     {}},
    {"a portrait joins a landscape stack, then landscapes are judged against the first landscape",
     {{"l1", 0, {{0, 0}}, landscape}, {"p", 4, {{5, 0}}, portrait}, {"l2", 8, {{0.5f, 0}}, landscape},
      {"l3", 12, {{5, 0}}, landscape}},
     {{"l1", "p", "l2"}, {"l3"}},
     {}},
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

// The last cases of the table fix which photo a newcomer is measured against: the first member it
// can be compared with. The square s lies 0.1 from the landscape l but 5.1 from the first photo p,
// so it stays out. Likewise l3 shares its print with the portrait p but lies 5 from the first
// landscape l1, and starts a group of its own.
class Stacking : public testing::TestWithParam<Case> {};

} // namespace

TEST_P(Stacking, GroupsAndIsolatedEvents)
{
    const Case& c = GetParam();
    AssetList assets;
    for (const auto& p : c.photos)
        assets.push_back(make(p));
    const auto parameters = StackingParameters::defaults();

    // The input order must not matter.
    for (bool reversed : {false, true}) {
        SCOPED_TRACE(reversed ? "reversed input" : "input in order");
        AssetList input = assets;
        if (reversed)
            std::reverse(input.begin(), input.end());

        // Both calls get the same input and parameters, because the events are described relative
        // to the stacks: photos of a run that yields a stack must not turn up as an event.
        const auto stacks = AssetCulling::buildStacks(input, parameters);
        EXPECT_EQ(urisOf(stacks), c.stacks);
        EXPECT_EQ(urisOf(AssetCulling::isolatedEvents(input, parameters)), c.events);

        // Every asset object in exactly one group.
        std::multiset<const DedupableAsset*> seen;
        // The uris compared above cannot tell a copy from the original object, but pointers can. A
        // multiset is used so that an asset placed in two groups would also be noticed.
        for (const auto& g : stacks)
            for (const auto& a : g)
                seen.insert(a.get());
        std::multiset<const DedupableAsset*> expected;
        for (const auto& a : assets)
            expected.insert(a.get());
        EXPECT_EQ(seen, expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Examples, Stacking, testing::ValuesIn(cases), [](const auto& info) {
    std::string name = info.param.name;
    // gtest allows only letters, digits and underscores in these names and rejects repeats, so
    // case names must still differ once punctuation has become underscores.
    std::replace_if(name.begin(), name.end(), [](char ch) { return !std::isalnum(static_cast<unsigned char>(ch)); }, '_');
    return name;
});

TEST(StackingParameters, EachValueIsHonoured)
{
    // Each list sits just beyond one default limit, or just within it for this first one. Its 3 s
    // gap joins by default, and an isolationNeighborGap of 3 splits it, since a gap equal to that
    // limit already separates runs.
    const AssetList bare = {make({"a", 0}), make({"b", 3})};
    const AssetList bare10 = {make({"a", 0}), make({"b", 10})};
    const AssetList pair = {make({"a", 0, {{0, 0}}}), make({"b", 10, {{0.7f, 0}}})};
    const AssetList sparse = {make({"a", 0, {{0, 0}}}), make({"b", 100, {{0, 0}}})};
    const AssetList close = {make({"a", 0, {{0, 0}}}), make({"b", 6, {{0.6f, 0}}})};
    const AssetList chain = {make({"a", 0, chainA}), make({"b", 5, chainB}), make({"c", 14, chainC})};
    // The last photo lies 0.22 from b but 0.72 from the head, so only the slack allowed towards
    // the head keeps it out by default; raising that to 0.2 lets it in.
    const AssetList drift = {make({"a", 0, {{0, 0}}}), make({"b", 5, {{0.5f, 0}}}), make({"c", 10, {{0.72f, 0}}})};
    // Points to one field of StackingParameters, so a single loop can set any of them. A new
    // parameter needs a row here and photos whose grouping depends on it.
    struct Tweak {
        double StackingParameters::*field;
        double value;
        const AssetList* assets;
        // The two counts must differ, or a parameter that is never read would pass.
        std::size_t groupsBefore, groupsAfter;
    } tweaks[] = {
        {&StackingParameters::timeGap, 100, &sparse, 2, 1},
        {&StackingParameters::looseTimeGap, 10, &bare10, 2, 1},
        {&StackingParameters::similarityThreshold, 0.75, &pair, 2, 1},
        {&StackingParameters::isolatedTimeGap, 100, &sparse, 2, 1},
        {&StackingParameters::isolationNeighborGap, 3, &bare, 1, 2},
        {&StackingParameters::previousContinuationGap, 9, &chain, 2, 1},
        {&StackingParameters::previousContinuationThreshold, 0.65, &close, 2, 1},
        {&StackingParameters::headDriftSlack, 0.2, &drift, 2, 1},
    };
    for (std::size_t i = 0; i < std::size(tweaks); ++i) {
        // The rows have no names, so the index is what identifies a failing one.
        SCOPED_TRACE("tweak " + std::to_string(i));
        const auto& t = tweaks[i];
        // Starts again from the defaults in each round; otherwise earlier tweaks would add up and
        // a change could no longer be put down to one field.
        auto parameters = StackingParameters::defaults();
        EXPECT_EQ(AssetCulling::buildStacks(*t.assets, parameters).size(), t.groupsBefore);
        parameters.*t.field = t.value;
        EXPECT_EQ(AssetCulling::buildStacks(*t.assets, parameters).size(), t.groupsAfter);
    }
}
