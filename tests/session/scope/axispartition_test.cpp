/*
 * Checks how photos are split into the groups the browser shows and the groups handed on for
 * scanning. Each partition test builds a small photo list from day offsets and places, runs the
 * computation for one axis, and reads back the axis actually painted, the shown groups and the
 * scan groups. The painted axis can differ from the requested one, which decides whether scan
 * groups are sub-groups with a bucket key or the shown groups themselves. The tests share no
 * state, so their order does not matter.
 */
#include "session/scope/axispartition.h"

#include <set>

#include <gtest/gtest.h>

#include "session/groupscansnapshot.h"
#include "session/scope/support/photofactory.h"

namespace pq::session {
namespace {

using kit::BrowserAssetGroup;
using kit::BrowserRegroupAxis;
using scopetest::day;
using scopetest::lyon;
using scopetest::march5;
using scopetest::nowhere;
using scopetest::photo;
using scopetest::porto;

TEST(AxisPartition, UsableGroupsForAnAxis)
{
    // These groups have the same single photo and differ mainly in their ids, so the answers below
    // turn on the id's form and not on the contents.
    const BrowserAssetGroup year("year:2024", "2024", {}, {}, {"a"}, {"a"});
    const BrowserAssetGroup dayGroup("day:2024-03-05", "5 March", {}, {}, {"a"}, {"a"});
    const BrowserAssetGroup smart("a|a|1", "x", {}, {}, {"a"}, {"a"});
    EXPECT_TRUE(isUsableForAxis({year}, BrowserRegroupAxis::year));
    EXPECT_FALSE(isUsableForAxis({}, BrowserRegroupAxis::year));
    EXPECT_FALSE(isUsableForAxis({}, BrowserRegroupAxis::kitDefault));
    // One group of another axis is enough to reject the whole list.
    EXPECT_FALSE(isUsableForAxis({year, dayGroup}, BrowserRegroupAxis::year));
    // Day groups painted for a location request never count for location.
    EXPECT_FALSE(isUsableForAxis({dayGroup}, BrowserRegroupAxis::location));
    // The default axis accepts a mix that includes a year group, yet it still refuses an empty
    // list above.
    EXPECT_TRUE(isUsableForAxis({smart, year}, BrowserRegroupAxis::kitDefault));
}

TEST(AxisPartition, YearGivesTheSessionItsMonths)
{
    // Counted back from 5 March 2024, 60 days is 5 January 2024 and 400 days falls in January
    // 2023. That makes two years, and three months of which one has a single photo.
    const sources::DedupAssetList assets{
        photo("jan1", march5 - 60 * day), photo("jan2", march5 - 60 * day + 5),
        photo("mar1", march5),            photo("mar2", march5 + 10),
        photo("mar3", march5 + 20),       photo("lone", march5 - 400 * day),  // 2023, alone
    };
    const AxisPartition result = computeAxisPartitionResult(assets, BrowserRegroupAxis::year);
    EXPECT_EQ(result.painted, BrowserRegroupAxis::year);
    ASSERT_EQ(result.groups.size(), 2u);
    EXPECT_EQ(result.groups[0].id, "year:2024");
    EXPECT_EQ(result.groups[1].id, "year:2023");
    // January gives two photos and March three. The 2023 month has one photo, so it gets no scan
    // group although its year is still shown.
    ASSERT_EQ(result.scanGroups.size(), 2u);
    std::set<std::string> keys;
    for (const auto& scan : result.scanGroups) {
        // The id is computed from the photos, so it changes when the membership does; the month is
        // found in the bucket key instead.
        EXPECT_EQ(scan.id, session::GroupScanSnapshot::groupID(scan.assets));
        ASSERT_TRUE(scan.bucketKey);
        EXPECT_TRUE(scan.bucketKey->starts_with("month:")) << *scan.bucketKey;
        keys.insert(*scan.bucketKey);
        EXPECT_GE(scan.assets.size(), 2u);
    }
    EXPECT_EQ(keys.size(), 2u);
    // March comes before January here, so the first scan group is the one with three photos.
    EXPECT_EQ(result.scanGroups[0].assets.size(), 3u);
}

TEST(AxisPartition, TwoPlacesOnOneDayGiveTwoScanGroups)
{
    const sources::DedupAssetList assets{
        photo("l1", march5, lyon),       photo("l2", march5 + 60, lyon),
        photo("p1", march5 + 600, porto), photo("p2", march5 + 660, porto), photo("p3", march5 + 720, porto),
    };
    const AxisPartition result = computeAxisPartitionResult(assets, BrowserRegroupAxis::location);
    EXPECT_EQ(result.painted, BrowserRegroupAxis::location);
    ASSERT_EQ(result.groups.size(), 2u);
    ASSERT_EQ(result.scanGroups.size(), 2u);
    EXPECT_NE(result.scanGroups[0].id, result.scanGroups[1].id);
    // Both are the same day bucket under different places.
    EXPECT_EQ(result.scanGroups[0].bucketKey, result.scanGroups[1].bucketKey);
    // Sets of sets compare the membership without fixing the order of groups or photos.
    std::set<std::set<std::string>> members;
    for (const auto& scan : result.scanGroups) {
        const auto uris = scopetest::urisOf(scan.assets);
        members.insert(std::set<std::string>(uris.begin(), uris.end()));
    }
    EXPECT_EQ(members, (std::set<std::set<std::string>>{{assets[0]->uri(), assets[1]->uri()},
                                                         {assets[2]->uri(), assets[3]->uri(), assets[4]->uri()}}));
}

TEST(AxisPartition, OneLocationCellIsPaintedByDay)
{
    // Every photo is in one place, so a location split would give a single group; the two days
    // give two groups of two.
    const sources::DedupAssetList assets{photo("a", march5, lyon), photo("b", march5 + 5, lyon),
                                         photo("c", march5 + day, lyon), photo("d", march5 + day + 5, lyon)};
    const AxisPartition result = computeAxisPartitionResult(assets, BrowserRegroupAxis::location);
    EXPECT_EQ(result.painted, BrowserRegroupAxis::day);
    ASSERT_EQ(result.groups.size(), 2u);
    EXPECT_FALSE(isUsableForAxis(result.groups, BrowserRegroupAxis::location));
    // Painted by a leaf axis: the root groups themselves are scanned, by their bucket ids.
    ASSERT_EQ(result.scanGroups.size(), 2u);
    EXPECT_EQ(result.scanGroups[0].id, result.groups[0].id);
    // With no split below the shown group there is no bucket to name, so the key stays unset and
    // the id is the bucket id.
    EXPECT_EQ(result.scanGroups[0].bucketKey, std::nullopt);
}

TEST(AxisPartition, CatchAllSubGroupsKeepTheirBucketKey)
{
    const sources::DedupAssetList assets{photo("n1", march5, nowhere), photo("n2", march5 + 5, nowhere),
                                         photo("l1", march5 + 60, lyon), photo("l2", march5 + 65, lyon)};
    const AxisPartition result = computeAxisPartitionResult(assets, BrowserRegroupAxis::country);
    ASSERT_EQ(result.groups.size(), 2u);
    std::set<std::string> keys;
    for (const auto& scan : result.scanGroups)
        keys.insert(scan.bucketKey.value_or(""));
    // A scan group without a key would add an empty string to the set and fail this comparison.
    EXPECT_EQ(keys, (std::set<std::string>{"city:unknown", "city:lyon|france"}));
}

TEST(AxisPartition, NoGroupOfOnePhotoIsEmitted)
{
    // By day, the first photo is alone and the other two share 7 March; by month all three fall
    // together.
    const sources::DedupAssetList assets{photo("a", march5), photo("b", march5 + 2 * day), photo("c", march5 + 2 * day + 1)};
    for (BrowserRegroupAxis axis : {BrowserRegroupAxis::day, BrowserRegroupAxis::month, BrowserRegroupAxis::kitDefault}) {
        SCOPED_TRACE(std::string(kit::rawValue(axis)));
        const AxisPartition result = computeAxisPartitionResult(assets, axis);
        for (const auto& scan : result.scanGroups)
            EXPECT_GE(scan.assets.size(), 2u);
    }
    // A group whose photos have left the index is not emitted either.
    const BrowserAssetGroup group("day:2024-03-05", "x", {}, {}, {assets[0]->uri(), "gone"}, {});
    // The group lists two photos but only one is found in the index, which leaves it below the
    // minimum of two.
    EXPECT_TRUE(makeScanGroups({group}, BrowserRegroupAxis::day, indexByURI(assets)).empty());
}

} // namespace
} // namespace pq::session
