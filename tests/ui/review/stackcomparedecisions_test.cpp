/*
 * Checks that the compare model, the decision store and the review service agree about the photos
 * of one stack: what finishing fills in, when a decision for the whole stack is written, and what
 * happens when photos leave or the store changes from elsewhere. A rating goes into the store
 * first and is then shown by the model. Finishing asks the service for the photos still unrated,
 * stores its answers and then updates the model. Concluding reads the finished ratings and writes
 * the stack's decision, or nothing while a photo is undecided. Changes made directly in the store
 * are picked up through the Qt event loop.
 */
#include "ui/review/stackcomparemodel.h"

#include <algorithm>

#include <QCoreApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include "decisions/reviewdecisionstore.h"
#include "platform/core/manualclock.h"
#include "session/reviewservice.h"
#include "ui/review/reviewfakes.h"
#include "ui/review/reviewfixtures.h"
#include "ui/review/stackcompareconclusion.h"

namespace pq::ui::review {
namespace {

using decisions::Rating;

using decisions::StackDecision;
using kit::BrowserListFilter;
using sources::DedupAssetList;
using sources::DedupAssetRef;
using testing::photo;
using testing::recordFlags;
using testing::stackOf;
using testing::urisOf;
using URIs = std::vector<std::string>;
using Decided = std::vector<decisions::FinishingDecision>;

// The stack handed to the review service over this store, as the screen
// hands it.
bool concludeThroughReview(const StackCompareModel& model, decisions::ReviewDecisionStore& store)
{
    // The service exists for this one call and works on the caller's store, so the result outlives
    // it there.
    session::ReviewService review({&store});
    // True if a decision for the stack was written; false leaves the store without a new one.
    return StackCompareConclusion(model).persistDecisions(review);
}

// Works on a copy, for lists whose order is not what the test is about.
URIs sorted(URIs uris)
{
    std::sort(uris.begin(), uris.end());
    return uris;
}

class StackCompareDecisionsTest : public ::testing::Test {
protected:
    std::unique_ptr<StackCompareModel> make(const DedupAssetList& members, const DedupAssetList& recommended = {},
                                            BrowserListFilter filter = BrowserListFilter::everything)
    {
        return makeOver(store, members, recommended, filter);
    }
    // Takes the store as an argument so that each round of a table can use a fresh one. The model
    // keeps following that store, which therefore has to outlive it.
    static std::unique_ptr<StackCompareModel> makeOver(decisions::ReviewDecisionStore& decisions,
                                                       const DedupAssetList& members,
                                                       const DedupAssetList& recommended = {},
                                                       BrowserListFilter filter = BrowserListFilter::everything)
    {
        auto model = StackCompareModel::make(stackOf(members, recommended), filter, &decisions);
        EXPECT_NE(model, nullptr);
        return model;
    }

    // Rates the photos in turn, each focused first, as the screen does: in
    // the store, then shown.
    static void rateAllIn(decisions::ReviewDecisionStore& decisions, StackCompareModel& model,
                          const std::vector<std::pair<DedupAssetRef, Rating>>& ratings)
    {
        for (const auto& [asset, rating] : ratings) {
            // A rating goes to the focused photo. If the focus could not be moved, the next line
            // would rate the wrong one, so the helper stops here.
            ASSERT_TRUE(model.rail()->focus(asset->uri(), false)) << asset->uri();
            testing::rateFocused(decisions, model, rating);
        }
    }
    void rateAll(StackCompareModel& model, const std::vector<std::pair<DedupAssetRef, Rating>>& ratings)
    {
        rateAllIn(store, model, ratings);
    }

    // Finishes the stack as the screen does: the review service's decisions
    // over the ratings shown, into the store, then shown.
    Decided finish(StackCompareModel& model)
    {
        // Passes the ratings shown, so the answer covers only photos without one. It is empty if
        // no photo has been rated at all.
        const Decided decided = session::ReviewService({&store}).finishingDecisions(
            model.members(), model.recommendedURIs(), &model.ratings());
        // Stored before finishStack(), so that the model shows decisions the store already holds.
        for (const auto& [uri, rating] : decided)
            store.rate(model.member(uri), rating);
        model.finishStack();
        return decided;
    }

    platform::ManualClock clock;
    decisions::ReviewDecisionStore store{"DEV", clock};
    // Analysed photos have a record. Without one, finishing would keep them even when they are
    // neither rated nor recommended.
    DedupAssetRef a = testing::analysed(photo("a", 100));
    DedupAssetRef b = testing::analysed(photo("b", 200));
    DedupAssetRef c = testing::analysed(photo("c", 300));
    DedupAssetRef d = testing::analysed(photo("d", 400));
};

TEST_F(StackCompareDecisionsTest, FinishStackDecidesOnlyOnceARatingWasGiven)
{
    auto model = make({a, b, c, d}, {b});
    // Finishing an untouched stack decides nothing, so no photo is rejected just because the
    // screen was passed through.
    EXPECT_TRUE(finish(*model).empty());
    EXPECT_EQ(model->rail()->railMembers().size(), 4u);
    EXPECT_TRUE(model->ratings().empty());

    rateAll(*model, {{d, Rating::Reject}, {c, Rating::Favorite}});
    // The recommended photo is kept, the other one rejected; rated photos
    // stay as they are.
    const Decided decided = finish(*model);
    EXPECT_EQ(decided, (Decided{{"a", Rating::Reject}, {"b", Rating::Keep}}));
    EXPECT_EQ(urisOf(model->keptOrdered()), (URIs{"b", "c"}));
    EXPECT_EQ(urisOf(model->rejectedOrdered()), (URIs{"a", "d"}));
    EXPECT_EQ(model->ratings().at("c"), Rating::Favorite);
    EXPECT_TRUE(model->rail()->railMembers().empty());
    EXPECT_TRUE(model->isFinished());
    // A rejection that comes from finishing hides the photo in the same way as one given by hand.
    EXPECT_TRUE(store.flags(*a).hidden);
    EXPECT_EQ(store.rating(b->uri()), Rating::Keep);

    QSignalSpy rail(model->rail(), &StackCompareRail::railMembersChanged);
    // All four photos are rated by now, so nothing is left to decide and an unchanged rail must
    // not be announced.
    EXPECT_TRUE(finish(*model).empty());
    EXPECT_EQ(rail.count(), 0);
}

TEST_F(StackCompareDecisionsTest, FinishStackKeepsRecommendedAndFavouritePhotos)
{
    auto model = make({a, b, c, d}, {b});
    rateAll(*model, {{a, Rating::Keep}});
    recordFlags(c, false, true); // a record that says favourite, undecided here
    // b is kept as recommended and c because its record says favourite, though only as Keep; d has
    // neither and is rejected. a was rated by hand and is not in the list.
    EXPECT_EQ(finish(*model), (Decided{{"b", Rating::Keep}, {"c", Rating::Keep}, {"d", Rating::Reject}}));
    EXPECT_EQ(urisOf(model->keptOrdered()), (URIs{"c", "b", "a"}));
}

// Nothing could be decoded from a photo without a record: no one has seen
// it, and finishing never sends it away.
TEST_F(StackCompareDecisionsTest, FinishStackKeepsAPhotoWithoutARecord)
{
    // Made without analysed(), so it has no record.
    const DedupAssetRef unread = photo("e", 500);
    auto model = make({a, b, unread}, {b});
    rateAll(*model, {{b, Rating::Keep}});
    // a and e are both unrated and not recommended. Only a has a record, so only a is rejected.
    EXPECT_EQ(finish(*model), (Decided{{"a", Rating::Reject}, {"e", Rating::Keep}}));
}

TEST_F(StackCompareDecisionsTest, PersistDecisionsTable)
{
    struct Case {
        const char* name;
        // One entry per photo, in the order a, b, c.
        std::vector<std::optional<Rating>> ratingsOfABC; // none: left unrated
        bool aRecommended;
        bool written;
        StackDecision expected;
    };
    constexpr auto K = Rating::Keep;
    constexpr auto F = Rating::Favorite;
    constexpr auto X = Rating::Reject;
    // The decision compares the photos kept with those recommended. With a recommended, F X X
    // keeps just a and accepts the recommendation, while X K X keeps b and is a custom choice. If
    // nothing is recommended and nothing kept, both sets are empty, which again counts as
    // accepted. Keeping all three gives keepAll even though only a is recommended.
    const Case cases[] = {
        {"one unrated", {K, std::nullopt, K}, true, false, StackDecision::pending()},
        {"all kept", {K, F, K}, true, true, StackDecision::keepAll()},
        {"the recommendation", {F, X, X}, true, true, StackDecision::acceptedRecommended()},
        {"recommended photo rejected", {X, K, X}, true, true, StackDecision::customKeep({"b"})},
        {"nothing recommended, all rejected", {X, X, X}, false, true, StackDecision::acceptedRecommended()},
        {"nothing recommended, one kept", {X, K, X}, false, true, StackDecision::customKeep({"b"})},
    };
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.name);
        // A store for each row; ratings left from the row before would otherwise show up in the
        // new model.
        decisions::ReviewDecisionStore fresh("DEV", clock);
        DedupAssetList photos{photo("a", 100), photo("b", 200), photo("c", 300)};
        auto model = makeOver(fresh, photos, cs.aRecommended ? DedupAssetList{photos[0]} : DedupAssetList{});
        for (std::size_t i = 0; i < photos.size(); ++i)
            if (cs.ratingsOfABC[i])
                rateAllIn(fresh, *model, {{photos[i], *cs.ratingsOfABC[i]}});
        EXPECT_EQ(concludeThroughReview(*model, fresh), cs.written);
        EXPECT_EQ(fresh.decision(photos), cs.expected);
        // A stack without a stored decision also reads as pending, so the number of entries is
        // what shows that nothing was written.
        EXPECT_EQ(fresh.decisions().size(), cs.written ? 1u : 0u);
    }
}

TEST_F(StackCompareDecisionsTest, PersistDecisionsWritesNothingBeforeAnyRating)
{
    auto model = make({a, b});
    EXPECT_FALSE(concludeThroughReview(*model, store));
    EXPECT_TRUE(store.decisions().empty());
}

TEST_F(StackCompareDecisionsTest, ARecordStoredAsAFavouriteDoesNotOutweighTheStoresRejection)
{
    // Rejected, while the record this photo object holds (stored before)
    // calls it a favourite: the store's decision is what the photo is.
    store.reject(testing::analysed(photo("a", 100)));
    // This a is a different object from the one rejected above but has the same URI, and the store
    // goes by the URI.
    recordFlags(a, false, true);
    auto model = make({a, b});
    // The model takes the rejection from the store when it is made, before any rating is given
    // through it.
    ASSERT_EQ(model->ratings().at("a"), Rating::Reject);
    rateAll(*model, {{b, Rating::Keep}});
    EXPECT_EQ(sorted(StackCompareConclusion(*model).keeperURIs()), URIs{"b"});
    EXPECT_TRUE(concludeThroughReview(*model, store));
    EXPECT_EQ(store.decision({a, b}), StackDecision::customKeep({"b"}));
}

TEST_F(StackCompareDecisionsTest, AllMembersRatedTable)
{
    for (BrowserListFilter filter : kit::BrowserListFilters::allCases) {
        SCOPED_TRACE(std::string(kit::rawValue(filter)));
        decisions::ReviewDecisionStore fresh("DEV", clock);
        auto model = makeOver(fresh, {a, b}, {}, filter);
        rateAllIn(fresh, *model, {{a, Rating::Keep}});
        EXPECT_FALSE(model->allMembersRated());
        rateAllIn(fresh, *model, {{b, Rating::Reject}});
        // Both photos are rated in every round. Under any other filter the model must not claim
        // that the whole stack is done.
        EXPECT_EQ(model->allMembersRated(), filter == BrowserListFilter::everything);
    }
}

TEST_F(StackCompareDecisionsTest, CommittedPhotosLeaveTheModelAndAreNotStagedAgain)
{
    auto model = make({a, b, c}, {a});
    rateAll(*model, {{a, Rating::Keep}, {b, Rating::Reject}, {c, Rating::Keep}});
    ASSERT_TRUE(concludeThroughReview(*model, store));
    ASSERT_EQ(store.pendingDeleteOrder(), URIs{"b"});

    // The commit carries b away.
    store.forgetCommitted({"b"});
    QSignalSpy members(model.get(), &StackCompareModel::membersChanged);
    // Takes b out of the members, the order, the ratings and the stack itself in one step, with a
    // single signal.
    model->removeMembers({"b"});
    EXPECT_EQ(members.count(), 1);
    EXPECT_EQ(urisOf(model->members()), (URIs{"a", "c"}));
    EXPECT_EQ(urisOf(model->preferredOrder()), (URIs{"a", "c"}));
    EXPECT_TRUE(model->rejectedOrdered().empty());
    EXPECT_FALSE(model->ratings().contains("b"));
    EXPECT_EQ(urisOf(model->stack().members()), (URIs{"a", "c"}));
    EXPECT_TRUE(model->isFinished());
    EXPECT_EQ(model->decisionSummaryText(), QStringLiteral("2 kept \u00B7 0 rejected"));

    // Concluding again covers only a and c. Both are kept, so the decision is now keepAll, and b
    // is not queued for deletion a second time.
    EXPECT_TRUE(concludeThroughReview(*model, store));
    EXPECT_TRUE(store.pendingDeleteOrder().empty());
    EXPECT_EQ(store.decision({a, c}), StackDecision::keepAll());

    // A URI the model does not have changes nothing, so the count stays at 1.
    model->removeMembers({"zzz"});
    EXPECT_EQ(members.count(), 1);
}

TEST_F(StackCompareDecisionsTest, RemovingTheBestPickAndTheFocusedPhoto)
{
    auto model = make({a, b, c}, {c}); // c a b
    model->rail()->focus("a", false);
    // c is the best pick and a has the focus; b, the only photo left, has to take over both
    // places.
    model->removeMembers({"c", "a"});
    EXPECT_EQ(model->bestPick()->uri(), "b");
    // b becomes the best pick only by being first; the recommendation of c does not pass to it.
    EXPECT_TRUE(model->recommendedURIs().empty());
    EXPECT_EQ(urisOf(model->rail()->railMembers()), URIs{"b"});
    EXPECT_EQ(model->rail()->focusedMember()->uri(), "b");
    EXPECT_FALSE(model->isFinished());

    model->removeMembers({"b"});
    EXPECT_EQ(model->bestPick(), nullptr);
    EXPECT_TRUE(model->rail()->railMembers().empty());
    // The rail is empty here as it is for a finished stack, but a stack without photos does not
    // count as finished.
    EXPECT_FALSE(model->isFinished());
    EXPECT_FALSE(concludeThroughReview(*model, store));
}

TEST_F(StackCompareDecisionsTest, FollowsDecisionsMadeElsewhereAndConcludesWithThem)
{
    auto model = make({a, b, c, d}, {d}); // d a b c
    rateAll(*model, {{a, Rating::Keep}, {b, Rating::Keep}});
    model->rail()->focus("c", false);

    // Another machine rejects b, withdraws a and keeps d.
    store.reject(b);
    store.clear(a);
    // The second argument makes this keep a favourite, as the ratings below show.
    store.keep(d, true);
    QSignalSpy ratings(model.get(), &StackCompareModel::ratingsChanged);
    QCoreApplication::processEvents();
    // Three changes in the store reach the model in one round of the event loop and give one
    // signal.
    EXPECT_EQ(ratings.count(), 1);
    EXPECT_EQ(model->ratings(), (StackCompareModel::Ratings{{"b", Rating::Reject}, {"d", Rating::Favorite}}));
    EXPECT_EQ(urisOf(model->rail()->railMembers()), (URIs{"a", "c"}));
    // a comes back to the rail ahead of c, but the focus stays with the photo and not with its
    // position.
    EXPECT_EQ(model->rail()->focusedMember()->uri(), "c");
    EXPECT_EQ(urisOf(model->keptOrdered()), URIs{"d"});
    EXPECT_EQ(urisOf(model->rejectedOrdered()), URIs{"b"});
    // An undo entry now records what the photo really has.
    EXPECT_EQ(model->rating("b"), Rating::Reject);

    // Nothing is concluded while a is undecided, and the conclusion takes
    // the store's decisions, not an older view of them.
    EXPECT_FALSE(concludeThroughReview(*model, store));
    EXPECT_EQ(decisionsOf(store).at("a"), "withdrawn");
    rateAll(*model, {{a, Rating::Keep}, {c, Rating::Reject}});
    EXPECT_TRUE(concludeThroughReview(*model, store));
    // d alone was recommended, and a is kept besides it, so this is a custom choice and not the
    // accepted recommendation.
    EXPECT_EQ(store.decision({a, b, c, d}), StackDecision::customKeep({"a", "d"}));
    EXPECT_EQ(store.rating("b"), Rating::Reject);

    QCoreApplication::processEvents();
    // One signal for the changes from outside and one each for rating a and c. This round finds
    // the model up to date and adds none.
    EXPECT_EQ(ratings.count(), 3);
}

} // namespace
} // namespace pq::ui::review
