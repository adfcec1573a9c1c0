// The decision state's steps against the state rebuilt from its live
// decisions: random runs of rating, withdrawing, concluding stacks, resolving
// a file's decisions, committing and merging another device's, each seeded,
// and after every step the orders, sets, ratings, held records and stack
// decisions are those the live decisions and records alone make.
#include <algorithm>
#include <array>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

#include <gtest/gtest.h>

#include "decisions/decisionfixtures.h"
#include "decisions/decisionresolving.h"
#include "decisions/decisionstate.h"

namespace pq::decisions {
namespace {

using testing::folderPhoto;

// Reduces a map to its uris, so that two states compare equal when they hold records for the same
// photos, whichever record object each one holds.
template <class Map>
std::unordered_set<std::string> keysOf(const Map& map)
{
    std::unordered_set<std::string> keys;
    for (const auto& entry : map)
        keys.insert(entry.first);
    return keys;
}

// Everything derived, as the rebuilt state has it; `what` names the step.
void expectDerivedFromLive(const DecisionState& state, const std::string& what)
{
    SCOPED_TRACE(what);
    const DecisionState rebuilt = rebuiltFromLive(state);
    // A step that leaves the orders stale has to be followed by rebuildOrders before this check,
    // as the merge step does.
    EXPECT_FALSE(state.ordersStale);
    EXPECT_EQ(state.pendingDeleteOrder, rebuilt.pendingDeleteOrder);
    EXPECT_EQ(state.pendingKeepOrder, rebuilt.pendingKeepOrder);
    EXPECT_EQ(state.pendingDeleteSet, rebuilt.pendingDeleteSet);
    EXPECT_EQ(state.keepRatings, rebuilt.keepRatings);
    EXPECT_EQ(keysOf(state.pendingAssets), keysOf(rebuilt.pendingAssets));
    EXPECT_EQ(keysOf(state.keepAssets), keysOf(rebuilt.keepAssets));
    EXPECT_EQ(state.rankedStackURIs, rebuilt.rankedStackURIs);
    EXPECT_EQ(state.decisions, rebuilt.decisions);
    for (const auto* held : {&state.pendingAssets, &state.keepAssets}) {
        for (const auto& [uri, asset] : *held) {
            // An assertion, not an expectation: it leaves the function at a null record, before
            // the next line would dereference it.
            ASSERT_TRUE(asset) << uri;
            EXPECT_EQ(asset->uri(), uri);
        }
    }
}

// Carries one state through a seeded series of steps. Each step moves the state into a function of
// decisions and take() puts the result back, so every step works on what the earlier ones left.
// The ten photos and the index over them are made once and stay fixed.
class DecisionStateRun {
public:
    explicit DecisionStateRun(unsigned seed)
        : random(seed)
    {
        for (int i = 0; i < 10; ++i)
            photos.push_back(folderPhoto("p" + std::to_string(i)));
        index = makeResolvingIndex(photos, {}, cloud);
    }

    // One random step; its name.
    std::string step()
    {
        // Time advances before the step, so each step of this device is one second later than the
        // one before it.
        clock += 1.0;
        // Draws 0 to 5; the kinds 0 to 4 return from their own branch, and 5 falls through to the
        // merge at the end.
        const int kind = pick(6);
        if (kind == 0) {
            const auto& photo = anyPhoto();
            const Rating rating = anyRating();
            take(decisions::rate(std::move(state), context(), photo, rating));
            return "rate " + photo->uri() + " " + std::to_string(storedRating(rating));
        }
        if (kind == 1) {
            const auto& photo = anyPhoto();
            take(decisions::withdraw(std::move(state), context(), photo->uri()));
            return "withdraw " + photo->uri();
        }
        if (kind == 2) {
            // Two to four different photos. Each is recommended on an even chance, so the
            // recommended list may be empty or hold the whole stack.
            sources::DedupAssetList members = somePhotos(2 + pick(3));
            sources::DedupAssetList recommended;
            for (const auto& member : members) {
                if (pick(2) == 0)
                    recommended.push_back(member);
            }
            take(decisions::concludeStack(std::move(state), context(), anyStackDecision(members), members,
                                          recommended));
            return "conclude " + stackKey(members);
        }
        if (kind == 3) {
            const auto& photo = anyPhoto();
            take(decisions::resolve(std::move(state), context(), persistedFor(*photo), photo, index->keys));
            return "resolve " + photo->uri();
        }
        if (kind == 4) {
            std::unordered_set<std::string> committed;
            // Drawn from all ten photos whatever their state, so photos without a decision are
            // committed now and then too.
            for (const auto& photo : somePhotos(1 + pick(2)))
                committed.insert(photo->uri());
            take(decisions::forgetCommitted(std::move(state), context(), committed));
            return "commit " + std::to_string(committed.size());
        }
        // Another device's decisions, resolved apart in bulk and merged in
        // bulk, as a worker and the store do.
        ReviewDecisionsEnvelope theirs;
        for (const auto& photo : somePhotos(1 + pick(4)))
            theirs.assets.push_back(persistedFor(*photo));
        DecisionContext bulk = context();
        bulk.bulk = true;
        DecisionState other = decisions::applyEnvelope(DecisionState{}, bulk, theirs, *index).next;
        take(decisions::merge(std::move(state), bulk, std::move(other), 3));
        // A bulk merge may leave the orders stale; rebuilding them here completes the step before
        // the caller compares anything.
        if (state.ordersStale)
            take(decisions::rebuildOrders(std::move(state)));
        return "merge " + std::to_string(theirs.assets.size());
    }

    DecisionState state;

private:
    // Both ends of the distribution are inclusive, hence count - 1; count must be at least 1. The
    // standard leaves the distribution's algorithm to the library, so a seed repeats its run only
    // with the same standard library.
    int pick(int count) { return std::uniform_int_distribution<int>(0, count - 1)(random); }
    const sources::DedupAssetRef& anyPhoto() { return photos[std::size_t(pick(int(photos.size())))]; }
    Rating anyRating() { return std::array{Rating::Reject, Rating::Keep, Rating::Favorite}[std::size_t(pick(3))]; }

    sources::DedupAssetList somePhotos(int count)
    {
        // Shuffles a copy, so the photos keep their places and no photo is drawn twice. count must
        // not exceed the ten photos, or resize would append empty references.
        sources::DedupAssetList out = photos;
        std::shuffle(out.begin(), out.end(), random);
        out.resize(std::size_t(count));
        return out;
    }

    StackDecision anyStackDecision(const sources::DedupAssetList& members)
    {
        switch (pick(5)) {
        case 0:
            return StackDecision::acceptedRecommended();
        case 1:
            return StackDecision::keepAll();
        case 2:
            return StackDecision::skipped();
        case 3:
            return StackDecision::pending();
        default: {
            // The kept list may come out empty or name every member, which covers both extremes of
            // a custom choice.
            std::vector<std::string> kept;
            for (const auto& member : members) {
                if (pick(2) == 0)
                    kept.push_back(member->uri());
            }
            return StackDecision::customKeep(std::move(kept));
        }
        }
    }

    // A decision of another device about the photo, older or newer than
    // this one's, withdrawn now and then, at times of a rating unknown here.
    PersistedAssetDecision persistedFor(const sources::DedupAsset& photo)
    {
        PersistedAssetDecision decision;
        decision.identity = DecisionIdentity::of(photo, cloud);
        decision.rating = pick(10) == 0 ? 7 : storedRating(anyRating());
        // Ranges from 0 to twice the counter plus 1: with a counter of 5 the draw is 0 to 11, so
        // the other device's number falls below, on or above this one's.
        decision.seq = std::uint64_t(pick(2 * int(state.seqCounter) + 2));
        // From three seconds before the current step to two seconds after it, equal times
        // included.
        decision.updatedAt = kit::Date{clock - 3.0 + pick(6)};
        decision.updatedByDeviceId = "OTHER";
        decision.tombstone = pick(4) == 0;
        return decision;
    }

    // Reads the clock and the cloud map but nothing of the state, so it can be built in the same
    // call that moves the state away.
    DecisionContext context() const { return {kit::Date{clock}, "DEV", cloud}; }

    void take(DecisionStep step) { state = std::move(step.next); }

    std::mt19937 random;
    double clock = 1000.0;
    storage::CloudIdentifierMap cloud;
    sources::DedupAssetList photos;
    std::shared_ptr<const ResolvingIndex> index;
};

TEST(DecisionState, EveryStepLeavesWhatItsLiveDecisionsMake)
{
    for (const unsigned seed : {1u, 7u, 42u, 2024u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        DecisionStateRun run(seed);
        // Stops at the first difference, since later steps would only build on a wrong state. The
        // failure flag belongs to the whole test, so the remaining seeds then run no steps either,
        // and the trace names the seed and step to repeat.
        for (int i = 0; i < 1000 && !::testing::Test::HasFailure(); ++i) {
            const std::string what = run.step();
            expectDerivedFromLive(run.state, "step " + std::to_string(i) + ": " + what);
        }
    }
}

} // namespace
} // namespace pq::decisions
