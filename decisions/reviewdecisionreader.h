// What the screens read of the review decisions: the queries they ask and the
// change signals they follow, and no way to change a decision. The decision
// store implements it; the views hold this and decide through the session's
// review service, so nothing beside the service writes what they show.
//
// Change signals are coalesced: however many fields one operation (or a
// burst of operations) touches, each signal is sent at most once per turn of
// the event loop, after the state is complete.
//
// Threads: main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <QObject>

#include "decisions/liveassetdecision.h"
#include "decisions/rating.h"
#include "decisions/stackdecision.h"
#include "sources/contracts/dedupasset.h"

namespace pq::decisions {

class ReviewDecisionReader : public QObject {
    Q_OBJECT

public:
    using URISet = std::unordered_set<std::string>;
    // Views of uris the caller keeps alive (a scope's photos).
    using URIViewSet = std::unordered_set<std::string_view>;
    // An order as it stood at one moment, shared and never changed: each
    // photo's record, its order number and its stored rating (kept photos).
    struct OrderedPhoto {
        sources::DedupAssetRef asset;
        std::uint64_t number = 0;
        std::optional<int> rating;
    };
    using OrderedPhotos = std::vector<OrderedPhoto>;
    // What one flush of the change signals covers for the photos shown: the
    // photos whose decision, rating or record may have changed, or all.
    struct ChangedPhotos {
        bool all = false;
        std::vector<std::string> uris;
        // With `all` for an order: the whole order was `base` when a worker
        // made it, and only `uris` changed since. A listener can lay the list
        // out off the main thread, then the named photos from the reader as
        // they stand.
        std::shared_ptr<const OrderedPhotos> base;
        // With `base`: the photos of the order beyond it when it was handed
        // (a few the store held already), in order.
        std::shared_ptr<const OrderedPhotos> beside;
    };

    // The decision of each stack, by its key.
    virtual const std::unordered_map<std::string, StackDecision>& decisions() const = 0;
    virtual const std::unordered_map<std::string, LiveAssetDecision>& liveAssetDecisions() const = 0;

    // The photo's rating: its live decision, unless withdrawn; none for an
    // undecided photo, and for a decision of a rating this system does not
    // know.
    virtual std::optional<Rating> rating(const std::string& uri) const = 0;
    virtual bool isTombstoned(const std::string& uri) const = 0;
    virtual bool isAssetDecided(const std::string& uri) const = 0;
    virtual bool isStackDecided(const std::vector<std::string>& memberURIs) const = 0;
    virtual StackDecision decision(const sources::DedupAssetList& stackMembers) const = 0;

    // Newest first; no scope is everything, an empty scope nothing.
    virtual sources::DedupAssetList keptAssets(const std::optional<URISet>& scope) const = 0;
    virtual sources::DedupAssetList rejectedAssets(const std::optional<URISet>& scope) const = 0;
    // The same for a scope the caller keeps: a set passed where an optional
    // is taken would be copied whole on every call.
    virtual sources::DedupAssetList keptAssets(const URISet& scope) const = 0;
    virtual sources::DedupAssetList rejectedAssets(const URISet& scope) const = 0;
    // And over views of uris: no copy of each uri for a scope of 50,000
    // photos.
    virtual sources::DedupAssetList keptAssets(const URIViewSet& scope) const = 0;
    virtual sources::DedupAssetList rejectedAssets(const URIViewSet& scope) const = 0;
    // Every staged photo, newest first.
    virtual sources::DedupAssetList pendingRejectedAssets() const = 0;
    // How many photos are kept and staged, everywhere.
    virtual std::size_t keptCount() const = 0;
    virtual std::size_t rejectedCount() const = 0;
    // The record a kept (staged) photo is listed with; null when it is not
    // kept (staged).
    virtual sources::DedupAssetRef keptAsset(const std::string& uri) const = 0;
    virtual sources::DedupAssetRef rejectedAsset(const std::string& uri) const = 0;
    // What the kept and staged lists are ordered by: the larger number
    // (the newer decision) first, equal numbers by uri.
    virtual std::uint64_t orderNumber(const std::string& uri) const = 0;

Q_SIGNALS:
    void decisionsChanged();
    void pendingDeleteOrderChanged();
    void pendingKeepOrderChanged();
    // Sent just before the signal above: the photos that may have entered,
    // left or moved in that list (or been rated anew), or all of them.
    void deleteOrderChanged(const pq::decisions::ReviewDecisionReader::ChangedPhotos& changes);
    void keepOrderChanged(const pq::decisions::ReviewDecisionReader::ChangedPhotos& changes);
    void ratingsHydrateGenerationChanged();
    // Once per flush, before changed(), when the photos shown may be
    // concerned: the decisions, the orders or the ratings changed.
    void photosChanged(const pq::decisions::ReviewDecisionReader::ChangedPhotos& changes);
    // Any change of the decisions.
    void changed();

protected:
    using QObject::QObject;
};

} // namespace pq::decisions
