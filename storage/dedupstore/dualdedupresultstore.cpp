/*
 * Builds the dual store by giving makeAs a factory that opens a FileDedupResultStore below
 * whatever root it is called with.
 */
#include "storage/dedupstore/dualdedupresultstore.h"

namespace pq::storage {

std::shared_ptr<DualDedupResultStore> DualDedupResultStore::make(const QString& sourceId, StoreEnvironment environment,
                                                                 std::optional<QString> localRoot)
{
    // Captured by value, as the factory is moved on; inCloud sets both usesICloud and
    // ubiquityAware.
    auto factory = [sourceId, environment](const QString& root, bool inCloud) {
        return FileDedupResultStore::make(sourceId, environment, root, inCloud, inCloud);
    };
    return makeAs<DualDedupResultStore>(sourceId, std::move(factory), environment, std::move(localRoot));
}

} // namespace pq::storage
