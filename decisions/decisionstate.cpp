#include "decisions/decisionstate.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <utility>

namespace pq::decisions {

namespace {

// The file's number and the live rating convert here, and where a file's
// decision is resolved (resolveAssetDecision()).
PersistedAssetDecision persisted(const LiveAssetDecision& decision)
{
    return {decision.identity, decision.rating.stored(), decision.seq, decision.updatedAt, decision.updatedByDeviceId,
            decision.tombstone};
}

LiveAssetDecision live(const PersistedAssetDecision& decision)
{
    return {decision.identity, DecisionRating::fromStored(decision.rating), decision.seq, decision.updatedAt, decision.updatedByDeviceId,
            decision.tombstone};
}

std::unordered_set<std::string> urisOf(const sources::DedupAssetList& assets)
{
    std::unordered_set<std::string> uris;
    uris.reserve(assets.size());
    for (const auto& asset : assets)
        uris.insert(asset->uri());
    return uris;
}

using HeldAssets = DecisionState::HeldAssets;

// The photo a state holds under `uri`: staged first, then kept; none if
// neither holds it.
sources::DedupAssetRef heldUnder(const HeldAssets& staged, const HeldAssets& kept, const std::string& uri)
{
    if (const auto it = staged.find(uri); it != staged.end())
        return it->second;
    if (const auto it = kept.find(uri); it != kept.end())
        return it->second;
    return nullptr;
}

// Moves the entries of `from` into `into`, an entry `into` has under the
// same key staying; the larger map's nodes stay where they are, so that
// the cost follows the smaller one.
template <class Map>
void absorb(Map& into, Map& from)
{
    if (into.size() < from.size()) {
        into.swap(from);
        for (auto& [key, value] : from)
            into.insert_or_assign(key, std::move(value));
    } else {
        into.merge(from);
    }
    from.clear();
}

template <class Key>
void absorb(std::unordered_set<Key>& into, std::unordered_set<Key>& from)
{
    if (into.size() < from.size())
        into.swap(from);
    into.merge(from);
    from.clear();
}

// One step under way: the value it changes in place, and what it changed.
class Steps {
public:
    Steps(DecisionState& state, DecisionChange& change, const DecisionContext& context)
        : s(state)
        , change(change)
        , context(context)
    {
    }

    DecisionIdentity identityOf(const sources::DedupAsset& asset) const
    {
        return DecisionIdentity::of(asset, context.cloudTokenByLocal);
    }

    // The derived state, in one place. Every change of a photo's live
    // decision ends here: the staged and kept orders, their sets and
    // ratings, the records held for them and the stack-ranked photos follow
    // the live decision (`asset`: the record to hold from now on; null keeps
    // the one held).
    void applyChange(const std::string& uri, const sources::DedupAssetRef& asset)
    {
        const auto live = s.liveAssetDecisions.find(uri);
        const bool decided = live != s.liveAssetDecisions.end() && !live->second.tombstone;
        const DecisionRating rating = decided ? live->second.rating : DecisionRating();
        const bool staged = decided && rating.isRejected();
        const bool kept = decided && rating.isKept();
        const bool wasStaged = s.pendingDeleteSet.contains(uri);
        const bool wasKept = s.keepRatings.contains(uri);
        const sources::DedupAssetRef held = asset ? asset : heldUnder(s.pendingAssets, s.keepAssets, uri);
        if (!decided)
            s.rankedStackURIs.erase(uri);
        if (staged) {
            s.pendingDeleteSet.insert(uri);
            s.pendingAssets[uri] = held;
        } else {
            s.pendingDeleteSet.erase(uri);
            s.pendingAssets.erase(uri);
        }
        if (kept) {
            s.keepRatings[uri] = *rating.known();
            s.keepAssets[uri] = std::move(held);
        } else {
            s.keepRatings.erase(uri);
            s.keepAssets.erase(uri);
        }
        const std::uint64_t seq = decided ? live->second.seq : 0;
        placeInOrder(s.pendingDeleteOrder, change.deleteOrder, uri, wasStaged, staged, seq);
        placeInOrder(s.pendingKeepOrder, change.keepOrder, uri, wasKept, kept, seq);
    }

    void placeInOrder(std::vector<std::string>& order, std::vector<std::string>& named, const std::string& uri,
                      bool was, bool wanted, std::uint64_t seq)
    {
        if (context.bulk) {
            if (was != wanted)
                s.ordersStale = true;
            if (context.namesInBulk && (was || wanted))
                named.push_back(uri);
            return;
        }
        const auto at = std::find(order.begin(), order.end(), uri);
        const bool present = at != order.end();
        if (!present && !wanted)
            return;
        if (present)
            order.erase(at);
        if (wanted) {
            // Newest first; equal sequence numbers by uri, as rebuildOrders() sorts.
            const auto newer = [&](const std::string& other, const std::string&) {
                return seqOf(other) != seq ? seqOf(other) > seq : other < uri;
            };
            order.insert(std::lower_bound(order.begin(), order.end(), uri, newer), uri);
        }
        named.push_back(uri);
    }

    std::uint64_t seqOf(const std::string& uri) const
    {
        const auto it = s.liveAssetDecisions.find(uri);
        return it != s.liveAssetDecisions.end() ? it->second.seq : 0;
    }

    void fileRecord(const std::string& key, StackDecisionRecord record)
    {
        change.recordKeys.push_back(key);
        s.decisions[key] = record.decision;
        s.records[key] = std::move(record);
    }

    void dropRecord(const std::string& key)
    {
        change.recordKeys.push_back(key);
        s.records.erase(key);
        s.decisions.erase(key);
    }

    DecisionState::ParkedList& parkedForWrite()
    {
        if (s.parkedAssets.use_count() > 1)
            s.parkedAssets = std::make_shared<DecisionState::ParkedList>(*s.parkedAssets);
        return *s.parkedAssets;
    }

    void recordLiveDecision(const sources::DedupAssetRef& asset, Rating rating)
    {
        const std::uint64_t seq = nextSeq(s);
        change.decided.push_back(asset->uri());
        const DecisionIdentity fresh = identityOf(*asset);
        DecisionIdentity identity = fresh;
        const auto it = s.liveAssetDecisions.find(asset->uri());
        if (it != s.liveAssetDecisions.end()) {
            std::vector<std::string> wires = it->second.identity.wires;
            wires.insert(wires.end(), fresh.wires.begin(), fresh.wires.end());
            identity.wires = DecisionIdentity::canonicalWires(wires);
        }
        s.liveAssetDecisions[asset->uri()] = LiveAssetDecision{
            std::move(identity), rating, seq, context.now, std::string(context.deviceId), false};
        // A pass over every parked decision per rating: its strong keys are
        // made once, and nothing is allocated per parked decision.
        const std::unordered_set<std::string> strong = fresh.strongKeys();
        const std::vector<std::string> keys(strong.begin(), strong.end());
        const auto matches = [&](const PersistedAssetDecision& parked) { return parked.identity.matchesKeys(keys); };
        if (std::any_of(s.parkedAssets->begin(), s.parkedAssets->end(), matches))
            std::erase_if(parkedForWrite(), matches);
        applyChange(asset->uri(), asset);
    }

    void tombstone(const std::string& uri)
    {
        const std::uint64_t seq = nextSeq(s);
        change.decided.push_back(uri);
        const auto it = s.liveAssetDecisions.find(uri);
        if (it != s.liveAssetDecisions.end()) {
            it->second.tombstone = true;
            it->second.seq = seq;
            it->second.updatedAt = context.now;
            it->second.updatedByDeviceId = context.deviceId;
        } else {
            s.liveAssetDecisions.emplace(
                uri, LiveAssetDecision{DecisionIdentity::fromLocalIdentifier(uri, context.cloudTokenByLocal), {}, seq,
                                       context.now, std::string(context.deviceId), true});
        }
        applyChange(uri, nullptr);
    }

    void reopenStacks(const std::string& uri)
    {
        std::vector<std::string> reopened;
        for (const auto& [key, record] : s.records) {
            const bool contains =
                std::any_of(record.members.begin(), record.members.end(),
                            [&](const sources::DedupAssetRef& member) { return member->uri() == uri; });
            if (record.decision.isDecided() && contains)
                reopened.push_back(key);
        }
        for (const auto& key : reopened) {
            StackDecisionRecord record = s.records.at(key);
            record.decision = StackDecision::pending();
            record.updatedAt = context.now;
            record.updatedByDeviceId = context.deviceId;
            fileRecord(key, std::move(record));
        }
    }

    void applyStackRecord(const StackDecisionRecord& record)
    {
        if (!record.decision.isDecided())
            return;
        const auto favorite = [&](const sources::DedupAsset& photo) {
            return flagsOf(s.liveAssetDecisions, photo).isFavorite();
        };
        const std::unordered_set<std::string> rejected = urisOf(record.rejectedMembers(favorite));
        for (const auto& member : record.members) {
            const std::string& uri = member->uri();
            const bool rejects = rejected.contains(uri);
            const auto it = s.liveAssetDecisions.find(uri);
            if (it != s.liveAssetDecisions.end()) {
                const LiveAssetDecision& own = it->second;
                if (own.tombstone) {
                    if (own.updatedAt >= record.updatedAt)
                        continue;
                } else if (own.updatedAt > record.updatedAt) {
                    continue;
                } else if (own.rating.isFavorite() && !rejects) {
                    continue;
                }
            }
            s.rankedStackURIs.insert(uri);
            // A member the decision spared because it is a favourite is kept
            // as a favourite: a keep of rating 0 would clear the flag, and the
            // next decision on the stack would then reject it.
            Rating rating = Rating::Reject;
            if (!rejects)
                rating = favorite(*member) ? Rating::Favorite : Rating::Keep;
            // A photo the decision leaves as it was keeps its own decision,
            // and with it its place in the lists, which follow the decisions'
            // order.
            const bool unchanged = it != s.liveAssetDecisions.end() && !it->second.tombstone
                && it->second.rating == DecisionRating(rating);
            if (unchanged)
                applyChange(uri, member);
            else
                recordLiveDecision(member, rating);
        }
    }

    void resolveAssetDecision(const PersistedAssetDecision& decision, const sources::DedupAssetRef& asset,
                              const storage::IdentityKeyIndex& index)
    {
        const std::string& uri = asset->uri();
        std::vector<std::string> wires = resolvedWires(decision.identity, uri, identityOf(*asset), index);

        // Two persisted decisions (or a persisted one and a live one) about
        // one photo: the newer wins, as in a merge, never the one that came
        // last.
        auto it = s.liveAssetDecisions.find(uri);
        if (it != s.liveAssetDecisions.end()) {
            PersistedAssetDecision incoming = decision;
            incoming.identity.wires = std::move(wires);
            it->second = live(mergeAssetDecisions(persisted(it->second), incoming));
        } else if (!spareLiveNodes.empty()) {
            // Written over the strings a decision of the previous state left,
            // which mostly fit: a reload names mostly the same photos.
            auto node = std::move(spareLiveNodes.back());
            spareLiveNodes.pop_back();
            node.key() = uri;
            LiveAssetDecision& fresh = node.mapped();
            fresh.identity.wires.assign(wires.begin(), wires.end());
            fresh.rating = DecisionRating::fromStored(decision.rating);
            fresh.seq = decision.seq;
            fresh.updatedAt = decision.updatedAt;
            fresh.updatedByDeviceId = decision.updatedByDeviceId;
            fresh.tombstone = decision.tombstone;
            it = s.liveAssetDecisions.insert(std::move(node)).position;
        } else {
            it = s.liveAssetDecisions
                     .emplace(uri, LiveAssetDecision{DecisionIdentity{std::move(wires)},
                                                     DecisionRating::fromStored(decision.rating), decision.seq,
                                                     decision.updatedAt, decision.updatedByDeviceId,
                                                     decision.tombstone})
                     .first;
        }
        applyChange(uri, asset);
    }

    bool resolveStackRecord(const PersistedStackRecord& stored, const AssetsByURI& assets,
                            const storage::IdentityKeyIndex& index)
    {
        if (stored.memberIdentities.empty())
            return false;
        sources::DedupAssetList members;
        members.reserve(stored.memberIdentities.size());
        for (const auto& identity : stored.memberIdentities) {
            if (identity.wires.empty())
                return false;
            const std::string* uri = matchedURI(identity, index);
            if (!uri)
                return false;
            sources::DedupAssetRef member = lookup(assets, *uri);
            if (!member)
                member = heldUnder(s.pendingAssets, s.keepAssets, *uri);
            if (!member)
                member = heldUnder(stagedBeforeApply, keptBeforeApply, *uri);
            if (!member)
                return false;
            members.push_back(std::move(member));
        }

        StackDecisionRecord record;
        for (const auto& identity : stored.recommendedIdentities) {
            if (const std::string* uri = matchedURI(identity, index))
                record.recommendedURIs.insert(*uri);
        }

        record.decision.kind = stored.decision.kind;
        if (stored.decision.kind == StackDecision::Kind::customKeep) {
            // The index with the members' own keys laid over it, for this
            // record only.
            storage::IdentityKeyIndex memberKeys;
            for (const auto& member : members) {
                for (const auto& key : storage::identityKeys(*member, context.cloudTokenByLocal))
                    memberKeys.assign(key, member->uri());
            }
            for (const auto& wire : stored.decision.wires) {
                // A keep wire names the member whose stored identity holds it,
                // even where this machine knows the photo by other keys
                // (another machine's local identifier, a rewritten file).
                const std::string* uri = nullptr;
                for (std::size_t i = 0; i < stored.memberIdentities.size() && !uri; ++i) {
                    if (identityHoldsWire(stored.memberIdentities[i], wire))
                        uri = &members[i]->uri();
                }
                if (!uri)
                    uri = memberKeys.find(wire);
                if (!uri)
                    uri = index.find(wire);
                // A keep that cannot be placed waits: dropping it would turn
                // the kept photo into a reject.
                if (!uri)
                    return false;
                record.decision.uris.push_back(*uri);
            }
        }

        const std::string key = stackKey(members);
        record.members = std::move(members);
        record.memberIdentities = stored.memberIdentities;
        record.recommendedIdentities = stored.recommendedIdentities;
        record.updatedAt = stored.updatedAt;
        record.updatedByDeviceId = stored.updatedByDeviceId;

        // Two records filed under one key: the newer stays.
        if (const auto it = s.records.find(key); it != s.records.end() && it->second.updatedAt > record.updatedAt)
            return true;
        fileRecord(key, record);
        applyStackRecord(record);
        return true;
    }

    void rebuildOrders()
    {
        struct Entry {
            std::uint64_t seq;
            const std::string* uri;
        };
        std::vector<Entry> rejected;
        std::vector<Entry> kept;
        for (const auto& [uri, decision] : s.liveAssetDecisions) {
            if (decision.tombstone)
                continue;
            if (decision.rating.isRejected())
                rejected.push_back({decision.seq, &uri});
            else if (decision.rating.isKept())
                kept.push_back({decision.seq, &uri});
        }
        // Newest first; equal sequence numbers by uri, so the order is stable.
        const auto newestFirst = [](const Entry& a, const Entry& b) {
            return a.seq != b.seq ? a.seq > b.seq : *a.uri < *b.uri;
        };
        std::sort(rejected.begin(), rejected.end(), newestFirst);
        std::sort(kept.begin(), kept.end(), newestFirst);
        s.pendingDeleteOrder.clear();
        s.pendingDeleteSet.clear();
        s.pendingDeleteOrder.reserve(rejected.size());
        for (const auto& entry : rejected) {
            s.pendingDeleteOrder.push_back(*entry.uri);
            s.pendingDeleteSet.insert(*entry.uri);
        }
        s.pendingKeepOrder.clear();
        s.pendingKeepOrder.reserve(kept.size());
        for (const auto& entry : kept)
            s.pendingKeepOrder.push_back(*entry.uri);
        s.ordersStale = false;
        change.ordersRebuilt = true;
    }

    // Places the photos `added` (newest first, their live decisions in the
    // state) into the order, newest first.
    void mergeIntoOrder(std::vector<std::string>& order, std::vector<std::string> added,
                        std::vector<std::string>& named, std::size_t& entered, std::size_t mostNamed)
    {
        if (added.empty())
            return;
        entered = added.size();
        if (added.size() <= mostNamed)
            named.insert(named.end(), added.begin(), added.end());
        if (order.empty()) {
            order = std::move(added);
            return;
        }
        // The shorter list's photos placed into the longer one: with few of
        // them, each place found by a binary search (few look-ups, none of
        // the longer list's photos looked up one by one); with many on both
        // sides, one pass over both, each number looked up once.
        const bool addedFew = added.size() * std::size_t(std::bit_width(order.size())) < order.size() + added.size();
        const bool heldFew = order.size() * std::size_t(std::bit_width(added.size())) < order.size() + added.size();
        std::vector<std::string>& fewer = addedFew || !heldFew ? added : order;
        std::vector<std::string>& longer = addedFew || !heldFew ? order : added;
        std::vector<std::size_t> places;
        places.reserve(fewer.size());
        if (addedFew || heldFew) {
            auto from = longer.begin();
            for (const auto& uri : fewer) {
                const std::uint64_t seq = seqOf(uri);
                from = std::upper_bound(from, longer.end(), uri,
                                        [&](const std::string& value, const std::string& other) {
                                            const std::uint64_t otherSeq = seqOf(other);
                                            return seq != otherSeq ? seq > otherSeq : value < other;
                                        });
                places.push_back(std::size_t(from - longer.begin()));
            }
        } else {
            std::vector<std::uint64_t> orderSeqs;
            orderSeqs.reserve(order.size());
            for (const auto& uri : order)
                orderSeqs.push_back(seqOf(uri));
            std::size_t at = 0;
            for (const auto& uri : added) {
                const std::uint64_t seq = seqOf(uri);
                while (at < order.size() && (orderSeqs[at] != seq ? orderSeqs[at] > seq : order[at] < uri))
                    ++at;
                places.push_back(at);
            }
        }
        std::vector<std::string> out;
        out.reserve(order.size() + added.size());
        std::size_t next = 0;
        for (std::size_t i = 0; i < fewer.size(); ++i) {
            for (; next < places[i]; ++next)
                out.push_back(std::move(longer[next]));
            out.push_back(std::move(fewer[i]));
        }
        for (; next < longer.size(); ++next)
            out.push_back(std::move(longer[next]));
        order = std::move(out);
    }

    DecisionState& s;
    DecisionChange& change;
    const DecisionContext& context;
    // While an envelope is applied: the staged and kept photos from before,
    // and the live decisions from before, taken out of the map for their
    // storage to be used again.
    HeldAssets stagedBeforeApply;
    HeldAssets keptBeforeApply;
    std::vector<std::unordered_map<std::string, LiveAssetDecision>::node_type> spareLiveNodes;
};

// A step over `state`: `body` changes it in place through the Steps.
template <class Body>
DecisionStep step(DecisionState state, const DecisionContext& context, Body&& body)
{
    DecisionStep out{std::move(state), {}};
    Steps steps(out.next, out.change, context);
    body(steps);
    return out;
}

} // namespace

std::uint64_t nextSeq(DecisionState& state)
{
    if (state.seqCounter < std::numeric_limits<std::uint64_t>::max())
        ++state.seqCounter;
    return state.seqCounter;
}

bool isTombstoned(const DecisionState& state, const std::string& uri)
{
    const auto it = state.liveAssetDecisions.find(uri);
    return it != state.liveAssetDecisions.end() && it->second.tombstone;
}

bool isAssetDecided(const DecisionState& state, const std::string& uri)
{
    if (isTombstoned(state, uri))
        return false;
    if (state.keepRatings.contains(uri) || state.pendingDeleteSet.contains(uri)
        || state.liveAssetDecisions.contains(uri))
        return true;
    return state.rankedStackURIs.contains(uri);
}

bool isStackDecided(const DecisionState& state, const std::vector<std::string>& memberURIs)
{
    const auto it = state.decisions.find(stackKeyOfURIs(memberURIs));
    if (it == state.decisions.end() || !it->second.isDecided() || memberURIs.empty())
        return false;
    for (const auto& uri : memberURIs) {
        const auto live = state.liveAssetDecisions.find(uri);
        if (live != state.liveAssetDecisions.end()) {
            if (live->second.tombstone)
                return false;
            continue;
        }
        if (!state.keepRatings.contains(uri) && !state.pendingDeleteSet.contains(uri)
            && !state.rankedStackURIs.contains(uri))
            return false;
    }
    return true;
}

std::optional<Rating> ratingOf(const DecisionState& state, const std::string& uri)
{
    const auto it = state.liveAssetDecisions.find(uri);
    if (it == state.liveAssetDecisions.end() || it->second.tombstone)
        return std::nullopt;
    return it->second.rating.known();
}

std::uint64_t orderNumberOf(const DecisionState& state, const std::string& uri)
{
    const auto it = state.liveAssetDecisions.find(uri);
    return it != state.liveAssetDecisions.end() ? it->second.seq : 0;
}

sources::DedupAssetList heldAssetsOf(const DecisionState& state)
{
    sources::DedupAssetList held;
    std::unordered_set<std::string_view> taken;
    for (const auto* map : {&state.pendingAssets, &state.keepAssets}) {
        for (const auto& [uri, asset] : *map) {
            if (asset && taken.insert(uri).second)
                held.push_back(asset);
        }
    }
    return held;
}

PhotoFlags flagsOf(const LiveDecisions& live, const kit::DedupableAsset& asset)
{
    const auto it = live.find(asset.uri());
    if (it != live.end() && it->second.tombstone)
        return {};
    if (it != live.end() && it->second.rating.isKnown())
        return {it->second.rating.isRejected(), it->second.rating.isFavorite()};
    const auto record = asset.imageInfo();
    if (!record)
        return {};
    return {record->isHidden, record->isFavorite};
}

kit::PhotoMarks marksOf(const LiveDecisions& live, const kit::AssetList& assets)
{
    kit::PhotoMarks marks;
    for (const auto& asset : assets) {
        const PhotoFlags flags = flagsOf(live, *asset);
        if (flags.hidden)
            marks.hidden.insert(asset->uri());
        if (flags.isFavorite())
            marks.favorite.insert(asset->uri());
    }
    return marks;
}

kit::ImageInfo withFlags(kit::ImageInfo record, const PhotoFlags& flags)
{
    record.isHidden = flags.hidden;
    record.isFavorite = flags.favorite;
    return record;
}

DecisionStep rate(DecisionState state, const DecisionContext& context, const sources::DedupAssetRef& asset,
                  Rating rating)
{
    return step(std::move(state), context, [&](Steps& steps) { steps.recordLiveDecision(asset, rating); });
}

DecisionStep withdraw(DecisionState state, const DecisionContext& context, const std::string& uri)
{
    return step(std::move(state), context, [&](Steps& steps) {
        steps.tombstone(uri);
        steps.reopenStacks(uri);
    });
}

DecisionStep concludeStack(DecisionState state, const DecisionContext& context, const StackDecision& decision,
                           const sources::DedupAssetList& members, const sources::DedupAssetList& recommended)
{
    return step(std::move(state), context, [&](Steps& steps) {
        StackDecisionRecord record;
        record.decision = decision;
        record.members = members;
        for (const auto& asset : recommended) {
            record.recommendedURIs.insert(asset->uri());
            record.recommendedIdentities.push_back(steps.identityOf(*asset));
        }
        for (const auto& member : members)
            record.memberIdentities.push_back(steps.identityOf(*member));
        record.updatedAt = context.now;
        record.updatedByDeviceId = context.deviceId;
        steps.fileRecord(stackKey(members), record);
        // The members' own decisions follow the record; a member it no
        // longer rejects is kept by it, which takes the photo off the staged
        // list.
        steps.applyStackRecord(record);
    });
}

DecisionStep hold(DecisionState state, const DecisionContext& context, const sources::DedupAssetRef& asset)
{
    return step(std::move(state), context, [&](Steps& steps) { steps.applyChange(asset->uri(), asset); });
}

DecisionStep resolve(DecisionState state, const DecisionContext& context, const PersistedAssetDecision& decision,
                     const sources::DedupAssetRef& asset, const storage::IdentityKeyIndex& index)
{
    return step(std::move(state), context,
                [&](Steps& steps) { steps.resolveAssetDecision(decision, asset, index); });
}

DecisionStep layOver(DecisionState state, const DecisionContext& context, const DecisionState& made,
                     const std::unordered_set<std::string>& uris, const std::unordered_set<std::string>& recordKeys)
{
    return step(std::move(state), context, [&](Steps& steps) {
        DecisionState& s = steps.s;
        for (const auto& uri : uris) {
            const auto decision = made.liveAssetDecisions.find(uri);
            if (decision == made.liveAssetDecisions.end())
                continue;
            sources::DedupAssetRef asset = heldUnder(made.pendingAssets, made.keepAssets, uri);
            if (!asset)
                asset = heldUnder(s.pendingAssets, s.keepAssets, uri);
            const auto held = s.liveAssetDecisions.find(uri);
            if (held == s.liveAssetDecisions.end())
                s.liveAssetDecisions.emplace(uri, decision->second);
            else
                held->second = live(mergeAssetDecisions(persisted(held->second), persisted(decision->second)));
            steps.applyChange(uri, asset);
        }
        for (const auto& key : recordKeys) {
            const auto filed = made.records.find(key);
            const auto held = s.records.find(key);
            if (filed == made.records.end()) {
                // Dropped there (its photos committed).
                if (held != s.records.end())
                    steps.dropRecord(key);
                continue;
            }
            if (held != s.records.end() && held->second.updatedAt > filed->second.updatedAt)
                continue;
            steps.fileRecord(key, filed->second);
        }
    });
}

DecisionState holding(const sources::DedupAssetList& held)
{
    DecisionState state;
    state.keepAssets.reserve(held.size());
    for (const auto& asset : held) {
        if (asset)
            state.keepAssets.emplace(asset->uri(), asset);
    }
    return state;
}

DecisionStep resolveParkedAssets(DecisionState state, const DecisionContext& context, const ResolvingIndex& index)
{
    return step(std::move(state), context, [&](Steps& steps) {
        DecisionState& s = steps.s;
        if (s.parkedAssets->empty())
            return;
        auto stillParked = std::make_shared<DecisionState::ParkedList>();
        // Moved from only when no snapshot holds it.
        const bool own = s.parkedAssets.use_count() == 1;
        for (auto& decision : *s.parkedAssets) {
            const std::string* uri = matchedURI(decision.identity, index.keys);
            sources::DedupAssetRef asset = uri ? lookup(index.byURI, *uri) : nullptr;
            if (asset) {
                steps.resolveAssetDecision(decision, asset, index.keys);
                steps.change.resolved = true;
            } else {
                stillParked->push_back(own ? std::move(decision) : decision);
            }
        }
        s.parkedAssets = std::move(stillParked);
    });
}

DecisionStep resolveParkedStacks(DecisionState state, const DecisionContext& context, const ResolvingIndex& index)
{
    return step(std::move(state), context, [&](Steps& steps) {
        DecisionState& s = steps.s;
        std::vector<PersistedStackRecord> stillParked;
        for (auto& record : s.parkedStacks) {
            if (steps.resolveStackRecord(record, index.byURI, index.keys))
                steps.change.resolved = true;
            else
                stillParked.push_back(std::move(record));
        }
        s.parkedStacks = std::move(stillParked);
    });
}

DecisionStep merge(DecisionState state, const DecisionContext& context, DecisionState other, std::size_t named)
{
    return step(std::move(state), context, [&](Steps& steps) {
        DecisionState& s = steps.s;
        s.parkedAssets = std::move(other.parkedAssets);
        // A photo with a live decision on both sides takes the newer of the
        // two; the smaller side is looked up in the larger (into an empty
        // state: no look-up at all). The others are spliced in whole, their
        // nodes made on the worker.
        std::vector<std::string> merged;
        const auto mergeOne = [&](LiveAssetDecision& own, const std::string& uri, const LiveAssetDecision& theirs) {
            own = live(mergeAssetDecisions(persisted(own), persisted(theirs)));
            merged.push_back(uri);
        };
        if (s.liveAssetDecisions.size() <= other.liveAssetDecisions.size()) {
            for (auto& [uri, own] : s.liveAssetDecisions) {
                const auto theirs = other.liveAssetDecisions.find(uri);
                if (theirs == other.liveAssetDecisions.end())
                    continue;
                mergeOne(own, uri, theirs->second);
                other.liveAssetDecisions.erase(theirs);
            }
        } else {
            for (auto it = other.liveAssetDecisions.begin(); it != other.liveAssetDecisions.end();) {
                const auto own = s.liveAssetDecisions.find(it->first);
                if (own == s.liveAssetDecisions.end()) {
                    ++it;
                    continue;
                }
                mergeOne(own->second, it->first, it->second);
                it = other.liveAssetDecisions.erase(it);
            }
        }
        for (const auto& uri : merged) {
            const sources::DedupAssetRef asset = heldUnder(other.pendingAssets, other.keepAssets, uri);
            other.pendingAssets.erase(uri);
            other.pendingDeleteSet.erase(uri);
            other.keepAssets.erase(uri);
            other.keepRatings.erase(uri);
            steps.applyChange(uri, asset);
        }
        const bool ordersWhole = merged.empty() && !s.ordersStale;
        absorb(s.liveAssetDecisions, other.liveAssetDecisions);
        absorb(s.pendingAssets, other.pendingAssets);
        absorb(s.pendingDeleteSet, other.pendingDeleteSet);
        absorb(s.keepAssets, other.keepAssets);
        absorb(s.keepRatings, other.keepRatings);
        if (!ordersWhole) {
            steps.rebuildOrders();
            return;
        }
        steps.mergeIntoOrder(s.pendingDeleteOrder, std::move(other.pendingDeleteOrder), steps.change.deleteOrder,
                             steps.change.deleteEntered, named);
        steps.mergeIntoOrder(s.pendingKeepOrder, std::move(other.pendingKeepOrder), steps.change.keepOrder,
                             steps.change.keepEntered, named);
    });
}

DecisionStep applyEnvelope(DecisionState state, const DecisionContext& context, const ReviewDecisionsEnvelope& envelope,
                           const ResolvingIndex& index)
{
    return step(std::move(state), context, [&](Steps& steps) {
        DecisionState& s = steps.s;
        s.seqCounter = envelope.seqCounter;
        // The photos held so far stay findable as stack members: the index
        // names them, and clearing the lists must not make their stacks wait.
        steps.keptBeforeApply = std::move(s.keepAssets);
        steps.stagedBeforeApply = std::move(s.pendingAssets);
        steps.spareLiveNodes.reserve(s.liveAssetDecisions.size());
        while (!s.liveAssetDecisions.empty())
            steps.spareLiveNodes.push_back(s.liveAssetDecisions.extract(s.liveAssetDecisions.begin()));
        s.parkedAssets = std::make_shared<DecisionState::ParkedList>();
        s.pendingDeleteOrder.clear();
        s.pendingDeleteSet.clear();
        s.pendingAssets.clear();
        s.pendingKeepOrder.clear();
        s.keepRatings.clear();
        s.keepAssets.clear();
        s.records.clear();
        s.decisions.clear();
        s.parkedStacks.clear();
        s.rankedStackURIs.clear();
        s.liveAssetDecisions.reserve(envelope.assets.size());
        s.keepAssets.reserve(envelope.assets.size());
        s.keepRatings.reserve(envelope.assets.size());

        for (const auto& decision : envelope.assets) {
            const std::string* uri = matchedURI(decision.identity, index.keys);
            sources::DedupAssetRef asset = uri ? lookup(index.byURI, *uri) : nullptr;
            if (asset)
                steps.resolveAssetDecision(decision, asset, index.keys);
            else
                s.parkedAssets->push_back(decision);
        }
        for (const auto& record : envelope.stacks) {
            if (!steps.resolveStackRecord(record, index.byURI, index.keys))
                s.parkedStacks.push_back(record);
        }
        steps.rebuildOrders();
    });
}

DecisionStep forgetCommitted(DecisionState state, const DecisionContext& context,
                             const std::unordered_set<std::string>& uris)
{
    return step(std::move(state), context, [&](Steps& steps) {
        DecisionState& s = steps.s;
        for (const auto& uri : uris)
            steps.tombstone(uri);

        // Records re-filed under the key of their remaining members, with
        // the date of the decision they carry: a newer decision already filed
        // under that key must not be replaced by an older one that merely
        // lost members.
        struct Refiled {
            StackDecisionRecord record;
            kit::Date decidedAt;
        };
        std::vector<std::pair<std::string, Refiled>> refiled;
        std::vector<std::string> keys;
        keys.reserve(s.records.size());
        for (const auto& entry : s.records)
            keys.push_back(entry.first);
        for (const auto& key : keys) {
            StackDecisionRecord& record = s.records.at(key);
            sources::DedupAssetList remaining;
            std::vector<DecisionIdentity> remainingIdentities;
            const bool pairwise = record.memberIdentities.size() == record.members.size();
            for (std::size_t i = 0; i < record.members.size(); ++i) {
                if (uris.contains(record.members[i]->uri()))
                    continue;
                remaining.push_back(record.members[i]);
                remainingIdentities.push_back(pairwise ? record.memberIdentities[i]
                                                       : steps.identityOf(*record.members[i]));
            }
            if (remaining.size() == record.members.size())
                continue;
            StackDecisionRecord updated = std::move(record);
            steps.dropRecord(key);
            if (remaining.empty())
                continue;
            const kit::Date decidedAt = updated.updatedAt;
            updated.members = std::move(remaining);
            updated.memberIdentities = std::move(remainingIdentities);
            if (updated.decision.kind == StackDecision::Kind::acceptedRecommended)
                std::erase_if(updated.recommendedURIs, [&](const std::string& uri) { return uris.contains(uri); });
            if (updated.decision.kind == StackDecision::Kind::customKeep)
                std::erase_if(updated.decision.uris, [&](const std::string& uri) { return uris.contains(uri); });
            updated.recommendedIdentities.clear();
            for (const auto& member : updated.members) {
                if (updated.recommendedURIs.contains(member->uri()))
                    updated.recommendedIdentities.push_back(steps.identityOf(*member));
            }
            updated.updatedAt = context.now;
            updated.updatedByDeviceId = context.deviceId;
            std::string newKey = stackKey(updated.members);
            refiled.emplace_back(std::move(newKey), Refiled{std::move(updated), decidedAt});
        }
        std::unordered_map<std::string, kit::Date> refiledAt;
        for (auto& [key, entry] : refiled) {
            const auto existing = s.records.find(key);
            if (existing != s.records.end()) {
                const auto earlier = refiledAt.find(key);
                const kit::Date standing = earlier != refiledAt.end() ? earlier->second : existing->second.updatedAt;
                if (standing >= entry.decidedAt)
                    continue;
            }
            refiledAt[key] = entry.decidedAt;
            steps.fileRecord(key, std::move(entry.record));
        }
    });
}

namespace {

const storage::CloudIdentifierMap noCloudMap;

} // namespace

DecisionStep closeParkedRejects(DecisionState state, const DecisionContext& context,
                                const std::vector<DecisionIdentity>& identities)
{
    return step(std::move(state), context, [&](Steps& steps) {
        DecisionState& s = steps.s;
        const auto closes = [&](const PersistedAssetDecision& parked) {
            return !parked.tombstone && parked.rating == -1
                && std::find(identities.begin(), identities.end(), parked.identity) != identities.end();
        };
        if (std::none_of(s.parkedAssets->begin(), s.parkedAssets->end(), closes))
            return;
        for (auto& parked : steps.parkedForWrite()) {
            if (!closes(parked))
                continue;
            parked.tombstone = true;
            parked.seq = nextSeq(s);
            parked.updatedAt = context.now;
            parked.updatedByDeviceId = context.deviceId;
            steps.change.closed.push_back(parked.identity);
        }
    });
}

DecisionStep dropWires(DecisionState state, const std::string& uri, const std::vector<std::string>& wires)
{
    return step(std::move(state), DecisionContext{{}, {}, noCloudMap}, [&](Steps& steps) {
        const auto it = steps.s.liveAssetDecisions.find(uri);
        if (it == steps.s.liveAssetDecisions.end() || wires.empty())
            return;
        const auto dropped = std::erase_if(it->second.identity.wires, [&](const std::string& wire) {
            return std::find(wires.begin(), wires.end(), wire) != wires.end();
        });
        if (dropped > 0)
            steps.change.decided.push_back(uri);
    });
}

DecisionStep rebuildOrders(DecisionState state)
{
    return step(std::move(state), DecisionContext{{}, {}, noCloudMap}, [&](Steps& steps) { steps.rebuildOrders(); });
}

DecisionState rebuiltFromLive(const DecisionState& state)
{
    DecisionState out;
    out.liveAssetDecisions = state.liveAssetDecisions;
    out.records = state.records;
    out.seqCounter = state.seqCounter;
    out.parkedAssets = state.parkedAssets;
    out.parkedStacks = state.parkedStacks;
    for (const auto& [key, record] : out.records)
        out.decisions.emplace(key, record.decision);
    for (const auto& [uri, decision] : out.liveAssetDecisions) {
        if (decision.tombstone)
            continue;
        const sources::DedupAssetRef held = heldUnder(state.pendingAssets, state.keepAssets, uri);
        if (decision.rating.isRejected()) {
            out.pendingAssets.emplace(uri, held);
        } else if (const std::optional<Rating> rating = decision.rating.known()) {
            out.keepRatings.emplace(uri, *rating);
            out.keepAssets.emplace(uri, held);
        }
        if (state.rankedStackURIs.contains(uri))
            out.rankedStackURIs.insert(uri);
    }
    return rebuildOrders(std::move(out)).next;
}

} // namespace pq::decisions
