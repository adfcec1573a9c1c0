// The review decisions of one photo source as one value: the live decision
// of each photo, the stack records, the decisions that match no photo here
// yet (parked), and everything derived from them (the staged and kept orders
// newest first, their sets, ratings and held records, the stack-ranked
// photos). Each step below makes the next value from one and says what it
// changed; the store holds one value and announces the change, a worker
// makes a whole value from a file.
//
// A photo's hidden and favourite flags are read here (flagsOf()), never
// stamped on the photo object.
//
// Threads: a value and functions on it, any thread. The photo records it
// holds are shared with the main thread, which alone writes them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "decisions/decisionresolving.h"
#include "decisions/liveassetdecision.h"
#include "decisions/persistedassetdecision.h"
#include "decisions/persistedstackrecord.h"
#include "decisions/rating.h"
#include "decisions/reviewdecisionsenvelope.h"
#include "decisions/stackdecision.h"
#include "decisions/stackdecisionrecord.h"
#include "kit/date.h"
#include "kit/dedupableasset.h"
#include "sources/contracts/dedupasset.h"
#include "storage/dedup/identitykeys.h"

namespace pq::decisions {

struct DecisionState {
    using URISet = std::unordered_set<std::string>;
    using ParkedList = std::vector<PersistedAssetDecision>;
    using HeldAssets = std::unordered_map<std::string, sources::DedupAssetRef>;

    // What the state is made of.
    std::unordered_map<std::string, LiveAssetDecision> liveAssetDecisions;
    std::unordered_map<std::string, StackDecisionRecord> records;
    std::uint64_t seqCounter = 0;
    // Shared with the snapshots handed out; a step that changes it makes a
    // list of its own while one is held.
    std::shared_ptr<ParkedList> parkedAssets = std::make_shared<ParkedList>();
    std::vector<PersistedStackRecord> parkedStacks;

    // Derived from the above. The decision of each stack record by its key.
    std::unordered_map<std::string, StackDecision> decisions;
    std::vector<std::string> pendingDeleteOrder;
    URISet pendingDeleteSet;
    std::vector<std::string> pendingKeepOrder;
    std::unordered_map<std::string, Rating> keepRatings;
    // The record each kept (staged) photo is held as.
    HeldAssets keepAssets;
    HeldAssets pendingAssets;
    // Photos decided through a stack record.
    URISet rankedStackURIs;
    // A bulk step changed which photos the orders hold; they are sorted
    // again at its end.
    bool ordersStale = false;
};

// What a step needs beside the value.
struct DecisionContext {
    kit::Date now;
    std::string_view deviceId;
    const storage::CloudIdentifierMap& cloudTokenByLocal;
    // Decisions resolved in bulk: the orders are sorted once at the end, not
    // photo by photo.
    bool bulk = false;
    // In bulk, the photos whose place was to change are still named (a whole
    // order handed this turn is told with the photos changed since).
    bool namesInBulk = false;
};

// What a step changed, for the store to announce.
struct DecisionChange {
    // The photos whose live decision this step changed here: decided,
    // withdrawn or their wires dropped (not those resolved from a file).
    std::vector<std::string> decided;
    // The stack records filed or dropped.
    std::vector<std::string> recordKeys;
    // The photos that entered, left or moved in each order. In bulk: those
    // whose place was to change, the orders sorted at the end.
    std::vector<std::string> deleteOrder;
    std::vector<std::string> keepOrder;
    // The orders were made anew from the live decisions.
    bool ordersRebuilt = false;
    // Photos that entered an order merged in whole (merge()): named in the
    // lists above only up to this many.
    std::size_t deleteEntered = 0;
    std::size_t keepEntered = 0;
    // A parked decision matched a photo, or a parked stack its members.
    bool resolved = false;
    // The parked rejections closed as tombstones.
    std::vector<DecisionIdentity> closed;
};

struct DecisionStep {
    DecisionState next;
    DecisionChange change;
};

// Queries.
bool isTombstoned(const DecisionState& state, const std::string& uri);
// Kept, staged or ranked through a stack, and not withdrawn.
bool isAssetDecided(const DecisionState& state, const std::string& uri);
// The stack of these members has a decision, and every member a decision of
// its own that is not withdrawn.
bool isStackDecided(const DecisionState& state, const std::vector<std::string>& memberURIs);
// The photo's rating: its live decision, unless withdrawn; none for an
// undecided photo and a rating this system does not know.
std::optional<Rating> ratingOf(const DecisionState& state, const std::string& uri);
// The order number of a photo: its live decision's sequence number.
std::uint64_t orderNumberOf(const DecisionState& state, const std::string& uri);
// The staged photos, then the kept ones, each uri once.
sources::DedupAssetList heldAssetsOf(const DecisionState& state);

// A photo's hidden and favourite flags, as a record shows them (favourite:
// none while undecided).
struct PhotoFlags {
    bool hidden = false;
    std::optional<bool> favorite;

    bool isFavorite() const { return favorite.value_or(false); }
    bool operator==(const PhotoFlags&) const = default;
};
using LiveDecisions = std::unordered_map<std::string, LiveAssetDecision>;
// The photo's flags as these live decisions say: its rating's, neither for
// a withdrawn decision. A photo they hold no decision of (or one of a rating
// this system does not know) shows those its record was stored with: the
// stored state until the decisions are known.
PhotoFlags flagsOf(const LiveDecisions& live, const kit::DedupableAsset& asset);
// The flags of these photos as a value, for work off the main thread.
kit::PhotoMarks marksOf(const LiveDecisions& live, const kit::AssetList& assets);
// The record with the photo's flags on it: what is written.
kit::ImageInfo withFlags(kit::ImageInfo record, const PhotoFlags& flags);

// Steps.
// Records the photo's rating: a new sequence number, the photo's identity
// joined with the one it had, its parked decisions dropped.
DecisionStep rate(DecisionState state, const DecisionContext& context, const sources::DedupAssetRef& asset,
                  Rating rating);
// Withdraws the photo's decision: a tombstone, and the stacks holding the
// photo open again.
DecisionStep withdraw(DecisionState state, const DecisionContext& context, const std::string& uri);
// Files the stack's decision; the members' own decisions follow it.
DecisionStep concludeStack(DecisionState state, const DecisionContext& context, const StackDecision& decision,
                           const sources::DedupAssetList& members, const sources::DedupAssetList& recommended);
// Holds the photo as the record `asset` (the derived state follows its
// live decision).
DecisionStep hold(DecisionState state, const DecisionContext& context, const sources::DedupAssetRef& asset);
// Lays a persisted decision over the photo it names (found in the index):
// the newer of it and the photo's live decision wins.
DecisionStep resolve(DecisionState state, const DecisionContext& context, const PersistedAssetDecision& decision,
                     const sources::DedupAssetRef& asset, const storage::IdentityKeyIndex& index);
// The parked decisions that match a photo of the index, laid over it; the
// parked stacks whose members are all found.
DecisionStep resolveParkedAssets(DecisionState state, const DecisionContext& context, const ResolvingIndex& index);
DecisionStep resolveParkedStacks(DecisionState state, const DecisionContext& context, const ResolvingIndex& index);
// Lays the decisions made apart in `made` of these photos and these stack
// records over the state: the newer of two live decisions wins, a record
// dropped there is dropped, and one filed there stays unless this state's is
// newer. The photos' records are marked as their decisions end.
DecisionStep layOver(DecisionState state, const DecisionContext& context, const DecisionState& made,
                     const std::unordered_set<std::string>& uris, const std::unordered_set<std::string>& recordKeys);
// A state of no decisions that holds these records kept, for a stack member
// to be found among them.
DecisionState holding(const sources::DedupAssetList& held);
// Merges in a state made apart (another device's decisions resolved on a
// worker): its live decisions, the newer of two winning, and its parked list
// in place of this one's. Up to `named` photos entering an order are named
// in the change.
DecisionStep merge(DecisionState state, const DecisionContext& context, DecisionState other, std::size_t named);
// Replaces the whole state by the envelope's, resolved against the index;
// the records the state held stay findable as stack members.
DecisionStep applyEnvelope(DecisionState state, const DecisionContext& context, const ReviewDecisionsEnvelope& envelope,
                           const ResolvingIndex& index);
// After a commit carried these photos out: withdrawn, and the stacks holding
// them filed again under their remaining members.
DecisionStep forgetCommitted(DecisionState state, const DecisionContext& context,
                             const std::unordered_set<std::string>& uris);
// The staged rejections among the parked decisions whose identity is one of
// these become tombstones: their photos were carried out.
DecisionStep closeParkedRejects(DecisionState state, const DecisionContext& context,
                                const std::vector<DecisionIdentity>& identities);
// Takes these wires off the photo's live decision.
DecisionStep dropWires(DecisionState state, const std::string& uri, const std::vector<std::string>& wires);
// The orders sorted again from the live decisions.
DecisionStep rebuildOrders(DecisionState state);

// Everything derived made again from the live decisions and records alone,
// holding the records `state` holds.
DecisionState rebuiltFromLive(const DecisionState& state);

// The next sequence number; saturates, as a wrapped counter would make every
// later decision look older than all earlier ones.
std::uint64_t nextSeq(DecisionState& state);

} // namespace pq::decisions
