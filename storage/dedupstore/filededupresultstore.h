// The dedup result cache of one photo source in one file:
// "<root>/Cache/<source id>/dedup-cache.json", below the application-support
// root or below the cloud container's application folder. Loads and saves
// as every envelope file store does (EnvelopeFileStore).
#pragma once

#include <memory>
#include <optional>

#include <QString>

#include "storage/dedupstore/dedupcachecodec.h"
#include "storage/dedupstore/dedupresultstore.h"
#include "storage/stores/envelopefilestore.h"

namespace pq::storage {

class FileDedupResultStore : public EnvelopeFileStore<DedupCacheCodec>, public DedupResultStore {
public:
    static const QString fileName;

    using EnvelopeFileStore<DedupCacheCodec>::EnvelopeFileStore;

    const QString& sourceId() const override { return EnvelopeFileStoreBase::sourceId(); }
    bool usesICloud() const override { return EnvelopeFileStoreBase::usesICloud(); }
    QCoro::Task<std::optional<DedupCacheEnvelope>> load() override { return EnvelopeFileStore::load(); }
    QCoro::Task<> save(DedupCacheEnvelope envelope) override { return EnvelopeFileStore::save(std::move(envelope)); }
    QCoro::Task<> remove() override { return EnvelopeFileStoreBase::remove(); }

    // The store of the source below the root (the application-support root
    // when none is given), its folder made. `ubiquityAware` defaults to
    // `usesICloud`. Throws DedupResultStoreError (applicationSupportUnavailable)
    // and platform::AppPathError.
    static std::shared_ptr<FileDedupResultStore> make(const QString& sourceId,
                                                      StoreEnvironment environment,
                                                      const std::optional<QString>& rootDirectory = std::nullopt,
                                                      bool usesICloud = false,
                                                      std::optional<bool> ubiquityAware = std::nullopt);

    // The application-support root of every store, made on first use.
    static QString applicationSupportRoot();
};

} // namespace pq::storage
