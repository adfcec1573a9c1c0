/*
 * Checks how make() builds a local-to-cloud map and its reverse from one lookup call, using fake
 * lookups that count or record what they are asked.
 */
#include "decisions/photoscloudidentitysnapshot.h"

#include <gtest/gtest.h>

namespace pq::decisions {
namespace {

using Answers = std::vector<std::pair<std::string, std::optional<std::string>>>;

TEST(PhotosCloudIdentitySnapshot, NothingToAskGivesTheEmptySnapshotWithoutAsking)
{
    int calls = 0;
    const PhotosCloudIdentitySnapshot::CloudIdentifierLookup lookup = [&](const std::vector<std::string>&) {
        ++calls;
        return Answers{};
    };
    EXPECT_EQ(PhotosCloudIdentitySnapshot::make({}, lookup), PhotosCloudIdentitySnapshot::empty());
    // Empty strings are no identifiers, so a list of nothing else must not reach the lookup.
    EXPECT_EQ(PhotosCloudIdentitySnapshot::make({"", ""}, lookup), PhotosCloudIdentitySnapshot::empty());
    // The fake answers nothing, so equal snapshots alone would not show that it was left alone;
    // the count does.
    EXPECT_EQ(calls, 0);
    // Without a photo library: local and metadata wires only.
    EXPECT_EQ(PhotosCloudIdentitySnapshot::make({"A"}, {}), PhotosCloudIdentitySnapshot::empty());
    // Compares addresses: each call must return the same shared object.
    EXPECT_EQ(&PhotosCloudIdentitySnapshot::empty(), &PhotosCloudIdentitySnapshot::empty());
}

TEST(PhotosCloudIdentitySnapshot, BothMapsFromOneCall)
{
    std::vector<std::vector<std::string>> asked;
    const auto lookup = [&](const std::vector<std::string>& ids) {
        asked.push_back(ids);
        return Answers{{"A", "CA"}, {"B", std::nullopt}, {"C", ""}, {"D", "CD"}, {"E", "CA"}};
    };
    // Seven entries go in; the empty one and the repeated A drop out, leaving five in order of
    // first appearance.
    const auto snapshot = PhotosCloudIdentitySnapshot::make({"A", "", "B", "A", "C", "D", "E"}, lookup);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], (std::vector<std::string>{"A", "B", "C", "D", "E"}));
    // B has no answer and C an empty one, so neither gets an entry.
    EXPECT_EQ(snapshot.cloudTokenByLocal, (storage::CloudIdentifierMap{{"A", "CA"}, {"D", "CD"}, {"E", "CA"}}));
    // Two local identifiers with one cloud identifier: one of them is kept.
    EXPECT_EQ(snapshot.localByCloudToken.size(), 2u);
    EXPECT_EQ(snapshot.localByCloudToken.at("CD"), "D");
    EXPECT_TRUE(snapshot.localByCloudToken.at("CA") == "A" || snapshot.localByCloudToken.at("CA") == "E");
}

} // namespace
} // namespace pq::decisions
