// Caching a finished group and restoring its stacks from the cache.
#include <gtest/gtest.h>

#include "kit/eventclustering.h"
#include "platform/core/manualclock.h"
#include "session/groupscansnapshot.h"
#include "storage/dedup/dedupcacheenvelope.h"
#include "storage/dedup/support/photos.h"

namespace pq::storage {
namespace {

using session::GroupScanPhase;
using session::GroupScanSnapshot;
using test::file;
using test::photo;
using Keys = std::vector<std::string>;

std::vector<std::string> urisOf(const kit::AssetList& assets)
{
    std::vector<std::string> uris;
    for (const auto& a : assets)
        uris.push_back(a->uri());
    return uris;
}

class StackRestoring : public testing::Test {
protected:
    void SetUp() override
    {
        for (int i = 0; i < 5; ++i)
            m_photos.push_back(photo("P" + std::to_string(i), 1000.0 + i));
    }

    // P0..P2 a burst recommending P0, P3 alone, P4 and P2 near-duplicates.
    GroupScanSnapshot snapshot(GroupScanPhase phase) const
    {
        const kit::AssetList all = sources::toKitAssets(m_photos);
        std::vector<kit::DuplicateStack> stacks;
        stacks.emplace_back(kit::AssetList{all[0], all[1], all[2]}, kit::AssetList{all[0]},
                            kit::DuplicateStackKind::burstIdentifier);
        stacks.emplace_back(kit::AssetList{all[3]}, kit::AssetList{all[3]}, kit::DuplicateStackKind::singleton);
        std::vector<kit::ReviewCluster> clusters;
        clusters.emplace_back(all, std::move(stacks));
        std::vector<kit::DuplicateStack> second;
        second.emplace_back(kit::AssetList{all[4], all[2]}, kit::AssetList{all[4], all[2]},
                            kit::DuplicateStackKind::nearDuplicate);
        clusters.emplace_back(kit::AssetList{all[4], all[2]}, std::move(second));
        GroupScanSnapshot s;
        s.id = "P0|P4|5";
        s.title = QStringLiteral("Title");
        s.startDate = kit::Date{1000};
        s.endDate = kit::Date{1004};
        s.assets = m_photos;
        s.phase = phase;
        s.plan.emplace(std::move(clusters), kit::AssetClusterNode(all, {}));
        return s;
    }

    CachedGroup cached(const CloudIdentifierMap& cloud = {}) const
    {
        return *CachedGroup::fromSnapshot(snapshot(GroupScanPhase::ready()), std::nullopt, cloud, m_clock);
    }

    sources::DedupAssetList m_photos;
    platform::ManualClock m_clock;
};

TEST_F(StackRestoring, OnlyFinishedGroupsAreCached)
{
    const GroupScanPhase phases[] = {GroupScanPhase::analyzing(1, 5), GroupScanPhase::failed(QStringLiteral("x")),
                                     GroupScanPhase::queued(), GroupScanPhase::deferred()};
    for (const auto& phase : phases)
        EXPECT_FALSE(CachedGroup::fromSnapshot(snapshot(phase), std::nullopt, {}, m_clock).has_value());
    EXPECT_TRUE(CachedGroup::fromSnapshot(snapshot(GroupScanPhase::ready()), std::nullopt, {}, m_clock));
    // An empty group is cached like a ready one, with its stacks.
    const auto empty = CachedGroup::fromSnapshot(snapshot(GroupScanPhase::empty()), std::nullopt, {}, m_clock);
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->stacks.size(), 2u);
}

TEST_F(StackRestoring, CachedGroupHoldsPrimaryKeysAndStacksOfTwoOrMore)
{
    const CloudIdentifierMap cloud = {{"P0", "C0"}, {"P1", ""}};
    const auto g = CachedGroup::fromSnapshot(snapshot(GroupScanPhase::ready()), "scope:7", cloud, m_clock);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->groupKey, "P0|P4|5");
    EXPECT_EQ(g->scopeHint, "scope:7");
    EXPECT_EQ(g->startDate, kit::Date{1000});
    EXPECT_EQ(g->endDate, kit::Date{1004});
    EXPECT_EQ(g->memberIds, (Keys{"cloud:C0", "local:P1", "local:P2", "local:P3", "local:P4"}));
    EXPECT_EQ(g->updatedAt, kit::Date{m_clock.wallSecondsSince1970()});
    ASSERT_EQ(g->stacks.size(), 2u); // the stack of P3 alone is left out
    EXPECT_EQ(g->stacks[0], (CachedStack{{"cloud:C0", "local:P1", "local:P2"}, {"cloud:C0"}, CachedStackKind::burst, 2}));
    // Kit stacks order their members by date.
    EXPECT_EQ(g->stacks[1], (CachedStack{{"local:P2", "local:P4"}, {"local:P4", "local:P2"}, CachedStackKind::nearDup, 0}));
}

TEST_F(StackRestoring, WithoutPlanNoStacks)
{
    auto s = snapshot(GroupScanPhase::empty());
    s.plan.reset();
    const auto g = CachedGroup::fromSnapshot(s, std::nullopt, {}, m_clock);
    ASSERT_TRUE(g);
    EXPECT_TRUE(g->stacks.empty());
    EXPECT_EQ(g->memberIds.size(), 5u);
}

TEST_F(StackRestoring, TheSamePhotosRestoreTheirStacks)
{
    const auto plan = DedupCacheEnvelope::restoreStacks(cached(), m_photos, {});
    ASSERT_TRUE(plan);
    ASSERT_EQ(plan->clusters().size(), 1u);
    EXPECT_EQ(urisOf(plan->clusters()[0].assets()), (Keys{"P0", "P1", "P2", "P3", "P4"}));
    EXPECT_TRUE(plan->clusterTree().isLeaf());
    EXPECT_EQ(plan->clusterTree().assets().size(), 5u);
    const auto stacks = plan->allStacks();
    ASSERT_EQ(stacks.size(), 2u);
    EXPECT_EQ(plan->recoverableCount(), 2);
    // The same objects as the current photos.
    for (const auto& stack : stacks) {
        for (const auto& member : stack.members())
            EXPECT_NE(std::find(m_photos.begin(), m_photos.end(), member), m_photos.end());
    }
    EXPECT_EQ(stacks[0].kind(), kit::DuplicateStackKind::burstIdentifier);
    EXPECT_EQ(urisOf(stacks[0].members()), (Keys{"P0", "P1", "P2"}));
    EXPECT_EQ(urisOf(stacks[0].recommended()), (Keys{"P0"}));
    EXPECT_EQ(stacks[1].kind(), kit::DuplicateStackKind::nearDuplicate);
}

TEST_F(StackRestoring, PhotosInAnotherOrderStillRestore)
{
    sources::DedupAssetList shuffled = {m_photos[3], m_photos[0], m_photos[4], m_photos[2], m_photos[1]};
    EXPECT_TRUE(DedupCacheEnvelope::restoreStacks(cached(), shuffled, {}));
}

TEST_F(StackRestoring, AddedOrMissingPhotosDoNotRestore)
{
    auto added = m_photos;
    added.push_back(photo("P5", 2000));
    EXPECT_FALSE(DedupCacheEnvelope::restoreStacks(cached(), added, {}));
    const sources::DedupAssetList missing(m_photos.begin(), m_photos.end() - 1);
    EXPECT_FALSE(DedupCacheEnvelope::restoreStacks(cached(), missing, {}));
    // A photo replaced by another, same count.
    auto replaced = m_photos;
    replaced[4] = photo("P9", 1004);
    EXPECT_FALSE(DedupCacheEnvelope::restoreStacks(cached(), replaced, {}));
}

TEST_F(StackRestoring, DamagedStacksPreventTheWholeRestore)
{
    struct Case {
        const char* name;
        std::function<void(CachedGroup&)> damage;
    };
    const Case cases[] = {
        {"wrong recoverable count", [](CachedGroup& g) { g.stacks[0].recoverableCount = 1; }},
        {"negative recoverable count", [](CachedGroup& g) { g.stacks[1].recoverableCount = -1; }},
        {"a recommended photo outside the stack", [](CachedGroup& g) { g.stacks[0].recommendedIds = {"local:P3"}; }},
        {"no recommended photo",
         [](CachedGroup& g) {
             g.stacks[0].recommendedIds.clear();
             g.stacks[0].recoverableCount = 3;
         }},
        {"a single member",
         [](CachedGroup& g) {
             g.stacks[1].memberIds = {"local:P4"};
             g.stacks[1].recommendedIds = {"local:P4"};
         }},
        {"a member that is not here", [](CachedGroup& g) { g.stacks[0].memberIds.push_back("local:gone"); }},
        {"a recommended key that is not here", [](CachedGroup& g) { g.stacks[1].recommendedIds.push_back("local:gone"); }},
        {"no members at all",
         [](CachedGroup& g) {
             g.memberIds.clear();
             g.stacks.clear();
         }},
        {"a member key no photo carries", [](CachedGroup& g) { g.memberIds.push_back("time:0"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto g = cached();
        c.damage(g);
        EXPECT_FALSE(DedupCacheEnvelope::restoreStacks(g, m_photos, {}));
    }
}

TEST_F(StackRestoring, AGroupWithoutStacksRestoresToAnEmptyPlan)
{
    auto g = cached();
    g.stacks.clear();
    const auto plan = DedupCacheEnvelope::restoreStacks(g, m_photos, {});
    ASSERT_TRUE(plan);
    EXPECT_TRUE(plan->allStacks().empty());
    EXPECT_EQ(plan->recoverableCount(), 0);
}

// Cached on one machine, restored on another where the photos have other
// local identifiers and the same cloud identifiers.
TEST_F(StackRestoring, AnotherMachineFindsPhotosByCloudIdentifier)
{
    const CloudIdentifierMap here = {{"P0", "C0"}, {"P1", "C1"}, {"P2", "C2"}, {"P3", "C3"}, {"P4", "C4"}};
    const auto g = cached(here);
    EXPECT_EQ(g.memberIds.front(), "cloud:C0");

    sources::DedupAssetList there;
    CloudIdentifierMap thereCloud;
    for (int i = 0; i < 5; ++i) {
        there.push_back(photo("Q" + std::to_string(i), 1000.0 + i));
        thereCloud["Q" + std::to_string(i)] = "C" + std::to_string(i);
    }
    const auto plan = DedupCacheEnvelope::restoreStacks(g, there, thereCloud);
    ASSERT_TRUE(plan);
    EXPECT_EQ(urisOf(plan->allStacks()[0].members()), (Keys{"Q0", "Q1", "Q2"}));
    // Without the cloud mapping there nothing can be found.
    EXPECT_FALSE(DedupCacheEnvelope::restoreStacks(g, there, {}));
}

TEST_F(StackRestoring, TwoObjectsWithOneUriAreAnalysedInstead)
{
    auto twice = m_photos;
    twice[4] = photo("P3", 1003);
    auto g = cached();
    g.memberIds = {"local:P0", "local:P1", "local:P2", "local:P3"};
    g.stacks.pop_back();
    EXPECT_FALSE(DedupCacheEnvelope::restoreStacks(g, twice, {}));
}

TEST_F(StackRestoring, FolderPhotosRestoreByTheirFileReference)
{
    const sources::DedupAssetList files = {file("file:///.file/id=1"), file("file:///.file/id=2")};
    CachedGroup g;
    g.groupKey = "files";
    g.memberIds = {"local:file:///.file/id=1", "local:file:///.file/id=2"};
    g.stacks = {CachedStack{g.memberIds, {"local:file:///.file/id=2"}, CachedStackKind::nearDup, 1}};
    const auto plan = DedupCacheEnvelope::restoreStacks(g, files, {{"file:///.file/id=1", "C-odd"}});
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->recoverableCount(), 1);
}

} // namespace
} // namespace pq::storage
