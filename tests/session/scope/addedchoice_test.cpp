// A Group By choice the product does not have, made of a row and its key
// function alone, groups the partition, a level's rows and the catalog's
// stored axis groups as the product's choices do.
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kit/browsergroups.h"
#include "kit/support/weekdaychoice.h"
#include "session/catalogfront.h"
#include "session/groupscansnapshot.h"
#include "session/pelloquintsession.h"
#include "session/scope/levelgrouping.h"
#include "session/scope/support/photofactory.h"
#include "session/scope/support/scopefixture.h"
#include "support/taskrun.h"

namespace pq::session {
namespace {

using kit::BrowserAssetGroup;
using scopetest::day;
using scopetest::march5;
using scopetest::photo;

// Title and photos of each group, by id.
std::map<std::string, std::pair<std::string, std::vector<std::string>>> contents(
    const std::vector<BrowserAssetGroup>& groups)
{
    std::map<std::string, std::pair<std::string, std::vector<std::string>>> out;
    for (const BrowserAssetGroup& group : groups)
        out.emplace(group.id, std::pair{group.title, group.memberAssetURIs.values()});
    return out;
}

class AddedChoice : public scopetest::ScopeFixture {
protected:
    void SetUp() override
    {
        scopetest::ScopeFixture::SetUp();
        makeModel();
        m_session = m_model->pelloquintSession().get();
    }

    PelloquintSession* m_session = nullptr;
};

TEST_F(AddedChoice, GroupsThePartitionALevelAndTheCatalogsAxisGroups)
{
    const kit::AddedRegroupChoice added(kit::test::weekdayChoice());
    const kit::BrowserRegroupAxis weekday = added.id();
    // Tuesday 5 March 2024 (twice), Thursday the 7th, Tuesday the 12th and
    // Saturday the 16th.
    const sources::DedupAssetList pool{photo("tue1", march5),          photo("tue2", march5 + 60),
                                       photo("thu", march5 + 2 * day), photo("tue3", march5 + 7 * day),
                                       photo("sat", march5 + 11 * day)};
    const std::map<std::string, std::pair<std::string, std::vector<std::string>>> expected{
        {"weekday:1", {"Tuesday", {"tue1", "tue2", "tue3"}}},
        {"weekday:3", {"Thursday", {"thu"}}},
        {"weekday:5", {"Saturday", {"sat"}}},
    };

    // The partition, newest end first.
    const auto groups =
        BrowserAssetGroup::partition(kit::AssetList(pool.begin(), pool.end()), weekday, kit::browserClusterOptions());
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[0].id, "weekday:5");
    EXPECT_EQ(groups[1].id, "weekday:1");
    EXPECT_EQ(groups[2].id, "weekday:3");
    EXPECT_EQ(contents(groups), expected);

    // A level's rows: the root's keep the bucket ids; below the root the
    // buckets are named by their photos and keep their keys.
    const LevelPartition root = partitionLevel(pool, weekday, false, std::nullopt);
    EXPECT_EQ(root.painted, weekday);
    EXPECT_EQ(root.groups, groups);
    const LevelPartition below = partitionLevel(pool, weekday, true, "month:2024-03");
    EXPECT_EQ(below.painted, weekday);
    std::map<std::string, std::pair<std::string, std::vector<std::string>>> byBucket;
    for (const BrowserAssetGroup& group : below.groups) {
        ASSERT_TRUE(below.bucketKeys.contains(group.id)) << group.id;
        byBucket.emplace(below.bucketKeys.at(group.id), std::pair{group.title, group.memberAssetURIs.values()});
    }
    EXPECT_EQ(byBucket, expected);

    // The catalog's axis groups, stored from the partition and indexed photo
    // by photo, under the choice's key.
    test::run(m_session->catalog().saveAxisGroups("saved", weekday, groups));
    EXPECT_EQ(contents(test::run(m_session->catalog().loadAxisGroups("saved", weekday))), expected);
    test::run(m_session->catalog().rebuildAxisIndex(pool, "indexed"));
    const auto indexed = test::run(m_session->catalog().loadAxisGroups("indexed", weekday));
    EXPECT_EQ(contents(indexed), expected);
    ASSERT_EQ(indexed.size(), 3u);
    EXPECT_EQ(indexed[1].startDate.seconds, march5);
    EXPECT_EQ(indexed[1].endDate.seconds, march5 + 7 * day);
}

} // namespace
} // namespace pq::session
