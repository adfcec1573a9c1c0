// Restoring a cached group's stacks over the photos at hand.
#include <gtest/gtest.h>

#include "kit/eventclustering.h"
#include "platform/core/manualclock.h"
#include "storage/dedup/dedupcacheenvelope.h"
#include "storage/dedup/support/photos.h"

namespace pq::storage {
namespace {

using test::file;
using test::photo;
using Keys = std::vector<std::string>;

// Keeps the order of the list, so comparing the result with a Keys value checks the sequence as
// well as the content.
std::vector<std::string> urisOf(const kit::AssetList& assets)
{
    std::vector<std::string> uris;
    for (const auto& a : assets)
        uris.push_back(a->uri());
    return uris;
}

// Each test gets five photos and a cached group that matches them, then changes one side and looks
// at whether restoreStacks still gives a plan. GoogleTest builds a new fixture per test, so a
// changed photo list never reaches the next test.
class StackRestoring : public testing::Test {
protected:
    void SetUp() override
    {
        // P0 is taken at 1000 s and P4 at 1004 s, which are the start and end dates that cached()
        // gives the group.
        for (int i = 0; i < 5; ++i)
            m_photos.push_back(photo("P" + std::to_string(i), 1000.0 + i));
    }

    // P0..P2 a burst recommending P0, P2 and P4 near-duplicates keeping both;
    // P3 stands alone (a stack of one is not cached).
    CachedGroup cached(const CloudIdentifierMap& cloud = {}) const
    {
        // Stack keys come from the same function as the group's memberIds, with the same cloud
        // map, so a stack always names its photos the way the group does. Without a map the keys
        // read "local:P0"; with one they read "cloud:C0".
        auto keys = [&](std::vector<int> indices) {
            sources::DedupAssetList photos;
            for (const int i : indices)
                photos.push_back(m_photos[std::size_t(i)]);
            return primaryIdentityKeys(photos, cloud);
        };
        CachedGroup group;
        group.groupKey = "P0|P4|5";
        group.startDate = kit::Date{1000};
        group.endDate = kit::Date{1004};
        group.memberIds = primaryIdentityKeys(m_photos, cloud);
        // The last number is members minus recommended photos: 3 - 1 = 2 for the burst and 2 - 2 =
        // 0 for the pair. P2 belongs to both stacks, so stacks may overlap. The pair's keepers are
        // listed as 4, 2 while its members are 2, 4, so the two lists need not share an order.
        group.stacks = {CachedStack{keys({0, 1, 2}), keys({0}), CachedStackKind::burst, 2},
                        CachedStack{keys({2, 4}), keys({4, 2}), CachedStackKind::nearDup, 0}};
        group.updatedAt = kit::Date{m_clock.wallSecondsSince1970()};
        return group;
    }

    sources::DedupAssetList m_photos;
    platform::ManualClock m_clock;
};

TEST_F(StackRestoring, TheSamePhotosRestoreTheirStacks)
{
    const auto plan = DedupCacheEnvelope::restoreStacks(cached(), m_photos, {});
    ASSERT_TRUE(plan);
    // All five photos come back in one leaf cluster, including P3, which belongs to no stack.
    ASSERT_EQ(plan->clusters().size(), 1u);
    EXPECT_EQ(urisOf(plan->clusters()[0].assets()), (Keys{"P0", "P1", "P2", "P3", "P4"}));
    EXPECT_TRUE(plan->clusterTree().isLeaf());
    EXPECT_EQ(plan->clusterTree().assets().size(), 5u);
    const auto stacks = plan->allStacks();
    ASSERT_EQ(stacks.size(), 2u);
    // The plan's total is the sum over both stacks, 2 + 0.
    EXPECT_EQ(plan->recoverableCount(), 2);
    // The same objects as the current photos.
    for (const auto& stack : stacks) {
        // The search compares pointers, so a copy with an equal uri would not pass.
        for (const auto& member : stack.members())
            EXPECT_NE(std::find(m_photos.begin(), m_photos.end(), member), m_photos.end());
    }
    // The cached kinds are translated to the kit's own enumeration, and the stacks keep their
    // cached order: the burst first, the near-duplicates second.
    EXPECT_EQ(stacks[0].kind(), kit::DuplicateStackKind::burstIdentifier);
    EXPECT_EQ(urisOf(stacks[0].members()), (Keys{"P0", "P1", "P2"}));
    EXPECT_EQ(urisOf(stacks[0].recommended()), (Keys{"P0"}));
    EXPECT_EQ(stacks[1].kind(), kit::DuplicateStackKind::nearDuplicate);
}

TEST_F(StackRestoring, PhotosInAnotherOrderStillRestore)
{
    // Only the set of photos has to match the group, not the order in which they are handed over.
    sources::DedupAssetList shuffled = {m_photos[3], m_photos[0], m_photos[4], m_photos[2], m_photos[1]};
    EXPECT_TRUE(DedupCacheEnvelope::restoreStacks(cached(), shuffled, {}));
}

TEST_F(StackRestoring, AddedOrMissingPhotosDoNotRestore)
{
    // Six photos against five cached keys. The stacks themselves are intact, but the new photo
    // might belong to one of them, so the cached result no longer covers the group.
    auto added = m_photos;
    added.push_back(photo("P5", 2000));
    EXPECT_FALSE(DedupCacheEnvelope::restoreStacks(cached(), added, {}));
    const sources::DedupAssetList missing(m_photos.begin(), m_photos.end() - 1);
    EXPECT_FALSE(DedupCacheEnvelope::restoreStacks(cached(), missing, {}));
    // A photo replaced by another, same count.
    auto replaced = m_photos;
    // P9 takes over the time of P4 and the count stays at five, so only the identity key tells the
    // two lists apart.
    replaced[4] = photo("P9", 1004);
    EXPECT_FALSE(DedupCacheEnvelope::restoreStacks(cached(), replaced, {}));
}

TEST_F(StackRestoring, DamagedStacksPreventTheWholeRestore)
{
    // Each entry changes a group that restores when left alone. One bad stack is enough to lose
    // the plan, even when the other stack is intact.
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
             // The count becomes 3 - 0 = 3 so that it still agrees with the lists. The refusal
             // then comes from the missing recommendation and not from the arithmetic.
             g.stacks[0].recommendedIds.clear();
             g.stacks[0].recoverableCount = 3;
         }},
        {"a single member",
         [](CachedGroup& g) {
             // One member and one recommended photo fit the cached count of 0, so the size of the
             // stack is the only thing wrong.
             g.stacks[1].memberIds = {"local:P4"};
             g.stacks[1].recommendedIds = {"local:P4"};
         }},
        {"a member that is not here", [](CachedGroup& g) { g.stacks[0].memberIds.push_back("local:gone"); }},
        {"a recommended key that is not here", [](CachedGroup& g) { g.stacks[1].recommendedIds.push_back("local:gone"); }},
        {"no members at all",
         [](CachedGroup& g) {
             // The stacks go too, otherwise their keys would point outside the emptied member list
             // and could be the cause of the refusal.
             g.memberIds.clear();
             g.stacks.clear();
         }},
        {"a member key no photo carries", [](CachedGroup& g) { g.memberIds.push_back("time:0"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh group for each case, so that damage does not add up from one case to the next.
        auto g = cached();
        c.damage(g);
        EXPECT_FALSE(DedupCacheEnvelope::restoreStacks(g, m_photos, {}));
    }
}

TEST_F(StackRestoring, AGroupWithoutStacksRestoresToAnEmptyPlan)
{
    auto g = cached();
    // No stacks is a valid result: the group was analysed and nothing was found. It has to stay
    // distinct from a failed restore, which gives no plan at all.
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
    // With a cloud identifier known, the primary key of P0 becomes "cloud:C0" in place of
    // "local:P0", which is what lets the group travel.
    const CloudIdentifierMap here = {{"P0", "C0"}, {"P1", "C1"}, {"P2", "C2"}, {"P3", "C3"}, {"P4", "C4"}};
    const auto g = cached(here);
    EXPECT_EQ(g.memberIds.front(), "cloud:C0");

    sources::DedupAssetList there;
    CloudIdentifierMap thereCloud;
    // Q0 to Q4 share no uri with P0 to P4. The link runs through the map alone: the key "cloud:C0"
    // leads to C0, and C0 leads to Q0 here.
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
    // Five objects now carry four distinct uris, P3 being there twice.
    twice[4] = photo("P3", 1003);
    auto g = cached();
    // The group is cut down to those four keys, and the stack that used P4 is removed. Every
    // cached key then has a photo and every photo a cached key, so the repeated uri is the only
    // reason left to refuse.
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
    // The map names a cloud identifier for the first file, yet its cached "local:" key still has
    // to find it.
    const auto plan = DedupCacheEnvelope::restoreStacks(g, files, {{"file:///.file/id=1", "C-odd"}});
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->recoverableCount(), 1);
}

// A stack cached before the keepers were chosen per orientation: two
// portrait frames and a landscape photo that joined them on time alone,
// only the better portrait frame recommended. Restored, the landscape photo
// (compared with nothing) is recommended too; a stack of one orientation,
// or a burst, restores as cached.
TEST_F(StackRestoring, APhotoNeverComparedIsRecommendedBesideTheCachedKeeper)
{
    // The shared file() builder fixes size and time, while this test needs both to vary from frame
    // to frame.
    auto shot = [](const std::string& uri, double seconds, kit::PixelSize size) {
        sources::FolderDedupAsset::Fields f;
        f.rootId = QStringLiteral("/home/u/Pictures");
        f.relativePath = QString::fromStdString(uri + ".jpg");
        f.fileName = f.relativePath;
        f.sourceFilePath = f.rootId + u'/' + f.relativePath;
        f.fileReferenceURI = uri;
        f.capturedDate = kit::Date{1700000000.0 + seconds};
        f.pixelSize = size;
        return sources::FolderDedupAsset::make(std::move(f));
    };
    const kit::PixelSize portrait{3000, 4000};
    const kit::PixelSize landscape{4000, 3000};
    struct Case {
        const char* name;
        kit::PixelSize last;
        CachedStackKind kind;
        Keys recommended;
    };
    // In the first case c is the only landscape frame, so it joins a as recommended. With c in
    // portrait, or with the stack cached as a burst, the cached choice of a alone stands.
    const Case cases[] = {
        {"turned", landscape, CachedStackKind::nearDup, {"a", "c"}},
        {"one orientation", portrait, CachedStackKind::nearDup, {"a"}},
        {"a burst", landscape, CachedStackKind::burst, {"a"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const sources::DedupAssetList files = {shot("a", 0, portrait), shot("b", 2, portrait), shot("c", 7, c.last)};
        CachedGroup g;
        g.groupKey = "turned";
        g.memberIds = {"local:a", "local:b", "local:c"};
        // The cached count of 2 is 3 members minus 1 keeper, so it is consistent in all cases and
        // the restore is not refused for it.
        g.stacks = {CachedStack{g.memberIds, {"local:a"}, c.kind, 2}};
        const auto plan = DedupCacheEnvelope::restoreStacks(g, files, {});
        ASSERT_TRUE(plan);
        ASSERT_EQ(plan->allStacks().size(), 1u);
        EXPECT_EQ(urisOf(plan->allStacks()[0].recommended()), c.recommended);
    }
}

} // namespace
} // namespace pq::storage
