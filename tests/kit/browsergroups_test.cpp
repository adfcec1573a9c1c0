/*
 * Checks how clusters of photos become the groups a browser shows: the clustering options in use,
 * the group made from each cluster, and what is shown for the root of a cluster tree. Small
 * helpers reduce groups or tree leaves to their ids, so that order and content compare as plain
 * string lists. An id reads first|last|count over the members in date order, which pins both ends
 * and the size of a group. The root tests assert the shape of the built tree first, because their
 * expectations hold only for that shape.
 */
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kit/browsergroups.h"
#include "kit/support/assets.h"
#include "platform/core/ownthread.h"

using namespace pq::kit;
using pq::kit::test::asset;

namespace {

std::vector<std::string> ids(const std::vector<BrowserAssetGroup>& groups)
{
    std::vector<std::string> out;
    for (const auto& g : groups)
        out.push_back(g.id);
    return out;
}

} // namespace

TEST(BrowserClusterOptions, LargerLeavesAndNoSceneRefinementOverTheDefaults)
{
    const EventClusterOptions& o = browserClusterOptions();
    EXPECT_EQ(o.locationCoverageThreshold, 0.25);
    EXPECT_EQ(o.locationRadiiMeters, (std::vector<double>{125, 200, 350, 600, 900, 1200}));
    EXPECT_EQ(o.minTimeGap, 1800);
    EXPECT_EQ(o.maxTimeGap, 14400);
    EXPECT_EQ(o.targetCount, std::nullopt);
    EXPECT_EQ(o.maxLeafSize, 120);
    EXPECT_FALSE(o.refineByScene);
    EXPECT_FALSE(o.includeFaceCount);
    EXPECT_FALSE(o.includeSceneLabels);
    EXPECT_EQ(o.sceneDistanceMultiplier, 2.5);
    EXPECT_EQ(o.sceneMinMembers, 4);
    EXPECT_EQ(o.sceneMinGap, 60);

    // Starting from the defaults and changing just two fields shows that nothing else differs. A
    // later change to any other default has to reach these options too, or this comparison fails.
    EventClusterOptions fromDefaults = EventClusterOptions::defaults();
    fromDefaults.maxLeafSize = 120;
    fromDefaults.refineByScene = false;
    EXPECT_EQ(o, fromDefaults);
}

TEST(BrowserClusterOptions, OneValueForEveryThread)
{
    // The slots exist before the first thread starts and each thread writes only its own, so
    // nothing is moved or shared while they run.
    std::vector<const EventClusterOptions*> seen(8, nullptr);
    std::vector<pq::platform::OwnThread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = &browserClusterOptions(); });
    // The joins must come before the slots are read, or the loop below would race with the
    // writers.
    for (auto& t : threads)
        t.join();
    // Addresses are compared, not values: an equal copy per thread would fail here.
    for (const auto* p : seen)
        EXPECT_EQ(p, &browserClusterOptions());
}

TEST(MakeBrowserGroups, NoClustersGiveOneGroupOfEveryPhotoOrNone)
{
    EXPECT_TRUE(makeBrowserGroups({}, {}).empty());

    // a and b share the date 100, so the uri decides between them and the members run a, b, c. The
    // covers run the other way, newest first.
    const AssetList assets{asset("c", 300), asset("a", 100), asset("b", 100)};
    const auto groups = makeBrowserGroups({}, assets);
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].id, "a|c|3");
    EXPECT_EQ(groups[0].memberAssetURIs, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(groups[0].coverAssetURIs, (std::vector<std::string>{"c", "b", "a"}));
    EXPECT_EQ(groups[0].startDate, Date{100});
    EXPECT_EQ(groups[0].endDate, Date{300});
}

TEST(MakeBrowserGroups, OneGroupPerClusterNewestFirstWithTiesInClusterOrder)
{
    // The scope's photos are not read once there are clusters.
    const AssetList scope{asset("unrelated", 5)};
    // The clusters end at 20, 50, 90 and 50. tieA starts at 40 and tieB at 50, so a sort by start
    // date would put tieB first; only the end date makes them a tie, which the input order then
    // settles.
    const std::vector<AssetClusterNode> clusters{
        AssetClusterNode({asset("old1", 10), asset("old2", 20)}, {}),
        AssetClusterNode({asset("tieA", 50), asset("tieA0", 40)}, {}),
        // Children are not read: the node's own assets make the group.
        AssetClusterNode({asset("new", 90)}, {AssetClusterNode({asset("child", 1000)}, {})}),
        AssetClusterNode({asset("tieB", 50)}, {}),
    };
    const auto groups = makeBrowserGroups(clusters, scope);
    EXPECT_EQ(ids(groups), (std::vector<std::string>{"new|new|1", "tieA0|tieA|2", "tieB|tieB|1", "old1|old2|2"}));
    // Each group is the cluster's photos made into a group without a title.
    const std::vector<BrowserAssetGroup> expected{BrowserAssetGroup(clusters[2].assets()),
                                                  BrowserAssetGroup(clusters[1].assets()),
                                                  BrowserAssetGroup(clusters[3].assets()),
                                                  BrowserAssetGroup(clusters[0].assets())};
    EXPECT_EQ(groups, expected);
    EXPECT_FALSE(groups[0].title.empty());
}

TEST(MakeBrowserGroups, AClusterWithoutPhotosIsAnEmptyGroupAtTheEpoch)
{
    const auto groups = makeBrowserGroups({AssetClusterNode({}, {})}, {});
    ASSERT_EQ(groups.size(), 1u);
    // Without a first and last member both ends of the id become the empty-set sign, and the count
    // is 0.
    EXPECT_EQ(groups[0].id, "\u2205|\u2205|0");
    EXPECT_EQ(groups[0].startDate, Date::epoch());
    EXPECT_EQ(groups[0].endDate, Date::epoch());
    EXPECT_TRUE(groups[0].memberAssetURIs.empty());
    EXPECT_TRUE(groups[0].coverAssetURIs.empty());
}

namespace {

// `count` photos `spacing` seconds apart from `start`, named prefix0, prefix1…
AssetList burst(const std::string& prefix, int count, double start, double spacing)
{
    AssetList out;
    for (int i = 0; i < count; ++i)
        out.push_back(asset(prefix + std::to_string(i), start + i * spacing));
    return out;
}

// Sorted, because leaves come in tree order while groups come newest first; callers must sort
// their own ids before comparing.
std::vector<std::string> leafGroupIDs(const AssetClusterNode& tree)
{
    std::vector<std::string> out;
    for (const AssetClusterNode* leaf : tree.leaves())
        out.push_back(BrowserAssetGroup(leaf->assets()).id);
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace

// One event too large for a group is split under the root: the root shows
// its parts, each a group the scan analyses, never one group of every photo.
TEST(MakeRootBrowserGroups, ASplitSingleEventShowsItsParts)
{
    // No gap of 5 s reaches the 1800 s minimum, so the photos form one event, but 200 is above the
    // leaf limit of 120 and the event is split below the root.
    const AssetList photos = burst("p", 200, 1000, 5);
    const AssetClusterNode tree = AssetClusterNode::build(photos, browserClusterOptions());
    ASSERT_EQ(tree.children().size(), 1u);
    ASSERT_FALSE(tree.children().front().isLeaf());
    ASSERT_EQ(tree.children().front().assets().size(), photos.size());

    const auto groups = makeRootBrowserGroups(tree);
    EXPECT_GE(groups.size(), 2u);
    auto shown = ids(groups);
    std::sort(shown.begin(), shown.end());
    // The parts are leaves here; a deeper split would show its own parts.
    EXPECT_EQ(shown, leafGroupIDs(tree));
    for (const auto& group : groups)
        EXPECT_LT(group.memberAssetURIs.size(), photos.size());
}

TEST(MakeRootBrowserGroups, SeveralEventsOrOneSmallEventShowAsBefore)
{
    // The second burst starts a day after the first, past the 14400 s cap on the time threshold,
    // so the two separate. With 30 and 20 photos neither needs splitting.
    AssetList photos = burst("a", 30, 1000, 5);
    const AssetList later = burst("b", 20, 1000 + 86400, 5);
    photos.insert(photos.end(), later.begin(), later.end());
    const AssetClusterNode two = AssetClusterNode::build(photos, browserClusterOptions());
    ASSERT_EQ(two.children().size(), 2u);
    EXPECT_EQ(makeRootBrowserGroups(two), makeBrowserGroups(two.children(), two.assets()));

    // Ten photos leave the root itself as the leaf. It has no children to pass on, so its own
    // photos must make the one group.
    const AssetClusterNode one = AssetClusterNode::build(burst("c", 10, 1000, 5), browserClusterOptions());
    ASSERT_TRUE(one.isLeaf());
    const auto groups = makeRootBrowserGroups(one);
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].memberAssetURIs.size(), 10u);
}
