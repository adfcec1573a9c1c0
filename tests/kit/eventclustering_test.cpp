/*
 * Checks the clustering that turns a list of photos into a tree. Photos are sorted by date and cut
 * into events by time gap, calendar day, place and scene change; a wanted number of events is met
 * by splitting or merging, and events above the leaf limit are halved further down. The root holds
 * all the photos and its children are the events, but a single event that needs no halving is the
 * root itself, so event sizes are read through a helper that handles both shapes. Tests that build
 * trees share a fixture that pins the time zone, because midnight is a boundary.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>

#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include "kit/calendar.h"
#include "kit/eventclustering.h"
#include "support/assets.h"

namespace pq::kit {
namespace {

using test::asset;
using test::infoWithPrint;
using test::uris;

// Length of one degree of latitude on a sphere with the earth's mean radius, about 111195 m.
// Dividing metres by it gives a step north: 5000 m is about 0.045 degrees.
constexpr double metresPerDegree = 6371008.8 * M_PI / 180.0;

// 2024-06-03T10:00:00+02:00: a Monday in summer time, far from any switch.
const double morning = Date::fromIso8601("2024-06-03T10:00:00+02:00").value().seconds;

// The longitude is the same unless given, so photos with different latitudes lie due north of one
// another and their distance follows from the latitude alone.
std::shared_ptr<PlainAsset> located(const std::string& uri, double seconds, double latitude, double longitude = 13.4)
{
    PlainAsset::Fields f;
    f.uri = uri;
    f.creationDate = Date{seconds};
    f.location = GeoLocation{latitude, longitude, 5};
    return PlainAsset::make(std::move(f));
}

std::shared_ptr<ImageInfo> infoWithFaces(int faces)
{
    auto info = std::make_shared<ImageInfo>();
    info->faceRects.assign(static_cast<std::size_t>(faces), Rect{0.1, 0.1, 0.2, 0.2});
    return info;
}

std::shared_ptr<ImageInfo> infoWithLabels(std::vector<std::string> labels)
{
    auto info = std::make_shared<ImageInfo>();
    info->sceneLabels = std::move(labels);
    return info;
}

// Zero padding makes uri order equal to index order, which matters when dates are equal: p0009
// sorts before p0010, while p9 would sort after p10. This holds for indices up to 9999.
std::string name(int i)
{
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "p%04d", i);
    return buffer;
}

std::vector<std::size_t> childSizes(const AssetClusterNode& node)
{
    std::vector<std::size_t> sizes;
    for (const auto& child : node.children())
        sizes.push_back(child.assets().size());
    return sizes;
}

// Events are the root's children, or the root itself when it is a leaf.
std::vector<std::size_t> eventSizes(const AssetClusterNode& root)
{
    // An empty root has no event, so the result is an empty list and not one event of size 0.
    if (root.isLeaf())
        return root.assets().empty() ? std::vector<std::size_t>{} : std::vector<std::size_t>{root.assets().size()};
    return childSizes(root);
}

EventClusterOptions noBisection()
{
    EventClusterOptions options;
    options.maxLeafSize = 0;
    return options;
}

// Same-day rules depend on the user's time zone: pin one and put the previous
// one back afterwards.
class EventClustering : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createDefault());
        icu::UnicodeString id;
        zone->getID(id);
        // toUTF8String appends to its argument, so the string has to be empty first.
        m_savedZone.clear();
        id.toUTF8String(m_savedZone);
        // The old zone must be read before this call, which replaces the default that TearDown
        // puts back.
        calendar::setDefaults("Europe/Berlin");
    }
    void TearDown() override { calendar::setDefaults(m_savedZone); }

private:
    std::string m_savedZone;
};

TEST(EventClusterOptions, DefaultsAndEquality)
{
    const EventClusterOptions& d = EventClusterOptions::defaults();
    EXPECT_EQ(&d, &EventClusterOptions::defaults());
    EXPECT_EQ(d.locationCoverageThreshold, 0.25);
    EXPECT_EQ(d.locationRadiiMeters, (std::vector<double>{125, 200, 350, 600, 900, 1200}));
    EXPECT_EQ(d.minTimeGap, 1800);
    EXPECT_EQ(d.maxTimeGap, 14400);
    EXPECT_FALSE(d.targetCount.has_value());
    EXPECT_EQ(d.maxLeafSize, 80);
    EXPECT_TRUE(d.refineByScene);
    EXPECT_FALSE(d.includeFaceCount);
    EXPECT_FALSE(d.includeSceneLabels);
    EXPECT_EQ(d.sceneDistanceMultiplier, 2.5);
    EXPECT_EQ(d.sceneMinMembers, 4);
    EXPECT_EQ(d.sceneMinGap, 60);

    EventClusterOptions other = d;
    EXPECT_EQ(other, d);
    // A target of 0 is a set value and must differ from no target at all; clustering treats the
    // two differently.
    other.targetCount = 0;
    EXPECT_NE(other, d);
    // Starting again from the defaults keeps one changed field per check, so a field that equality
    // ignores cannot hide behind another.
    other = d;
    other.locationRadiiMeters.push_back(2000);
    EXPECT_NE(other, d);
    other = d;
    other.sceneMinGap = 61;
    EXPECT_NE(other, d);
}

TEST(FaceCountBucket, FoldsTheCount)
{
    // The buckets are no face, one face, 2 to 4 faces, and 5 or more. An asset without a record
    // counts as one without faces.
    const std::vector<std::pair<int, int>> cases{{0, 0}, {1, 1}, {2, 2}, {4, 2}, {5, 3}, {12, 3}};
    for (const auto& [faces, bucket] : cases)
        EXPECT_EQ(faceCountBucket(*asset("a", 0, infoWithFaces(faces))), bucket) << faces << " faces";
    EXPECT_EQ(faceCountBucket(*asset("a", 0)), 0);
}

TEST(AssetClusterNode, InitSortsAssetsAndKeepsChildren)
{
    const auto a = asset("a", 10);
    const auto b = asset("b", 10);
    const auto c = asset("c", 5);
    // The constructor takes children as given and does not require them to cover the node: this
    // child holds one of the three photos. It does sort the node's own assets, by date and then by
    // uri.
    const AssetClusterNode child({b}, {});
    const AssetClusterNode node({b, a, c}, {child});
    EXPECT_EQ(uris(node.assets()), (std::vector<std::string>{"c", "a", "b"}));
    EXPECT_EQ(node.assets()[1], a); // the same shared object, not a copy
    ASSERT_EQ(node.children().size(), 1u);
    EXPECT_EQ(uris(node.children()[0].assets()), (std::vector<std::string>{"b"}));
    EXPECT_FALSE(node.isLeaf());
    EXPECT_EQ(node.startDate(), Date{5});
    EXPECT_EQ(node.endDate(), Date{10});
}

TEST(AssetClusterNode, LeavesAndDatesOfEmptyNodes)
{
    const AssetClusterNode empty;
    EXPECT_TRUE(empty.isLeaf());
    EXPECT_TRUE(empty.leaves().empty());
    EXPECT_EQ(empty.startDate(), Date::epoch());
    EXPECT_EQ(empty.endDate(), Date::epoch());

    // An empty child contributes no leaf; a node with children is never its
    // own leaf.
    const AssetClusterNode tree({asset("a", 1), asset("b", 2)},
                                {AssetClusterNode({asset("a", 1)}, {}), AssetClusterNode({}, {}),
                                 AssetClusterNode({asset("b", 2)}, {})});
    const auto leaves = tree.leaves();
    ASSERT_EQ(leaves.size(), 2u);
    // Leaves are pointers into the tree itself, so they are valid only while the tree lives and
    // stays unchanged.
    EXPECT_EQ(leaves[0], &tree.children()[0]);
    EXPECT_EQ(leaves[1], &tree.children()[2]);
}

TEST_F(EventClustering, NoPhotosGiveAnEmptyRoot)
{
    const auto root = AssetClusterNode::build({}, EventClusterOptions::defaults());
    EXPECT_TRUE(root.assets().empty());
    EXPECT_TRUE(root.children().empty());
    EXPECT_TRUE(root.leaves().empty());
    EXPECT_EQ(root.startDate(), Date::epoch());
    EXPECT_EQ(root.endDate(), Date::epoch());
}

TEST_F(EventClustering, OnePhotoIsALeafRoot)
{
    const auto photo = asset("a", morning);
    const auto root = AssetClusterNode::build({photo}, EventClusterOptions::defaults());
    ASSERT_TRUE(root.isLeaf());
    ASSERT_EQ(root.assets().size(), 1u);
    EXPECT_EQ(root.assets()[0], photo);
    const auto leaves = root.leaves();
    ASSERT_EQ(leaves.size(), 1u);
    EXPECT_EQ(leaves[0], &root);
}

TEST_F(EventClustering, MidnightSplitsEvenAShortGap)
{
    // The photos are 120 s apart, far below the 1800 s minimum gap, so only the new local day at
    // 00:01 can cut. In UTC they would fall at 21:59 and 22:01 of one day and stay together, which
    // is why the zone is pinned.
    const double lateEvening = Date::fromIso8601("2024-06-01T23:59:00+02:00")->seconds;
    const auto root = AssetClusterNode::build({asset("b", lateEvening + 120), asset("a", lateEvening)},
                                              EventClusterOptions::defaults());
    ASSERT_EQ(root.children().size(), 2u);
    EXPECT_EQ(uris(root.children()[0].assets()), (std::vector<std::string>{"a"}));
    EXPECT_EQ(uris(root.children()[1].assets()), (std::vector<std::string>{"b"}));
    EXPECT_EQ(uris(root.assets()), (std::vector<std::string>{"a", "b"}));

    // Two minutes earlier both are on one day.
    const auto sameDay = AssetClusterNode::build({asset("a", lateEvening - 120), asset("b", lateEvening)},
                                                 EventClusterOptions::defaults());
    EXPECT_TRUE(sameDay.isLeaf());
    EXPECT_EQ(sameDay.assets().size(), 2u);
}

TEST_F(EventClustering, EqualDatesFormOneEventOrderedByUri)
{
    AssetList photos;
    for (const char* uri : {"d", "b", "e", "a", "c"})
        photos.push_back(asset(uri, morning));
    const auto root = AssetClusterNode::build(photos, EventClusterOptions::defaults());
    // Every gap is zero here, so there is nothing to cut at, and the uri alone gives the order.
    ASSERT_TRUE(root.isLeaf());
    EXPECT_EQ(uris(root.assets()), (std::vector<std::string>{"a", "b", "c", "d", "e"}));
}

// Four gaps before the probe gap; the threshold is the larger of 4 × p50 and
// 1.75 × p75 of the positive gaps, clamped to [minTimeGap, maxTimeGap].
TEST_F(EventClustering, TimeThresholdFromPercentiles)
{
    struct Case {
        // For 10, 20, 30, 110 the candidates are 4 × 30 = 120 and 1.75 × 30 = 52.5, so the
        // threshold is 120 and the last gap stays. Raising that gap to 121 changes neither
        // percentile, so it now exceeds the threshold and cuts off the last photo.
        std::vector<double> gaps;
        double minTimeGap;
        double maxTimeGap;
        std::vector<std::size_t> events;
    };
    const std::vector<Case> cases{
        // 10, 20, 30, 110: p50 is index 1.5 → 2 (30), p75 index 2.25 → 2
        // (30), threshold 120: interpolation would give 100 and cut.
        {{10, 20, 30, 110}, 0, 14400, {5}},
        {{10, 20, 30, 121}, 0, 14400, {4, 1}},
        {{10, 20, 30, 120}, 0, 14400, {5}}, // equal to the threshold stays
        // Defaults raise 120 to 1800.
        {{10, 20, 30, 1800}, 1800, 14400, {5}},
        {{10, 20, 30, 1801}, 1800, 14400, {4, 1}},
        // Lowered to maxTimeGap, then raised to minTimeGap, which wins.
        {{10, 20, 30, 100}, 0, 90, {4, 1}},
        {{10, 20, 30, 100}, 100, 90, {5}},
        {{10, 20, 30, 101}, 100, 90, {4, 1}},
        // Zero gaps are left out of the percentiles (with them the
        // threshold would be 40).
        {{0, 0, 0, 0, 10, 20, 30, 110}, 0, 14400, {9}},
        {{0, 0, 0, 0, 10, 20, 30, 121}, 0, 14400, {8, 1}},
        // No positive gap: the threshold is minTimeGap.
        {{0, 0, 0}, 0, 14400, {4}},
    };
    for (const Case& c : cases) {
        EventClusterOptions options;
        options.minTimeGap = c.minTimeGap;
        options.maxTimeGap = c.maxTimeGap;
        AssetList photos;
        double t = morning;
        photos.push_back(asset(name(0), t));
        for (std::size_t i = 0; i < c.gaps.size(); ++i) {
            // The longest run adds up to 1861 s from the morning, so no case reaches midnight and
            // only the gap rule can cut.
            t += c.gaps[i];
            photos.push_back(asset(name(static_cast<int>(i + 1)), t));
        }
        EXPECT_EQ(eventSizes(AssetClusterNode::build(photos, options)), c.events)
            << "last gap " << c.gaps.back() << ", min " << c.minTimeGap << ", max " << c.maxTimeGap;
    }
}

// 100 photos 10 s apart; the first `located` of them carry a location, half
// at one place and half 10 km north.
TEST_F(EventClustering, PlacePassRunsFromTheCoverageThreshold)
{
    // 25 located photos out of 100 are exactly the 0.25 coverage that the place pass needs, and 24
    // are too few. The first half is counted by integer division, so 30 gives 15 and 25 gives 12.
    // Photos without a location are nearest in time to the last located one and join the northern
    // place, hence 15 and 85.
    for (const auto& [locatedCount, events] : std::vector<std::pair<int, std::vector<std::size_t>>>{
             {30, {15, 85}}, {25, {12, 88}}, {24, {100}}, {20, {100}}, {0, {100}}}) {
        AssetList photos;
        for (int i = 0; i < 100; ++i) {
            const double t = morning + 10.0 * i;
            if (i < locatedCount)
                photos.push_back(located(name(i), t, i < locatedCount / 2 ? 52.5 : 52.59));
            else
                photos.push_back(asset(name(i), t));
        }
        EXPECT_EQ(eventSizes(AssetClusterNode::build(photos, noBisection())), events) << locatedCount << " located";
    }
}

// Photos without a location take the nearest located one in time; the
// earlier one when both are as near.
TEST_F(EventClustering, MissingLocationsTakeTheNearestInTime)
{
    // Two of three photos are located, which is enough coverage for the place pass, and their
    // places are about 11 km apart. At 51 s the middle photo is 51 s from a but 49 s from b, so it
    // joins b and the sizes are 1 and 2.
    for (const auto& [middle, events] : std::vector<std::pair<double, std::vector<std::size_t>>>{
             {50, {2, 1}}, {51, {1, 2}}, {49, {2, 1}}}) {
        const AssetList photos{located("a", morning, 52.5), asset("x", morning + middle),
                               located("b", morning + 100, 52.6)};
        EXPECT_EQ(eventSizes(AssetClusterNode::build(photos, EventClusterOptions::defaults())), events)
            << "middle photo at " << middle << " s";
    }
}

// 200 photos 10 s apart, all located, walking north in steps: without a
// target, t is 200 / 80 = 2 and at most 12 place segments are allowed.
TEST_F(EventClustering, PlacePassTakesTheFirstRadiusWithinTheAllowance)
{
    struct Case {
        int shortSteps; // of 150 m
        int longSteps;  // of 5 km
        std::size_t events;
    };
    // A 150 m step cuts at the 125 m radius but not at 200 m, while a 5 km step cuts at every
    // default radius. With 12 short and 11 long steps, 125 m gives 23 cuts and 24 segments, too
    // many; 200 m keeps the 11 long cuts and gives 12, which fits. With 12 long steps even 1200 m
    // leaves 13.
    const std::vector<Case> cases{
        {0, 11, 12},  // 125 m already gives 12
        {12, 11, 12}, // 125 m gives 24, 200 m gives 12
        {0, 12, 13},  // no radius fits: the 1200 m chaining is kept
        {3, 12, 13},
    };
    for (const Case& c : cases) {
        AssetList photos;
        double latitude = 50.0;
        int steps = 0;
        for (int i = 0; i < 200; ++i) {
            // A step can come after every eighth photo, so 200 photos have room for 24 steps; the
            // largest case needs 23. Once the steps are used up the latitude stays put, and the
            // remaining photos form the last place.
            if (i > 0 && i % 8 == 0) {
                if (steps < c.shortSteps)
                    latitude += 150.0 / metresPerDegree;
                else if (steps < c.shortSteps + c.longSteps)
                    latitude += 5000.0 / metresPerDegree;
                ++steps;
            }
            photos.push_back(located(name(i), morning + 10.0 * i, latitude));
        }
        const auto root = AssetClusterNode::build(photos, EventClusterOptions::defaults());
        EXPECT_EQ(root.children().size(), c.events) << c.shortSteps << " short, " << c.longSteps << " long steps";
        // An event may itself be above the limit of 80, so the limit is checked on the leaves. In
        // the first case the last step comes at photo 88, which leaves 112 photos in the last
        // event.
        for (const auto& child : root.children())
            for (const auto* leaf : child.leaves())
                EXPECT_LE(leaf->assets().size(), 80u);
    }
}

TEST_F(EventClustering, RadiusBoundaryKeepsAnEqualDistance)
{
    const auto first = located("a", morning, 50.0);
    // Turning metres into degrees rounds, so these cases keep a tenth of a metre away from the
    // radius. Exact equality is checked separately below.
    for (const auto& [metres, events] : std::vector<std::pair<double, std::size_t>>{
             {124.9, 1}, {125.1, 2}, {500, 2}}) {
        const auto second = located("b", morning + 10, 50.0 + metres / metresPerDegree);
        EventClusterOptions options;
        options.locationRadiiMeters = {125};
        EXPECT_EQ(eventSizes(AssetClusterNode::build({first, second}, options)).size(), events) << metres << " m";
    }
    // Exactly the radius: stays.
    const auto second = located("b", morning + 10, 50.0012);
    EventClusterOptions options;
    // Taking the radius from distanceTo makes it the very number the clustering compares with.
    // nextafter then gives the next smaller double, the least change that makes the same distance
    // too far.
    options.locationRadiiMeters = {first->location()->distanceTo(*second->location())};
    EXPECT_EQ(eventSizes(AssetClusterNode::build({first, second}, options)).size(), 1u);
    options.locationRadiiMeters = {std::nextafter(options.locationRadiiMeters[0], 0.0)};
    EXPECT_EQ(eventSizes(AssetClusterNode::build({first, second}, options)).size(), 2u);
}

// Six photos 120 s apart on one day; the `changed` one has a far print.
TEST_F(EventClustering, SceneSplitNeedsEnoughMembers)
{
    const auto plain = infoWithPrint({0, 0});
    const auto far = infoWithPrint({3, 0});
    // A cut needs four photos already in the segment. A change at 4 finds photos 0 to 3 and gives
    // 4 and 2; the plain photo 5 then meets a segment of one and does not cut again. A change at 3
    // finds only three, and photo 4 matches the start of the segment, so nothing is cut there
    // either.
    for (const auto& [changed, events] : std::vector<std::pair<int, std::vector<std::size_t>>>{
             {1, {6}}, {2, {6}}, {3, {6}}, {4, {4, 2}}, {5, {5, 1}}}) {
        AssetList photos;
        for (int i = 0; i < 6; ++i)
            photos.push_back(asset(name(i), morning + 120.0 * i, i == changed ? far : plain));
        EXPECT_EQ(eventSizes(AssetClusterNode::build(photos, EventClusterOptions::defaults())), events)
            << "change at " << changed;
    }
    // Two or three photos with different prints.
    EXPECT_EQ(eventSizes(AssetClusterNode::build({asset("a", morning, plain), asset("b", morning + 600, far)},
                                                 EventClusterOptions::defaults())),
              (std::vector<std::size_t>{2}));
    EventClusterOptions eager;
    // Even with a minimum of one member, two photos stay together, while three are cut at both
    // changes. An event of two is therefore left whole whatever this option says.
    eager.sceneMinMembers = 1;
    EXPECT_EQ(eventSizes(AssetClusterNode::build({asset("a", morning, plain), asset("b", morning + 600, far)}, eager)),
              (std::vector<std::size_t>{2}));
    EXPECT_EQ(eventSizes(AssetClusterNode::build(
                  {asset("a", morning, plain), asset("b", morning + 600, far), asset("c", morning + 1200, plain)}, eager)),
              (std::vector<std::size_t>{1, 1, 1}));
    EventClusterOptions off;
    // The change at photo 4 is the one that gave 4 and 2 above, so a single event here is due to
    // this switch alone.
    off.refineByScene = false;
    AssetList photos;
    for (int i = 0; i < 6; ++i)
        photos.push_back(asset(name(i), morning + 120.0 * i, i == 4 ? far : plain));
    EXPECT_EQ(eventSizes(AssetClusterNode::build(photos, off)), (std::vector<std::size_t>{6}));
}

// Four plain photos 120 s apart, then a fifth after `gap` seconds.
TEST_F(EventClustering, SceneChangeThresholds)
{
    const auto plain = infoWithPrint({0, 0});
    struct Case {
        const char* what;
        double gap;
        std::shared_ptr<const ImageInfo> fifth;
        std::size_t events;
    };
    // The distance must exceed 1.25 and the gap must exceed 60 s; equality on either side does not
    // cut. 1.25 has an exact float value, so the first case lands on the limit and not beside it.
    // Where no distance can be computed, because of a missing print, a missing record or another
    // revision, there is no cut.
    const std::vector<Case> cases{
        {"distance exactly 1.25", 120, infoWithPrint({1.25f, 0}), 1},
        {"distance above 1.25", 120, infoWithPrint({1.26f, 0}), 2},
        {"no print", 120, std::make_shared<ImageInfo>(), 1},
        {"no record", 120, nullptr, 1},
        {"other print revision", 120, infoWithPrint({3, 0}, 3), 1},
        {"gap exactly 60 s", 60, infoWithPrint({3, 0}), 1},
        {"gap of 61 s", 61, infoWithPrint({3, 0}), 2},
    };
    for (const Case& c : cases) {
        AssetList photos;
        for (int i = 0; i < 4; ++i)
            photos.push_back(asset(name(i), morning + 120.0 * i, plain));
        // The fourth photo is at 360 s, so adding the gap there makes it the exact distance in
        // time to the fifth.
        photos.push_back(asset(name(4), morning + 360 + c.gap, c.fifth));
        EXPECT_EQ(eventSizes(AssetClusterNode::build(photos, EventClusterOptions::defaults())).size(), c.events)
            << c.what;
    }
}

TEST_F(EventClustering, SceneChangeByFacesAndLabels)
{
    struct Case {
        const char* what;
        std::shared_ptr<const ImageInfo> anchor;
        std::shared_ptr<const ImageInfo> fifth;
        bool faces;
        bool labels;
        std::size_t events;
    };
    const auto none = std::shared_ptr<const ImageInfo>();
    // These records carry no prints, so only faces or labels can cut. 1 and 3 faces fall into
    // buckets 1 and 2 and cut, while 2 and 4 share a bucket. Labels cut only when both photos have
    // some and none is shared; an empty or absent list is no evidence of a change.
    const std::vector<Case> cases{
        {"1 vs 3 faces, counted", infoWithFaces(1), infoWithFaces(3), true, false, 2},
        {"1 vs 3 faces, not counted", infoWithFaces(1), infoWithFaces(3), false, false, 1},
        {"2 vs 4 faces, same bucket", infoWithFaces(2), infoWithFaces(4), true, false, 1},
        {"no record vs 1 face", none, infoWithFaces(1), true, false, 2},
        {"no record vs 0 faces", none, infoWithFaces(0), true, false, 1},
        {"disjoint labels", infoWithLabels({"beach", "sky"}), infoWithLabels({"food"}), false, true, 2},
        {"disjoint labels, not used", infoWithLabels({"beach"}), infoWithLabels({"food"}), false, false, 1},
        {"shared label", infoWithLabels({"beach", "sky"}), infoWithLabels({"sky"}), false, true, 1},
        {"empty labels", infoWithLabels({"beach"}), infoWithLabels({}), false, true, 1},
        {"absent labels", infoWithLabels({"beach"}), std::make_shared<ImageInfo>(), false, true, 1},
    };
    for (const Case& c : cases) {
        EventClusterOptions options;
        options.includeFaceCount = c.faces;
        options.includeSceneLabels = c.labels;
        AssetList photos;
        for (int i = 0; i < 4; ++i)
            photos.push_back(asset(name(i), morning + 120.0 * i, c.anchor));
        // 480 s is 120 s after the fourth photo, above the 60 s a scene change needs, so the gap
        // does not decide these cases.
        photos.push_back(asset(name(4), morning + 480, c.fifth));
        EXPECT_EQ(eventSizes(AssetClusterNode::build(photos, options)).size(), c.events) << c.what;
    }
}

// Evenly spaced photos give no gap that stands out, and they stay one event as long as the run
// does not cross midnight: 81 photos at 10 s cover 800 s.
AssetList evenRun(int count, double gap = 10, double start = morning)
{
    AssetList photos;
    for (int i = 0; i < count; ++i)
        photos.push_back(asset(name(i), start + gap * i));
    return photos;
}

TEST_F(EventClustering, LargeEventsAreBisected)
{
    // Exactly at the limit of 80 nothing is split; one photo more is enough, as the last part of
    // this test shows.
    const auto eighty = AssetClusterNode::build(evenRun(80), EventClusterOptions::defaults());
    EXPECT_TRUE(eighty.isLeaf());
    EXPECT_EQ(eighty.assets().size(), 80u);

    // A single bisected event sits alone under a root with the same assets.
    AssetList photos = evenRun(81);
    // The largest gap decides the cut.
    photos.push_back(asset(name(100), morning + 80 * 10 + 30));
    const auto root = AssetClusterNode::build(photos, EventClusterOptions::defaults());
    ASSERT_EQ(root.children().size(), 1u);
    const auto& event = root.children()[0];
    EXPECT_EQ(event.assets(), root.assets());
    EXPECT_EQ(childSizes(event), (std::vector<std::size_t>{81, 1}));
    // The larger part still has 81 photos, one above the limit, so it is split once more.
    ASSERT_EQ(event.children()[0].children().size(), 2u);

    const auto oneMore = AssetClusterNode::build(evenRun(81), EventClusterOptions::defaults());
    ASSERT_EQ(oneMore.children().size(), 1u);
    const auto& halves = oneMore.children()[0];
    ASSERT_EQ(halves.children().size(), 2u);
    EXPECT_TRUE(halves.children()[0].isLeaf());
    EXPECT_TRUE(halves.children()[1].isLeaf());
    // Only the sum is checked. Where equal gaps are cut is the subject of a later test.
    EXPECT_EQ(halves.children()[0].assets().size() + halves.children()[1].assets().size(), 81u);
}

TEST_F(EventClustering, BisectionScoresGapsPlacesAndFaces)
{
    EventClusterOptions options;
    // Each case starts as one event, so a target of 2 asks for exactly one cut, and the event
    // sizes show which pair scored best.
    options.targetCount = 2;
    options.refineByScene = false;
    // Gap 120 s scores 2; 100 m apart scores 4 (own locations only);
    // 1 vs 2 faces scores 10; the first of equal scores wins.
    const auto photo = [](const char* uri, double t, std::optional<double> latitude, int faces) {
        PlainAsset::Fields f;
        f.uri = uri;
        f.creationDate = Date{morning + t};
        if (latitude)
            f.location = GeoLocation{*latitude, 13.4, 5};
        f.imageInfo = infoWithFaces(faces);
        return PlainAsset::make(std::move(f));
    };
    // 100 m is below the smallest default radius of 125 m, so the place pass leaves the photos
    // together and the distance counts only in the scoring.
    const double step = 100.0 / metresPerDegree;
    struct Case {
        const char* what;
        AssetList photos;
        std::vector<std::size_t> events;
    };
    // In the second case the 200 s between a and b lose to the 100 m between b and c, so the cut
    // falls after b. In the third the change from one face to two beats the same distance between
    // a and b. In the last the gaps are 60, 1 and 60 s; the two long ones are equally far from the
    // middle, so the earlier wins and gives 1 and 3.
    const std::vector<Case> cases{
        {"gap", {photo("a", 0, {}, 0), photo("b", 10, {}, 0), photo("c", 130, {}, 0), photo("d", 140, {}, 0)}, {2, 2}},
        // a has no location of its own: its filled one does not count.
        {"place beats gap",
         {photo("a", 0, {}, 0), photo("b", 200, 50.0, 0), photo("c", 210, 50.0 + step, 0), photo("d", 220, 50.0 + step, 0)},
         {2, 2}},
        {"faces beat place",
         {photo("a", 0, 50.0, 1), photo("b", 10, 50.0 + step, 1), photo("c", 20, 50.0 + step, 2)},
         {2, 1}},
        {"equal scores cut at the earliest pair",
         {photo("a", 0, {}, 0), photo("b", 60, {}, 0), photo("c", 61, {}, 0), photo("d", 121, {}, 0)},
         {1, 3}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(eventSizes(AssetClusterNode::build(c.photos, options)), c.events) << c.what;
}

// Runs of equal scores (equal dates, time lapses) are cut near their middle:
// peeling one photo per level would make a tree as deep as the run.
TEST_F(EventClustering, EqualScoresCutNearTheMiddle)
{
    AssetList photos;
    for (int i = 0; i < 1000; ++i)
        photos.push_back(asset(name(i), morning));
    const auto root = AssetClusterNode::build(photos, EventClusterOptions::defaults());
    const auto leaves = root.leaves();
    // Halving 1000 photos three times leaves parts of 125, still above 80. A fourth round gives 16
    // parts of 62 or 63. Peeling off one photo at a time would instead leave leaves of a single
    // photo.
    ASSERT_EQ(leaves.size(), 16u);
    for (const auto* leaf : leaves) {
        EXPECT_GE(leaf->assets().size(), 62u);
        EXPECT_LE(leaf->assets().size(), 63u);
    }

    // Of two equal best cuts the one nearer the middle wins.
    EventClusterOptions two;
    two.targetCount = 2;
    // The gaps are 100, 1, 100, 1 and 1 s. Cutting at the first 100 would give 1 and 5 photos,
    // cutting at the second gives 3 and 3.
    const AssetList six{asset("a", morning), asset("b", morning + 100), asset("c", morning + 101),
                        asset("d", morning + 201), asset("e", morning + 202), asset("f", morning + 203)};
    EXPECT_EQ(eventSizes(AssetClusterNode::build(six, two)), (std::vector<std::size_t>{3, 3}));
}

TEST_F(EventClustering, TargetCountSplitsTheLargestFirst)
{
    // Gaps 10, 100, 10, 10, 50: one event of six.
    const std::vector<double> offsets{0, 10, 110, 120, 130, 180};
    AssetList photos;
    for (std::size_t i = 0; i < offsets.size(); ++i)
        photos.push_back(asset(name(static_cast<int>(i)), morning + offsets[i]));
    // Target 2 cuts at the gap of 100 s into 2 and 4. Target 3 takes the part of 4 and cuts at its
    // gap of 50 s into 3 and 1. Target 4 takes the part of 3, where both gaps are 10 s and the
    // earlier wins, giving 1 and 2. Six photos cannot make more than six events, so a target of 10
    // stops there.
    const std::vector<std::pair<std::int64_t, std::vector<std::size_t>>> cases{
        {1, {6}}, {2, {2, 4}}, {3, {2, 3, 1}}, {4, {2, 1, 2, 1}}, {6, {1, 1, 1, 1, 1, 1}}, {10, {1, 1, 1, 1, 1, 1}},
    };
    for (const auto& [target, events] : cases) {
        EventClusterOptions options;
        options.targetCount = target;
        EXPECT_EQ(eventSizes(AssetClusterNode::build(photos, options)), events) << "target " << target;
    }
}

TEST_F(EventClustering, TargetCountMergesTheCheapestBoundary)
{
    // Three photos on each of four days; the day gaps are 1, 1 and 2 days.
    AssetList photos;
    int i = 0;
    for (int day : {0, 1, 2, 4})
        for (int k = 0; k < 3; ++k)
            photos.push_back(asset(name(i++), morning + 86400.0 * day + 60.0 * k));
    // After the first merge, one boundary spans a day and the other two days. The shorter one
    // costs less and goes next, so 6 and 3 become 9, and the last day stays alone until the target
    // is 1.
    const std::vector<std::pair<std::int64_t, std::vector<std::size_t>>> cases{
        {4, {3, 3, 3, 3}}, // fits already
        {3, {6, 3, 3}},    // equal costs: the earliest pair merges
        {2, {9, 3}},
        {1, {12}},
    };
    for (const auto& [target, events] : cases) {
        EventClusterOptions options;
        options.targetCount = target;
        EXPECT_EQ(eventSizes(AssetClusterNode::build(photos, options)), events) << "target " << target;
    }
}

// Target 0 skips the fitting but still bounds the place pass at 10 segments;
// without a target 110 / 80 photos allow 11 (t = 1).
TEST_F(EventClustering, TargetZeroOnlyBoundsThePlacePass)
{
    AssetList photos;
    double latitude = 50.0;
    // The place moves after every ten photos, by 150 m the first time and by 5 km after that. The
    // 125 m radius sees 11 places. With only 10 allowed, the 200 m radius is taken, which joins
    // the first two into 20 photos.
    for (int i = 0; i < 110; ++i) {
        if (i > 0 && i % 10 == 0)
            latitude += (i == 10 ? 150.0 : 5000.0) / metresPerDegree;
        photos.push_back(located(name(i), morning + 10.0 * i, latitude));
    }
    EventClusterOptions options = noBisection();
    EXPECT_EQ(eventSizes(AssetClusterNode::build(photos, options)).size(), 11u);
    options.targetCount = 0;
    EXPECT_EQ(eventSizes(AssetClusterNode::build(photos, options)), (std::vector<std::size_t>{20, 10, 10, 10, 10, 10, 10, 10, 10, 10}));
    options.targetCount = -3; // allows max(7, -4) = 7: no radius fits, 1200 m keeps 10
    EXPECT_EQ(eventSizes(AssetClusterNode::build(photos, options)).size(), 10u);
    // A target of 1 does fit the count: whatever the place pass has cut is merged back into one
    // event.
    options.targetCount = 1;
    EXPECT_EQ(eventSizes(AssetClusterNode::build(photos, options)), (std::vector<std::size_t>{110}));
}

// A mixed library: every tree keeps its shape rules.
TEST_F(EventClustering, TreesSplitTheirAssetsIntoContiguousRuns)
{
    // The fixed seed makes a failure repeatable with the same standard library.
    std::mt19937 random(7);
    AssetList photos;
    double t = morning;
    for (int i = 0; i < 3000; ++i) {
        // About one photo in seven follows a pause of 10 minutes to 25 hours, and the others come
        // within 40 s, so the list has both dense runs and clear breaks.
        t += std::uniform_int_distribution<int>(0, 6)(random) == 0 ? std::uniform_real_distribution<double>(600, 90000)(random)
                                                                      : std::uniform_real_distribution<double>(0, 40)(random);
        PlainAsset::Fields f;
        f.uri = name(i);
        // Whole seconds make equal dates likely, which brings the uri order into play as well.
        f.creationDate = Date{std::floor(t)};
        // Every third photo has no location, so the place pass has enough coverage to run and also
        // has gaps to fill.
        if (i % 3 != 0)
            f.location = GeoLocation{48.0 + (t - morning) / 4e6, 11.0, 10};
        // The print changes every 37 photos and takes the values 0, 1 and 2 in turn. Steps of 1
        // stay below the scene limit of 1.25; only the step from 2 back to 0 exceeds it.
        f.imageInfo = infoWithPrint({static_cast<float>(i / 37 % 3), 0});
        photos.push_back(PlainAsset::make(std::move(f)));
    }
    // Shuffled after the names are given, so the tree must come from dates and uris and not from
    // the input order.
    std::shuffle(photos.begin(), photos.end(), random);
    for (std::optional<std::int64_t> target : {std::optional<std::int64_t>(), std::optional<std::int64_t>(5),
                                               std::optional<std::int64_t>(400)}) {
        EventClusterOptions options;
        options.targetCount = target;
        options.includeFaceCount = true;
        const auto root = AssetClusterNode::build(photos, options);
        EXPECT_EQ(root.assets(), AssetCulling::sortedByDate(photos));
        if (target) {
            // With 3000 photos each target can be met exactly, so the count must be equal and not
            // merely close.
            EXPECT_EQ(root.children().size(), static_cast<std::size_t>(*target));
        }
        std::size_t leafTotal = 0;
        for (const auto* leaf : root.leaves()) {
            EXPECT_GE(leaf->assets().size(), 1u);
            EXPECT_LE(leaf->assets().size(), 80u);
            leafTotal += leaf->assets().size();
        }
        EXPECT_EQ(leafTotal, photos.size());
        // Children concatenate to their parent, in order.
        std::vector<const AssetClusterNode*> stack{&root};
        // The explicit stack visits every node without recursion. It holds pointers into root,
        // which must not change during the walk.
        while (!stack.empty()) {
            const AssetClusterNode* node = stack.back();
            stack.pop_back();
            if (node->isLeaf())
                continue;
            AssetList joined;
            for (const auto& child : node->children()) {
                EXPECT_FALSE(child.assets().empty());
                joined.insert(joined.end(), child.assets().begin(), child.assets().end());
                stack.push_back(&child);
            }
            // Assets compare as shared pointers, so the children must hold the same objects in the
            // same order, with none lost, repeated or copied.
            EXPECT_EQ(joined, node->assets());
        }
    }
}

} // namespace
} // namespace pq::kit
