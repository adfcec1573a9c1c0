// The review service over a real decision store: ratings given across the
// stacks of a review are taken back newest first, each to what the photo
// had before; a photo taken off a rail loses only what that rail stood for;
// finishing a stack decides by what the review shows, or by the store.
#include "session/reviewservice.h"

#include <gtest/gtest.h>

#include "decisions/decisionfixtures.h"
#include "decisions/reviewdecisionstore.h"
#include "kit/imageinfo.h"
#include "platform/core/manualclock.h"

namespace pq::session {
namespace {

using decisions::Rating;
using decisions::testing::folderPhoto;
using namespace std::chrono_literals;

class ReviewServiceTest : public ::testing::Test {
protected:
    // A rating as the review gives it: into the history, then the store.
    void rate(const std::string& stack, const sources::DedupAssetRef& photo, Rating rating)
    {
        clock.advance(1s);
        review.recordRating({stack, photo->uri(), review.rating(photo->uri()), rating});
        review.rate(photo, rating);
    }

    platform::ManualClock clock;
    decisions::ReviewDecisionStore store{"DEV", clock};
    RatingUndoStack history;
    ReviewService review{{&store}, &history};
    sources::DedupAssetRef a = folderPhoto("a");
    sources::DedupAssetRef b = folderPhoto("b");
};

TEST_F(ReviewServiceTest, UndoTakesRatingsBackNewestFirstAcrossStacks)
{
    rate("s1", a, Rating::Keep);
    rate("s2", b, Rating::Reject);
    rate("s1", a, Rating::Favorite);
    ASSERT_TRUE(history.canUndo());

    struct Step {
        std::string stack;
        std::string uri;
        std::optional<Rating> a;
        std::optional<Rating> b;
    };
    const std::vector<Step> steps{
        {"s1", "file:a", Rating::Keep, Rating::Reject},
        {"s2", "file:b", Rating::Keep, std::nullopt},
        {"s1", "file:a", std::nullopt, std::nullopt},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.uri);
        clock.advance(1s);
        const std::optional<RatingUndoEntry> entry = review.takeNewestRating();
        ASSERT_TRUE(entry);
        EXPECT_EQ(entry->stackItemID, step.stack);
        EXPECT_EQ(entry->assetURI, step.uri);
        review.takeBack(*entry, entry->assetURI == a->uri() ? a : b);
        EXPECT_EQ(store.rating(a->uri()), step.a);
        EXPECT_EQ(store.rating(b->uri()), step.b);
    }
    EXPECT_FALSE(history.canUndo());
    EXPECT_FALSE(review.takeNewestRating());
    EXPECT_TRUE(store.pendingDeleteOrder().empty());
    EXPECT_TRUE(store.pendingKeepOrder().empty());
}

TEST_F(ReviewServiceTest, ARailTakesBackOnlyWhatItStoodFor)
{
    rate("s1", a, Rating::Reject);
    rate("s1", b, Rating::Keep);
    EXPECT_FALSE(review.withdrawKept(a->uri()));
    EXPECT_FALSE(review.withdrawRejected(b->uri()));
    EXPECT_EQ(review.rating(a->uri()), Rating::Reject);
    EXPECT_EQ(review.rating(b->uri()), Rating::Keep);

    EXPECT_TRUE(review.withdrawRejected(a->uri()));
    EXPECT_TRUE(review.withdrawKept(b->uri()));
    EXPECT_FALSE(review.rating(a->uri()));
    EXPECT_FALSE(review.rating(b->uri()));

    // Their ratings leave the history with them.
    review.forgetRatings(a->uri());
    review.forgetRatings(b->uri());
    EXPECT_FALSE(history.canUndo());
}

TEST_F(ReviewServiceTest, FinishingAStackDecidesWhatIsLeftByTheShownRatingsOrTheStore)
{
    const auto analysed = [](const std::string& name) {
        sources::DedupAssetRef photo = folderPhoto(name);
        photo->setImageInfo(kit::ImageInfo{});
        return photo;
    };
    const sources::DedupAssetRef recommended = analysed("r");
    const sources::DedupAssetRef x = analysed("x");
    const sources::DedupAssetRef y = analysed("y");
    // Nothing could be decoded from it: it never goes.
    const sources::DedupAssetRef unread = folderPhoto("u");
    const sources::DedupAssetList members{recommended, x, y, unread};
    using Decided = std::vector<decisions::FinishingDecision>;

    struct Case {
        const char* name;
        // The ratings the review shows; none: the store's decisions.
        std::optional<decisions::StackRatings> shown;
        // Rejected in the store beforehand (elsewhere).
        std::vector<sources::DedupAssetRef> rejectedInStore;
        Decided decided;
    };
    const std::vector<Case> cases{
        {"a stack the review shows untouched", decisions::StackRatings{}, {}, {}},
        {"a stack the review shows one rating of",
         decisions::StackRatings{{"file:x", Rating::Keep}},
         {},
         {{"file:r", Rating::Keep}, {"file:y", Rating::Reject}, {"file:u", Rating::Keep}}},
        {"the store's decisions, none yet",
         std::nullopt,
         {},
         {{"file:r", Rating::Keep}, {"file:x", Rating::Reject}, {"file:y", Rating::Reject}, {"file:u", Rating::Keep}}},
        {"the store's decisions, one made elsewhere",
         std::nullopt,
         {x},
         {{"file:r", Rating::Keep}, {"file:y", Rating::Reject}, {"file:u", Rating::Keep}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        decisions::ReviewDecisionStore here{"DEV", clock};
        for (const auto& photo : c.rejectedInStore)
            here.reject(photo);
        ReviewService::Parts parts;
        parts.decisions = &here;
        const ReviewService service{parts};
        EXPECT_EQ(service.finishingDecisions(members, {"file:r"}, c.shown ? &*c.shown : nullptr), c.decided);
        // Deciding is the caller's: finishing wrote nothing.
        EXPECT_EQ(here.pendingRejectedAssets().size(), c.rejectedInStore.size());
    }
}

// Finishing rates the photos still undecided by the one rule and files the
// stack's decision; a photo decided before keeps its decision.
TEST_F(ReviewServiceTest, FinishingAStackRatesWhatIsUndecidedAndFilesTheStack)
{
    const sources::DedupAssetRef c = folderPhoto("c");
    const sources::DedupAssetRef d = folderPhoto("d");
    kit::ImageInfo analysed;
    analysed.analysisVersion = 2;
    for (const auto& photo : {a, b, c})
        photo->setImageInfo(analysed);
    // d: nothing could be decoded from it.
    rate("s", c, Rating::Favorite);
    const sources::DedupAssetList members{a, b, c, d};

    const auto finished = review.finishStack(members, {a});
    EXPECT_EQ(finished, (std::vector<decisions::FinishingDecision>{
                            {"file:a", Rating::Keep}, {"file:b", Rating::Reject}, {"file:d", Rating::Keep}}));
    EXPECT_EQ(store.rating("file:a"), Rating::Keep);
    EXPECT_EQ(store.rating("file:b"), Rating::Reject);
    EXPECT_EQ(store.rating("file:c"), Rating::Favorite);
    EXPECT_EQ(store.rating("file:d"), Rating::Keep);
    EXPECT_TRUE(store.isStackDecided({"file:a", "file:b", "file:c", "file:d"}));
    // Nothing is left to finish.
    EXPECT_TRUE(review.finishStack(members, {a}).empty());
}

// The review finishes by what it shows: the photos it shows rated stay as
// they are, the others are rated into the review's history under the
// stack's queue item, and the stack's decision is filed over all of it.
TEST_F(ReviewServiceTest, FinishingTheReviewsStackRecordsItsRatingsInTheHistory)
{
    const sources::DedupAssetRef c = folderPhoto("c");
    kit::ImageInfo analysed;
    analysed.analysisVersion = 2;
    for (const auto& photo : {a, b, c})
        photo->setImageInfo(analysed);
    rate("s1", b, Rating::Keep);
    const decisions::StackRatings shown{{"file:b", Rating::Keep}};
    const sources::DedupAssetList members{a, b, c};

    const ReviewService::FinishedStack finished =
        review.finishStack({members, members, {a}, &shown, std::string("s1")});
    EXPECT_FALSE(finished.heldBy);
    EXPECT_EQ(finished.decided,
              (std::vector<decisions::FinishingDecision>{{"file:a", Rating::Keep}, {"file:c", Rating::Reject}}));
    EXPECT_EQ(store.rating("file:c"), Rating::Reject);
    EXPECT_TRUE(store.isStackDecided({"file:a", "file:b", "file:c"}));
    EXPECT_EQ(history.entries(), (std::vector<RatingUndoEntry>{{"s1", "file:b", std::nullopt, Rating::Keep},
                                                               {"s1", "file:a", std::nullopt, Rating::Keep},
                                                               {"s1", "file:c", std::nullopt, Rating::Reject}}));

    // Every photo shown rated: nothing is rated or recorded, and the stack
    // stays filed.
    const decisions::StackRatings all{
        {"file:a", Rating::Keep}, {"file:b", Rating::Keep}, {"file:c", Rating::Reject}};
    EXPECT_TRUE(review.finishStack({members, members, {a}, &all, std::string("s1")}).decided.empty());
    EXPECT_EQ(history.entries().size(), 3u);
    EXPECT_TRUE(store.isStackDecided({"file:a", "file:b", "file:c"}));
}

TEST_F(ReviewServiceTest, WithoutAStoreNothingIsDecidedOrHeld)
{
    ReviewService bare{ReviewService::Parts{}};
    bare.rate(a, Rating::Reject);
    EXPECT_FALSE(bare.rating(a->uri()));
    EXPECT_FALSE(bare.clear(a));
    EXPECT_FALSE(bare.concludeStack({a, b}, {a}));
    EXPECT_FALSE(bare.decisionDependentHoldTitle());
    EXPECT_EQ(bare.reader(), nullptr);
    // Every photo counts as undecided when finishing.
    EXPECT_EQ(bare.finishingDecisions({a}, {"file:a"}),
              (std::vector<decisions::FinishingDecision>{{"file:a", Rating::Keep}}));
    bare.recordRating({"s1", a->uri(), std::nullopt, Rating::Reject});
    EXPECT_FALSE(bare.takeNewestRating());
}

} // namespace
} // namespace pq::session
