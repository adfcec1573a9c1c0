// Long random sequences of what the review, the rails, a commit and another
// device do to the decision store: after every step, each order and set the
// views read equals the one recomputed from the live decisions alone, and
// each photo's record shows its decision.
#include "decisions/reviewdecisionstore.h"

#include <algorithm>
#include <map>
#include <memory>
#include <random>
#include <set>

#include <gtest/gtest.h>

#include "decisions/decisionfixtures.h"
#include "decisions/reviewdecisionpersistence.h"
#include "decisions/stackfinishing.h"
#include "platform/core/manualclock.h"

namespace pq::decisions {
namespace {

using testing::folderPhoto;
using namespace std::chrono_literals;

using Order = std::vector<std::string>;

// What the live decisions say, derived here from nothing else.
struct Derived {
    // Uris of the decisions stored as -1, the highest sequence number first.
    Order rejected;
    // Uris of the decisions stored as 0 or 1, in the same order.
    Order kept;
    // Has one entry for each uri in kept: Keep for a stored 0, Favorite for a stored 1.
    std::map<std::string, Rating> keepRatings;
};

// Sorts the live decisions into two lists by their stored number, then orders each by sequence
// number. With a at 4, b at 7 and c at 4, all rejected, the result is b, a, c.
Derived derive(const ReviewDecisionStore& store)
{
    struct Entry {
        std::uint64_t seq;
        std::string uri;
    };
    std::vector<Entry> rejected;
    std::vector<Entry> kept;
    Derived out;
    for (const auto& [uri, decision] : store.liveAssetDecisions()) {
        // A withdrawn decision stays in the live map as a tombstone, so it has to be passed over
        // before its rating is looked at.
        if (decision.tombstone)
            continue;
        // Reads the raw number, so a rating other than -1, 0 or 1 ends up in neither list.
        const int stored = decision.rating.stored();
        if (stored == -1) {
            rejected.push_back({decision.seq, uri});
        } else if (stored == 0 || stored == 1) {
            kept.push_back({decision.seq, uri});
            out.keepRatings[uri] = stored == 1 ? Rating::Favorite : Rating::Keep;
        }
    }
    // Two devices count on their own, so a merge can bring equal sequence numbers. The uri settles
    // those; without it std::sort could put them either way.
    const auto newestFirst = [](const Entry& a, const Entry& b) { return a.seq != b.seq ? a.seq > b.seq : a.uri < b.uri; };
    std::sort(rejected.begin(), rejected.end(), newestFirst);
    std::sort(kept.begin(), kept.end(), newestFirst);
    for (const auto& entry : rejected)
        out.rejected.push_back(entry.uri);
    for (const auto& entry : kept)
        out.kept.push_back(entry.uri);
    return out;
}

// Collects the keys into an ordered set, so that maps of different kinds and orders can be
// compared by what they contain.
template <class Map>
std::set<std::string> keysOf(const Map& map)
{
    std::set<std::string> keys;
    for (const auto& entry : map)
        keys.insert(entry.first);
    return keys;
}

// Holds the store under test, a second store that plays the other device, and the photos on show.
// The test changes these step by step and calls expectDerivedFromLive() after each change.
class DecisionSequences : public ::testing::Test {
protected:
    // Appends nine photos. The test body calls it again for each seed and must empty the list
    // first, or the photos would pile up.
    void SetUp() override
    {
        for (int i = 0; i < 9; ++i)
            photos.push_back(freshPhoto());
    }

    // The counter is not set back between seeds or after a commit, so a new photo cannot share a
    // uri with one that was decided or committed before.
    sources::DedupAssetRef freshPhoto() { return folderPhoto("p" + std::to_string(named++) + ".jpg"); }

    // Every photo shown in the store's lists and every photo here agrees
    // with the live decisions.
    void expectDerivedFromLive(const std::string& step)
    {
        SCOPED_TRACE(step);
        const Derived derived = derive(*store);
        EXPECT_EQ(store->pendingDeleteOrder(), derived.rejected);
        EXPECT_EQ(store->pendingKeepOrder(), derived.kept);
        // Copied into an ordered map so that both sides have the same type.
        EXPECT_EQ((std::map<std::string, Rating>(store->keepRatings().begin(), store->keepRatings().end())),
                  derived.keepRatings);
        EXPECT_EQ(keysOf(store->keepAssets()), std::set<std::string>(derived.kept.begin(), derived.kept.end()));
        EXPECT_EQ(keysOf(store->pendingAssets()),
                  std::set<std::string>(derived.rejected.begin(), derived.rejected.end()));
        sources::DedupAssetList rejectedAssets = store->pendingRejectedAssets();
        // The loop below indexes both lists, so they must be equally long. ASSERT leaves this
        // function alone, not the test, which is why the test asks HasFailure() afterwards.
        ASSERT_EQ(rejectedAssets.size(), derived.rejected.size());
        for (std::size_t i = 0; i < rejectedAssets.size(); ++i)
            EXPECT_EQ(rejectedAssets[i]->uri(), derived.rejected[i]);
        std::map<std::string, StackDecision> filed;
        for (const auto& [key, record] : store->records())
            filed.emplace(key, record.decision);
        EXPECT_EQ((std::map<std::string, StackDecision>(store->decisions().begin(), store->decisions().end())), filed);
        for (const auto& photo : photos) {
            const std::optional<Rating> rating = store->rating(photo->uri());
            EXPECT_EQ(store->isAssetDecided(photo->uri()), rating.has_value()) << photo->uri();
            const PhotoFlags shown = store->flags(*photo);
            // An empty optional is unequal to Reject, so an undecided photo is expected to be
            // visible.
            EXPECT_EQ(shown.hidden, rating == Rating::Reject) << photo->uri() << " shows another decision";
            // Three outcomes: true for a favourite, false for a kept or rejected photo, and no
            // value for an undecided one. The photos here are given no stored record, so nothing
            // else can supply a flag.
            EXPECT_EQ(shown.favorite, rating ? std::optional<bool>(rating == Rating::Favorite) : std::nullopt)
                << photo->uri() << " shows another decision";
        }
    }

    // The other device rates one of the photos; its file then meets this
    // one's as a synced folder merges them.
    void mergeFromOtherDevice(std::mt19937& random)
    {
        // The same photo, as the other device's own object.
        const std::string name = photos[random() % photos.size()]->uri().substr(5);
        // The name is the uri without its five characters "file:", so "file:p3.jpg" gives
        // "p3.jpg". The first use of a name creates an empty entry, filled just below; later
        // merges find the same object again.
        auto& photo = otherPhotos[name];
        if (!photo)
            photo = folderPhoto(name);
        switch (random() % 3) {
        case 0: other->rate(photo, Rating::Reject); break;
        case 1: other->rate(photo, random() % 2 ? Rating::Favorite : Rating::Keep); break;
        default: other->clear(photo); break;
        }
        const auto ours = ReviewDecisionPersistence::make(store, nullptr, clock)->makeEnvelope();
        const auto theirs = ReviewDecisionPersistence::make(other, nullptr, clock)->makeEnvelope();
        // The merged file goes into the store under test and not into the other one, which keeps
        // its own ratings. The next merge therefore meets two differing states again.
        store->applyEnvelope(mergeReviewDecisionEnvelopes(ours, theirs), photos);
    }

    // Declared before the stores because they are built with it; members are destroyed in reverse
    // order, so it also outlives them.
    platform::ManualClock clock;
    std::shared_ptr<ReviewDecisionStore> store = std::make_shared<ReviewDecisionStore>("DEV", clock);
    std::shared_ptr<ReviewDecisionStore> other = std::make_shared<ReviewDecisionStore>("OTHER", clock);
    sources::DedupAssetList photos;
    std::map<std::string, sources::DedupAssetRef> otherPhotos;
    int named = 0;
};

// Runs 40 seeds of 150 steps each. The seed and step in the trace are enough to find a failing
// sequence again.
TEST_F(DecisionSequences, EveryOrderAndSetFollowsTheLiveDecisions)
{
    for (unsigned seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        // The standard fixes the numbers mt19937 gives for a seed, and the code takes remainders
        // instead of using a library distribution, whose results may differ between
        // implementations.
        std::mt19937 random(seed);
        store = std::make_shared<ReviewDecisionStore>("DEV", clock);
        other = std::make_shared<ReviewDecisionStore>("OTHER", clock);
        photos.clear();
        otherPhotos.clear();
        SetUp();
        // The review's undo history: the photo and its rating before.
        std::vector<std::pair<sources::DedupAssetRef, std::optional<Rating>>> undo;
        for (int step = 0; step < 150; ++step) {
            // Gives the decisions of different steps different times, which a merge of two
            // devices' files can go by.
            clock.advance(1s);
            const auto pick = [&] { return photos[random() % photos.size()]; };
            std::string name;
            // Out of ten draws, three rate, one clears, one undoes, two finish a stack, one
            // commits, and the remaining two merge.
            switch (random() % 10) {
            case 0:
            case 1:
            case 2: {
                const auto photo = pick();
                // Relies on the three ratings having the values 0 to 2.
                const Rating rating = static_cast<Rating>(random() % 3);
                // Reads the rating before changing it; afterwards the undo entry would hold the
                // new one.
                undo.emplace_back(photo, store->rating(photo->uri()));
                store->rate(photo, rating);
                name = "rate " + photo->uri();
                break;
            }
            case 3: {
                const auto photo = pick();
                undo.emplace_back(photo, store->rating(photo->uri()));
                store->clear(photo);
                name = "clear " + photo->uri();
                break;
            }
            case 4: {
                // Nothing changed, so the step is spent without a check.
                if (undo.empty())
                    continue;
                // Binds to a copy of the entry. A reference would dangle after pop_back() on the
                // next line.
                const auto [photo, before] = undo.back();
                undo.pop_back();
                if (before)
                    store->rate(photo, *before);
                else
                    store->clear(photo);
                name = "undo " + photo->uri();
                break;
            }
            case 5:
            case 6: {
                // A stack of three neighbours, its first recommended, finished
                // as the review finishes it.
                const std::size_t first = random() % (photos.size() - 2);
                // The start is drawn below size - 2, so with nine photos it is 0 to 6 and the last
                // possible stack is photos 6, 7 and 8.
                const sources::DedupAssetList members(photos.begin() + first, photos.begin() + first + 3);
                const sources::DedupAssetList recommended{members.front()};
                // Gets the stack, the recommended uri and two questions answered from the store:
                // whether a photo is decided, and whether it shows as a favourite.
                const auto decided = finishingDecisions(
                    members, {members.front()->uri()},
                    [&](const std::string& uri) { return store->rating(uri).has_value(); },
                    [&](const sources::DedupAsset& member) { return store->flags(member).isFavorite(); });
                // The result names photos by uri while rate() wants the object, hence the search
                // through the members. Members not named keep what they had.
                for (const auto& [uri, rating] : decided)
                    for (const auto& member : members)
                        if (member->uri() == uri)
                            store->rate(member, rating);
                // Comes after the ratings, because a stack with an undecided member is not filed.
                store->concludeStack(members, recommended);
                name = "finish " + members.front()->uri();
                break;
            }
            case 7: {
                // The staged photos leave; new ones come in their place.
                const Order gone = store->pendingDeleteOrder();
                if (gone.empty())
                    continue;
                // The order was copied above, since this call empties the store's own list.
                store->forgetCommitted({gone.begin(), gone.end()});
                const std::set<std::string> left(gone.begin(), gone.end());
                // Replaced in place, so the list stays at nine and a stack of three can still be
                // drawn from it.
                for (auto& photo : photos)
                    if (left.contains(photo->uri()))
                        photo = freshPhoto();
                // An undo of a committed photo would decide about a photo that has left, so its
                // entries go too.
                std::erase_if(undo, [&](const auto& entry) { return left.contains(entry.first->uri()); });
                name = "commit";
                break;
            }
            default:
                mergeFromOtherDevice(random);
                name = "merge";
                break;
            }
            expectDerivedFromLive("step " + std::to_string(step) + ": " + name);
            // Ends the whole test at the first bad step; later ones would mostly repeat the same
            // disagreement.
            if (::testing::Test::HasFailure())
                return;
        }
    }
}

} // namespace
} // namespace pq::decisions
