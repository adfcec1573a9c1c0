#include "decisions/reviewdecisionstore.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <utility>

#include <QMetaObject>

#include "kit/textkey.h"

namespace pq::decisions {

namespace {

PersistedAssetDecision persisted(const LiveAssetDecision& decision)
{
    return {decision.identity, decision.rating, decision.seq, decision.updatedAt, decision.updatedByDeviceId,
            decision.tombstone};
}

LiveAssetDecision live(const PersistedAssetDecision& decision)
{
    return {decision.identity, decision.rating, decision.seq, decision.updatedAt, decision.updatedByDeviceId,
            decision.tombstone};
}

bool isKnownRating(int rating)
{
    return rating >= -1 && rating <= 1;
}

// The uri of the first strong wire, in stored order, that the index holds.
// A weak wire the index holds names the one photo here with that file name,
// capture time or position, which need not be the decided photo: a decision
// about a photo missing here would stage another one for deletion. It waits
// for a strong wire instead, as two identities sharing only weak wires are
// no pair in a merge either. So does a folder photo's decision whose photo
// left its path: another picture at that path is another photo.
const std::string* matchedURI(const DecisionIdentity& identity, const storage::IdentityKeyIndex& index)
{
    const bool byRootPath = identity.holdsRootPath();
    for (const auto& wire : identity.wires) {
        if (!isStrongWire(wire) || (byRootPath && wire.starts_with(storage::IdentityKeyPrefix::path)))
            continue;
        if (const std::string* uri = index.find(wire))
            return uri;
    }
    return nullptr;
}

using AssetsByURI = storage::FlatTextMap<const sources::DedupAssetRef*>;

// The first record of each uri, so that each match is one probe instead of
// a walk through the whole library. Views into the list, which outlives it.
AssetsByURI firstByURI(const sources::DedupAssetList& assets)
{
    AssetsByURI out;
    out.reserve(assets.size());
    for (const auto& asset : assets) {
        if (asset)
            out.tryEmplace(asset->uri(), &asset);
    }
    return out;
}

sources::DedupAssetRef lookup(const AssetsByURI& byURI, const std::string& uri)
{
    const auto* const* found = byURI.find(uri);
    return found ? **found : nullptr;
}

// The wires a resolved decision carries: those of its stored identity that
// the index gives to this photo or that no photo here claims (strong ones
// only), joined with the photo's own identity.
std::vector<std::string> resolvedWires(const DecisionIdentity& stored, const std::string& uri, DecisionIdentity own,
                                       const storage::IdentityKeyIndex& index)
{
    const auto isOwn = [&](const std::string& wire) {
        return std::find(own.wires.begin(), own.wires.end(), wire) != own.wires.end();
    };
    const auto isCarried = [&](const std::string& wire) {
        if (const std::string* owner = index.find(wire))
            return *owner == uri;
        return isStrongWire(wire);
    };
    // The usual case: every carried wire is one of the photo's own, written
    // alike. The canonical union is then the photo's identity itself, and a
    // wire of its own needs no look-up: carried or not, it changes nothing.
    const bool allOwn = std::all_of(stored.wires.begin(), stored.wires.end(),
                                    [&](const std::string& wire) { return isOwn(wire) || !isCarried(wire); });
    if (allOwn)
        return std::move(own.wires);
    std::vector<std::string> carried;
    carried.reserve(stored.wires.size());
    for (const auto& wire : stored.wires) {
        if (isCarried(wire))
            carried.push_back(wire);
    }
    std::vector<std::string> wires = DecisionIdentity::canonicalWires(carried);
    wires.insert(wires.end(), own.wires.begin(), own.wires.end());
    return DecisionIdentity::canonicalWires(wires);
}

bool identityHoldsWire(const DecisionIdentity& identity, const std::string& wire)
{
    return std::any_of(identity.wires.begin(), identity.wires.end(),
                       [&](const std::string& w) { return kit::textsEqual(w, wire); });
}

std::unordered_set<std::string> urisOf(const sources::DedupAssetList& assets)
{
    std::unordered_set<std::string> uris;
    uris.reserve(assets.size());
    for (const auto& asset : assets)
        uris.insert(asset->uri());
    return uris;
}

using HeldAssets = std::unordered_map<std::string, sources::DedupAssetRef>;

// The photo a store holds under `uri`: staged first, then kept; none if
// neither holds it.
sources::DedupAssetRef heldUnder(const HeldAssets& staged, const HeldAssets& kept, const std::string& uri)
{
    if (const auto it = staged.find(uri); it != staged.end())
        return it->second;
    if (const auto it = kept.find(uri); it != kept.end())
        return it->second;
    return nullptr;
}

} // namespace

ReviewDecisionStore::ReviewDecisionStore(std::string deviceId, platform::Clock& clock, QObject* parent)
    : ReviewDecisionReader(parent)
    , m_deviceId(std::move(deviceId))
    , m_clock(clock)
    , m_saveTimer(clock.createTimer())
{
    m_saveTimer->setSingleShot(true);
    connect(m_saveTimer.get(), &platform::ClockTimer::timeout, this, [this] {
        if (m_saveAction)
            m_saveAction();
    });
}

ReviewDecisionStore::ReviewDecisionStore(Scratch, std::string deviceId, platform::Clock& clock)
    : ReviewDecisionReader(nullptr)
    , m_deviceId(std::move(deviceId))
    , m_scratch(true)
    , m_clock(clock)
{
}

ReviewDecisionStore::~ReviewDecisionStore() = default;

kit::Date ReviewDecisionStore::now() const
{
    return kit::Date{m_clock.wallSecondsSince1970()};
}

std::uint64_t ReviewDecisionStore::nextSeq()
{
    // Saturates: a wrapped counter would make every later decision look
    // older than all earlier ones.
    if (m_seqCounter < std::numeric_limits<std::uint64_t>::max())
        ++m_seqCounter;
    return m_seqCounter;
}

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
    if (m_scratch)
        return;
    if (flag & DeleteOrderChange)
        m_deleteOrderChanges.add(uri);
    if (flag & KeepOrderChange)
        m_keepOrderChanges.add(uri);
    notifyNamedOrders(flag);
}

void ReviewDecisionStore::notifyNamedOrders(unsigned flags)
{
    // photosChanged() still speaks for every photo: its listeners read
    // places in the orders.
    m_changedAll = true;
    notifyPhotos(flags, {});
}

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

void ReviewDecisionStore::notifyPhotos(unsigned flags, const std::vector<std::string>& uris)
{
    // Nobody watches a scratch store; its state is told once taken.
    if (m_scratch)
        return;
    m_pendingSignals |= flags | AnyChange;
    if (!m_changedAll)
        m_changedURIs.insert(uris.begin(), uris.end());
    if (m_flushQueued)
        return;
    m_flushQueued = true;
    QMetaObject::invokeMethod(this, [this] { flushNotifications(); }, Qt::QueuedConnection);
}

void ReviewDecisionStore::flushNotifications()
{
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

void ReviewDecisionStore::raiseRatingsHydrateGeneration(const std::vector<std::string>& changedURIs)
{
    ++m_ratingsHydrateGeneration;
    notifyPhotos(GenerationChange, changedURIs);
}

// Queries -------------------------------------------------------------------

std::optional<Rating> ReviewDecisionStore::rating(const std::string& uri) const
{
    const auto it = m_liveAssetDecisions.find(uri);
    if (it == m_liveAssetDecisions.end() || it->second.tombstone)
        return std::nullopt;
    return ratingFromStored(it->second.rating);
}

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
    const auto it = m_liveAssetDecisions.find(uri);
    return it != m_liveAssetDecisions.end() && it->second.tombstone;
}

bool ReviewDecisionStore::isAssetDecided(const std::string& uri) const
{
    if (isTombstoned(uri))
        return false;
    if (m_keepRatings.contains(uri) || m_pendingDeleteSet.contains(uri) || m_liveAssetDecisions.contains(uri))
        return true;
    return m_rankedStackURIs.contains(uri);
}

bool ReviewDecisionStore::isStackDecided(const std::vector<std::string>& memberURIs) const
{
    const auto it = m_decisions.find(stackKeyOfURIs(memberURIs));
    if (it == m_decisions.end() || !it->second.isDecided() || memberURIs.empty())
        return false;
    for (const auto& uri : memberURIs) {
        const auto live = m_liveAssetDecisions.find(uri);
        if (live != m_liveAssetDecisions.end()) {
            if (live->second.tombstone)
                return false;
            continue;
        }
        if (!m_keepRatings.contains(uri) && !m_pendingDeleteSet.contains(uri) && !m_rankedStackURIs.contains(uri))
            return false;
    }
    return true;
}

StackDecision ReviewDecisionStore::decision(const sources::DedupAssetList& stackMembers) const
{
    const auto it = m_decisions.find(stackKey(stackMembers));
    return it == m_decisions.end() ? StackDecision::pending() : it->second;
}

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

sources::DedupAssetList ReviewDecisionStore::keptAssets(const std::optional<URISet>& scope) const
{
    return orderedAssets<URISet>(scope ? &*scope : nullptr, m_pendingKeepOrder, m_keepAssets);
}

sources::DedupAssetList ReviewDecisionStore::rejectedAssets(const std::optional<URISet>& scope) const
{
    return orderedAssets<URISet>(scope ? &*scope : nullptr, m_pendingDeleteOrder, m_pendingAssets);
}

sources::DedupAssetList ReviewDecisionStore::keptAssets(const URISet& scope) const
{
    return orderedAssets(&scope, m_pendingKeepOrder, m_keepAssets);
}

sources::DedupAssetList ReviewDecisionStore::rejectedAssets(const URISet& scope) const
{
    return orderedAssets(&scope, m_pendingDeleteOrder, m_pendingAssets);
}

sources::DedupAssetList ReviewDecisionStore::keptAssets(const URIViewSet& scope) const
{
    return orderedAssets(&scope, m_pendingKeepOrder, m_keepAssets);
}

sources::DedupAssetList ReviewDecisionStore::rejectedAssets(const URIViewSet& scope) const
{
    return orderedAssets(&scope, m_pendingDeleteOrder, m_pendingAssets);
}

sources::DedupAssetList ReviewDecisionStore::pendingRejectedAssets() const
{
    return orderedAssets<URISet>(nullptr, m_pendingDeleteOrder, m_pendingAssets);
}

sources::DedupAssetRef ReviewDecisionStore::keptAsset(const std::string& uri) const
{
    const auto it = m_keepAssets.find(uri);
    return it == m_keepAssets.end() ? nullptr : it->second;
}

sources::DedupAssetRef ReviewDecisionStore::rejectedAsset(const std::string& uri) const
{
    const auto it = m_pendingAssets.find(uri);
    return it == m_pendingAssets.end() ? nullptr : it->second;
}

std::uint64_t ReviewDecisionStore::orderNumber(const std::string& uri) const
{
    // As placeInOrder() and rebuildPendingOrders() order them.
    const auto it = m_liveAssetDecisions.find(uri);
    return it != m_liveAssetDecisions.end() ? it->second.seq : 0;
}

// Internal helpers -----------------------------------------------------------

// Derived state ---------------------------------------------------------------

void ReviewDecisionStore::applyChange(const std::string& uri, const sources::DedupAssetRef& asset)
{
    const auto live = m_liveAssetDecisions.find(uri);
    const bool decided = live != m_liveAssetDecisions.end() && !live->second.tombstone;
    const int stored = decided ? live->second.rating : 0;
    const bool staged = decided && stored == -1;
    const bool kept = decided && (stored == 0 || stored == 1);
    const bool wasStaged = m_pendingDeleteSet.contains(uri);
    const bool wasKept = m_keepRatings.contains(uri);
    const sources::DedupAssetRef held = asset ? asset : heldUnder(m_pendingAssets, m_keepAssets, uri);
    if (!decided)
        m_rankedStackURIs.erase(uri);
    if (staged) {
        m_pendingDeleteSet.insert(uri);
        m_pendingAssets[uri] = held;
    } else {
        m_pendingDeleteSet.erase(uri);
        m_pendingAssets.erase(uri);
    }
    if (kept) {
        m_keepRatings[uri] = *ratingFromStored(stored);
        m_keepAssets[uri] = std::move(held);
    } else {
        m_keepRatings.erase(uri);
        m_keepAssets.erase(uri);
    }
    const std::uint64_t seq = decided ? live->second.seq : 0;
    placeInOrder(m_pendingDeleteOrder, uri, wasStaged, staged, seq, DeleteOrderChange);
    placeInOrder(m_pendingKeepOrder, uri, wasKept, kept, seq, KeepOrderChange);
}

void ReviewDecisionStore::placeInOrder(std::vector<std::string>& order, const std::string& uri, bool was,
                                       bool wanted, std::uint64_t seq, unsigned flag)
{
    if (m_isApplyingDisk) {
        // Decisions are being resolved in bulk: the orders are sorted once
        // at the end (rebuildPendingOrders()), not photo by photo.
        if (was != wanted)
            m_ordersStale = true;
        // An order handed whole in this flush: a photo held anew is named
        // over it.
        OrderChanges& changes = flag == KeepOrderChange ? m_keepOrderChanges : m_deleteOrderChanges;
        if (!m_scratch && changes.base && (was || wanted))
            changes.add(uri);
        return;
    }
    const auto at = std::find(order.begin(), order.end(), uri);
    const bool present = at != order.end();
    if (!present && !wanted)
        return;
    if (present)
        order.erase(at);
    if (wanted) {
        // Newest first; equal sequence numbers by uri, as rebuildPendingOrders() sorts.
        const auto newer = [&](const std::string& other, const std::string&) {
            const auto it = m_liveAssetDecisions.find(other);
            const std::uint64_t otherSeq = it != m_liveAssetDecisions.end() ? it->second.seq : 0;
            return otherSeq != seq ? otherSeq > seq : other < uri;
        };
        order.insert(std::lower_bound(order.begin(), order.end(), uri, newer), uri);
    }
    notifyOrder(flag, uri);
}

void ReviewDecisionStore::fileRecord(const std::string& key, StackDecisionRecord record)
{
    if (m_preparing)
        m_touchedRecordKeys.insert(key);
    m_decisions[key] = record.decision;
    m_records[key] = std::move(record);
    notify(DecisionsChange);
}

void ReviewDecisionStore::dropRecord(const std::string& key)
{
    if (m_preparing)
        m_touchedRecordKeys.insert(key);
    m_records.erase(key);
    m_decisions.erase(key);
    notify(DecisionsChange);
}

DecisionIdentity ReviewDecisionStore::identityOf(const sources::DedupAsset& asset) const
{
    return DecisionIdentity::of(asset, m_cloudTokenByLocal);
}

void ReviewDecisionStore::recordLiveDecision(const sources::DedupAssetRef& asset, Rating rating)
{
    const std::uint64_t seq = nextSeq();
    if (m_preparing)
        m_touchedURIs.insert(asset->uri());
    const DecisionIdentity fresh = identityOf(*asset);
    DecisionIdentity identity = fresh;
    const auto it = m_liveAssetDecisions.find(asset->uri());
    if (it != m_liveAssetDecisions.end()) {
        std::vector<std::string> wires = it->second.identity.wires;
        wires.insert(wires.end(), fresh.wires.begin(), fresh.wires.end());
        identity.wires = DecisionIdentity::canonicalWires(wires);
    }
    m_liveAssetDecisions[asset->uri()] = LiveAssetDecision{std::move(identity), storedRating(rating), seq, now(), m_deviceId, false};
    // A pass over every parked decision per rating: its strong keys are
    // made once, and nothing is allocated per parked decision.
    const std::unordered_set<std::string> strong = fresh.strongKeys();
    const std::vector<std::string> keys(strong.begin(), strong.end());
    const auto matches = [&](const PersistedAssetDecision& parked) { return parked.identity.matchesKeys(keys); };
    if (std::any_of(m_parkedAssets->begin(), m_parkedAssets->end(), matches))
        std::erase_if(parkedForWrite(), matches);
    applyChange(asset->uri(), asset);
}

void ReviewDecisionStore::tombstone(const std::string& uri, bool scheduleSaveAfter)
{
    const std::uint64_t seq = nextSeq();
    if (m_preparing)
        m_touchedURIs.insert(uri);
    const auto it = m_liveAssetDecisions.find(uri);
    if (it != m_liveAssetDecisions.end()) {
        it->second.tombstone = true;
        it->second.seq = seq;
        it->second.updatedAt = now();
        it->second.updatedByDeviceId = m_deviceId;
    } else {
        m_liveAssetDecisions.emplace(
            uri, LiveAssetDecision{DecisionIdentity::fromLocalIdentifier(uri, m_cloudTokenByLocal), 0, seq, now(),
                                   m_deviceId, true});
    }
    applyChange(uri, nullptr);
    if (scheduleSaveAfter)
        scheduleSave();
}

void ReviewDecisionStore::reopenStacks(const std::string& uri)
{
    std::vector<std::string> reopened;
    for (const auto& [key, record] : m_records) {
        const bool contains = std::any_of(record.members.begin(), record.members.end(),
                                          [&](const sources::DedupAssetRef& member) { return member->uri() == uri; });
        if (record.decision.isDecided() && contains)
            reopened.push_back(key);
    }
    for (const auto& key : reopened) {
        StackDecisionRecord record = m_records.at(key);
        record.decision = StackDecision::pending();
        record.updatedAt = now();
        record.updatedByDeviceId = m_deviceId;
        fileRecord(key, std::move(record));
    }
}

void ReviewDecisionStore::applyLiveRating(sources::DedupAsset& asset) const
{
    const auto it = m_liveAssetDecisions.find(asset.uri());
    if (it == m_liveAssetDecisions.end() || it->second.tombstone || !isKnownRating(it->second.rating))
        return;
    asset.setRating(it->second.rating);
}

void ReviewDecisionStore::applyStackRecord(const StackDecisionRecord& record)
{
    if (!record.decision.isDecided())
        return;
    const std::unordered_set<std::string> rejected = urisOf(record.rejectedMembers());
    for (const auto& member : record.members) {
        const std::string& uri = member->uri();
        const bool rejects = rejected.contains(uri);
        const auto it = m_liveAssetDecisions.find(uri);
        if (it != m_liveAssetDecisions.end()) {
            const LiveAssetDecision& own = it->second;
            if (own.tombstone) {
                if (own.updatedAt >= record.updatedAt)
                    continue;
            } else if (own.updatedAt > record.updatedAt) {
                continue;
            } else if (own.rating == 1 && !rejects) {
                continue;
            }
        }
        m_rankedStackURIs.insert(uri);
        // A member the decision spared because it is a favourite is kept as
        // a favourite: a keep of rating 0 would clear the flag, and the next
        // decision on the stack would then reject it.
        Rating rating = Rating::Reject;
        if (!rejects)
            rating = this->rating(uri) == Rating::Favorite || isMarkedFavorite(*member) ? Rating::Favorite : Rating::Keep;
        // A photo the decision leaves as it was keeps its own decision, and
        // with it its place in the lists, which follow the decisions' order.
        const bool unchanged = it != m_liveAssetDecisions.end() && !it->second.tombstone
            && it->second.rating == storedRating(rating);
        if (unchanged)
            applyChange(uri, member);
        else
            recordLiveDecision(member, rating);
        applyLiveRating(*member);
    }
}

// Recording -----------------------------------------------------------------

void ReviewDecisionStore::rate(const sources::DedupAssetRef& asset, Rating rating)
{
    if (rating == Rating::Reject) {
        reject(asset);
        return;
    }
    keep(asset, rating == Rating::Favorite);
    asset->setRating(storedRating(rating));
}

bool ReviewDecisionStore::concludeStack(const sources::DedupAssetList& members,
                                        const sources::DedupAssetList& recommended)
{
    sources::DedupAssetList ordered = members;
    std::stable_sort(ordered.begin(), ordered.end(), [](const sources::DedupAssetRef& a, const sources::DedupAssetRef& b) {
        return kit::AssetCulling::canonicallyBefore(*a, *b);
    });
    const std::optional<StackDecision> decision = stackOutcome(ordered, recommended, ratings(members));
    if (!decision)
        return false;
    setStackDecision(*decision, members, recommended);
    return true;
}

void ReviewDecisionStore::keep(const sources::DedupAssetRef& asset, bool favorite)
{
    recordLiveDecision(asset, favorite ? Rating::Favorite : Rating::Keep);
    notify(AnyChange);
    scheduleSave();
}

void ReviewDecisionStore::reject(const sources::DedupAssetRef& asset)
{
    recordLiveDecision(asset, Rating::Reject);
    asset->setRating(storedRating(Rating::Reject));
    notify(AnyChange);
    scheduleSave();
}

void ReviewDecisionStore::withdraw(const std::string& uri, const sources::DedupAssetRef& asset)
{
    tombstone(uri, false);
    reopenStacks(uri);
    if (asset)
        asset->setRating(std::nullopt);
    notifyPhotos(AnyChange, {uri});
    scheduleSave();
}

sources::DedupAssetRef ReviewDecisionStore::clearKeep(const std::string& uri)
{
    const auto it = m_keepAssets.find(uri);
    if (it == m_keepAssets.end())
        return nullptr;
    sources::DedupAssetRef asset = it->second;
    withdraw(uri, asset);
    return asset;
}

bool ReviewDecisionStore::clearReject(const std::string& uri)
{
    const auto it = m_pendingAssets.find(uri);
    if (it == m_pendingAssets.end())
        return false;
    const sources::DedupAssetRef asset = it->second;
    withdraw(uri, asset);
    return true;
}

bool ReviewDecisionStore::clear(const sources::DedupAssetRef& asset)
{
    const std::string& uri = asset->uri();
    // A rating the lists do not hold is withdrawn all the same: the photo
    // is undecided from now on.
    if (!rating(uri) && !m_keepAssets.contains(uri) && !m_pendingAssets.contains(uri))
        return false;
    const auto kept = m_keepAssets.find(uri);
    const auto staged = m_pendingAssets.find(uri);
    const sources::DedupAssetRef held = kept != m_keepAssets.end() ? kept->second
        : staged != m_pendingAssets.end()                           ? staged->second
                                                                    : nullptr;
    if (held && held != asset)
        held->setRating(std::nullopt);
    withdraw(uri, asset);
    return true;
}

void ReviewDecisionStore::setStackDecision(const StackDecision& decision, const sources::DedupAssetList& members,
                                           const sources::DedupAssetList& recommended)
{
    const std::string key = stackKey(members);
    StackDecisionRecord record;
    record.decision = decision;
    record.members = members;
    for (const auto& asset : recommended) {
        record.recommendedURIs.insert(asset->uri());
        record.recommendedIdentities.push_back(identityOf(*asset));
    }
    for (const auto& member : members)
        record.memberIdentities.push_back(identityOf(*member));
    record.updatedAt = now();
    record.updatedByDeviceId = m_deviceId;
    fileRecord(key, record);
    // The members' own decisions follow the record; a member it no longer
    // rejects is kept by it, which takes the photo off the staged list.
    applyStackRecord(record);
    notify(AnyChange);
    scheduleSave();
}

void ReviewDecisionStore::forgetCommitted(const URISet& uris)
{
    if (uris.empty())
        return;
    // Each photo is named as its decision is withdrawn.
    notifyNamedOrders(DeleteOrderChange);
    for (const auto& uri : uris) {
        // The photo is gone: its record shows no decision from now on.
        if (const auto staged = m_pendingAssets.find(uri); staged != m_pendingAssets.end())
            staged->second->setRating(std::nullopt);
        if (const auto kept = m_keepAssets.find(uri); kept != m_keepAssets.end())
            kept->second->setRating(std::nullopt);
        tombstone(uri, false);
    }

    // Records re-filed under the key of their remaining members, with the
    // date of the decision they carry: a newer decision already filed under
    // that key must not be replaced by an older one that merely lost members.
    struct Refiled {
        StackDecisionRecord record;
        kit::Date decidedAt;
    };
    std::vector<std::pair<std::string, Refiled>> refiled;
    std::vector<std::string> keys;
    keys.reserve(m_records.size());
    for (const auto& entry : m_records)
        keys.push_back(entry.first);
    for (const auto& key : keys) {
        StackDecisionRecord& record = m_records.at(key);
        sources::DedupAssetList remaining;
        std::vector<DecisionIdentity> remainingIdentities;
        const bool pairwise = record.memberIdentities.size() == record.members.size();
        for (std::size_t i = 0; i < record.members.size(); ++i) {
            if (uris.contains(record.members[i]->uri()))
                continue;
            remaining.push_back(record.members[i]);
            remainingIdentities.push_back(pairwise ? record.memberIdentities[i] : identityOf(*record.members[i]));
        }
        if (remaining.size() == record.members.size())
            continue;
        StackDecisionRecord updated = std::move(record);
        dropRecord(key);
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
                updated.recommendedIdentities.push_back(identityOf(*member));
        }
        updated.updatedAt = now();
        updated.updatedByDeviceId = m_deviceId;
        std::string newKey = stackKey(updated.members);
        refiled.emplace_back(std::move(newKey), Refiled{std::move(updated), decidedAt});
    }
    std::unordered_map<std::string, kit::Date> refiledAt;
    for (auto& [key, entry] : refiled) {
        const auto existing = m_records.find(key);
        if (existing != m_records.end()) {
            const auto earlier = refiledAt.find(key);
            const kit::Date standing = earlier != refiledAt.end() ? earlier->second : existing->second.updatedAt;
            if (standing >= entry.decidedAt)
                continue;
        }
        refiledAt[key] = entry.decidedAt;
        fileRecord(key, std::move(entry.record));
    }
    notify(AnyChange);
    scheduleSave();
}

std::size_t ReviewDecisionStore::closeParkedRejects(const std::vector<DecisionIdentity>& identities)
{
    std::size_t closed = 0;
    const auto closes = [&](const PersistedAssetDecision& parked) {
        return !parked.tombstone && parked.rating == -1
            && std::find(identities.begin(), identities.end(), parked.identity) != identities.end();
    };
    if (std::none_of(m_parkedAssets->begin(), m_parkedAssets->end(), closes))
        return 0;
    for (auto& parked : parkedForWrite()) {
        if (!closes(parked))
            continue;
        parked.tombstone = true;
        parked.seq = nextSeq();
        parked.updatedAt = now();
        parked.updatedByDeviceId = m_deviceId;
        ++closed;
        if (m_preparing)
            m_closedWhilePreparing.push_back(parked.identity);
    }
    if (closed > 0) {
        notify(AnyChange);
        scheduleSave();
    }
    return closed;
}

void ReviewDecisionStore::dropWires(const std::string& uri, const std::vector<std::string>& wires)
{
    const auto it = m_liveAssetDecisions.find(uri);
    if (it == m_liveAssetDecisions.end() || wires.empty())
        return;
    const auto dropped = std::erase_if(it->second.identity.wires, [&](const std::string& wire) {
        return std::find(wires.begin(), wires.end(), wire) != wires.end();
    });
    if (dropped > 0) {
        if (m_preparing)
            m_touchedURIs.insert(uri);
        scheduleSave();
    }
}

// Saving --------------------------------------------------------------------

void ReviewDecisionStore::setSaveAction(std::function<void()> action)
{
    m_saveAction = std::move(action);
    if (!m_saveAction && m_saveTimer)
        m_saveTimer->stop();
}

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
    sources::DedupAssetList held;
    std::unordered_set<std::string_view> taken;
    for (const auto* map : {&m_pendingAssets, &m_keepAssets}) {
        for (const auto& [uri, asset] : *map) {
            if (asset && taken.insert(uri).second)
                held.push_back(asset);
        }
    }
    return held;
}

std::shared_ptr<const ReviewDecisionStore::ResolvingIndex>
ReviewDecisionStore::makeResolvingIndex(sources::DedupAssetList assets, const sources::DedupAssetList& held,
                                        const storage::CloudIdentifierMap& cloudTokenByLocal)
{
    auto index = std::make_shared<ResolvingIndex>();
    index->assets = std::move(assets);
    index->byURI = firstByURI(index->assets);
    sources::DedupAssetList extra;
    for (const auto& asset : held) {
        if (!index->byURI.contains(asset->uri()))
            extra.push_back(asset);
    }
    if (extra.empty()) {
        index->keys = storage::identityKeyIndex(index->assets, cloudTokenByLocal);
        return index;
    }
    sources::DedupAssetList all;
    all.reserve(index->assets.size() + extra.size());
    all.insert(all.end(), index->assets.begin(), index->assets.end());
    all.insert(all.end(), extra.begin(), extra.end());
    index->keys = storage::identityKeyIndex(all, cloudTokenByLocal);
    return index;
}

storage::IdentityKeyIndex ReviewDecisionStore::identityIndex(const sources::DedupAssetList& assets) const
{
    return makeResolvingIndex(assets, heldAssets(), m_cloudTokenByLocal)->keys;
}

void ReviewDecisionStore::resolveAssetDecision(const PersistedAssetDecision& decision,
                                               const sources::DedupAssetRef& asset,
                                               const storage::IdentityKeyIndex& index)
{
    const std::string& uri = asset->uri();
    std::vector<std::string> wires = resolvedWires(decision.identity, uri, identityOf(*asset), index);

    // Two persisted decisions (or a persisted one and a live one) about one
    // photo: the newer wins, as in a merge, never the one that came last.
    auto it = m_liveAssetDecisions.find(uri);
    if (it != m_liveAssetDecisions.end()) {
        PersistedAssetDecision incoming = decision;
        incoming.identity.wires = std::move(wires);
        it->second = live(mergeAssetDecisions(persisted(it->second), incoming));
    } else if (!m_spareLiveNodes.empty()) {
        // Written over the strings a decision of the previous state left,
        // which mostly fit: a reload names mostly the same photos.
        auto node = std::move(m_spareLiveNodes.back());
        m_spareLiveNodes.pop_back();
        node.key() = uri;
        LiveAssetDecision& fresh = node.mapped();
        fresh.identity.wires.assign(wires.begin(), wires.end());
        fresh.rating = decision.rating;
        fresh.seq = decision.seq;
        fresh.updatedAt = decision.updatedAt;
        fresh.updatedByDeviceId = decision.updatedByDeviceId;
        fresh.tombstone = decision.tombstone;
        it = m_liveAssetDecisions.insert(std::move(node)).position;
    } else {
        it = m_liveAssetDecisions
                 .emplace(uri, LiveAssetDecision{DecisionIdentity{std::move(wires)}, decision.rating, decision.seq,
                                                 decision.updatedAt, decision.updatedByDeviceId, decision.tombstone})
                 .first;
    }
    const LiveAssetDecision& incoming = it->second;
    applyChange(uri, asset);
    if (incoming.tombstone) {
        // Withdrawn elsewhere: the record no longer shows the decision.
        if (const auto record = asset->imageInfo(); record && (record->isHidden || record->isFavorite))
            asset->setRating(std::nullopt);
        return;
    }
    if (isKnownRating(incoming.rating))
        asset->setRating(incoming.rating);
}

bool ReviewDecisionStore::resolveStackRecord(const PersistedStackRecord& stored, const AssetsByURI& assets,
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
        if (!member) {
            if (const auto it = m_pendingAssets.find(*uri); it != m_pendingAssets.end())
                member = it->second;
            else if (const auto kept = m_keepAssets.find(*uri); kept != m_keepAssets.end())
                member = kept->second;
            else if (const auto staged = m_stagedBeforeApply.find(*uri); staged != m_stagedBeforeApply.end())
                member = staged->second;
            else if (const auto held = m_keptBeforeApply.find(*uri); held != m_keptBeforeApply.end())
                member = held->second;
        }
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
            for (const auto& key : storage::identityKeys(*member, m_cloudTokenByLocal))
                memberKeys.assign(key, member->uri());
        }
        for (const auto& wire : stored.decision.wires) {
            // A keep wire names the member whose stored identity holds it,
            // even where this machine knows the photo by other keys (another
            // machine's local identifier, a rewritten file).
            const std::string* uri = nullptr;
            for (std::size_t i = 0; i < stored.memberIdentities.size() && !uri; ++i) {
                if (identityHoldsWire(stored.memberIdentities[i], wire))
                    uri = &members[i]->uri();
            }
            if (!uri)
                uri = memberKeys.find(wire);
            if (!uri)
                uri = index.find(wire);
            // A keep that cannot be placed waits: dropping it would turn the
            // kept photo into a reject.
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
    if (const auto it = m_records.find(key); it != m_records.end() && it->second.updatedAt > record.updatedAt)
        return true;
    fileRecord(key, record);
    applyStackRecord(record);
    return true;
}

void ReviewDecisionStore::rebuildPendingOrders()
{
    struct Entry {
        std::uint64_t seq;
        const std::string* uri;
        int rating;
    };
    std::vector<Entry> rejected;
    std::vector<Entry> kept;
    for (const auto& [uri, decision] : m_liveAssetDecisions) {
        if (decision.tombstone)
            continue;
        if (decision.rating == -1)
            rejected.push_back({decision.seq, &uri, decision.rating});
        else if (decision.rating == 0 || decision.rating == 1)
            kept.push_back({decision.seq, &uri, decision.rating});
    }
    // Newest first; equal sequence numbers by uri, so the order is stable.
    const auto newestFirst = [](const Entry& a, const Entry& b) {
        return a.seq != b.seq ? a.seq > b.seq : *a.uri < *b.uri;
    };
    std::sort(rejected.begin(), rejected.end(), newestFirst);
    std::sort(kept.begin(), kept.end(), newestFirst);
    m_pendingDeleteOrder.clear();
    m_pendingDeleteSet.clear();
    m_pendingDeleteOrder.reserve(rejected.size());
    for (const auto& entry : rejected) {
        m_pendingDeleteOrder.push_back(*entry.uri);
        m_pendingDeleteSet.insert(*entry.uri);
    }
    m_pendingKeepOrder.clear();
    m_pendingKeepOrder.reserve(kept.size());
    for (const auto& entry : kept)
        m_pendingKeepOrder.push_back(*entry.uri);
    m_ordersStale = false;
    notify(DeleteOrderChange | KeepOrderChange);
}

void ReviewDecisionStore::applyEnvelope(const ReviewDecisionsEnvelope& envelope, const sources::DedupAssetList& assets)
{
    applyEnvelopeWithIndex(envelope, *makeResolvingIndex(assets, heldAssets(), m_cloudTokenByLocal));
}

void ReviewDecisionStore::applyEnvelopeWithIndex(const ReviewDecisionsEnvelope& envelope, const ResolvingIndex& resolving)
{
    m_isApplyingDisk = true;
    ++m_decidedVisit;
    m_seqCounter = envelope.seqCounter;
    const AssetsByURI& byURI = resolving.byURI;
    const storage::IdentityKeyIndex& index = resolving.keys;
    // The photos held so far stay findable as stack members: the index
    // names them, and clearing the lists must not make their stacks wait.
    m_keptBeforeApply = std::move(m_keepAssets);
    m_stagedBeforeApply = std::move(m_pendingAssets);
    m_spareLiveNodes.reserve(m_liveAssetDecisions.size());
    while (!m_liveAssetDecisions.empty())
        m_spareLiveNodes.push_back(m_liveAssetDecisions.extract(m_liveAssetDecisions.begin()));
    m_parkedAssets = std::make_shared<ParkedList>();
    m_pendingDeleteOrder.clear();
    m_pendingDeleteSet.clear();
    m_pendingAssets.clear();
    m_pendingKeepOrder.clear();
    m_keepRatings.clear();
    m_keepAssets.clear();
    m_records.clear();
    m_decisions.clear();
    m_parkedStacks.clear();
    m_rankedStackURIs.clear();
    m_liveAssetDecisions.reserve(envelope.assets.size());
    m_keepAssets.reserve(envelope.assets.size());
    m_keepRatings.reserve(envelope.assets.size());
    notify(DecisionsChange | DeleteOrderChange | KeepOrderChange);

    for (const auto& decision : envelope.assets) {
        const std::string* uri = matchedURI(decision.identity, index);
        sources::DedupAssetRef asset = uri ? lookup(byURI, *uri) : nullptr;
        if (asset)
            resolveAssetDecision(decision, asset, index);
        else
            m_parkedAssets->push_back(decision);
    }
    for (const auto& record : envelope.stacks) {
        if (!resolveStackRecord(record, byURI, index))
            m_parkedStacks.push_back(record);
    }
    rebuildPendingOrders();
    m_keptBeforeApply.clear();
    m_stagedBeforeApply.clear();
    m_spareLiveNodes.clear();
    notify(AnyChange);
    m_isApplyingDisk = false;
}

void ReviewDecisionStore::swapState(Prepared& other)
{
    std::swap(m_decisions, other.decisions);
    std::swap(m_pendingDeleteOrder, other.pendingDeleteOrder);
    std::swap(m_pendingDeleteSet, other.pendingDeleteSet);
    std::swap(m_pendingKeepOrder, other.pendingKeepOrder);
    std::swap(m_keepRatings, other.keepRatings);
    std::swap(m_keepAssets, other.keepAssets);
    std::swap(m_records, other.records);
    std::swap(m_pendingAssets, other.pendingAssets);
    std::swap(m_seqCounter, other.seqCounter);
    std::swap(m_liveAssetDecisions, other.liveAssetDecisions);
    std::swap(m_parkedAssets, other.parkedAssets);
    std::swap(m_parkedStacks, other.parkedStacks);
    std::swap(m_rankedStackURIs, other.rankedStackURIs);
}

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

std::unique_ptr<ReviewDecisionStore::Prepared>
ReviewDecisionStore::prepareEnvelope(const ReviewDecisionsEnvelope& envelope, const ResolvingIndex& index,
                                     const sources::DedupAssetList& held, storage::CloudIdentifierMap cloudTokenByLocal,
                                     std::string deviceId, platform::Clock& clock)
{
    ReviewDecisionStore scratch(Scratch{}, std::move(deviceId), clock);
    scratch.m_cloudTokenByLocal = std::move(cloudTokenByLocal);
    // The held photos stay findable as stack members, as they do when the
    // envelope is applied in place.
    scratch.m_keepAssets.reserve(held.size());
    for (const auto& asset : held) {
        if (asset)
            scratch.m_keepAssets.emplace(asset->uri(), asset);
    }
    scratch.applyEnvelopeWithIndex(envelope, index);
    auto prepared = std::make_unique<Prepared>();
    prepared->keptPhotos = scratch.orderedPhotos(true);
    prepared->rejectedPhotos = scratch.orderedPhotos(false);
    scratch.swapState(*prepared);
    return prepared;
}

std::shared_ptr<const ReviewDecisionReader::OrderedPhotos> ReviewDecisionStore::orderedPhotos(bool kept) const
{
    return orderedPhotos(kept, kept ? m_pendingKeepOrder : m_pendingDeleteOrder);
}

std::shared_ptr<const ReviewDecisionReader::OrderedPhotos>
ReviewDecisionStore::orderedPhotos(bool kept, const std::vector<std::string>& order) const
{
    const auto& assets = kept ? m_keepAssets : m_pendingAssets;
    auto photos = std::make_shared<OrderedPhotos>();
    photos->reserve(order.size());
    for (const std::string& uri : order) {
        const auto held = assets.find(uri);
        if (held == assets.end() || !held->second)
            continue;
        std::optional<int> stored;
        if (kept) {
            const std::optional<Rating> rated = rating(uri);
            stored = rated == Rating::Reject ? std::nullopt : storedRating(rated);
        }
        photos->push_back({held->second, orderNumber(uri), stored});
    }
    return photos;
}

void ReviewDecisionStore::adoptPrepared(Prepared& prepared, std::uint64_t preparation)
{
    if (m_preparing > 0)
        --m_preparing;
    const bool decidedMeanwhile = !m_touchedURIs.empty() || !m_touchedRecordKeys.empty()
        || !m_closedWhilePreparing.empty();
    // A state made from an earlier read than the one taken last is stale.
    if (preparation < m_adoptedPreparation) {
        remark(prepared);
        ++m_preparing;
        abandonPreparing();
        return;
    }
    m_adoptedPreparation = preparation;
    // Records held from an older list are not laid over the new state.
    ++m_decidedVisit;
    // `prepared` holds the state before from here on: what was decided
    // meanwhile is read from it.
    swapState(prepared);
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
    const std::vector<DecisionIdentity> closed =
        m_preparing == 0 ? std::exchange(m_closedWhilePreparing, {}) : m_closedWhilePreparing;
    if (decidedMeanwhile)
        m_seqCounter = std::max(m_seqCounter, prepared.seqCounter);
    for (const auto& uri : touchedURIs) {
        const auto before = prepared.liveAssetDecisions.find(uri);
        if (before == prepared.liveAssetDecisions.end())
            continue;
        sources::DedupAssetRef asset = heldUnder(prepared.pendingAssets, prepared.keepAssets, uri);
        if (!asset)
            asset = heldUnder(m_pendingAssets, m_keepAssets, uri);
        // The newer of the file's decision and the one made here wins, as
        // in a merge.
        const auto now = m_liveAssetDecisions.find(uri);
        const LiveAssetDecision decided = now == m_liveAssetDecisions.end()
            ? before->second
            : live(mergeAssetDecisions(persisted(now->second), persisted(before->second)));
        m_liveAssetDecisions[uri] = decided;
        applyChange(uri, asset);
        if (!asset)
            continue;
        if (decided.tombstone)
            asset->setRating(std::nullopt);
        else if (isKnownRating(decided.rating))
            asset->setRating(decided.rating);
    }
    for (const auto& key : touchedRecordKeys) {
        const auto before = prepared.records.find(key);
        const auto now = m_records.find(key);
        if (before == prepared.records.end()) {
            // Dropped meanwhile (its photos committed).
            if (now != m_records.end())
                dropRecord(key);
            continue;
        }
        if (now != m_records.end() && now->second.updatedAt > before->second.updatedAt)
            continue;
        fileRecord(key, before->second);
    }
    if (!closed.empty())
        closeParkedRejects(closed);
    notify(DecisionsChange | AnyChange);
    notifyNamedOrders(DeleteOrderChange | KeepOrderChange);
    if (decidedMeanwhile)
        scheduleSave();
}

void ReviewDecisionStore::resolveParkedDecisions(const sources::DedupAssetList& assets,
                                                 storage::CloudIdentifierMap cloudTokenByLocal,
                                                 storage::CloudIdentifierMap localByCloudToken)
{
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

std::unique_ptr<ReviewDecisionStore::Prepared>
ReviewDecisionStore::prepareParked(const ParkedList& parked, const ResolvingIndex& index,
                                   storage::CloudIdentifierMap cloudTokenByLocal, std::string deviceId,
                                   platform::Clock& clock)
{
    ReviewDecisionStore scratch(Scratch{}, std::move(deviceId), clock);
    scratch.m_cloudTokenByLocal = std::move(cloudTokenByLocal);
    ReviewDecisionsEnvelope envelope;
    envelope.assets = parked;
    scratch.applyEnvelopeWithIndex(envelope, index);
    auto prepared = std::make_unique<Prepared>();
    prepared->keptPhotos = scratch.orderedPhotos(true);
    prepared->rejectedPhotos = scratch.orderedPhotos(false);
    scratch.swapState(*prepared);
    return prepared;
}

void ReviewDecisionStore::resolveParkedDecisions(const sources::DedupAssetList& assets,
                                                 storage::CloudIdentifierMap cloudTokenByLocal,
                                                 storage::CloudIdentifierMap localByCloudToken,
                                                 const ResolvingIndex& index, const sources::DedupAssetList* decided,
                                                 Prepared& resolved, const std::shared_ptr<const ParkedList>& snapshot)
{
    // Changed since the snapshot (a decision made, a commit settled): the
    // list as it stands now is resolved here.
    if (snapshot != m_parkedAssets) {
        resolveParkedDecisions(assets, std::move(cloudTokenByLocal), std::move(localByCloudToken), &index, decided);
        remark(resolved);
        return;
    }
    m_cloudTokenByLocal = std::move(cloudTokenByLocal);
    m_localByCloudToken = std::move(localByCloudToken);
    m_isApplyingDisk = true;
    const bool any = !resolved.liveAssetDecisions.empty();
    takeResolvedParked(resolved);
    m_isApplyingDisk = false;
    // The stacks and the decided photos' records as resolveParked() does;
    // the parked decisions left did not match this index.
    resolveParked(assets, &index, decided, false);
    // The photos that entered the orders were named as they were merged in.
    if (any)
        notifyNamedOrders(DeleteOrderChange | KeepOrderChange | AnyChange);
}

namespace {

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

} // namespace

void ReviewDecisionStore::takeResolvedParked(Prepared& resolved)
{
    m_parkedAssets = std::move(resolved.parkedAssets);
    // A photo with a live decision on both sides takes the newer of the two;
    // the smaller side is looked up in the larger (into an empty store: no
    // look-up at all). The others are spliced in whole, their nodes made on
    // the worker.
    std::vector<std::string> merged;
    const auto mergeOne = [&](LiveAssetDecision& own, const std::string& uri, const LiveAssetDecision& theirs) {
        own = live(mergeAssetDecisions(persisted(own), persisted(theirs)));
        merged.push_back(uri);
    };
    if (m_liveAssetDecisions.size() <= resolved.liveAssetDecisions.size()) {
        for (auto& [uri, own] : m_liveAssetDecisions) {
            const auto theirs = resolved.liveAssetDecisions.find(uri);
            if (theirs == resolved.liveAssetDecisions.end())
                continue;
            mergeOne(own, uri, theirs->second);
            resolved.liveAssetDecisions.erase(theirs);
        }
    } else {
        for (auto it = resolved.liveAssetDecisions.begin(); it != resolved.liveAssetDecisions.end();) {
            const auto own = m_liveAssetDecisions.find(it->first);
            if (own == m_liveAssetDecisions.end()) {
                ++it;
                continue;
            }
            mergeOne(own->second, it->first, it->second);
            it = resolved.liveAssetDecisions.erase(it);
        }
    }
    for (const auto& uri : merged) {
        const sources::DedupAssetRef asset = heldUnder(resolved.pendingAssets, resolved.keepAssets, uri);
        resolved.pendingAssets.erase(uri);
        resolved.pendingDeleteSet.erase(uri);
        resolved.keepAssets.erase(uri);
        resolved.keepRatings.erase(uri);
        applyChange(uri, asset);
        if (!asset)
            continue;
        if (m_liveAssetDecisions.at(uri).tombstone)
            asset->setRating(std::nullopt);
        else
            applyLiveRating(*asset);
    }
    std::vector<std::string> deleteOrder = std::move(resolved.pendingDeleteOrder);
    std::vector<std::string> keepOrder = std::move(resolved.pendingKeepOrder);
    const bool ordersWhole = merged.empty() && !m_ordersStale;
    absorb(m_liveAssetDecisions, resolved.liveAssetDecisions);
    absorb(m_pendingAssets, resolved.pendingAssets);
    absorb(m_pendingDeleteSet, resolved.pendingDeleteSet);
    absorb(m_keepAssets, resolved.keepAssets);
    absorb(m_keepRatings, resolved.keepRatings);
    if (!ordersWhole) {
        rebuildPendingOrders();
        return;
    }
    // Both orders newest first: each new photo's place is found by a binary
    // search of the order (few look-ups for a few new photos, none into an
    // empty order), and no uri is copied.
    const auto seqOf = [this](const std::string& uri) -> std::uint64_t {
        const auto it = m_liveAssetDecisions.find(uri);
        return it != m_liveAssetDecisions.end() ? it->second.seq : 0;
    };
    const auto mergeInto = [&](std::vector<std::string>& order, std::vector<std::string> added, unsigned flag,
                               std::shared_ptr<const OrderedPhotos> made) {
        if (added.empty())
            return;
        OrderChanges& changes = flag == KeepOrderChange ? m_keepOrderChanges : m_deleteOrderChanges;
        if (added.size() <= mostNamedAtOnce) {
            for (const auto& uri : added)
                notifyOrder(flag, uri);
        } else if (made && order.size() <= mostNamedAtOnce) {
            // Many photos: the views lay the worker's list out whole, with
            // the few photos the store held already beside it.
            if (!m_scratch)
                changes.rebase(std::move(made), orderedPhotos(flag == KeepOrderChange, order));
        } else {
            changes.setAll();
        }
        if (order.empty()) {
            order = std::move(added);
            return;
        }
        // The shorter list's photos placed into the longer one: with few of
        // them, each place found by a binary search (few look-ups, none of
        // the longer list's photos looked up one by one); with many on
        // both sides, one pass over both, each number looked up once.
        const bool addedFew =
            added.size() * std::size_t(std::bit_width(order.size())) < order.size() + added.size();
        const bool heldFew =
            order.size() * std::size_t(std::bit_width(added.size())) < order.size() + added.size();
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
                while (at < order.size()
                       && (orderSeqs[at] != seq ? orderSeqs[at] > seq : order[at] < uri))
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
    };
    mergeInto(m_pendingDeleteOrder, std::move(deleteOrder), DeleteOrderChange, std::move(resolved.rejectedPhotos));
    mergeInto(m_pendingKeepOrder, std::move(keepOrder), KeepOrderChange, std::move(resolved.keptPhotos));
}

void ReviewDecisionStore::resolveParked(const sources::DedupAssetList& assets, const ResolvingIndex* given,
                                        const sources::DedupAssetList* decided, bool visitParked)
{
    m_isApplyingDisk = true;
    // Made here only when the caller made none and something waits for it.
    std::shared_ptr<const ResolvingIndex> made;
    if (!given && hasParkedDecisions())
        made = makeResolvingIndex(assets, heldAssets(), m_cloudTokenByLocal);
    const ResolvingIndex* resolving = given ? given : made.get();
    bool resolved = false;

    if (visitParked && !m_parkedAssets->empty()) {
        auto stillParked = std::make_shared<ParkedList>();
        // Moved from only when no snapshot holds it.
        const bool own = m_parkedAssets.use_count() == 1;
        for (auto& decision : *m_parkedAssets) {
            const AssetsByURI& byURI = resolving->byURI;
            const storage::IdentityKeyIndex& index = resolving->keys;
            const std::string* uri = matchedURI(decision.identity, index);
            sources::DedupAssetRef asset = uri ? lookup(byURI, *uri) : nullptr;
            if (asset) {
                resolveAssetDecision(decision, asset, index);
                resolved = true;
            } else {
                stillParked->push_back(own ? std::move(decision) : decision);
            }
        }
        m_parkedAssets = std::move(stillParked);
    }

    // The decided photos' records are the ones given from now on; a decision made since
    // `decided` was found was placed when it was made. A library's worth of
    // them is visited in slices, one a turn, after this pass; a later pass
    // or a new state drops what is left.
    ++m_decidedVisit;
    const sources::DedupAssetList& visited = decided ? *decided : assets;
    if (decided && visited.size() > decidedSlice) {
        auto rest = std::make_shared<const sources::DedupAssetList>(visited.begin() + decidedSlice, visited.end());
        holdDecided(visited, 0, decidedSlice);
        m_decidedSlicesOf = m_decidedVisit;
        QMetaObject::invokeMethod(
            this, [this, rest, visit = m_decidedVisit] { holdDecidedSlices(rest, 0, visit); }, Qt::QueuedConnection);
    } else {
        holdDecided(visited, 0, visited.size());
    }

    std::vector<PersistedStackRecord> stacksStillParked;
    for (auto& record : m_parkedStacks) {
        if (resolveStackRecord(record, resolving->byURI, resolving->keys))
            resolved = true;
        else
            stacksStillParked.push_back(std::move(record));
    }
    m_parkedStacks = std::move(stacksStillParked);

    if (resolved || m_ordersStale)
        rebuildPendingOrders();
    if (resolved)
        notify(AnyChange);
    m_isApplyingDisk = false;
}

void ReviewDecisionStore::holdDecided(const sources::DedupAssetList& decided, std::size_t from, std::size_t to)
{
    for (std::size_t i = from; i < to; ++i) {
        const sources::DedupAssetRef& asset = decided[i];
        const auto it = m_liveAssetDecisions.find(asset->uri());
        if (it == m_liveAssetDecisions.end() || it->second.tombstone)
            continue;
        // Held as this very record already (a list that names the photos
        // it named before): nothing to swap, and no mark changes.
        if (isHeldAs(asset))
            continue;
        applyLiveRating(*asset);
        applyChange(asset->uri(), asset);
    }
}

void ReviewDecisionStore::holdDecidedSlices(const std::shared_ptr<const sources::DedupAssetList>& decided,
                                            std::size_t from, std::uint64_t visit)
{
    if (visit != m_decidedVisit)
        return;
    const std::size_t to = std::min(decided->size(), from + decidedSlice);
    m_isApplyingDisk = true;
    holdDecided(*decided, from, to);
    if (m_ordersStale)
        rebuildPendingOrders();
    m_isApplyingDisk = false;
    if (to < decided->size()) {
        QMetaObject::invokeMethod(
            this, [this, decided, to, visit] { holdDecidedSlices(decided, to, visit); }, Qt::QueuedConnection);
    } else {
        m_decidedSlicesOf = 0;
    }
}

ReviewDecisionStore::ParkedList& ReviewDecisionStore::parkedForWrite()
{
    if (m_parkedAssets.use_count() > 1)
        m_parkedAssets = std::make_shared<ParkedList>(*m_parkedAssets);
    return *m_parkedAssets;
}

void ReviewDecisionStore::remark(const Prepared& untaken)
{
    for (const auto* held : {&untaken.pendingAssets, &untaken.keepAssets}) {
        for (const auto& [uri, asset] : *held) {
            if (!asset)
                continue;
            const auto it = m_liveAssetDecisions.find(uri);
            if (it == m_liveAssetDecisions.end() || it->second.tombstone)
                asset->setRating(std::nullopt);
            else if (isKnownRating(it->second.rating))
                asset->setRating(it->second.rating);
        }
    }
}

bool ReviewDecisionStore::isHeldAs(const sources::DedupAssetRef& asset) const
{
    if (const auto staged = m_pendingAssets.find(asset->uri()); staged != m_pendingAssets.end())
        return staged->second == asset;
    const auto kept = m_keepAssets.find(asset->uri());
    return kept != m_keepAssets.end() && kept->second == asset;
}

void ReviewDecisionStore::applyLiveRatings(const sources::DedupAssetList& assets)
{
    std::vector<std::string> changedURIs;
    for (const auto& asset : assets) {
        const auto it = m_liveAssetDecisions.find(asset->uri());
        if (it == m_liveAssetDecisions.end())
            continue;
        const auto before = asset->imageInfo();
        if (it->second.tombstone) {
            // A record made while the photo was decided (stored, or analysed
            // from the record of then) must not bring the decision back.
            if (!before || (!before->isHidden && !before->isFavorite))
                continue;
            asset->setRating(std::nullopt);
        } else if (isKnownRating(it->second.rating)) {
            asset->setRating(it->second.rating);
        } else {
            continue;
        }
        const auto after = asset->imageInfo();
        const bool changed = !before || before->isHidden != after->isHidden || before->isFavorite != after->isFavorite;
        if (changed)
            changedURIs.push_back(asset->uri());
    }
    if (!changedURIs.empty())
        notifyPhotos(AnyChange, changedURIs);
}

} // namespace pq::decisions
