// The dedup result cache of one photo source, here and in the cloud
// container: a local FileDedupResultStore and, when the container is
// available, a cloud one. Loads reconcile the two copies; saves write the
// local copy at once and the cloud copy 8 s after the last change, at the
// latest 20 s after the first unwritten one (DualEnvelopeStore).
#pragma once

#include <memory>
#include <optional>

#include <QString>

#include "storage/dedupstore/dedupcachecodec.h"
#include "storage/dedupstore/dedupresultstore.h"
#include "storage/dedupstore/filededupresultstore.h"
#include "storage/stores/dualenvelopestore.h"

namespace pq::storage {

class DualDedupResultStore : public DualEnvelopeStore<DedupCacheCodec, FileDedupResultStore>,
                             public DedupResultStore {
    using Base = DualEnvelopeStore<DedupCacheCodec, FileDedupResultStore>;

public:
    using Base::Base;

    const QString& sourceId() const override { return Base::sourceId(); }
    bool usesICloud() const override { return Base::usesICloud(); }
    QCoro::Task<std::optional<DedupCacheEnvelope>> load() override { return Base::load(); }
    QCoro::Task<> save(DedupCacheEnvelope envelope) override { return Base::save(std::move(envelope)); }
    QCoro::Task<> remove() override { return Base::remove(); }

    // Throws the errors of the application-support root and of either
    // store; `localRoot` stands in for the root (tests).
    static std::shared_ptr<DualDedupResultStore> make(const QString& sourceId, StoreEnvironment environment,
                                                      std::optional<QString> localRoot = std::nullopt);
};

} // namespace pq::storage
