// The review decisions of one photo source in one file:
// "<root>/Cache/<source id>/review-decisions.json", below the
// application-support root or below the cloud container's application
// folder. Loads and saves as every envelope file store does
// (EnvelopeFileStore); a load refuses another source's file and another
// format version (ReviewDecisionsStoreError), a save writes the current
// version.
#pragma once

#include <memory>
#include <optional>

#include <QString>

#include <qcoro/qcorotask.h>

#include "decisions/reviewdecisionscodec.h"
#include "platform/core/kepttask.h"
#include "storage/stores/envelopefilestore.h"

namespace pq::decisions {

class FileReviewDecisionsStore : public storage::EnvelopeFileStore<ReviewDecisionsCodec> {
public:
    static const QString fileName;

    // How the last load ended: the hydration must tell a copy that is not
    // there from one that is there but could not be used.
    enum class LoadOutcome { notLoaded, absent, loaded, failed };

    using EnvelopeFileStore<ReviewDecisionsCodec>::EnvelopeFileStore;

    // Hides the generic load so that the dual store's loads are recorded too.
    platform::KeptTask<std::optional<ReviewDecisionsEnvelope>> load();
    LoadOutcome lastLoadOutcome() const { return m_lastLoadOutcome; }
    // The file the last load could not use was kept aside: none is there.
    void noteSetAside() { m_lastLoadOutcome = LoadOutcome::absent; }

    // The store of the source below the root (the application-support root
    // when none is given), its folder made. `ubiquityAware` defaults to
    // `usesICloud`. Throws storage::DedupResultStoreError
    // (applicationSupportUnavailable) and platform::AppPathError.
    static std::shared_ptr<FileReviewDecisionsStore> make(const QString& sourceId,
                                                          storage::StoreEnvironment environment,
                                                          const std::optional<QString>& rootDirectory = std::nullopt,
                                                          bool usesICloud = false,
                                                          std::optional<bool> ubiquityAware = std::nullopt);

private:
    LoadOutcome m_lastLoadOutcome = LoadOutcome::notLoaded;
};

} // namespace pq::decisions
