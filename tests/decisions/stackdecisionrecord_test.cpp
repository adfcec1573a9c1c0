/*
 * Checks the value rules behind a decision on a stack of photos: when two decisions are equal, how
 * a stack's key is built from its uris, and which members a record rejects. Decisions compare by
 * kind and, for a custom keep, by the set of kept uris, whereas the key keeps repeated uris. The
 * rejected members follow from the record's decision, its recommended uris and an optional
 * favourite test that can save a photo from rejection.
 */
#include "decisions/stackdecisionrecord.h"

#include <gtest/gtest.h>

#include "decisions/decisionfixtures.h"

namespace pq::decisions {
namespace {

using testing::folderPhoto;

TEST(StackDecision, EqualityTable)
{
    struct Case {
        StackDecision a;
        StackDecision b;
        bool equal;
    };
    const Case cases[] = {
        {StackDecision::customKeep({"a", "b"}), StackDecision::customKeep({"b", "a", "a"}), true},
        {StackDecision::customKeep({}), StackDecision::keepAll(), false},
        {StackDecision::customKeep({}), StackDecision::pending(), false},
        {StackDecision::customKeep({"a"}), StackDecision::customKeep({"a", "b"}), false},
        {StackDecision::keepAll(), StackDecision::keepAll(), true},
        {StackDecision::skipped(), StackDecision::acceptedRecommended(), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.a == c.b, c.equal);
}

TEST(StackKey, SortedAndJoined)
{
    EXPECT_EQ(stackKeyOfURIs({"b", "a", "c"}), "a|b|c");
    EXPECT_EQ(stackKeyOfURIs({"a"}), "a");
    EXPECT_EQ(stackKeyOfURIs({}), "");
    // Sorting leaves repeats in place, so b, a, b gives a|b|b and not a|b.
    EXPECT_EQ(stackKeyOfURIs({"b", "a", "b"}), "a|b|b");
    EXPECT_EQ(stackKey(sources::DedupAssetList{folderPhoto("2"), folderPhoto("1")}), "file:1|file:2");
}

TEST(StackDecisionRecord, RejectedMembers)
{
    const auto a = folderPhoto("a");
    const auto b = folderPhoto("b");
    const auto c = folderPhoto("c");
    StackDecisionRecord record;
    record.members = {a, b, c};
    record.recommendedURIs = {"file:a"};

    for (auto decision : {StackDecision::pending(), StackDecision::skipped(), StackDecision::keepAll()}) {
        record.decision = decision;
        EXPECT_TRUE(record.rejectedMembers().empty());
    }

    // Members without an analysis record are not favourites.
    record.decision = StackDecision::acceptedRecommended();
    EXPECT_EQ(record.rejectedMembers(), (sources::DedupAssetList{b, c}));
    const auto bIsFavorite = [&](const sources::DedupAsset& member) { return member.uri() == b->uri(); };
    // b is not recommended, yet the favourite test takes it off the list, leaving c.
    EXPECT_EQ(record.rejectedMembers(bIsFavorite), (sources::DedupAssetList{c}));

    record.recommendedURIs = {"file:a", "file:b", "file:c"};
    EXPECT_TRUE(record.rejectedMembers(bIsFavorite).empty());

    // A listed uri that is no member keeps nobody.
    record.decision = StackDecision::customKeep({"file:x"});
    // b is absent here because it is a favourite, not because of the custom list.
    EXPECT_EQ(record.rejectedMembers(bIsFavorite), (sources::DedupAssetList{a, c}));
}

} // namespace
} // namespace pq::decisions
