// What every dedup cache store offers, the file store and the dual store
// alike. Callers hold the concrete stores; the interface names the common
// ground.
#pragma once

#include <optional>

#include <QString>

#include <qcoro/qcorotask.h>

#include "storage/dedup/dedupcacheenvelope.h"

namespace pq::storage {

class DedupResultStore {
public:
    virtual ~DedupResultStore() = default;

    virtual const QString& sourceId() const = 0;
    // Whether a copy is kept in the cloud container.
    virtual bool usesICloud() const = 0;
    // None when there is no cache.
    virtual QCoro::Task<std::optional<DedupCacheEnvelope>> load() = 0;
    virtual QCoro::Task<> save(DedupCacheEnvelope envelope) = 0;
    // Removes the store's files; nothing there is no error.
    virtual QCoro::Task<> remove() = 0;
};

} // namespace pq::storage
