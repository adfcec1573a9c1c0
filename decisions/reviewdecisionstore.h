// Every review decision of one photo source while the program runs: the
// rating of each kept or rejected photo, the decision of each stack, the
// kept and rejected lists newest first, and the persisted decisions that
// match no known photo yet (parked, written back with every save).
//
// The one owner of the decisions: every screen reads them through
// ReviewDecisionReader, which the store implements, and follows its change
// signals. A photo's hidden and favourite flags are the store's too, asked
// by uri (flags(), marks()); nothing is stamped on the photo objects. The
// review writes through
// rate(), clear() (clearReject() and clearKeep() from its rails) and
// concludeStack().
//
// The decisions are one DecisionState value: each operation makes the next
// value with a step of decisionstate.h, holds it whole and announces what
// the step changed.
//
// Threads: main thread only; every operation runs to completion there, but
// prepareEnvelope(), which resolves a loaded file's decisions on a worker
// into a state of their own for adoptNext() to take in one turn.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <QObject>

#include "decisions/decisionresolving.h"
#include "decisions/decisionstate.h"
#include "decisions/liveassetdecision.h"
#include "decisions/persistedassetdecision.h"
#include "decisions/persistedstackrecord.h"
#include "decisions/rating.h"
#include "decisions/reviewdecisionreader.h"
#include "decisions/reviewdecisionsenvelope.h"
#include "decisions/stackdecision.h"
#include "decisions/stackdecisionrecord.h"
#include "decisions/stackoutcome.h"
#include "platform/core/clock.h"
#include "sources/contracts/dedupasset.h"
#include "storage/dedup/identitykeys.h"

namespace pq::decisions {

class ReviewDecisionStore : public ReviewDecisionReader {
    Q_OBJECT

public:
    using AssetsByURI = decisions::AssetsByURI;
    using ResolvingIndex = decisions::ResolvingIndex;
    // A whole state made off the main thread (prepareEnvelope(),
    // prepareParked()), taken by adoptNext(); after that it holds the
    // state it replaced, to be let go of anywhere.
    struct NextState {
        DecisionState state;
        // Its kept and staged orders as lists, made with it on the worker:
        // what the views lay out off the main thread once it is taken in.
        std::shared_ptr<const OrderedPhotos> keptPhotos;
        std::shared_ptr<const OrderedPhotos> rejectedPhotos;
    };
    // Quiet time between the last change and the save.
    static constexpr std::chrono::milliseconds saveDebounce{500};

    // deviceId stamps every decision made here (currentReviewDeviceId() in
    // the application). The clock gives "now" and runs the save debounce.
    explicit ReviewDecisionStore(std::string deviceId, platform::Clock& clock,
                                 QObject* parent = nullptr);
    ~ReviewDecisionStore() override;

    // Observable state.
    const std::unordered_map<std::string, StackDecision>& decisions() const override { return m_state.decisions; }
    const std::vector<std::string>& pendingDeleteOrder() const { return m_state.pendingDeleteOrder; }
    const std::vector<std::string>& pendingKeepOrder() const { return m_state.pendingKeepOrder; }
    std::uint64_t ratingsHydrateGeneration() const { return m_ratingsHydrateGeneration; }
    // After records were loaded: any photo may have changed.
    void raiseRatingsHydrateGeneration();
    // After the records of these photos were loaded or their flags changed.
    void raiseRatingsHydrateGeneration(const std::vector<std::string>& changedURIs);

    const std::unordered_map<std::string, Rating>& keepRatings() const { return m_state.keepRatings; }
    const std::unordered_map<std::string, sources::DedupAssetRef>& keepAssets() const { return m_state.keepAssets; }
    const std::unordered_map<std::string, sources::DedupAssetRef>& pendingAssets() const
    {
        return m_state.pendingAssets;
    }
    const std::unordered_map<std::string, StackDecisionRecord>& records() const { return m_state.records; }
    const std::unordered_map<std::string, LiveAssetDecision>& liveAssetDecisions() const override
    {
        return m_state.liveAssetDecisions;
    }
    const std::vector<PersistedAssetDecision>& parkedAssets() const { return *m_state.parkedAssets; }
    // The parked decisions as they stand, unchanged for as long as it is
    // held: a change makes the store a list of its own.
    using ParkedList = DecisionState::ParkedList;
    std::shared_ptr<const ParkedList> parkedSnapshot() const { return m_state.parkedAssets; }
    const std::vector<PersistedStackRecord>& parkedStacks() const { return m_state.parkedStacks; }
    const URISet& rankedStackURIs() const { return m_state.rankedStackURIs; }
    std::uint64_t seqCounter() const { return m_state.seqCounter; }
    const storage::CloudIdentifierMap& cloudTokenByLocal() const { return m_cloudTokenByLocal; }
    const storage::CloudIdentifierMap& localByCloudToken() const { return m_localByCloudToken; }
    bool isApplyingDisk() const { return m_isApplyingDisk; }
    // Decided photos of the latest list wait for their new records, a slice
    // a turn.
    bool isHoldingDecidedPhotos() const { return m_decidedSlicesOf != 0 && m_decidedSlicesOf == m_decidedVisit; }

    const std::string& sourceId() const { return m_sourceId; }
    void setSourceId(std::string sourceId) { m_sourceId = std::move(sourceId); }
    const std::string& deviceId() const { return m_deviceId; }
    void setDeviceId(std::string deviceId) { m_deviceId = std::move(deviceId); }

    // Queries.
    // The photo's rating: its live decision, unless withdrawn; none for an
    // undecided photo, and for a decision of a rating this system does not
    // know.
    std::optional<Rating> rating(const std::string& uri) const override;
    // rating() of each member that has one.
    StackRatings ratings(const sources::DedupAssetList& members) const;
    bool isTombstoned(const std::string& uri) const override;
    bool isAssetDecided(const std::string& uri) const override;
    bool isStackDecided(const std::vector<std::string>& memberURIs) const override;
    StackDecision decision(const sources::DedupAssetList& stackMembers) const override;
    // Newest first; no scope is everything, an empty scope nothing.
    sources::DedupAssetList keptAssets(const std::optional<URISet>& scope = std::nullopt) const override;
    sources::DedupAssetList rejectedAssets(const std::optional<URISet>& scope = std::nullopt) const override;
    // The same for a scope the caller keeps: a set passed where an optional
    // is taken would be copied whole on every call (100,000 uris for a
    // library root, on every change of the rails).
    sources::DedupAssetList keptAssets(const URISet& scope) const override;
    sources::DedupAssetList rejectedAssets(const URISet& scope) const override;
    // And over views of uris the caller keeps alive (a scope's photos):
    // no copy of each uri for a scope of 50,000 photos.
    sources::DedupAssetList keptAssets(const URIViewSet& scope) const override;
    sources::DedupAssetList rejectedAssets(const URIViewSet& scope) const override;
    sources::DedupAssetList pendingRejectedAssets() const override;
    std::size_t keptCount() const override { return m_state.pendingKeepOrder.size(); }
    std::size_t rejectedCount() const override { return m_state.pendingDeleteOrder.size(); }
    sources::DedupAssetRef keptAsset(const std::string& uri) const override;
    sources::DedupAssetRef rejectedAsset(const std::string& uri) const override;
    std::uint64_t orderNumber(const std::string& uri) const override;

    // The photo's hidden and favourite flags (flagsOf()).
    PhotoFlags flags(const kit::DedupableAsset& asset) const;
    // Those of these photos, as a value for a worker (the keeper's choice).
    kit::PhotoMarks marks(const kit::AssetList& assets) const;

    // Recording and withdrawing.
    // Records the photo's rating.
    void rate(const sources::DedupAssetRef& asset, Rating rating);
    void keep(const sources::DedupAssetRef& asset, bool favorite);
    void reject(const sources::DedupAssetRef& asset);
    // Withdraws the photo's rating, kept or rejected; whether it had one. A
    // decision of a rating this system does not know stays.
    bool clear(const sources::DedupAssetRef& asset);
    // Files the stack's decision by stackOutcome() over the members' ratings
    // here, once every member is rated; whether one was filed. The members
    // in any order: the rule sees them in review order.
    bool concludeStack(const sources::DedupAssetList& members, const sources::DedupAssetList& recommended);
    // The kept asset record; nothing when the photo was not kept.
    sources::DedupAssetRef clearKeep(const std::string& uri);
    // Whether the photo was staged.
    bool clearReject(const std::string& uri);
    void setStackDecision(const StackDecision& decision, const sources::DedupAssetList& members,
                          const sources::DedupAssetList& recommended);
    // After a commit carried the photos out.
    void forgetCommitted(const URISet& uris);
    // The same for parked decisions: the staged rejections among them whose
    // identity is one of these become tombstones stamped now (an earlier
    // commit that never finished carried their photos out). Answers how
    // many.
    std::size_t closeParkedRejects(const std::vector<DecisionIdentity>& identities);
    // Takes these wires off the photo's decision: files of the photo's
    // decision that a commit carried out, so that a decision made for the
    // photo from now on is its own and never settled by them again.
    void dropWires(const std::string& uri, const std::vector<std::string>& wires);

    // Resolving persisted decisions against the photos the caller knows.
    // Replaces the whole live state by the envelope's.
    void applyEnvelope(const ReviewDecisionsEnvelope& envelope, const sources::DedupAssetList& assets);
    // The same with the index made beforehand (makeResolvingIndex() over
    // `assets` with the held photos of heldAssets()).
    void applyEnvelopeWithIndex(const ReviewDecisionsEnvelope& envelope, const ResolvingIndex& index);
    // applyEnvelopeWithIndex() in three steps, so that a large file is
    // resolved off the main thread. beginPreparing() holds saves and notes
    // every decision made from then on; prepareEnvelope() (pure, any thread)
    // resolves the envelope against the index, the held photos (heldAssets()
    // when it began) and the cloud map into a state of its own;
    // adoptNext() swaps that state in and lays the
    // decisions made meanwhile over it, the newer one winning, then saves
    // them. Views are told once, after the swap: they see the state before
    // or after, never a part.
    // Answers the preparation's number for adoptNext(): of two under way
    // at once, the state of the later one stays.
    std::uint64_t beginPreparing();
    bool isPreparing() const { return m_preparing > 0; }
    static std::unique_ptr<NextState> prepareEnvelope(const ReviewDecisionsEnvelope& envelope,
                                                     const ResolvingIndex& index,
                                                     const sources::DedupAssetList& held,
                                                     storage::CloudIdentifierMap cloudTokenByLocal,
                                                     std::string deviceId, platform::Clock& clock);
    void adoptNext(NextState& prepared, std::uint64_t preparation);
    // A preparation given up (the load failed): saves are no longer held.
    void abandonPreparing();
    platform::Clock& clock() const { return m_clock; }
    // Takes the new cloud maps and tries the parked decisions again. Nothing
    // parked: no index is made.
    void resolveParkedDecisions(const sources::DedupAssetList& assets, storage::CloudIdentifierMap cloudTokenByLocal,
                                storage::CloudIdentifierMap localByCloudToken);
    // The same with the index made beforehand with the new cloud maps; null
    // only when nothing is parked (hasParkedDecisions()). `decided`, when
    // given: the photos visited for their live decisions instead of the
    // whole list (none when nothing was decided); a long one is visited a
    // slice a turn.
    void resolveParkedDecisions(const sources::DedupAssetList& assets, storage::CloudIdentifierMap cloudTokenByLocal,
                                storage::CloudIdentifierMap localByCloudToken, const ResolvingIndex* index,
                                const sources::DedupAssetList* decided = nullptr);
    bool hasParkedDecisions() const { return !m_state.parkedAssets->empty() || !m_state.parkedStacks.empty(); }
    // The parked decisions of a snapshot resolved off the main thread
    // (prepareParked(): pure, any thread); resolveParkedDecisions() takes them in as they are when the snapshot
    // is still the store's list, else resolves on the spot.
    static std::unique_ptr<NextState> prepareParked(const ParkedList& parked, const ResolvingIndex& index,
                                                   storage::CloudIdentifierMap cloudTokenByLocal,
                                                   std::string deviceId, platform::Clock& clock);
    void resolveParkedDecisions(const sources::DedupAssetList& assets, storage::CloudIdentifierMap cloudTokenByLocal,
                                storage::CloudIdentifierMap localByCloudToken, const ResolvingIndex& index,
                                const sources::DedupAssetList* decided, NextState& resolved,
                                const std::shared_ptr<const ParkedList>& snapshot);
    // Wire -> uri over the given photos, then the staged and kept ones.
    storage::IdentityKeyIndex identityIndex(const sources::DedupAssetList& assets) const;
    // The staged photos, then the kept ones, each uri once: what a resolving
    // index holds beside the photos it is made for.
    sources::DedupAssetList heldAssets() const;
    // Pure, for any thread: the index of a resolving pass over `assets`, with
    // the held photos whose uri is not among them, keyed with the cloud map.
    static std::shared_ptr<const ResolvingIndex> makeResolvingIndex(sources::DedupAssetList assets,
                                                                    const sources::DedupAssetList& held,
                                                                    const storage::CloudIdentifierMap& cloudTokenByLocal);

    // What a debounced save runs; without one, no save is scheduled.
    void setSaveAction(std::function<void()> action);
    // Restarts the debounce, unless a loaded file is being applied.
    void scheduleSave();
    bool isSaveScheduled() const;

private:
    enum ChangeFlag : unsigned {
        DecisionsChange = 1,
        DeleteOrderChange = 2,
        KeepOrderChange = 4,
        GenerationChange = 8,
        AnyChange = 16,
    };

    kit::Date now() const;
    // What a step made here needs: now, this device, the cloud map; in bulk
    // while a loaded file is applied.
    DecisionContext context() const;
    // Holds the step's value and announces its change.
    void take(DecisionStep step);
    // The photos a step placed in an order, named to its listeners.
    void nameInOrder(unsigned flag, const std::vector<std::string>& uris);
    void notify(unsigned flags);
    // An order changed for this photo only.
    void notifyOrder(unsigned flag, const std::string& uri);
    // The order flags of changes already named photo by photo.
    void notifyNamedOrders(unsigned flags);
    // A change of these photos only (no other flag names all photos).
    void notifyPhotos(unsigned flags, const std::vector<std::string>& uris);
    void flushNotifications();

    // The one way a rating is withdrawn: a tombstone, the photo's stacks
    // open again.
    void withdraw(const std::string& uri);
    // No scope (null): every photo of the order.
    template <class Scope>
    static sources::DedupAssetList orderedAssets(const Scope* scope, const std::vector<std::string>& order,
                                                 const std::unordered_map<std::string, sources::DedupAssetRef>& assets);

    void resolveParked(const sources::DedupAssetList& assets, const ResolvingIndex* index,
                       const sources::DedupAssetList* decided = nullptr, bool visitParked = true);
    // Holds the records of decided[from, to) that have a live decision and
    // are held as another record.
    void holdDecided(const sources::DedupAssetList& decided, std::size_t from, std::size_t to);
    // The same from `from` on, a slice a turn, while `visit` is the latest.
    void holdDecidedSlices(const std::shared_ptr<const sources::DedupAssetList>& decided, std::size_t from,
                           std::uint64_t visit);
    // Decided photos visited in one turn.
    static constexpr std::size_t decidedSlice = 4096;
    // A state made on a worker with its orders laid out.
    static std::unique_ptr<NextState> laidOut(DecisionState state);
    // Some photos of an order of the state, given in order, as a shared list
    // (kept: with ratings).
    static std::shared_ptr<const OrderedPhotos> orderedPhotos(const DecisionState& state, bool kept,
                                                              const std::vector<std::string>& order);
    // Whether the staged or kept photo of the record's uri is held as that
    // very record.
    bool isHeldAs(const sources::DedupAssetRef& asset) const;
    // Takes in the parked decisions prepareParked() resolved.
    void takeMerged(NextState& resolved);
    // More photos than this entering an order at once are announced as the
    // whole order (with the worker's list when there is one), not by name.
    static constexpr std::size_t mostNamedAtOnce = 512;

    DecisionState m_state;
    std::uint64_t m_ratingsHydrateGeneration = 0;
    std::string m_sourceId = "apple.photos";
    std::string m_deviceId;
    storage::CloudIdentifierMap m_cloudTokenByLocal;
    storage::CloudIdentifierMap m_localByCloudToken;
    bool m_isApplyingDisk = false;
    // Between beginPreparing() and adoptNext(): the photos whose live
    // decision changed and the stack records filed or dropped meanwhile.
    int m_preparing = 0;
    std::uint64_t m_lastPreparation = 0;
    std::uint64_t m_adoptedPreparation = 0;
    std::unordered_set<std::string> m_touchedURIs;
    std::unordered_set<std::string> m_touchedRecordKeys;
    std::vector<DecisionIdentity> m_closedWhilePreparing;
    // The latest visit of decided photos; slices of an older one stop.
    std::uint64_t m_decidedVisit = 0;
    // The visit whose later slices are still to come, or 0.
    std::uint64_t m_decidedSlicesOf = 0;

    platform::Clock& m_clock;
    std::unique_ptr<platform::ClockTimer> m_saveTimer;
    std::function<void()> m_saveAction;
    unsigned m_pendingSignals = 0;
    bool m_flushQueued = false;
    // The photos named by the changes since the last flush; all of them
    // once a change named none.
    bool m_changedAll = false;
    URISet m_changedURIs;
    // The same for each order, so that a list of them follows photo by
    // photo.
    struct OrderChanges {
        bool all = false;
        URISet uris;
        // With `all`: the whole order as a worker made it; `uris` changed
        // since.
        std::shared_ptr<const OrderedPhotos> base;
        std::shared_ptr<const OrderedPhotos> beside;
        void add(const std::string& uri)
        {
            if (!all || base)
                uris.insert(uri);
        }
        void setAll()
        {
            all = true;
            base.reset();
            beside.reset();
            uris.clear();
        }
        // The whole order is `made` and `more` from here on.
        void rebase(std::shared_ptr<const OrderedPhotos> made, std::shared_ptr<const OrderedPhotos> more = {})
        {
            setAll();
            base = std::move(made);
            beside = std::move(more);
        }
        ChangedPhotos take();
    };
    OrderChanges m_deleteOrderChanges;
    OrderChanges m_keepOrderChanges;
};

} // namespace pq::decisions
