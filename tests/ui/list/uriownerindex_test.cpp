/*
 * Checks an index that numbers lists of uris as owners and reports, for a further list, how many
 * distinct uris it shares with each owner. The tests add owners first, then gather the visited
 * overlaps into a map, so the order of the visits doesn't matter.
 */
#include <map>

#include <gtest/gtest.h>

#include "ui/list/uriownerindex.h"

using namespace pq::ui::list;

namespace {

std::map<std::uint32_t, std::size_t> overlaps(URIOwnerIndex& index, const std::vector<std::string>& uris)
{
    std::map<std::uint32_t, std::size_t> out;
    index.visitOverlaps(uris, [&out](std::uint32_t owner, std::size_t shared) { out.emplace(owner, shared); });
    return out;
}

} // namespace

TEST(URIOwnerIndex, CountsDistinctSharedURIsPerOwner)
{
    const std::vector<std::string> first{"a", "b", "b", "c"};
    const std::vector<std::string> second{"c", "d"};
    const std::vector<std::string> third{};
    // Room for 6 entries: 4 and 2, with the repeated "b" counted here, though the owner itself
    // ends with 3 distinct uris.
    URIOwnerIndex index(first.size() + second.size());
    EXPECT_EQ(index.addOwner(first), (std::pair<std::uint32_t, std::size_t>{0, 3}));
    EXPECT_EQ(index.addOwner(second), (std::pair<std::uint32_t, std::size_t>{1, 2}));
    EXPECT_EQ(index.addOwner(third), (std::pair<std::uint32_t, std::size_t>{2, 0}));
    EXPECT_EQ(index.ownerCount(), 3u);

    // "b" belongs to owner 0 and "c" to both, so the counts are 2 and 1. The second "c" adds
    // nothing and "x" has no owner.
    EXPECT_EQ(overlaps(index, {"b", "c", "c", "x"}), (std::map<std::uint32_t, std::size_t>{{0, 2}, {1, 1}}));
    // Counts start afresh for every list.
    EXPECT_EQ(overlaps(index, {"d"}), (std::map<std::uint32_t, std::size_t>{{1, 1}}));
    EXPECT_TRUE(overlaps(index, {"x", "y"}).empty());
    EXPECT_TRUE(overlaps(index, {}).empty());
}

TEST(URIOwnerIndex, GrowsPastTheRoomItWasGiven)
{
    std::vector<std::vector<std::string>> owners;
    for (int o = 0; o < 50; ++o) {
        owners.emplace_back();
        for (int i = 0; i < 20; ++i)
            owners.back().push_back("u" + std::to_string(o * 10 + i)); // neighbours share ten uris
    }
    // Starts with no room at all, so adding the owners has to make the index grow.
    URIOwnerIndex index(0);
    for (const auto& uris : owners)
        EXPECT_EQ(index.addOwner(uris).second, 20u);
    // Owner 7 holds u70 to u89. Owner 6 ends at u79 and owner 8 starts at u80, so each shares ten;
    // owners further off share none and aren't visited.
    const auto found = overlaps(index, owners[7]);
    EXPECT_EQ(found, (std::map<std::uint32_t, std::size_t>{{6, 10}, {7, 20}, {8, 10}}));
}
