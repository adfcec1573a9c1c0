/*
 * Checks how the ratings of a stack's photos turn into one stack decision, and how the review
 * store records ratings and files that decision. The rule is run directly through stackOutcome
 * and, for cases without a separately marked favourite, again through concludeStack on a store
 * given the same ratings, so both must agree. A photo without a rating leaves the stack undecided.
 * Other tests cover the flags and the delete queue that ratings lead to, and the conversion
 * between ratings and their stored numbers.
 */
#include "decisions/stackoutcome.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include "decisions/decisionfixtures.h"
#include "decisions/reviewdecisionstore.h"

namespace pq::decisions {
namespace {

using testing::isFavorite;
using testing::isHidden;
using R = Rating;

class StackOutcomeTest : public testing::StoreWithThreePhotos {
protected:
    // The stack a, b, c with a recommended.
    sources::DedupAssetList members() const { return {a, b, c}; }
    sources::DedupAssetList recommended() const { return {a}; }
};

TEST_F(StackOutcomeTest, TheStoreFilesTheDecisionOfACompleteStackOnly)
{
    struct Case {
        const char* name;
        StackRatings ratings;
        // b is a favourite whatever its rating (the rule's own question).
        bool bMarkedFavorite = false;
        // Empty when no decision may be filed: with a kept and b rejected but c unrated, the
        // outcome stays open.
        std::optional<StackDecision> filed;
    };
    // With a recommended, keeping a and rejecting b and c is an accepted recommendation, keeping
    // all three is a keep-all, and the other complete mixes name their keepers. Keep and Favorite
    // both count as keeping.
    const std::vector<Case> cases{
        {"every photo kept", {{"file:a", R::Keep}, {"file:b", R::Favorite}, {"file:c", R::Keep}}, false,
         StackDecision::keepAll()},
        {"the recommended kept, the others rejected",
         {{"file:a", R::Favorite}, {"file:b", R::Reject}, {"file:c", R::Reject}}, false,
         StackDecision::acceptedRecommended()},
        {"another keeper", {{"file:a", R::Keep}, {"file:b", R::Keep}, {"file:c", R::Reject}}, false,
         StackDecision::customKeep({"file:a", "file:b"})},
        {"the recommended rejected", {{"file:a", R::Reject}, {"file:b", R::Reject}, {"file:c", R::Keep}}, false,
         StackDecision::customKeep({"file:c"})},
        {"a rejected favourite is still a keeper",
         {{"file:a", R::Keep}, {"file:b", R::Reject}, {"file:c", R::Reject}}, true,
         StackDecision::customKeep({"file:a", "file:b"})},
        {"a photo not yet rated", {{"file:a", R::Keep}, {"file:b", R::Reject}}, false, std::nullopt},
        {"nothing rated", {}, false, std::nullopt},
    };
    for (const Case& c_ : cases) {
        SCOPED_TRACE(c_.name);
        platform::ManualClock caseClock;
        // A store per case keeps the ratings and decisions of one case out of the next.
        ReviewDecisionStore fresh("DEV", caseClock);
        const auto pa = testing::folderPhoto("a");
        const auto pb = testing::folderPhoto("b");
        const auto pc = testing::folderPhoto("c");
        for (const auto& photo : {pa, pb, pc})
            if (const auto it = c_.ratings.find(photo->uri()); it != c_.ratings.end())
                fresh.rate(photo, it->second);
        // Compares addresses, so it holds only if the rule hands over the very assets of the list
        // and not copies. The name hides the helper of the same name that the flags test below
        // uses.
        const FavoriteTest isFavorite = [&](const sources::DedupAsset& member) {
            return c_.bMarkedFavorite && &member == pb.get();
        };
        EXPECT_EQ(stackOutcome({pa, pb, pc}, {pa}, c_.ratings, isFavorite), c_.filed);
        // The store's favourites are its own ratings'.
        if (c_.bMarkedFavorite)
            continue;
        // The ratings are the store's own; handed over in another order than
        // the review's: the rule orders them itself.
        EXPECT_EQ(fresh.concludeStack({pc, pa, pb}, {pa}), c_.filed.has_value());
        if (c_.filed) {
            EXPECT_EQ(fresh.decision({pa, pb, pc}), *c_.filed);
            EXPECT_TRUE(fresh.isStackDecided({"file:a", "file:b", "file:c"}));
        } else {
            // An open stack must leave no decision behind in the store.
            EXPECT_TRUE(fresh.decisions().empty());
        }
    }
}

TEST_F(StackOutcomeTest, RatingRecordsThePhotoAndItsFlags)
{
    store.rate(a, R::Favorite);
    store.rate(b, R::Keep);
    store.rate(c, R::Reject);
    EXPECT_EQ(store.keepRatings().at("file:a"), R::Favorite);
    EXPECT_EQ(store.keepRatings().at("file:b"), R::Keep);
    // A rejected photo is queued for deletion; the kept ones, a and b, are not.
    EXPECT_EQ(store.pendingDeleteOrder(), (std::vector<std::string>{"file:c"}));
    EXPECT_TRUE(isFavorite(store, *a));
    EXPECT_FALSE(isFavorite(store, *b));
    EXPECT_FALSE(isHidden(store, *b));
    EXPECT_TRUE(isHidden(store, *c));
    // The files keep their numbers.
    EXPECT_EQ(store.liveAssetDecisions().at("file:a").rating.stored(), 1);
    EXPECT_EQ(store.liveAssetDecisions().at("file:b").rating.stored(), 0);
    EXPECT_EQ(store.liveAssetDecisions().at("file:c").rating.stored(), -1);

    // Taking a keep back takes the flags with it.
    store.clearKeep("file:a");
    EXPECT_EQ(store.flags(*a), PhotoFlags{});
}

TEST(RatingTest, StoredNumbersConvertBothWays)
{
    for (const Rating rating : {R::Reject, R::Keep, R::Favorite})
        EXPECT_EQ(ratingFromStored(storedRating(rating)), rating);
    EXPECT_EQ(storedRating(R::Reject), -1);
    EXPECT_EQ(storedRating(R::Keep), 0);
    EXPECT_EQ(storedRating(R::Favorite), 1);
    // Numbers outside -1 to 1, and a missing number, give no rating rather than the nearest one.
    EXPECT_EQ(ratingFromStored(2), std::nullopt);
    EXPECT_EQ(ratingFromStored(-2), std::nullopt);
    EXPECT_EQ(ratingFromStored(std::optional<int>()), std::nullopt);
}

} // namespace
} // namespace pq::decisions
