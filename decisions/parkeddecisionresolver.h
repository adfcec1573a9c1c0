// Resolves a decision store's parked decisions (read from a file before
// their photos were known) against the photos listed and the photo
// library's cloud identifiers: the persistence hands it every list, each
// with the maps the store takes together with the pass.
//
// Threads: main thread only; the identity index, and many parked decisions,
// are made on workers. Owned by a shared_ptr: a pass keeps it.
#pragma once

#include <cstdint>
#include <memory>

#include <qcoro/qcorotask.h>

#include "decisions/reviewdecisionstore.h"
#include "platform/core/kepttask.h"
#include "sources/contracts/dedupasset.h"
#include "storage/dedup/identitykeys.h"

namespace pq::decisions {

class ParkedDecisionResolver : public std::enable_shared_from_this<ParkedDecisionResolver> {
public:
    explicit ParkedDecisionResolver(std::shared_ptr<ReviewDecisionStore> store) : m_store(std::move(store)) {}

    ParkedDecisionResolver(const ParkedDecisionResolver&) = delete;
    ParkedDecisionResolver& operator=(const ParkedDecisionResolver&) = delete;

    // The identity index of a resolving pass is made off the main thread;
    // none is made while nothing is parked. Passes apply in the order the
    // lists came: one overtaken by a newer list leaves it to that list.
    platform::KeptTask<> setCloudMaps(std::shared_ptr<const sources::DedupAssetList> assets,
                                      storage::CloudIdentifierMap cloudTokenByLocal,
                                      storage::CloudIdentifierMap localByCloudToken);
    // Made on a worker from the store's held photos as they are now.
    QCoro::Task<std::shared_ptr<const ReviewDecisionStore::ResolvingIndex>>
    resolvingIndex(std::shared_ptr<const sources::DedupAssetList> assets,
                   storage::CloudIdentifierMap cloudTokenByLocal) const;

private:
    // What the store's pass over the list visits for its live decisions,
    // as resolveParkedDecisions() takes it.
    const sources::DedupAssetList* decidedVisit(const sources::DedupAssetList& assets) const;

    std::shared_ptr<ReviewDecisionStore> m_store;
    // Lists handed to setCloudMaps(): a list whose pass is still under way
    // when a newer one comes is not applied.
    std::uint64_t m_calls = 0;
};

} // namespace pq::decisions
