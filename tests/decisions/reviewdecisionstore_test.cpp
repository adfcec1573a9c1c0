/*
 * Takes a decision store through ratings, stacks, commits, loading, signals and saving, and checks
 * that its lists, flags and records agree after each change. Ratings given by hand and those
 * following from a stack both become decisions on single photos, numbered in sequence, and the
 * keep and delete orders read them newest first. Withdrawing one leaves a tombstone and reopens
 * the stacks the photo was in. An envelope given to applyEnvelope() replaces what the store held.
 * Time moves when a test advances the manual clock, and signals arrive when it runs the event
 * loop.
 */
#include "decisions/reviewdecisionstore.h"

#include <algorithm>

#include <QCoreApplication>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include "decisions/decisionfilestest.h"
#include "decisions/decisionfixtures.h"
#include "decisions/liveenvelope.h"
#include "kit/reviewplan.h"
#include "platform/core/manualclock.h"

namespace pq::decisions {
namespace {

using testing::folderPhoto;
using testing::isFavorite;
using testing::isHidden;
using testing::storedWithRating;
using namespace std::chrono_literals;

using Order = std::vector<std::string>;

// Supplies the store, its manual clock and the photos a, b and c, whose uris are file:a, file:b
// and file:c. GoogleTest builds the fixture anew for each test, so no decision carries over.
class ReviewDecisionStoreTest : public testing::StoreWithThreePhotos {};

// Moves photos between kept, rejected and undecided, and checks that a photo leaves one list as it
// enters the other.
TEST_F(ReviewDecisionStoreTest, KeepRejectClearTable)
{
    // a is kept first and b second, so the order reads b, a.
    store.keep(a, false);
    store.keep(b, true);
    EXPECT_EQ(store.pendingKeepOrder(), (Order{"file:b", "file:a"}));
    EXPECT_EQ(store.keepRatings().at("file:b"), Rating::Favorite);
    EXPECT_TRUE(store.isAssetDecided("file:a"));
    // Remembered to show below that rejecting the same photo takes a new, higher number. The
    // orders are sorted by it, so a reused number would leave a changed photo in its old place.
    const std::uint64_t keptSeq = store.liveAssetDecisions().at("file:a").seq;

    store.reject(a);
    EXPECT_EQ(store.pendingKeepOrder(), (Order{"file:b"}));
    EXPECT_EQ(store.pendingDeleteOrder(), (Order{"file:a"}));
    EXPECT_GT(store.liveAssetDecisions().at("file:a").seq, keptSeq);
    EXPECT_TRUE(isHidden(store, *a));
    EXPECT_EQ(store.rejectedAssets(), (sources::DedupAssetList{a}));
    // The argument narrows the list to the given uris. b is kept, so it yields no rejected photo,
    // while a set naming both a and b yields a.
    const ReviewDecisionStore::URISet onlyB{"file:b"};
    EXPECT_TRUE(store.rejectedAssets(onlyB).empty());
    // A plain set and the same set wrapped in an optional must mean the same filter.
    EXPECT_EQ(store.rejectedAssets(std::optional(onlyB)), store.rejectedAssets(onlyB));
    EXPECT_EQ(store.rejectedAssets(ReviewDecisionStore::URISet{"file:a", "file:b"}), (sources::DedupAssetList{a}));

    // Takes a out of the rejected photos and puts it in front of b, as the newest decision.
    store.keep(a, true);
    EXPECT_EQ(store.pendingKeepOrder(), (Order{"file:a", "file:b"}));
    EXPECT_TRUE(store.pendingDeleteOrder().empty());
    EXPECT_EQ(store.keptAssets(std::nullopt), (sources::DedupAssetList{a, b}));
    EXPECT_EQ(store.keptAssets(ReviewDecisionStore::URISet{"file:b"}), (sources::DedupAssetList{b}));
    // An empty set lets no photo through, whereas nullopt above means no filter at all. Confusing
    // the two would turn an empty selection into everything.
    EXPECT_TRUE(store.keptAssets(ReviewDecisionStore::URISet{}).empty());

    // Withdrawing what is not there changes nothing.
    const auto before = store.liveAssetDecisions();
    // a is kept rather than rejected, and c has no decision. Neither call may add a tombstone or
    // use up a sequence number, which the comparison with the copied map would show.
    EXPECT_FALSE(store.clearReject("file:a"));
    EXPECT_EQ(store.clearKeep("file:c"), nullptr);
    EXPECT_EQ(store.liveAssetDecisions(), before);

    // Hands back the photo that was withdrawn, where the call for c gave null.
    EXPECT_EQ(store.clearKeep("file:a"), a);
    EXPECT_TRUE(store.isTombstoned("file:a"));
    EXPECT_FALSE(store.isAssetDecided("file:a"));

    store.reject(c);
    EXPECT_TRUE(store.clearReject("file:c"));
    EXPECT_FALSE(store.isAssetDecided("file:c"));
    EXPECT_EQ(store.flags(*c), PhotoFlags{});
}

// Reads ratings one by one and for several photos at once.
TEST_F(ReviewDecisionStoreTest, ARatingIsTheLiveDecisionUnlessWithdrawn)
{
    EXPECT_EQ(store.rating("file:a"), std::nullopt);
    store.rate(a, Rating::Favorite);
    store.rate(b, Rating::Reject);
    store.rate(c, Rating::Keep);
    EXPECT_EQ(store.rating("file:a"), Rating::Favorite);
    EXPECT_EQ(store.rating("file:b"), Rating::Reject);
    EXPECT_EQ(store.ratings({a, b}), (StackRatings{{"file:a", Rating::Favorite}, {"file:b", Rating::Reject}}));
    store.clearKeep("file:c");
    EXPECT_EQ(store.rating("file:c"), std::nullopt);
    // A withdrawn photo is left out of the result instead of being listed without a rating.
    EXPECT_EQ(store.ratings({c}), StackRatings{});
}

TEST_F(ReviewDecisionStoreTest, ClearWithdrawsWhateverThePhotoHasAndItsFlagsWithIt)
{
    // One starting state and whether clear() should report that it withdrew something.
    struct Case {
        const char* name;
        std::optional<Rating> before;
        bool withdrawn;
    };
    const Case cases[] = {
        {"kept", Rating::Keep, true},
        {"a favourite", Rating::Favorite, true},
        {"rejected", Rating::Reject, true},
        {"undecided", std::nullopt, false},
    };
    // Named c_ because c is already a photo of the fixture.
    for (const Case& c_ : cases) {
        SCOPED_TRACE(c_.name);
        platform::ManualClock caseClock;
        ReviewDecisionStore fresh("DEV", caseClock);
        // The photo is rated through this object and cleared through the other. Both have the uri
        // file:p, so the store must go by uri and not by object.
        const auto held = folderPhoto("p");
        // The review's own object of the same photo, its record stored
        // while the photo was so decided.
        const auto shown = folderPhoto("p");
        if (c_.before) {
            fresh.rate(held, *c_.before);
            storedWithRating(shown, storedRating(*c_.before));
            EXPECT_EQ(fresh.flags(*held), fresh.flags(*shown));
        }
        // True just when there was a rating to withdraw.
        EXPECT_EQ(fresh.clear(shown), c_.withdrawn);
        EXPECT_EQ(fresh.rating("file:p"), std::nullopt);
        // An undecided photo gets no tombstone, since there was no decision to mark as withdrawn.
        EXPECT_EQ(fresh.isTombstoned("file:p"), c_.withdrawn);
        EXPECT_TRUE(fresh.pendingKeepOrder().empty());
        EXPECT_TRUE(fresh.pendingDeleteOrder().empty());
        // Nothing to take off either object: the flags are the store's.
        for (const auto& photo : {held, shown})
            EXPECT_EQ(fresh.flags(*photo), PhotoFlags{});
    }

    // A rating this system does not know is no rating to withdraw: it stays
    // as it came.
    ReviewDecisionsEnvelope envelope;
    PersistedAssetDecision odd;
    // The wire carries a "local:" prefix that the store's own key lacks: the entry is found below
    // under file:a.
    odd.identity.wires = {"local:file:a"};
    odd.rating = 2;
    odd.seq = 1;
    envelope.assets = {odd};
    store.applyEnvelope(envelope, {a});
    // Makes sure the odd entry was tied to the photo at all; otherwise the checks after it would
    // pass or throw for the wrong reason.
    ASSERT_TRUE(store.liveAssetDecisions().contains("file:a"));
    EXPECT_FALSE(store.clear(a));
    EXPECT_FALSE(store.isTombstoned("file:a"));
    EXPECT_EQ(store.liveAssetDecisions().at("file:a").rating.stored(), 2);
}

// A rating crosses the file's edge as its number: each one a decisions file
// holds, one this build does not know among them (a newer build wrote it), is
// read into the live decision and written back as the same entry. The known
// ones put the photo in its list and give the record the flags they always
// gave; an unknown one neither: the photo keeps the flags its record was
// stored with (here, a favourite's).
TEST_F(ReviewDecisionStoreTest, EachRatingOfAFileIsWrittenBackAsReadAndGivesTheFlagsItGave)
{
    // Each row gives the stored number and what the store should make of it. For 2 and -2 the
    // favourite column is true because the photo's record was stored as a favourite and no known
    // rating overrules it.
    const struct {
        int stored;
        std::optional<Rating> rating;
        bool staged;
        bool kept;
        bool hidden;
        std::optional<bool> favorite;
    } cases[] = {
        {-1, Rating::Reject, true, false, true, false},
        {0, Rating::Keep, false, true, false, false},
        {1, Rating::Favorite, false, true, false, true},
        {2, std::nullopt, false, false, false, true},
        {-2, std::nullopt, false, false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        // A new store for each row, so the lists can hold no photo but this one.
        ReviewDecisionStore fresh("DEV", clock);
        const auto photo = folderPhoto("p");
        // Stored as a favourite in every row, so that the rows for -1 and 0 also show the decision
        // winning over the record.
        storedWithRating(photo, 1);
        // The file as a newer build writes it, naming the photo whole.
        PersistedAssetDecision decision = testing::assetDecision("local:file:p", c.stored, 4, 1767225000, "NEWER");
        // Replaces the bare wire with the photo's full identity. The store writes the identity it
        // knows, and the entries are compared as text below, so a shorter one could differ for
        // that reason alone.
        decision.identity = DecisionIdentity::of(*photo, {});
        // Goes through the encoded text and back instead of handing the struct over, so that
        // reading a file is part of what is checked.
        const std::string file = testing::envelopeOf("local.folders", {decision}).encoded();
        const ReviewDecisionsEnvelope read = ReviewDecisionsEnvelope::decoded(file);
        ASSERT_EQ(read.assets.size(), 1u);
        fresh.applyEnvelope(read, {photo});

        ASSERT_TRUE(fresh.liveAssetDecisions().contains("file:p"));
        EXPECT_EQ(fresh.liveAssetDecisions().at("file:p").rating.stored(), c.stored);
        EXPECT_EQ(fresh.rating("file:p"), c.rating);
        EXPECT_EQ(fresh.pendingDeleteOrder(), c.staged ? Order{"file:p"} : Order{});
        EXPECT_EQ(fresh.pendingKeepOrder(), c.kept ? Order{"file:p"} : Order{});
        // The flags are laid over the photo's stored record, which is how a view would see them.
        const kit::ImageInfo shown = withFlags(*photo->imageInfo(), fresh.flags(*photo));
        EXPECT_EQ(shown.isHidden, c.hidden);
        EXPECT_EQ(shown.isFavorite, c.favorite);

        // Written 1000 seconds after the decision was made. The entry must keep its own time and
        // the device name NEWER, and not take on those of the writing store.
        const ReviewDecisionsEnvelope written = liveEnvelope(fresh, kit::Date{1767226000});
        ASSERT_EQ(written.assets.size(), 1u);
        // Comparing the JSON text covers every field that is written, including ones this test
        // does not name.
        EXPECT_EQ(written.assets[0].toJson().dump(), read.assets[0].toJson().dump());
        EXPECT_EQ(ReviewDecisionsEnvelope::decoded(written.encoded()).assets[0].rating, c.stored);
    }
}

// A stack counts as decided while all its members are, so withdrawing one member has to undo the
// stack's record too.
TEST_F(ReviewDecisionStoreTest, ClearReopensTheStacksOfThePhoto)
{
    store.rate(a, Rating::Keep);
    store.rate(b, Rating::Reject);
    // Succeeds because both members already have a rating; the return value tells whether the
    // stack was filed.
    ASSERT_TRUE(store.concludeStack({a, b}, {a}));
    ASSERT_TRUE(store.isStackDecided({"file:a", "file:b"}));
    store.clear(b);
    EXPECT_EQ(store.decision({a, b}), StackDecision::pending());
    EXPECT_FALSE(store.isStackDecided({"file:a", "file:b"}));
    // Nothing is filed again while b is undecided.
    EXPECT_FALSE(store.concludeStack({a, b}, {a}));
}

TEST_F(ReviewDecisionStoreTest, FlagsFollowTheDecisionsOverTheFlagsARecordWasStoredWith)
{
    // a and b are rated and then cleared, which leaves a tombstone for each. That differs from c,
    // which the store has no word on.
    store.rate(a, Rating::Reject);
    store.rate(b, Rating::Keep);
    store.clear(a);
    store.clear(b);
    const auto kept = folderPhoto("k");
    store.rate(kept, Rating::Keep);
    // Records stored while the photos were decided otherwise, on objects
    // the store has never seen.
    const auto freshA = folderPhoto("a");
    const auto freshKept = folderPhoto("k");
    storedWithRating(freshA, -1);
    storedWithRating(freshKept, 1);
    storedWithRating(b, 0);
    storedWithRating(c, 1);
    // The record says rejected, but the tombstone says the rejection was withdrawn, so no flag is
    // shown.
    EXPECT_EQ(store.flags(*freshA), PhotoFlags{});
    EXPECT_EQ(store.flags(*b), PhotoFlags{});
    // A kept photo has favourite set to false, not left empty: the store states that it is no
    // favourite, against a record stored as one.
    EXPECT_EQ(store.flags(*freshKept), (PhotoFlags{false, false}));
    // A photo the store knows nothing of shows its record's.
    EXPECT_TRUE(isFavorite(store, *c));
    // A photo without a record has no flags; a record written carries the
    // store's.
    EXPECT_EQ(store.flags(*folderPhoto("x")), PhotoFlags{});
    // Empty flags must also clear what the record had, so that a withdrawn rejection is not
    // written out again as hidden.
    const kit::ImageInfo written = withFlags(*freshA->imageInfo(), store.flags(*freshA));
    EXPECT_FALSE(written.isHidden);
    EXPECT_EQ(written.isFavorite, std::nullopt);
    EXPECT_EQ(withFlags(kit::ImageInfo{}, store.flags(*kept)).isFavorite, false);
}

// The flags belong to the store and not to the photo object, so two stores can share one object
// and disagree about it.
TEST_F(ReviewDecisionStoreTest, OnePhotoObjectShowsEachStoresOwnFlags)
{
    platform::ManualClock otherClock;
    ReviewDecisionStore other("OTHER", otherClock);
    store.rate(a, Rating::Favorite);
    other.rate(a, Rating::Reject);
    // The first value is hidden, the second favourite.
    EXPECT_EQ(store.flags(*a), (PhotoFlags{false, true}));
    EXPECT_EQ(other.flags(*a), (PhotoFlags{true, false}));
    // marks() gathers the same flags for several photos as two sets of uris.
    EXPECT_EQ(store.marks({a}).favorite, std::unordered_set<std::string>{"file:a"});
    EXPECT_TRUE(other.marks({a}).hidden.contains("file:a"));

    // Withdrawn in one: that one shows nothing, the other its own.
    store.clear(a);
    // The clear acts on this store's decision; had it touched the shared object, the other store's
    // answer below would change too.
    EXPECT_EQ(store.flags(*a), PhotoFlags{});
    EXPECT_TRUE(store.marks({a}).favorite.empty());
    EXPECT_EQ(other.flags(*a), (PhotoFlags{true, false}));
}

// The keeper of a stack is chosen with the store's marks: a photo it
// rejected is passed over, its favourite preferred, and a withdrawn decision
// leaves nothing behind on the photo.
TEST_F(ReviewDecisionStoreTest, TheKeeperFollowsTheStoresMarks)
{
    // With scores of 0.9, 0.5 and 0.1 and no marks, a is the natural keeper, so any other answer
    // below comes from a decision.
    for (const auto& [photo, aesthetics] : {std::pair{a, 0.9}, std::pair{b, 0.5}, std::pair{c, 0.1}}) {
        kit::ImageInfo record;
        record.aestheticsScore = aesthetics;
        photo->setImageInfo(record);
    }
    const kit::AssetList members{a, b, c};
    // Builds the stack anew on each call, because the marks are handed over when it is made and
    // later decisions would not reach it.
    const auto keeper = [&](const ReviewDecisionStore& decided) {
        const auto stack = kit::DuplicateStack::manual(members, decided.marks(members));
        std::vector<std::string> uris;
        for (const auto& pick : stack->recommended())
            uris.push_back(pick->uri());
        return uris;
    };
    EXPECT_EQ(keeper(store), Order{"file:a"});
    store.reject(a);
    // With a rejected, b is next at 0.5.
    EXPECT_EQ(keeper(store), Order{"file:b"});
    store.rate(c, Rating::Favorite);
    // c has the lowest score, 0.1, and still wins as the favourite.
    EXPECT_EQ(keeper(store), Order{"file:c"});
    // Another store's decisions are its own.
    platform::ManualClock otherClock;
    const ReviewDecisionStore other("OTHER", otherClock);
    EXPECT_EQ(keeper(other), Order{"file:a"});
    store.clear(a);
    store.clear(c);
    EXPECT_EQ(keeper(store), Order{"file:a"});
}

// Decides one stack in two ways in turn, then breaks it up by withdrawing a single member.
TEST_F(ReviewDecisionStoreTest, StackDecisionsTable)
{
    const sources::DedupAssetList members{a, b, c};
    // a is the recommended photo, so it is kept while b and c are rejected.
    store.setStackDecision(StackDecision::acceptedRecommended(), members, {a});
    EXPECT_EQ(store.decision(members), StackDecision::acceptedRecommended());
    // The uris are given in reverse: a stack is known by its members, whatever their order.
    EXPECT_TRUE(store.isStackDecided({"file:c", "file:b", "file:a"}));
    // An empty list must not count as decided merely because it has no undecided member.
    EXPECT_FALSE(store.isStackDecided({}));
    EXPECT_EQ(store.pendingKeepOrder(), (Order{"file:a"}));
    EXPECT_EQ(store.rejectedAssets().size(), 2u);

    clock.advance(1s);
    // Keeping all takes back the rejections the first decision had given to b and c.
    store.setStackDecision(StackDecision::keepAll(), members, {a});
    EXPECT_TRUE(store.pendingDeleteOrder().empty());
    EXPECT_EQ(store.keptAssets().size(), 3u);
    EXPECT_FALSE(isHidden(store, *b));

    // Undoing a stack-kept photo reopens the stack.
    clock.advance(1s);
    // b owes its rating to the stack, not to the hand, and can be withdrawn all the same. The
    // record for all three goes with it.
    store.clearKeep("file:b");
    EXPECT_FALSE(store.rankedStackURIs().contains("file:b"));
    EXPECT_EQ(store.decision(members), StackDecision::pending());
    EXPECT_FALSE(store.isStackDecided({"file:a", "file:b", "file:c"}));
}

TEST_F(ReviewDecisionStoreTest, AHandRejectAfterTheStackSurvivesItsReapplication)
{
    // Keeps both photos. The rejection of b follows a second later, so it is the newer word on
    // that photo.
    store.setStackDecision(StackDecision::keepAll(), {a, b}, {});
    clock.advance(1s);
    store.reject(b);
    clock.advance(1s);
    // The state is copied into an envelope by hand, as a file would hold it: the decisions on a
    // and b, and the older record that says keep all.
    ReviewDecisionsEnvelope envelope;
    envelope.seqCounter = store.seqCounter();
    for (const auto& [uri, live] : store.liveAssetDecisions())
        envelope.assets.push_back({live.identity, live.rating.stored(), live.seq, live.updatedAt, live.updatedByDeviceId, live.tombstone});
    // One stack has been decided, so the first record is the one wanted.
    const StackDecisionRecord& record = store.records().begin()->second;
    envelope.stacks.push_back({"", {PersistedStackDecision::Kind::keepAll, {}}, record.memberIdentities, {},
                               record.updatedAt, "DEV"});
    // If loading carried out the stack's decision again, b would come back as kept. The newer
    // decision on the photo has to win over the older record.
    store.applyEnvelope(envelope, {a, b});
    EXPECT_EQ(store.pendingDeleteOrder(), (Order{"file:b"}));
    EXPECT_EQ(store.pendingKeepOrder(), (Order{"file:a"}));
}

// A favourite spared by a stack decision stays protected against the next
// decision on the same stack.
TEST_F(ReviewDecisionStoreTest, AFavouriteSparedByAStackStaysAFavourite)
{
    storedWithRating(b, 1); // a favourite as stored, no decision of its own
    const sources::DedupAssetList members{a, b};
    // b is not recommended and would be rejected, but its stored record makes it a favourite, so
    // it is kept as one.
    store.setStackDecision(StackDecision::acceptedRecommended(), members, {a});
    EXPECT_TRUE(store.pendingDeleteOrder().empty());
    EXPECT_EQ(store.keepRatings().at("file:b"), Rating::Favorite);
    EXPECT_TRUE(isFavorite(store, *b));

    clock.advance(1s);
    // Names a as the one to keep and leaves b out. b now has a favourite rating of its own from
    // the first decision, and that protects it again.
    store.setStackDecision(StackDecision::customKeep({"file:a"}), members, {a});
    EXPECT_TRUE(store.pendingDeleteOrder().empty());
    EXPECT_FALSE(isHidden(store, *b));
}

// The decided test looks staged photos up in a set kept beside the ordered
// list: through every kind of change it answers as the list does.
TEST_F(ReviewDecisionStoreTest, TheDecidedTestFollowsTheStagedListThroughEveryChange)
{
    const auto d = folderPhoto("d");
    const std::vector<std::string> uris{"file:a", "file:b", "file:c", "file:d"};
    // Works out the expected answer the slow way, by searching the ordered list. A photo is
    // decided if it is not withdrawn and is kept, staged, among the live decisions or part of a
    // decided stack. The step name in the message tells which change broke the agreement.
    const auto agrees = [&](const char* step) {
        for (const auto& uri : uris) {
            const auto& order = store.pendingDeleteOrder();
            const bool staged = std::find(order.begin(), order.end(), uri) != order.end();
            const bool expected = !store.isTombstoned(uri)
                                  && (store.keepRatings().contains(uri) || staged
                                      || store.liveAssetDecisions().contains(uri)
                                      || store.rankedStackURIs().contains(uri));
            EXPECT_EQ(store.isAssetDecided(uri), expected) << step << " " << uri;
        }
    };
    store.reject(a);
    store.reject(b);
    agrees("rejected");
    // Moves a from staged to kept, so it must leave the lookup set as well as the list.
    store.keep(a, false);
    agrees("kept after reject");
    // c is recommended, so d is staged by the stack and not by hand.
    store.setStackDecision(StackDecision::acceptedRecommended(), {c, d}, {c});
    agrees("stack");
    EXPECT_TRUE(store.isStackDecided({"file:c", "file:d"}));
    // Withdrawing d also takes back the decision on its stack, checked two lines down.
    store.clearReject("file:d");
    agrees("reject withdrawn");
    EXPECT_FALSE(store.isStackDecided({"file:c", "file:d"}));
    store.reject(d);
    // b is staged at this point and leaves through the commit.
    store.forgetCommitted({"file:b"});
    agrees("committed");
    ReviewDecisionsEnvelope envelope;
    envelope.seqCounter = store.seqCounter();
    for (const auto& [uri, live] : store.liveAssetDecisions())
        envelope.assets.push_back({live.identity, live.rating.stored(), live.seq, live.updatedAt, live.updatedByDeviceId, live.tombstone});
    // Loads the store's own state back in, so the lookup set has to be rebuilt from the decisions
    // and not carried over.
    store.applyEnvelope(envelope, {a, b, c, d});
    agrees("loaded");
    EXPECT_TRUE(store.isAssetDecided("file:d"));
    // An empty envelope replaces everything, so even d, decided a moment ago, is undecided
    // afterwards.
    store.applyEnvelope(ReviewDecisionsEnvelope{}, {a, b, c, d});
    agrees("emptied");
    EXPECT_FALSE(store.isAssetDecided("file:d"));
}

// Commits photos out of two stacks: one loses a single member, the other loses both.
TEST_F(ReviewDecisionStoreTest, ForgetCommitted)
{
    const auto d = folderPhoto("d");
    store.setStackDecision(StackDecision::acceptedRecommended(), {a, b}, {a});
    store.setStackDecision(StackDecision::keepAll(), {c, d}, {});
    // An empty commit must leave both records as they are.
    store.forgetCommitted({});
    EXPECT_EQ(store.records().size(), 2u);

    clock.advance(1s);
    // Of the first stack a remains, and its record is filed again under the remaining member.
    // Nothing remains of the second, so its record is dropped.
    store.forgetCommitted({"file:b", "file:c", "file:d"});
    EXPECT_TRUE(store.pendingDeleteOrder().empty());
    EXPECT_TRUE(store.isTombstoned("file:b"));
    ASSERT_EQ(store.records().size(), 1u);
    const auto& [key, record] = *store.records().begin();
    // The key follows the members: with b gone, file:a is all that is left of it.
    EXPECT_EQ(key, "file:a");
    // The shortened record carries the time of the commit, one second after the decision, which
    // makes it newer than the longer record it replaces.
    EXPECT_EQ(record.updatedAt, kit::Date{clock.wallSecondsSince1970()});
    EXPECT_EQ(record.memberIdentities.size(), 1u);
    EXPECT_EQ(store.decisions().size(), 1u);
}

// Re-filing a stack after a commit keeps the newer of two records filed
// under one key.
TEST_F(ReviewDecisionStoreTest, RefilingKeepsTheNewerRecord)
{
    // The older record, filed for a, b and c.
    store.setStackDecision(StackDecision::keepAll(), {a, b, c}, {});
    clock.advance(1s);
    // The newer one, filed for a and b alone. The two keys differ so far, so both records can
    // stand.
    store.setStackDecision(StackDecision::customKeep({"file:a"}), {a, b}, {a});
    clock.advance(1s);
    // Without c the older record shrinks to a and b and meets the newer one under the same key.
    // The customKeep decision has to remain, although shortening a record also renews its time.
    store.forgetCommitted({"file:c"});
    ASSERT_EQ(store.records().size(), 1u);
    EXPECT_EQ(store.decision({a, b}), StackDecision::customKeep({"file:a"}));
}

// Several changes in one go are told once, when the event loop next runs.
TEST_F(ReviewDecisionStoreTest, ChangeSignalsAreCoalescedPerTurn)
{
    int changed = 0;
    int keepOrder = 0;
    int deleteOrder = 0;
    QObject::connect(&store, &ReviewDecisionStore::changed, [&] { ++changed; });
    QObject::connect(&store, &ReviewDecisionStore::pendingKeepOrderChanged, [&] { ++keepOrder; });
    QObject::connect(&store, &ReviewDecisionStore::pendingDeleteOrderChanged, [&] { ++deleteOrder; });
    store.keep(a, false);
    store.keep(a, true);
    store.reject(b);
    // Nothing may be heard while the calls are still running; a listener then sees the finished
    // state and not one in between.
    EXPECT_EQ(changed, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(changed, 1);
    // Two calls changed the keep order, yet it is announced once.
    EXPECT_EQ(keepOrder, 1);
    EXPECT_EQ(deleteOrder, 1);
    // A second turn without changes must stay silent, which shows that the pending mark was
    // cleared.
    QCoreApplication::processEvents();
    EXPECT_EQ(changed, 1);
}

TEST_F(ReviewDecisionStoreTest, ATurnsChangesNameTheirPhotosOnce)
{
    // Records loaded for some photos name those photos, once per turn of
    // the event loop however many loads came in it; a decision names no
    // photo and stands for all of them.
    std::vector<ReviewDecisionStore::ChangedPhotos> heard;
    QObject::connect(&store, &ReviewDecisionStore::photosChanged,
                     [&](const ReviewDecisionStore::ChangedPhotos& changes) { heard.push_back(changes); });
    store.raiseRatingsHydrateGeneration({"file:a", "file:b"});
    store.raiseRatingsHydrateGeneration({"file:b", "file:c"});
    // Names no photo but still counts as a load: the generation below is 3, while the uris come
    // from the first two calls.
    store.raiseRatingsHydrateGeneration({});
    QCoreApplication::processEvents();
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_FALSE(heard[0].all);
    // Sorted in a copy, because the order of the names is not part of what is checked. file:b was
    // given twice and appears once.
    std::vector<std::string> uris = heard[0].uris;
    std::sort(uris.begin(), uris.end());
    EXPECT_EQ(uris, (std::vector<std::string>{"file:a", "file:b", "file:c"}));
    EXPECT_EQ(store.ratingsHydrateGeneration(), 3u);

    store.raiseRatingsHydrateGeneration({"file:a"});
    // Falls in the same turn as the load of file:a. The wider change wins, and the single signal
    // stands for all photos.
    store.keep(b, false);
    QCoreApplication::processEvents();
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_TRUE(heard[1].all);
    QCoreApplication::processEvents();
    EXPECT_EQ(heard.size(), 2u);
}

TEST_F(ReviewDecisionStoreTest, EachOrdersChangeNamesItsPhotosOrAll)
{
    // A decision names the photo in the orders it touched; a whole new
    // state names none and stands for every photo of both.
    const testing::HeardOrderChanges heard(store);
    // The helper listens to both orders from here on, one entry per signal; these are short names
    // for its two lists.
    const auto& kept = heard.keeping;
    const auto& staged = heard.staging;
    const auto sorted = [](std::vector<std::string> uris) {
        std::sort(uris.begin(), uris.end());
        return uris;
    };

    store.keep(a, false);
    store.keep(b, false);
    // a is named a second time in this turn but must appear once in the signal.
    store.keep(a, true);
    QCoreApplication::processEvents();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_FALSE(kept[0].all);
    EXPECT_EQ(sorted(kept[0].uris), (std::vector<std::string>{a->uri(), b->uri()}));
    EXPECT_TRUE(staged.empty());
    // Keeping a again gave it a later place than b, although it was kept first.
    EXPECT_GT(store.orderNumber(a->uri()), store.orderNumber(b->uri()));
    EXPECT_EQ(store.keptAsset(a->uri()), a);
    // Each photo is found in the order it stands in and in no other.
    EXPECT_EQ(store.rejectedAsset(a->uri()), nullptr);

    // From kept to staged: both orders name it.
    store.reject(b);
    QCoreApplication::processEvents();
    ASSERT_EQ(kept.size(), 2u);
    ASSERT_EQ(staged.size(), 1u);
    EXPECT_EQ(kept[1].uris, std::vector<std::string>{b->uri()});
    EXPECT_EQ(staged[0].uris, std::vector<std::string>{b->uri()});
    EXPECT_EQ(store.rejectedAsset(b->uri()), b);

    store.clearKeep(a->uri());
    QCoreApplication::processEvents();
    ASSERT_EQ(kept.size(), 3u);
    EXPECT_EQ(kept[2].uris, std::vector<std::string>{a->uri()});
    // a was kept, not staged, so the delete order has nothing to tell and its count stays at one.
    EXPECT_EQ(staged.size(), 1u);

    // Both orders are announced even though the new state is empty: views must drop what they
    // showed before.
    store.applyEnvelope(ReviewDecisionsEnvelope{}, {});
    QCoreApplication::processEvents();
    ASSERT_EQ(kept.size(), 4u);
    ASSERT_EQ(staged.size(), 2u);
    EXPECT_TRUE(kept[3].all);
    EXPECT_TRUE(staged[1].all);
}

// A save waits until changes have paused, and each new change starts the wait again.
TEST_F(ReviewDecisionStoreTest, SavesAreDebounced)
{
    int saves = 0;
    store.keep(a, false); // no save action yet: nothing scheduled
    EXPECT_FALSE(store.isSaveScheduled());
    store.setSaveAction([&] { ++saves; });
    store.keep(a, false);
    // The second change comes at 300 ms. At 600 ms no save has happened, as just 300 ms have
    // passed since then; at 900 ms there has been exactly one. The wait is thus longer than 300 ms
    // and at most 600 ms.
    clock.advance(300ms);
    store.keep(b, false);
    clock.advance(300ms);
    EXPECT_EQ(saves, 0);
    clock.advance(300ms);
    EXPECT_EQ(saves, 1);
    store.applyEnvelope(ReviewDecisionsEnvelope{}, {});
    // Loading replaces the state without asking for a save, since what was just read needs no
    // writing back.
    EXPECT_FALSE(store.isSaveScheduled());
}

TEST_F(ReviewDecisionStoreTest, SequenceCounterDoesNotWrap)
{
    ReviewDecisionsEnvelope envelope;
    // Starts the counter at its largest value. Adding one would wrap an unsigned number to 0, and
    // the newest decision would then sort behind all older ones, so the counter must stay where it
    // is.
    envelope.seqCounter = std::numeric_limits<std::uint64_t>::max();
    store.applyEnvelope(envelope, {});
    store.keep(a, false);
    EXPECT_EQ(store.seqCounter(), std::numeric_limits<std::uint64_t>::max());
}

} // namespace
} // namespace pq::decisions
