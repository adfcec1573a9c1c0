/*
 * Checks how a pool of photos is split into groups along an axis, how those groups are named, and
 * which of them reach the session's scan queue. The plain tests partition a fixed pool and compare
 * ids. The fixture tests pass groups or a leaf to the session, directly or through the scope's
 * asynchronous request, and read the queue back. The queue keeps its entries between calls within
 * a test, so a case that needs an exact count either resets the scan first or counts what is
 * already there.
 */
#include "session/scope/levelgrouping.h"

#include <map>
#include <optional>

#include <gtest/gtest.h>

#include "platform/core/maintask.h"
#include "session/groupscansnapshot.h"
#include "session/scope/support/photofactory.h"
#include "session/scope/support/scopefixture.h"

namespace pq::session {
namespace {

using kit::BrowserRegroupAxis;
using scopetest::day;
using scopetest::lyon;
using scopetest::march5;
using scopetest::photo;
using scopetest::porto;

// March 2024: two photos on the 5th, three on the 7th, one on the 9th.
sources::DedupAssetList marchPhotos()
{
    // By day this pool gives groups of two, three and one. Groups are queued from two photos up,
    // so three day groups leave two queued.
    return {photo("a1", march5),           photo("a2", march5 + 10),          photo("b1", march5 + 2 * day),
            photo("b2", march5 + 2 * day + 5), photo("b3", march5 + 2 * day + 9), photo("c1", march5 + 4 * day)};
}

// The outer loop runs over the uris, so the result follows their order and not the pool's. A uri
// the pool lacks is dropped silently, and a repeated one comes back repeated.
sources::DedupAssetList assetsFor(const std::vector<std::string>& uris, const sources::DedupAssetList& pool)
{
    sources::DedupAssetList members;
    for (const std::string& uri : uris)
        for (const auto& asset : pool)
            if (asset->uri() == uri)
                members.push_back(asset);
    return members;
}

LevelAssetLookup lookupIn(const sources::DedupAssetList& pool)
{
    // The pool is captured by value, so the returned lookup does not depend on the caller's list
    // staying alive.
    return [pool](const std::vector<std::string>& uris) { return assetsFor(uris, pool); };
}

TEST(LevelGrouping, ALevelsBucketsAreNamedByTheirPhotosBelowTheRootOnly)
{
    const sources::DedupAssetList pool = marchPhotos();
    struct Case {
        const char* name;
        bool belowRoot;
        std::optional<std::string> pathKey;
        // The buckets that keep their own id.
        std::vector<std::string> keptBuckets;
    };
    // The last case turns on the path key being equal to one of the level's own buckets: only that
    // group keeps its id, while the other two days are still renamed.
    const std::vector<Case> cases{
        {"the root keeps the bucket ids", false, std::nullopt, {"day:2024-03-05", "day:2024-03-07", "day:2024-03-09"}},
        {"below the root every bucket is named by its photos", true, "month:2024-03", {}},
        {"a drill into the same bucket keeps its id", true, "day:2024-03-07", {"day:2024-03-07"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LevelPartition made = partitionLevel(pool, BrowserRegroupAxis::day, c.belowRoot, c.pathKey);
        EXPECT_EQ(made.painted, BrowserRegroupAxis::day);
        EXPECT_TRUE(made.poolGroupID.empty());
        ASSERT_EQ(made.groups.size(), 3u);
        // Maps each bucket back to the id its group ended up with, whether or not it was renamed.
        std::map<std::string, std::string> buckets;
        for (const kit::BrowserAssetGroup& group : made.groups) {
            // A group missing from bucketKeys was not renamed, so its id is the bucket itself.
            const auto renamed = made.bucketKeys.find(group.id);
            if (renamed == made.bucketKeys.end()) {
                buckets.emplace(group.id, group.id);
                continue;
            }
            // A renamed group's id must be the one GroupScanSnapshot computes from the same
            // members, since the level and the session have to agree on it.
            EXPECT_EQ(group.id, GroupScanSnapshot::groupID(assetsFor(group.memberAssetURIs, pool)));
            buckets.emplace(renamed->second, group.id);
        }
        // emplace ignores a key that is already there, so a size of three also proves that no two
        // groups claim the same bucket.
        EXPECT_EQ(buckets.size(), 3u);
        EXPECT_TRUE(buckets.contains("day:2024-03-05") && buckets.contains("day:2024-03-07")
                    && buckets.contains("day:2024-03-09"));
        for (const std::string& kept : c.keptBuckets)
            EXPECT_EQ(buckets.at(kept), kept);
        // Only renamed groups have an entry: 3 - 3 = 0 at the root, 3 - 0 = 3 below it, and 3 - 1
        // = 2 for the drill into the same day.
        EXPECT_EQ(made.bucketKeys.size(), 3u - c.keptBuckets.size());
    }
}

TEST(LevelGrouping, AnEmptyPoolHasNoGroupButItsOwnID)
{
    // With no photos there is nothing to partition, yet poolGroupID is filled in, unlike the
    // partitions above where it stays empty.
    const LevelPartition made = partitionLevel({}, BrowserRegroupAxis::month, true, "year:2024");
    EXPECT_TRUE(made.groups.empty());
    EXPECT_EQ(made.poolGroupID, GroupScanSnapshot::groupID({}));

    const sources::DedupAssetList pool = marchPhotos();
    // A leaf is the whole pool as one group: its id comes from all six photos and its title is the
    // one passed in.
    const LevelLeaf leaf = levelLeaf(pool, "March 2024");
    EXPECT_EQ(leaf.id, GroupScanSnapshot::groupID(pool));
    EXPECT_EQ(leaf.group.title, "March 2024");
    EXPECT_EQ(leaf.group.memberCount(), 6);
}

class LevelGroupingScans : public scopetest::ScopeFixture {
protected:
    void SetUp() override
    {
        scopetest::ScopeFixture::SetUp();
        makeModel();
        // A borrowed pointer, valid only while m_model keeps its session, so a test must not
        // replace the model and go on using it.
        m_session = m_model->pelloquintSession().get();
    }

    // Each queued group's bucket (its id when it has none) by its id.
    std::map<std::string, std::string> queued() const
    {
        std::map<std::string, std::string> items;
        for (const auto& [id, item] : m_session->queue().items())
            items.emplace(id, item.autoScanKey());
        return items;
    }

    // The groups the scope makes for the request; none when it never ends.
    std::optional<LevelGroups> askScope(LevelRequest request, std::stop_token stop = {})
    {
        std::optional<LevelGroups> made;
        // The lambda captures nothing and takes everything as parameters, because those are kept
        // in the coroutine's frame while captures would die with the temporary closure at the
        // first suspension.
        platform::spawn(
            [](std::shared_ptr<LibraryScope> scope, LevelRequest request, std::stop_token stop,
               std::optional<LevelGroups>* made) -> QCoro::Task<> {
                *made = co_await scope->levelGroups(std::move(request), std::move(stop));
            }(m_model, std::move(request), std::move(stop), &made),
            "level groups");
        // The result is set only when the coroutine finishes, so a stopped request must also
        // return, with empty groups, for its case to pass.
        if (!runUntil([&] { return made.has_value(); }))
            return std::nullopt;
        return made;
    }

    PelloquintSession* m_session = nullptr;
};

TEST_F(LevelGroupingScans, TheScopeMakesALevelsGroupsAndHandsThoseBelowTheRootToTheSession)
{
    const auto pool = std::make_shared<const sources::DedupAssetList>(marchPhotos());
    m_model->setAssets(*pool);
    struct Case {
        const char* name;
        bool isRoot;
        BrowserRegroupAxis axis;
        bool allowsCascade;
        bool stopped;
        std::size_t groups;
        bool leaf;
        // The groups the session holds afterwards.
        std::size_t queued;
    };
    const std::vector<Case> cases{
        {"the root's groups are the regrouping's to hand over", true, BrowserRegroupAxis::day, false, false, 3, false, 0},
        {"a stopped request hands nothing", false, BrowserRegroupAxis::day, false, true, 0, false, 0},
        {"below the root the days of two photos or more", false, BrowserRegroupAxis::day, false, false, 3, false, 2},
        {"a pool the session does not know as one is partitioned", false, BrowserRegroupAxis::kitDefault, false,
         false, 0, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops what the previous case queued; otherwise its groups would be counted again below.
        m_session->resetScan();
        std::stop_source stop;
        // The stop is requested before the scope is asked, so the request is already stopped when
        // it begins.
        if (c.stopped)
            stop.request_stop();
        const std::optional<LevelGroups> made = askScope({.pool = pool,
                                                          .axis = c.axis,
                                                          .isRoot = c.isRoot,
                                                          .pathKey = c.isRoot ? std::nullopt
                                                                              : std::optional<std::string>("month:2024-03"),
                                                          .title = "March 2024",
                                                          .allowsCascade = c.allowsCascade,
                                                          .tree = std::nullopt},
                                                         stop.get_token());
        ASSERT_TRUE(made);
        // The table's counts for this case are placeholders that are not compared; the expected
        // queue size is worked out from the groups returned.
        if (c.axis == BrowserRegroupAxis::kitDefault) {
            // Partitioned along the automatic groups: whatever they are, the
            // session holds each of two photos or more.
            std::size_t scannable = 0;
            for (const kit::BrowserAssetGroup& group : made->groups)
                scannable += group.memberCount() >= 2 ? 1 : 0;
            EXPECT_FALSE(made->groups.empty());
            EXPECT_EQ(queued().size(), scannable);
            continue;
        }
        EXPECT_EQ(made->groups.size(), c.groups);
        EXPECT_EQ(made->isLeaf, c.leaf);
        EXPECT_EQ(queued().size(), c.queued);
        // The path key is a month, which no day bucket equals, so each group here has been renamed
        // and must have its bucket recorded.
        if (!c.isRoot) {
            for (const kit::BrowserAssetGroup& group : made->groups)
                EXPECT_EQ(made->bucketKeys.contains(group.id), true) << group.id;
        }
    }

    // A pool the session knows as one group is shown as one.
    m_session->resetScan();
    const LevelLeaf leaf = levelLeaf(*pool, "March 2024");
    // Queuing the leaf makes its id known to the session. The same pool and axis that were
    // partitioned in the last case now come back as a single group.
    registerLeafForScanning(*m_session, leaf, *pool, "March 2024");
    const std::optional<LevelGroups> one = askScope(
        {.pool = pool,
         .axis = BrowserRegroupAxis::kitDefault,
         .pathKey = "month:2024-03",
         .title = "March 2024",
         .tree = std::nullopt});
    ASSERT_TRUE(one);
    EXPECT_TRUE(one->isLeaf);
    EXPECT_EQ(one->leafGroupID, leaf.id);
    ASSERT_EQ(one->groups.size(), 1u);
    EXPECT_EQ(one->groups.front().title, "March 2024");
}

TEST_F(LevelGroupingScans, TheSessionGetsTheGroupsOfTwoPhotosOrMoreUnlessTheLevelCascades)
{
    const sources::DedupAssetList pool = marchPhotos();
    // Each day is renamed here, because the month in the path key matches none of the day buckets.
    const LevelPartition days = partitionLevel(pool, BrowserRegroupAxis::day, true, "month:2024-03");

    // Days open no level below them: the two days of two photos or more go
    // to the session by their photos' ids, with their buckets.
    registerLevelGroupsForScanning(*m_session, days.groups, days.bucketKeys, days.painted, true, lookupIn(pool));
    std::map<std::string, std::string> expected;
    for (const kit::BrowserAssetGroup& group : days.groups)
        if (group.memberCount() >= 2)
            expected.emplace(group.id, days.bucketKeys.at(group.id));
    // Keeps the comparison below from passing on two empty maps: the 5th and the 7th qualify, the
    // 9th has one photo.
    EXPECT_EQ(expected.size(), 2u);
    EXPECT_EQ(queued(), expected);

    // Places cascade into days: their levels hand their own groups.
    const sources::DedupAssetList travels{photo("l1", march5, lyon), photo("l2", march5 + 60, lyon),
                                          photo("p1", march5 + day, porto), photo("p2", march5 + day + 60, porto)};
    const LevelPartition places = partitionLevel(travels, BrowserRegroupAxis::location, true, "year:2024");
    // The painted axis is handed on to the registration and decides whether the level cascades, so
    // the steps below mean nothing unless it is location.
    ASSERT_EQ(places.painted, BrowserRegroupAxis::location);
    registerLevelGroupsForScanning(*m_session, places.groups, places.bucketKeys, places.painted, true, lookupIn(travels));
    EXPECT_EQ(queued(), expected);
    // Without the cascade they are scanned themselves.
    registerLevelGroupsForScanning(*m_session, places.groups, places.bucketKeys, places.painted, false,
                                   lookupIn(travels));
    // Nothing was reset in between, so the two days are still queued and the two places join them:
    // 2 + 2 = 4.
    EXPECT_EQ(queued().size(), 4u);
}

TEST_F(LevelGroupingScans, ALeafIsScannedFromTwoPhotosAndShownAsOneOnceKnown)
{
    const sources::DedupAssetList lone{photo("lone", march5)};
    const LevelLeaf one = levelLeaf(lone, "5 March");
    // A single photo shows as a leaf even though the session has never heard of it, and
    // registering it queues nothing.
    EXPECT_TRUE(showsAsLeaf(*m_session, one, lone.size()));
    registerLeafForScanning(*m_session, one, lone, "5 March");
    EXPECT_TRUE(queued().empty());

    const sources::DedupAssetList pool = marchPhotos();
    const LevelLeaf leaf = levelLeaf(pool, "March 2024");
    // Six photos are not shown as one until the session knows their id; the same call turns true
    // after the registration.
    EXPECT_FALSE(showsAsLeaf(*m_session, leaf, pool.size()));
    registerLeafForScanning(*m_session, leaf, pool, "March 2024");
    // A leaf has no bucket of its own, so its scan key falls back to its id and both sides of the
    // entry are equal.
    EXPECT_EQ(queued(), (std::map<std::string, std::string>{{leaf.id, leaf.id}}));
    EXPECT_TRUE(showsAsLeaf(*m_session, leaf, pool.size()));
}

} // namespace
} // namespace pq::session
