/*
 * Drives a review container over a queue, a decision store and in-memory defaults, and checks
 * which compare screen it shows after each move, refresh and undo. The fixture's stack map plays
 * the library: the container asks the resolve callback, so a test changes the library by writing
 * to the map. A move in the queue makes the container replace its screen, and the old one is
 * released by a deferred delete, which a test that watches for it has to flush by hand. Ratings go
 * through a screen into the store and into the queue's undo history, so both still hold them once
 * that screen is gone.
 */
#include "ui/review/stackreviewcontroller.h"

#include <map>

#include <QCoreApplication>
#include <QPointer>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include "platform/core/defaultsstore.h"
#include "platform/core/manualclock.h"
#include "reviewfakes.h"
#include "reviewfixtures.h"

namespace pq::ui::review {
namespace {

using decisions::Rating;

using namespace testing;

class ReviewContainerTest : public ::testing::Test {
protected:
    // Declared before the store, which is constructed from it; members are initialised in the
    // order written here.
    platform::ManualClock clock;
    std::unique_ptr<platform::DefaultsStore> defaults = platform::DefaultsStore::inMemory();
    decisions::ReviewDecisionStore store{"DEV", clock};
    sources::DedupAssetRef a = photo("a", 1000), b = photo("b", 2000), c = photo("c", 3000);
    sources::DedupAssetRef d = photo("d", 4000), e = photo("e", 5000);
    // An entry set to nullopt means a known stack whose photos are gone, while a missing key means
    // an id nothing was ever stored for. The resolver answers nullopt to both.
    std::map<std::string, std::optional<kit::DuplicateStack>> stacks{{"s1", stackOf({a, b, c}, {a})},
                                                                     {"s2", stackOf({d, e}, {d})}};
    // Counts calls to the resolver, so a test can tell "resolved to nothing" from "never asked".
    int resolved = 0;
    int finished = 0;

    // Builds a container that owns its queue but only points at the fixture's store, defaults and
    // clock, and whose callbacks capture the fixture. It must therefore be destroyed before the
    // fixture, which holds as long as each test keeps it in a local variable.
    std::unique_ptr<StackReviewController> make(std::vector<std::string> ids, std::optional<std::string> start = std::nullopt)
    {
        std::vector<StackQueueItem> items;
        // The items carry an empty member list on purpose: the photos a screen shows have to come
        // from the resolved stack.
        for (const auto& id : ids)
            items.push_back(StackQueueItem{id, {}, false, std::nullopt});
        ReviewServices services;
        services.decisions = &store;
        services.defaults = defaults.get();
        services.clock = &clock;
        auto resolve = [this](const StackQueueItem& item) -> std::optional<kit::DuplicateStack> {
            ++resolved;
            const auto found = stacks.find(item.id);
            // Returns a copy, so a later write to the map reaches a screen only when the container
            // resolves again.
            return found == stacks.end() ? std::nullopt : found->second;
        };
        return std::make_unique<StackReviewController>(std::make_unique<StackReviewQueue>(std::move(items), start),
                                                       std::move(services), resolve, [this] { ++finished; },
                                                       kit::BrowserListFilter::everything);
    }
};

TEST_F(ReviewContainerTest, AnEmptyQueueIsUnavailableAtOnce)
{
    auto review = make({});
    EXPECT_TRUE(review->unavailable());
    EXPECT_EQ(review->compare(), nullptr);
    EXPECT_EQ(review->compareID(), QString());
    // With no current item there is no id to look up, so the resolver must not be called at all.
    EXPECT_EQ(resolved, 0);
}

TEST_F(ReviewContainerTest, ANewCurrentStackGetsANewCompareScreen)
{
    auto review = make({"s1", "s2"});
    // A QPointer turns null when its object is deleted, which is how the test later sees the old
    // screen go.
    QPointer<StackCompareController> first = review->compare();
    ASSERT_TRUE(first);
    EXPECT_EQ(review->compareID(), QStringLiteral("s1"));
    EXPECT_EQ(first->model().memberURIs(), (QStringList{"a", "b", "c"}));
    QSignalSpy changed(review.get(), &StackReviewController::compareChanged);

    ASSERT_TRUE(review->queue().move(1));
    ASSERT_EQ(changed.count(), 1);
    StackCompareController* second = review->compare();
    ASSERT_NE(second, nullptr);
    // The old screen is still alive here, its deletion being deferred, so the new one cannot have
    // been given the same address by chance.
    EXPECT_NE(second, first.data());
    EXPECT_EQ(second->stackItemID(), "s2");
    EXPECT_EQ(second->model().memberURIs(), (QStringList{"d", "e"}));
    // The old screen goes once the event loop turns (it may be inside one of
    // its own operations).
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());

    // Back to s1: a fresh model again, with its focus from the start.
    ASSERT_TRUE(review->queue().move(-1));
    EXPECT_EQ(review->compare()->stackItemID(), "s1");
    EXPECT_EQ(review->compare()->model().rail()->focusedMemberURI(), QStringLiteral("a"));
}

TEST_F(ReviewContainerTest, TheSameStackKeepsItsScreenWhateverTheLibraryNowSays)
{
    auto review = make({"s1", "s2"});
    StackCompareController* shown = review->compare();
    // Moves the focus from a to b. A rebuilt model would start at a again, so the focus shows
    // whether the screen survived the refreshes.
    shown->model().rail()->stepFocus(1, false);
    stacks["s1"] = stackOf({a, b}, {b});

    review->refresh();
    review->refresh();
    EXPECT_EQ(review->compare(), shown);
    EXPECT_EQ(shown->model().memberURIs(), (QStringList{"a", "b", "c"}));
    EXPECT_EQ(shown->model().rail()->focusedMemberURI(), QStringLiteral("b"));
    // Selecting the current stack changes nothing either.
    EXPECT_TRUE(review->queue().select("s1"));
    EXPECT_EQ(review->compare(), shown);
}

TEST_F(ReviewContainerTest, AStackWhosePhotosAreGoneIsUnavailableUntilItResolvesAgain)
{
    // Starts in the middle of three items: s2 loses and regains its photos, and the last id has no
    // entry in the map for the final step.
    auto review = make({"s1", "s2", "nowhere"}, "s2");
    ASSERT_FALSE(review->unavailable());
    QPointer<StackCompareController> before = review->compare();
    const auto kept = stacks["s2"];
    stacks["s2"] = std::nullopt;
    review->refresh();
    EXPECT_TRUE(review->unavailable());
    EXPECT_EQ(review->compare(), nullptr);

    stacks["s2"] = kept;
    review->refresh();
    ASSERT_FALSE(review->unavailable());
    // The earlier screen is either still waiting for deletion, with its own address, or gone,
    // which makes the pointer null. The comparison holds in both cases only for a newly made
    // screen.
    EXPECT_NE(review->compare(), before.data());

    // An item no stack resolves for.
    ASSERT_TRUE(review->queue().move(1));
    EXPECT_TRUE(review->unavailable());
}

TEST_F(ReviewContainerTest, UndoAcrossStacksOpensThatStackOnTheUndonePhoto)
{
    auto review = make({"s1", "s2"});
    // Set on the container and not on a screen, so that the screen made later for s2 can be
    // checked for having inherited it.
    review->setReduceMotion(true);
    review->compare()->model().setCenterMode(StackCenterMode::flip);
    // The first rating falls on a and the focus moves on, so the second falls on b. The history
    // then holds a's reject below b's keep.
    review->compare()->rateFocusedPhoto(Rating::Reject);
    review->compare()->rateFocusedPhoto(Rating::Keep);
    ASSERT_TRUE(review->queue().move(1));
    StackCompareController* inS2 = review->compare();
    ASSERT_EQ(inS2->stackItemID(), "s2");
    EXPECT_TRUE(inS2->presentation()->reduceMotion());

    // The newest entry is b's keep in s1.
    inS2->undoLastRating();

    StackCompareController* back = review->compare();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->stackItemID(), "s1");
    EXPECT_EQ(back->model().rail()->focusedMemberURI(), QStringLiteral("b"));
    EXPECT_EQ(back->model().rating("b"), std::nullopt);
    // a is still rejected: the store's decision seeded the new model.
    EXPECT_EQ(back->model().rating("a"), Rating::Reject);
    // The hand-over was taken.
    EXPECT_EQ(review->queue().pendingFocusURI(), std::nullopt);
    // Undoing b's keep leaves a "withdrawn" record in the store and does not erase b, while a's
    // earlier reject is untouched.
    EXPECT_EQ(decisionsOf(store), (std::map<std::string, std::string>{{"a", "rejected"}, {"b", "withdrawn"}}));
}

TEST_F(ReviewContainerTest, UndoingARejectInAnotherStackSeedsItsModelRejected)
{
    auto review = make({"s1", "s2"});
    review->setReduceMotion(true);
    auto* first = review->compare();
    first->model().setCenterMode(StackCenterMode::flip);
    first->rateFocusedPhoto(Rating::Reject);
    // a was rejected, then kept elsewhere: the newest entry says it was
    // rejected before.
    review->queue().undoStack().pushRating(RatingUndoEntry{"s1", "a", Rating::Reject, Rating::Keep});
    // Brings the store in line with the entry. Without it the store would still say rejected, and
    // the final check would pass even if the undo restored nothing.
    store.keep(a, false);
    ASSERT_TRUE(review->queue().move(1));

    review->compare()->undoLastRating();

    ASSERT_EQ(review->compare()->stackItemID(), "s1");
    EXPECT_EQ(review->compare()->model().rating("a"), Rating::Reject);
}

TEST_F(ReviewContainerTest, DeletingTheReviewTakesItsScreensFirst)
{
    auto review = make({"s1", "s2"});
    ASSERT_TRUE(review->queue().move(1));
    // A replaced screen still waits for its deletion.
    review.reset();
    // Flushes the deferred delete left over from the move. Had the replaced screen outlived the
    // container, it would be destroyed here, after the queue and services it worked with.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // There is no value to compare: the test passes when neither the reset nor the flush crashes.
    SUCCEED();
}

} // namespace
} // namespace pq::ui::review
