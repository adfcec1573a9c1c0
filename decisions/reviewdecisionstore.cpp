/*
 * Keeps the decisions on photos and stacks in one state value, m_state. A change usually moves
 * that state into a step function, and take() puts the result back and gathers what changed; one
 * queued flush then emits the signals. Decisions made here start the save timer, while those
 * applied from disk do not. A loaded file is either applied in place or prepared aside, between
 * beginPreparing() and adoptNext() or abandonPreparing(), and decisions made meanwhile are laid
 * over the new state. Decisions whose photos are not known yet stay parked until
 * resolveParkedDecisions() finds them.
 */
#include "decisions/reviewdecisionstore.h"

#include <algorithm>
#include <utility>

#include <QMetaObject>

namespace pq::decisions {

// The clock is held by reference and read at each decision, so it has to outlive the store.
ReviewDecisionStore::ReviewDecisionStore(std::string deviceId, platform::Clock& clock, QObject* parent)
    : ReviewDecisionReader(parent)
    , m_deviceId(std::move(deviceId))
    , m_clock(clock)
    , m_saveTimer(clock.createTimer())
{
    m_saveTimer->setSingleShot(true);
    // The action is looked up when the timer fires, so one installed or replaced after
    // construction is the one that runs.
    connect(m_saveTimer.get(), &platform::ClockTimer::timeout, this, [this] {
        if (m_saveAction)
            m_saveAction();
    });
}

ReviewDecisionStore::~ReviewDecisionStore() = default;

kit::Date ReviewDecisionStore::now() const
{
    return kit::Date{m_clock.wallSecondsSince1970()};
}

// Made afresh for each step, so the time is that of the decision. It is called beside
// std::move(m_state) in the same argument list, where the order of evaluation is not fixed: it
// must not read m_state, which may be empty by then.
DecisionContext ReviewDecisionStore::context() const
{
    // An order handed whole in this flush: a photo held anew in bulk is
    // named over it.
    const bool namesInBulk = m_deleteOrderChanges.base || m_keepOrderChanges.base;
    return {now(), m_deviceId, m_cloudTokenByLocal, m_isApplyingDisk, m_isApplyingDisk && namesInBulk};
}

// Puts back the state that the caller moved into the step, so it has to run even when the step
// changed nothing. Signals are only gathered here; listeners hear of them in the queued flush.
void ReviewDecisionStore::take(DecisionStep step)
{
    m_state = std::move(step.next);
    const DecisionChange& change = step.change;
    // While a preparation runs, its result will replace this state. What is decided now is noted
    // by photo, record key and closed identity, so that adoptNext() can carry it over.
    if (m_preparing) {
        m_touchedURIs.insert(change.decided.begin(), change.decided.end());
        m_touchedRecordKeys.insert(change.recordKeys.begin(), change.recordKeys.end());
        m_closedWhilePreparing.insert(m_closedWhilePreparing.end(), change.closed.begin(), change.closed.end());
    }
    // A step that reports record keys marks all photos as changed, whatever photos the caller
    // names afterwards.
    if (!change.recordKeys.empty())
        notify(DecisionsChange);
    nameInOrder(DeleteOrderChange, change.deleteOrder);
    nameInOrder(KeepOrderChange, change.keepOrder);
    if (change.ordersRebuilt)
        notify(DeleteOrderChange | KeepOrderChange);
}

void ReviewDecisionStore::nameInOrder(unsigned flag, const std::vector<std::string>& uris)
{
    // In bulk the orders are told whole once sorted; the photos named are
    // laid over an order handed whole.
    OrderChanges& changes = flag == KeepOrderChange ? m_keepOrderChanges : m_deleteOrderChanges;
    // Three cases: outside bulk each photo is named; in bulk it is named only over an order
    // already handed whole (base set); in bulk without a base it is dropped here, and the rebuilt
    // order tells of it.
    for (const auto& uri : uris) {
        if (!m_isApplyingDisk)
            notifyOrder(flag, uri);
        else if (changes.base)
            changes.add(uri);
    }
}

// AnyChange alone passes through without marking photos or orders, so callers may add it after
// take() without widening what take() named.
void ReviewDecisionStore::notify(unsigned flags)
{
    // A change that names no photos may concern any of them.
    if (flags & (DecisionsChange | DeleteOrderChange | KeepOrderChange | GenerationChange))
        m_changedAll = true;
    if (flags & DeleteOrderChange)
        m_deleteOrderChanges.setAll();
    if (flags & KeepOrderChange)
        m_keepOrderChanges.setAll();
    notifyPhotos(flags, {});
}

void ReviewDecisionStore::notifyOrder(unsigned flag, const std::string& uri)
{
    if (flag & DeleteOrderChange)
        m_deleteOrderChanges.add(uri);
    if (flag & KeepOrderChange)
        m_keepOrderChanges.add(uri);
    notifyNamedOrders(flag);
}

// Raises the order signals without setAll(), so the orders keep the photos or whole lists already
// gathered for them.
void ReviewDecisionStore::notifyNamedOrders(unsigned flags)
{
    // photosChanged() still speaks for every photo: its listeners read
    // places in the orders.
    m_changedAll = true;
    notifyPhotos(flags, {});
}

// Hands out what was gathered and leaves the object empty for the next flush. Single photos are
// listed when only they changed, or when they lie over a base; with `all` set and no base they are
// left out, since the whole order is to be read anew.
ReviewDecisionReader::ChangedPhotos ReviewDecisionStore::OrderChanges::take()
{
    ChangedPhotos out;
    out.all = std::exchange(all, false);
    out.base = std::move(base);
    out.beside = std::move(beside);
    base.reset();
    beside.reset();
    if (!out.all || out.base)
        out.uris.assign(uris.begin(), uris.end());
    uris.clear();
    return out;
}

// Gathers until the next flush: three decisions in one turn of the event loop queue one call,
// whose flags are the union of the three. AnyChange is added each time, so changed() follows every
// flush. Once all photos are marked, single names add nothing and are not collected.
void ReviewDecisionStore::notifyPhotos(unsigned flags, const std::vector<std::string>& uris)
{
    m_pendingSignals |= flags | AnyChange;
    if (!m_changedAll)
        m_changedURIs.insert(uris.begin(), uris.end());
    if (m_flushQueued)
        return;
    m_flushQueued = true;
    // Queued with `this` as the receiver, so Qt drops the call if the store is destroyed first.
    QMetaObject::invokeMethod(this, [this] { flushNotifications(); }, Qt::QueuedConnection);
}

void ReviewDecisionStore::flushNotifications()
{
    // All that is pending is moved to locals before the first signal. A slot that makes a decision
    // then queues a flush of its own, and neither loses its change nor alters the lists being
    // emitted.
    const unsigned flags = m_pendingSignals;
    m_pendingSignals = 0;
    m_flushQueued = false;
    ChangedPhotos photos;
    photos.all = m_changedAll;
    if (!photos.all)
        photos.uris.assign(m_changedURIs.begin(), m_changedURIs.end());
    m_changedAll = false;
    m_changedURIs.clear();
    const ChangedPhotos deleteOrder = m_deleteOrderChanges.take();
    const ChangedPhotos keepOrder = m_keepOrderChanges.take();
    if (flags & DecisionsChange)
        Q_EMIT decisionsChanged();
    if (flags & DeleteOrderChange) {
        Q_EMIT deleteOrderChanged(deleteOrder);
        Q_EMIT pendingDeleteOrderChanged();
    }
    if (flags & KeepOrderChange) {
        Q_EMIT keepOrderChanged(keepOrder);
        Q_EMIT pendingKeepOrderChanged();
    }
    if (flags & GenerationChange)
        Q_EMIT ratingsHydrateGenerationChanged();
    // With no photo named and not all marked, only the flagged signals and changed() go out.
    if (photos.all || !photos.uris.empty())
        Q_EMIT photosChanged(photos);
    if (flags & AnyChange)
        Q_EMIT changed();
}

void ReviewDecisionStore::raiseRatingsHydrateGeneration()
{
    ++m_ratingsHydrateGeneration;
    notify(GenerationChange);
}

// Names just the given photos. With an empty list the generation still rises and its signal is
// emitted, but photosChanged() is not raised by this call.
void ReviewDecisionStore::raiseRatingsHydrateGeneration(const std::vector<std::string>& changedURIs)
{
    ++m_ratingsHydrateGeneration;
    notifyPhotos(GenerationChange, changedURIs);
}

// Queries -------------------------------------------------------------------

std::optional<Rating> ReviewDecisionStore::rating(const std::string& uri) const
{
    return ratingOf(m_state, uri);
}

// Holds an entry only for rated members; a member missing from the result has no rating.
StackRatings ReviewDecisionStore::ratings(const sources::DedupAssetList& members) const
{
    StackRatings out;
    for (const auto& member : members) {
        if (const std::optional<Rating> r = rating(member->uri()))
            out.emplace(member->uri(), *r);
    }
    return out;
}

bool ReviewDecisionStore::isTombstoned(const std::string& uri) const
{
    return decisions::isTombstoned(m_state, uri);
}

bool ReviewDecisionStore::isAssetDecided(const std::string& uri) const
{
    return decisions::isAssetDecided(m_state, uri);
}

bool ReviewDecisionStore::isStackDecided(const std::vector<std::string>& memberURIs) const
{
    return decisions::isStackDecided(m_state, memberURIs);
}

// The key is worked out from the members given. A stack with no stored decision reads as pending
// rather than as an error.
StackDecision ReviewDecisionStore::decision(const sources::DedupAssetList& stackMembers) const
{
    const auto it = m_state.decisions.find(stackKey(stackMembers));
    return it == m_state.decisions.end() ? StackDecision::pending() : it->second;
}

// Walks `order` for the sequence and looks the records up in `assets`. A URI without a record, or
// with a null one, is skipped, so the result can be shorter than the order. A null scope lets
// everything through, while an empty scope gives an empty list.
template <class Scope>
sources::DedupAssetList ReviewDecisionStore::orderedAssets(
    const Scope* scope, const std::vector<std::string>& order,
    const std::unordered_map<std::string, sources::DedupAssetRef>& assets)
{
    sources::DedupAssetList out;
    for (const auto& uri : order) {
        if (scope && !scope->contains(uri))
            continue;
        const auto it = assets.find(uri);
        if (it != assets.end() && it->second)
            out.push_back(it->second);
    }
    return out;
}

// The optional decides between no limit and a limit: nullopt returns all kept photos, an empty set
// returns none.
sources::DedupAssetList ReviewDecisionStore::keptAssets(const std::optional<URISet>& scope) const
{
    return orderedAssets<URISet>(scope ? &*scope : nullptr, m_state.pendingKeepOrder, m_state.keepAssets);
}

sources::DedupAssetList ReviewDecisionStore::rejectedAssets(const std::optional<URISet>& scope) const
{
    return orderedAssets<URISet>(scope ? &*scope : nullptr, m_state.pendingDeleteOrder, m_state.pendingAssets);
}

sources::DedupAssetList ReviewDecisionStore::keptAssets(const URISet& scope) const
{
    return orderedAssets(&scope, m_state.pendingKeepOrder, m_state.keepAssets);
}

sources::DedupAssetList ReviewDecisionStore::rejectedAssets(const URISet& scope) const
{
    return orderedAssets(&scope, m_state.pendingDeleteOrder, m_state.pendingAssets);
}

sources::DedupAssetList ReviewDecisionStore::keptAssets(const URIViewSet& scope) const
{
    return orderedAssets(&scope, m_state.pendingKeepOrder, m_state.keepAssets);
}

sources::DedupAssetList ReviewDecisionStore::rejectedAssets(const URIViewSet& scope) const
{
    return orderedAssets(&scope, m_state.pendingDeleteOrder, m_state.pendingAssets);
}

sources::DedupAssetList ReviewDecisionStore::pendingRejectedAssets() const
{
    return orderedAssets<URISet>(nullptr, m_state.pendingDeleteOrder, m_state.pendingAssets);
}

sources::DedupAssetRef ReviewDecisionStore::keptAsset(const std::string& uri) const
{
    const auto it = m_state.keepAssets.find(uri);
    return it == m_state.keepAssets.end() ? nullptr : it->second;
}

sources::DedupAssetRef ReviewDecisionStore::rejectedAsset(const std::string& uri) const
{
    const auto it = m_state.pendingAssets.find(uri);
    return it == m_state.pendingAssets.end() ? nullptr : it->second;
}

std::uint64_t ReviewDecisionStore::orderNumber(const std::string& uri) const
{
    return orderNumberOf(m_state, uri);
}

// Recording -----------------------------------------------------------------

void ReviewDecisionStore::rate(const sources::DedupAssetRef& asset, Rating rating)
{
    // Reject has its own path; any other rating than Favorite is recorded as Keep.
    if (rating == Rating::Reject) {
        reject(asset);
        return;
    }
    keep(asset, rating == Rating::Favorite);
}

// Decides a stack from its members' ratings and the recommended photos. When stackOutcome() gives
// no decision, false is returned with no change, signal or save.
bool ReviewDecisionStore::concludeStack(const sources::DedupAssetList& members,
                                        const sources::DedupAssetList& recommended)
{
    // A sorted copy is used for the outcome, so that it follows the canonical order and not the
    // caller's; setStackDecision() still gets the members as they were given.
    sources::DedupAssetList ordered = members;
    std::stable_sort(ordered.begin(), ordered.end(), [](const sources::DedupAssetRef& a, const sources::DedupAssetRef& b) {
        return kit::AssetCulling::canonicallyBefore(*a, *b);
    });
    const std::optional<StackDecision> decision =
        stackOutcome(ordered, recommended, ratings(members), [this](const sources::DedupAsset& member) {
            return flags(member).isFavorite();
        });
    if (!decision)
        return false;
    setStackDecision(*decision, members, recommended);
    return true;
}

// Here as in reject(), AnyChange is raised even if the step reports no change, so changed()
// follows each call.
void ReviewDecisionStore::keep(const sources::DedupAssetRef& asset, bool favorite)
{
    take(decisions::rate(std::move(m_state), context(), asset, favorite ? Rating::Favorite : Rating::Keep));
    notify(AnyChange);
    scheduleSave();
}

void ReviewDecisionStore::reject(const sources::DedupAssetRef& asset)
{
    take(decisions::rate(std::move(m_state), context(), asset, Rating::Reject));
    notify(AnyChange);
    scheduleSave();
}

// Shared by clearKeep(), clearReject() and clear(), which first test whether there is anything to
// withdraw; called directly, it signals and schedules a save without that test.
void ReviewDecisionStore::withdraw(const std::string& uri)
{
    take(decisions::withdraw(std::move(m_state), context(), uri));
    notifyPhotos(AnyChange, {uri});
    scheduleSave();
}

sources::DedupAssetRef ReviewDecisionStore::clearKeep(const std::string& uri)
{
    const auto it = m_state.keepAssets.find(uri);
    if (it == m_state.keepAssets.end())
        return nullptr;
    // Copied out first: withdraw() replaces m_state, after which `it` no longer points into the
    // map.
    sources::DedupAssetRef asset = it->second;
    withdraw(uri);
    return asset;
}

bool ReviewDecisionStore::clearReject(const std::string& uri)
{
    const auto it = m_state.pendingAssets.find(uri);
    if (it == m_state.pendingAssets.end())
        return false;
    withdraw(uri);
    return true;
}

bool ReviewDecisionStore::clear(const sources::DedupAssetRef& asset)
{
    const std::string& uri = asset->uri();
    // A rating the lists do not hold is withdrawn all the same: the photo
    // is undecided from now on.
    if (!rating(uri) && !m_state.keepAssets.contains(uri) && !m_state.pendingAssets.contains(uri))
        return false;
    withdraw(uri);
    return true;
}

void ReviewDecisionStore::setStackDecision(const StackDecision& decision, const sources::DedupAssetList& members,
                                           const sources::DedupAssetList& recommended)
{
    take(decisions::concludeStack(std::move(m_state), context(), decision, members, recommended));
    notify(AnyChange);
    scheduleSave();
}

// An empty set returns before anything is signalled or saved.
void ReviewDecisionStore::forgetCommitted(const URISet& uris)
{
    if (uris.empty())
        return;
    // Each photo is named as its decision is withdrawn.
    notifyNamedOrders(DeleteOrderChange);
    take(decisions::forgetCommitted(std::move(m_state), context(), uris));
    notify(AnyChange);
    scheduleSave();
}

std::size_t ReviewDecisionStore::closeParkedRejects(const std::vector<DecisionIdentity>& identities)
{
    DecisionStep step = decisions::closeParkedRejects(std::move(m_state), context(), identities);
    // Counted before the step is moved into take(). take() runs for a count of 0 as well, because
    // m_state was moved into the step and has to come back.
    const std::size_t closed = step.change.closed.size();
    take(std::move(step));
    if (closed > 0) {
        notify(AnyChange);
        scheduleSave();
    }
    return closed;
}

// Saves only if the step reports a decided photo, and raises no signal beyond those take() derives
// from the step.
void ReviewDecisionStore::dropWires(const std::string& uri, const std::vector<std::string>& wires)
{
    DecisionStep step = decisions::dropWires(std::move(m_state), uri, wires);
    const bool dropped = !step.change.decided.empty();
    take(std::move(step));
    if (dropped)
        scheduleSave();
}

// Saving --------------------------------------------------------------------

void ReviewDecisionStore::setSaveAction(std::function<void()> action)
{
    // Passing an empty function turns saving off: a running timer is stopped, and scheduleSave()
    // does nothing until an action is set again.
    m_saveAction = std::move(action);
    if (!m_saveAction && m_saveTimer)
        m_saveTimer->stop();
}

// What is held back while m_preparing is above 0 is made up for by adoptNext() or
// abandonPreparing() once the last preparation ends. What is held back while m_isApplyingDisk is
// set is not: it came from disk or was matched to it, and is no decision made here.
void ReviewDecisionStore::scheduleSave()
{
    // Nor while a loaded file is resolved off the main thread: a save then
    // would write the state that file is about to replace.
    if (m_isApplyingDisk || m_preparing || !m_saveAction || !m_saveTimer)
        return;
    m_saveTimer->start(std::chrono::duration_cast<platform::Duration>(saveDebounce));
}

bool ReviewDecisionStore::isSaveScheduled() const
{
    return m_saveTimer && m_saveTimer->isActive();
}
// Resolving -----------------------------------------------------------------

sources::DedupAssetList ReviewDecisionStore::heldAssets() const
{
    return heldAssetsOf(m_state);
}

// Works from its arguments and reads no member; the held photos and cloud tokens are therefore
// passed in by the callers.
std::shared_ptr<const ResolvingIndex>
ReviewDecisionStore::makeResolvingIndex(sources::DedupAssetList assets, const sources::DedupAssetList& held,
                                        const storage::CloudIdentifierMap& cloudTokenByLocal)
{
    return decisions::makeResolvingIndex(std::move(assets), held, cloudTokenByLocal);
}

storage::IdentityKeyIndex ReviewDecisionStore::identityIndex(const sources::DedupAssetList& assets) const
{
    return makeResolvingIndex(assets, heldAssets(), m_cloudTokenByLocal)->keys;
}

void ReviewDecisionStore::applyEnvelope(const ReviewDecisionsEnvelope& envelope, const sources::DedupAssetList& assets)
{
    applyEnvelopeWithIndex(envelope, *makeResolvingIndex(assets, heldAssets(), m_cloudTokenByLocal));
}

// Applies a file to the live state in one go. m_isApplyingDisk has to be set before take() and
// context() run, as both read it: it keeps photos from being named one by one and scheduleSave()
// from starting the timer.
void ReviewDecisionStore::applyEnvelopeWithIndex(const ReviewDecisionsEnvelope& envelope, const ResolvingIndex& resolving)
{
    m_isApplyingDisk = true;
    // Slices still queued from an earlier list compare their number with this one and stop.
    ++m_decidedVisit;
    notify(DecisionsChange | DeleteOrderChange | KeepOrderChange);
    take(decisions::applyEnvelope(std::move(m_state), context(), envelope, resolving));
    notify(AnyChange);
    m_isApplyingDisk = false;
}

// Starts a preparation and returns its number, to be given to adoptNext(). Each call is paired
// with one adoptNext() or abandonPreparing(), or saves stay held. Preparations may overlap: the
// notes of what was touched are cleared only when none is running, since an earlier one still
// needs them.
std::uint64_t ReviewDecisionStore::beginPreparing()
{
    if (m_preparing == 0) {
        m_touchedURIs.clear();
        m_touchedRecordKeys.clear();
        m_closedWhilePreparing.clear();
    }
    ++m_preparing;
    return ++m_lastPreparation;
}

// Ends a preparation without a new state. While another is running the notes and the held save are
// left to it; the last one to end clears the notes and schedules the save if anything was decided.
void ReviewDecisionStore::abandonPreparing()
{
    if (m_preparing > 0)
        --m_preparing;
    if (m_preparing > 0)
        return;
    // The decisions made meanwhile are in the state as it stands: their
    // save was only held.
    const bool decidedMeanwhile = !m_touchedURIs.empty() || !m_touchedRecordKeys.empty()
        || !m_closedWhilePreparing.empty();
    m_touchedURIs.clear();
    m_touchedRecordKeys.clear();
    m_closedWhilePreparing.clear();
    if (decidedMeanwhile)
        scheduleSave();
}

// Builds a whole next state from its arguments, without touching m_state, so decisions can go on
// being made meanwhile. The fourth value of the context is the one context() fills from
// m_isApplyingDisk: this is a bulk change too.
std::unique_ptr<ReviewDecisionStore::NextState>
ReviewDecisionStore::prepareEnvelope(const ReviewDecisionsEnvelope& envelope, const ResolvingIndex& index,
                                     const sources::DedupAssetList& held, storage::CloudIdentifierMap cloudTokenByLocal,
                                     std::string deviceId, platform::Clock& clock)
{
    // The held photos stay findable as stack members, as they do when the
    // envelope is applied in place.
    const DecisionContext context{kit::Date{clock.wallSecondsSince1970()}, deviceId, cloudTokenByLocal, true};
    return laidOut(decisions::applyEnvelope(holding(held), context, envelope, index).next);
}

// Treats the parked list as a file of its own and applies it to an empty state. Unlike the result
// of prepareEnvelope(), which replaces the state, this one holds only what came of the parked list
// and is merged in by takeMerged().
std::unique_ptr<ReviewDecisionStore::NextState>
ReviewDecisionStore::prepareParked(const ParkedList& parked, const ResolvingIndex& index,
                                   storage::CloudIdentifierMap cloudTokenByLocal, std::string deviceId,
                                   platform::Clock& clock)
{
    ReviewDecisionsEnvelope envelope;
    envelope.assets = parked;
    const DecisionContext context{kit::Date{clock.wallSecondsSince1970()}, deviceId, cloudTokenByLocal, true};
    return laidOut(decisions::applyEnvelope(DecisionState{}, context, envelope, index).next);
}

// Both lists are made before the state is moved, as they read its orders, records and ratings.
std::unique_ptr<ReviewDecisionStore::NextState> ReviewDecisionStore::laidOut(DecisionState state)
{
    auto next = std::make_unique<NextState>();
    next->keptPhotos = orderedPhotos(state, true, state.pendingKeepOrder);
    next->rejectedPhotos = orderedPhotos(state, false, state.pendingDeleteOrder);
    next->state = std::move(state);
    return next;
}

// Lists an order's photos with their order numbers, skipping those without a record, as
// orderedAssets() does. The stored rating is filled for kept photos only; a kept photo rated
// Reject gets none.
std::shared_ptr<const ReviewDecisionReader::OrderedPhotos>
ReviewDecisionStore::orderedPhotos(const DecisionState& state, bool kept, const std::vector<std::string>& order)
{
    const auto& assets = kept ? state.keepAssets : state.pendingAssets;
    auto photos = std::make_shared<OrderedPhotos>();
    photos->reserve(order.size());
    for (const std::string& uri : order) {
        const auto held = assets.find(uri);
        if (held == assets.end() || !held->second)
            continue;
        std::optional<int> stored;
        if (kept) {
            const std::optional<Rating> rated = ratingOf(state, uri);
            stored = rated == Rating::Reject ? std::nullopt : storedRating(rated);
        }
        photos->push_back({held->second, orderNumberOf(state, uri), stored});
    }
    return photos;
}

// Swaps in a prepared state and carries over what was decided while it was made. The order
// matters: the old state must stay readable in `prepared` until layOver() has run, and the lists
// must be rebased before single photos are named over them.
void ReviewDecisionStore::adoptNext(NextState& prepared, std::uint64_t preparation)
{
    if (m_preparing > 0)
        --m_preparing;
    const bool decidedMeanwhile = !m_touchedURIs.empty() || !m_touchedRecordKeys.empty()
        || !m_closedWhilePreparing.empty();
    // A state made from an earlier read than the one taken last is stale.
    if (preparation < m_adoptedPreparation) {
        // abandonPreparing() takes one off the count itself, so it is given back first: with one
        // running the count goes 1, 0, 1, 0 and the held save is scheduled. Example: with numbers
        // 5 and 6 running and 6 adopted first, 5 arrives as 5 < 6 and is dropped.
        ++m_preparing;
        abandonPreparing();
        return;
    }
    m_adoptedPreparation = preparation;
    // Records held from an older list are not laid over the new state.
    ++m_decidedVisit;
    // `prepared` holds the state before from here on: what was decided
    // meanwhile is read from it.
    std::swap(m_state, prepared.state);
    const DecisionState& before = prepared.state;
    // The views lay the new orders out from the lists the worker made with
    // them; the decisions laid over below are named one by one.
    m_keepOrderChanges.rebase(std::move(prepared.keptPhotos));
    m_deleteOrderChanges.rebase(std::move(prepared.rejectedPhotos));
    // Another preparation still running lays the same decisions over its
    // state again.
    const std::unordered_set<std::string> touchedURIs =
        m_preparing == 0 ? std::exchange(m_touchedURIs, {}) : m_touchedURIs;
    const std::unordered_set<std::string> touchedRecordKeys =
        m_preparing == 0 ? std::exchange(m_touchedRecordKeys, {}) : m_touchedRecordKeys;
    // A copy while others run: closeParkedRejects() goes through take(), which may append to
    // m_closedWhilePreparing while this list is being read.
    const std::vector<DecisionIdentity> closed =
        m_preparing == 0 ? std::exchange(m_closedWhilePreparing, {}) : m_closedWhilePreparing;
    // The counter must not fall behind what it reached in the meantime: 40 in the new state and 43
    // in the old gives 43.
    if (decidedMeanwhile)
        m_state.seqCounter = std::max(m_state.seqCounter, before.seqCounter);
    // The newer of the file's decision and the one made here wins, as in a
    // merge.
    take(layOver(std::move(m_state), context(), before, touchedURIs, touchedRecordKeys));
    if (!closed.empty())
        closeParkedRejects(closed);
    notify(DecisionsChange | AnyChange);
    // Not notify(), which would call setAll() on both orders although their new lists were just
    // handed over.
    notifyNamedOrders(DeleteOrderChange | KeepOrderChange);
    if (decidedMeanwhile)
        scheduleSave();
}

void ReviewDecisionStore::resolveParkedDecisions(const sources::DedupAssetList& assets,
                                                 storage::CloudIdentifierMap cloudTokenByLocal,
                                                 storage::CloudIdentifierMap localByCloudToken)
{
    // Both maps are stored before resolving starts, since the index and context() read
    // m_cloudTokenByLocal.
    m_cloudTokenByLocal = std::move(cloudTokenByLocal);
    m_localByCloudToken = std::move(localByCloudToken);
    resolveParked(assets, nullptr);
}

void ReviewDecisionStore::resolveParkedDecisions(const sources::DedupAssetList& assets,
                                                 storage::CloudIdentifierMap cloudTokenByLocal,
                                                 storage::CloudIdentifierMap localByCloudToken,
                                                 const ResolvingIndex* index, const sources::DedupAssetList* decided)
{
    m_cloudTokenByLocal = std::move(cloudTokenByLocal);
    m_localByCloudToken = std::move(localByCloudToken);
    resolveParked(assets, index, decided);
}

// Takes a result made ahead by prepareParked() if the parked list is still the one it was made
// from. The test compares pointers, not contents: an equal list in another object counts as
// changed, and `resolved` is then left unused.
void ReviewDecisionStore::resolveParkedDecisions(const sources::DedupAssetList& assets,
                                                 storage::CloudIdentifierMap cloudTokenByLocal,
                                                 storage::CloudIdentifierMap localByCloudToken,
                                                 const ResolvingIndex& index, const sources::DedupAssetList* decided,
                                                 NextState& resolved, const std::shared_ptr<const ParkedList>& snapshot)
{
    // Changed since the snapshot (a decision made, a commit settled): the
    // list as it stands now is resolved here.
    if (snapshot != m_state.parkedAssets) {
        resolveParkedDecisions(assets, std::move(cloudTokenByLocal), std::move(localByCloudToken), &index, decided);
        return;
    }
    m_cloudTokenByLocal = std::move(cloudTokenByLocal);
    m_localByCloudToken = std::move(localByCloudToken);
    m_isApplyingDisk = true;
    // Asked before takeMerged(), which moves the resolved state away.
    const bool any = !resolved.state.liveAssetDecisions.empty();
    takeMerged(resolved);
    m_isApplyingDisk = false;
    // The stacks and the decided photos' records as resolveParked() does;
    // the parked decisions left did not match this index.
    resolveParked(assets, &index, decided, false);
    // The photos that entered the orders were named as they were merged in.
    if (any)
        notifyNamedOrders(DeleteOrderChange | KeepOrderChange | AnyChange);
}

// Merges the prepared decisions into the live state and picks, for each order, the cheapest way to
// tell the views: photo by photo, as two lists side by side, or as changed throughout.
void ReviewDecisionStore::takeMerged(NextState& resolved)
{
    // Many photos entering an order that held few: the views lay the
    // worker's list out whole, with the few photos held already beside it.
    const auto beside = [&](bool kept) -> std::shared_ptr<const OrderedPhotos> {
        const auto& held = kept ? m_state.pendingKeepOrder : m_state.pendingDeleteOrder;
        const auto& made = kept ? resolved.keptPhotos : resolved.rejectedPhotos;
        const auto& entering = kept ? resolved.state.pendingKeepOrder : resolved.state.pendingDeleteOrder;
        if (!made || entering.size() <= mostNamedAtOnce || held.size() > mostNamedAtOnce)
            return nullptr;
        return orderedPhotos(m_state, kept, held);
    };
    // Made before the merge, so that they list only the photos held until now and none of those
    // entering.
    std::shared_ptr<const OrderedPhotos> keptBeside = beside(true);
    std::shared_ptr<const OrderedPhotos> rejectedBeside = beside(false);
    DecisionStep step = merge(std::move(m_state), context(), std::move(resolved.state), mostNamedAtOnce);
    if (step.change.ordersRebuilt) {
        take(std::move(step));
        return;
    }
    // Set directly and not by take(): m_isApplyingDisk is on, so nameInOrder() would drop photos
    // named without a base. The lines below name them instead.
    m_state = std::move(step.next);
    // With a limit of N, an order that N photos entered has each of them named. From N + 1 on it
    // is handed over as two lists if both exist, and is marked as changed throughout if one is
    // missing. An order nothing entered is left alone.
    const auto tell = [&](unsigned flag, std::size_t entered, const std::vector<std::string>& named,
                          std::shared_ptr<const OrderedPhotos> made, std::shared_ptr<const OrderedPhotos> held) {
        OrderChanges& changes = flag == KeepOrderChange ? m_keepOrderChanges : m_deleteOrderChanges;
        if (entered == 0)
            return;
        if (entered <= mostNamedAtOnce) {
            for (const auto& uri : named)
                notifyOrder(flag, uri);
        } else if (made && held) {
            changes.rebase(std::move(made), std::move(held));
        } else {
            changes.setAll();
        }
    };
    tell(DeleteOrderChange, step.change.deleteEntered, step.change.deleteOrder, std::move(resolved.rejectedPhotos),
         std::move(rejectedBeside));
    tell(KeepOrderChange, step.change.keepEntered, step.change.keepOrder, std::move(resolved.keptPhotos),
         std::move(keptBeside));
}

// Runs in a fixed sequence: parked photos, the records of decided photos, parked stacks, then the
// orders, rebuilt once for all of them. visitParked is false when the parked photos were already
// merged from a prepared result.
void ReviewDecisionStore::resolveParked(const sources::DedupAssetList& assets, const ResolvingIndex* given,
                                        const sources::DedupAssetList* decided, bool visitParked)
{
    m_isApplyingDisk = true;
    // Made here only when the caller made none and something waits for it.
    std::shared_ptr<const ResolvingIndex> made;
    if (!given && hasParkedDecisions())
        made = makeResolvingIndex(assets, heldAssets(), m_cloudTokenByLocal);
    // Null if the caller gave none and nothing is parked. The two steps that dereference it run
    // only with a parked photo or stack, and so rely on hasParkedDecisions() being true for
    // either.
    const ResolvingIndex* resolving = given ? given : made.get();
    bool resolved = false;

    if (visitParked && !m_state.parkedAssets->empty()) {
        DecisionStep step = resolveParkedAssets(std::move(m_state), context(), *resolving);
        resolved = step.change.resolved;
        take(std::move(step));
    }

    // The decided photos' records are the ones given from now on; a decision made since
    // `decided` was found was placed when it was made. A library's worth of
    // them is visited in slices, one a turn, after this pass; a later pass
    // or a new state drops what is left.
    ++m_decidedVisit;
    const sources::DedupAssetList& visited = decided ? *decided : assets;
    if (decided && visited.size() > decidedSlice) {
        // The rest is copied into a shared list because the queued calls run after the caller's
        // list may be gone.
        auto rest = std::make_shared<const sources::DedupAssetList>(visited.begin() + decidedSlice, visited.end());
        holdDecided(visited, 0, decidedSlice);
        // Notes which visit has slices outstanding; the last slice sets it back to 0.
        m_decidedSlicesOf = m_decidedVisit;
        QMetaObject::invokeMethod(
            this, [this, rest, visit = m_decidedVisit] { holdDecidedSlices(rest, 0, visit); }, Qt::QueuedConnection);
    } else {
        holdDecided(visited, 0, visited.size());
    }

    if (!m_state.parkedStacks.empty()) {
        DecisionStep step = resolveParkedStacks(std::move(m_state), context(), *resolving);
        resolved = resolved || step.change.resolved;
        take(std::move(step));
    }

    // Rebuilt also when nothing was matched, if swapping in the records left the orders stale.
    if (resolved || m_state.ordersStale)
        take(rebuildOrders(std::move(m_state)));
    if (resolved)
        notify(AnyChange);
    m_isApplyingDisk = false;
}

// Covers the half-open range from `from` up to but not including `to`. Photos without a live
// decision, or with only a tombstone, are passed over: nothing is held for them.
void ReviewDecisionStore::holdDecided(const sources::DedupAssetList& decided, std::size_t from, std::size_t to)
{
    for (std::size_t i = from; i < to; ++i) {
        const sources::DedupAssetRef& asset = decided[i];
        const auto it = m_state.liveAssetDecisions.find(asset->uri());
        if (it == m_state.liveAssetDecisions.end() || it->second.tombstone)
            continue;
        // Held as this very record already (a list that names the photos
        // it named before): nothing to swap.
        if (isHeldAs(asset))
            continue;
        take(hold(std::move(m_state), context(), asset));
    }
}

// Handles one slice and queues the next, so other events get their turn between them. With a slice
// of 1000, a rest of 2500 runs as 0 to 1000, 1000 to 2000 and 2000 to 2500.
void ReviewDecisionStore::holdDecidedSlices(const std::shared_ptr<const sources::DedupAssetList>& decided,
                                            std::size_t from, std::uint64_t visit)
{
    if (visit != m_decidedVisit)
        return;
    const std::size_t to = std::min(decided->size(), from + decidedSlice);
    // Set again for each slice: it runs in a turn of its own, after resolveParked() has cleared
    // the flag. Stale orders are likewise rebuilt within the slice, so they are in order before
    // other events run.
    m_isApplyingDisk = true;
    holdDecided(*decided, from, to);
    if (m_state.ordersStale)
        take(rebuildOrders(std::move(m_state)));
    m_isApplyingDisk = false;
    if (to < decided->size()) {
        QMetaObject::invokeMethod(
            this, [this, decided, to, visit] { holdDecidedSlices(decided, to, visit); }, Qt::QueuedConnection);
    } else {
        m_decidedSlicesOf = 0;
    }
}

// A photo in pendingAssets is judged by that entry alone; keepAssets is asked only when there is
// none.
bool ReviewDecisionStore::isHeldAs(const sources::DedupAssetRef& asset) const
{
    if (const auto staged = m_state.pendingAssets.find(asset->uri()); staged != m_state.pendingAssets.end())
        return staged->second == asset;
    const auto kept = m_state.keepAssets.find(asset->uri());
    return kept != m_state.keepAssets.end() && kept->second == asset;
}

// Worked out from the live decisions and the given asset; neither the orders nor the parked lists
// are consulted. marks() does the same for a whole list.
PhotoFlags ReviewDecisionStore::flags(const kit::DedupableAsset& asset) const
{
    return flagsOf(m_state.liveAssetDecisions, asset);
}

kit::PhotoMarks ReviewDecisionStore::marks(const kit::AssetList& assets) const
{
    return marksOf(m_state.liveAssetDecisions, assets);
}

} // namespace pq::decisions
