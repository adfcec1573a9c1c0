// Location groups retitled by their places: the fixed buckets, named and
// unnamed cells, cells at 0°, ids that are not bucket keys, and that only
// titles change.
#include <gtest/gtest.h>

#include "storage/places/placenamecache.h"
#include "support/listfixtures.h"
#include "ui/list/placetitles.h"

using namespace pq;
using namespace pq::ui::list;
using namespace pq::ui::list::test;
using kit::BrowserAssetGroup;
using kit::BrowserRow;

namespace {

BrowserAssetGroup group(const std::string& id, const std::string& title, double seconds = 1000)
{
    return BrowserAssetGroup(id, title, kit::Date{seconds}, kit::Date{seconds + 60}, {id + "/a", id + "/b"}, {id + "/a"});
}

kit::PlacesByCell places()
{
    return {
        {"48.75,2.25", {.city = "Paris", .country = "France"}},
        {"-0.00,0.25", {.city = std::nullopt, .country = "Gabon"}},
        // Known cell, but nothing to call it.
        {"10.00,10.00", {}},
    };
}

TEST(PlaceTitles, EachKindOfLocationBucket)
{
    const kit::PlacesByCell names = places();
    const struct {
        const char* name;
        std::string key;
        std::string title;
    } cases[] = {
        {"no location", "loc:none", "No location"},
        {"screenshots", "loc:screenshots", "Screenshots"},
        {"named cell", "loc:48.75,2.25", "Paris, France"},
        {"cell just south of the equator", "loc:-0.00,0.25", "Gabon"},
        {"cell without a name", "loc:10.00,10.00", "Unnamed Location"},
        {"cell not yet asked for", "loc:51.50,-0.25", "Unnamed Location"},
        {"another axis", "country:FR", "Unnamed Location"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(placeTitle(c.key, "Unnamed Location", names), c.title) << c.name;
    // The key the cache makes for a position just below 0° is the one looked up.
    EXPECT_EQ(storage::PlaceNameCache::cellKey(-0.1, 0.3), "-0.00,0.25");
}

TEST(PlaceTitles, OnlyTitlesChangeAndTheRowsFollow)
{
    const std::vector<BrowserAssetGroup> groups{
        group("loc:48.75,2.25", "48.75, 2.25", 3000),
        group("loc:51.50,-0.25", "Unnamed Location", 2000),
        group("loc:none", "None", 1000),
    };
    BrowserRow named = row("loc:48.75,2.25", BrowserRow::Kind::group, {"a", "b"});
    named.isPendingScan = true;
    named.recoverableCount = 1;
    const BrowserRow unknown = row("loc:51.50,-0.25", BrowserRow::Kind::group, {"c", "d"});
    // A stack row whose id happens to equal a group's keeps its title.
    const BrowserRow stack = row("loc:none", BrowserRow::Kind::stack, {"e", "f"});
    const BrowserRow none = row("loc:none", BrowserRow::Kind::group, {"e", "f"});
    const std::vector<BrowserRow> rows{named, unknown, stack, none};

    const auto result = placeTitles(groups, rows, places());
    ASSERT_TRUE(result);
    ASSERT_EQ(result->groups.size(), 3u);
    EXPECT_EQ(result->groups[0].title, "Paris, France");
    EXPECT_EQ(result->groups[1].title, "Unnamed Location");
    EXPECT_EQ(result->groups[2].title, "No location");
    for (std::size_t i = 0; i < groups.size(); ++i) {
        BrowserAssetGroup expected = groups[i];
        expected.title = result->groups[i].title;
        EXPECT_EQ(result->groups[i], expected) << i;
    }
    ASSERT_EQ(result->rows.size(), rows.size());
    BrowserRow expectedNamed = named;
    expectedNamed.title = "Paris, France";
    EXPECT_EQ(result->rows[0], expectedNamed);
    // Every group row takes its group's title, also one whose group kept its own.
    BrowserRow expectedUnknown = unknown;
    expectedUnknown.title = "Unnamed Location";
    EXPECT_EQ(result->rows[1], expectedUnknown);
    EXPECT_EQ(result->rows[2], stack);
    BrowserRow expectedNone = none;
    expectedNone.title = "No location";
    EXPECT_EQ(result->rows[3], expectedNone);
}

TEST(PlaceTitles, NothingToDoGivesNothing)
{
    EXPECT_FALSE(placeTitles({}, {row("loc:none", BrowserRow::Kind::group)}, places()));
    // Already titled: no change, nothing replaced.
    const std::vector<BrowserAssetGroup> titled{group("loc:48.75,2.25", "Paris, France"),
                                                group("loc:screenshots", "Screenshots")};
    EXPECT_FALSE(placeTitles(titled, {row("loc:48.75,2.25", BrowserRow::Kind::group)}, places()));
    // Titles of other axes are never touched.
    EXPECT_FALSE(placeTitles({group("day:2024-03-05", "5 Mar 2024")}, {}, places()));
}

TEST(PlaceTitles, GroupsBelowTheRootAreLookedUpByTheirBucket)
{
    // Below the root a group is named by its photos; its bucket is kept apart.
    const std::string id = "p1|p9|4";
    const std::vector<BrowserAssetGroup> groups{group(id, "Unnamed Location"), group("q1|q2|2", "Unnamed Location")};
    const auto bucketOf = [&](const std::string& groupID) {
        return groupID == id ? std::string("loc:-0.00,0.25") : groupID;
    };
    const auto result = placeTitles(groups, {row(id, BrowserRow::Kind::group)}, places(), bucketOf);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->groups[0].title, "Gabon");
    EXPECT_EQ(result->groups[1].title, "Unnamed Location");
    EXPECT_EQ(result->rows[0].title, "Gabon");
}

TEST(PlaceTitles, TwoGroupsOfOneIdDoNotFail)
{
    const std::vector<BrowserAssetGroup> groups{group("loc:48.75,2.25", "a"), group("loc:48.75,2.25", "b")};
    const auto result = placeTitles(groups, {row("loc:48.75,2.25", BrowserRow::Kind::group)}, places());
    ASSERT_TRUE(result);
    EXPECT_EQ(result->rows[0].title, "Paris, France");
}

} // namespace
