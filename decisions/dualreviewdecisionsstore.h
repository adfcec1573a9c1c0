// The review decisions of one photo source, here and in the cloud
// container: a local FileReviewDecisionsStore and, when the container is
// available, a cloud one. Loads reconcile the two copies and saves schedule
// the cloud copy as every dual envelope store does (DualEnvelopeStore).
//
// A local file of another source or format version is treated like a
// damaged one: it is moved aside ("<file>.corrupt-<UTC stamp>"), never
// written over, and the cloud copy stands in for it.
#pragma once

#include <memory>
#include <optional>
#include <utility>

#include <QString>

#include <qcoro/qcorotask.h>

#include "decisions/filereviewdecisionsstore.h"
#include "decisions/reviewdecisionscodec.h"
#include "storage/stores/dualenvelopestore.h"

namespace pq::decisions {

class DualReviewDecisionsStore : public storage::DualEnvelopeStore<ReviewDecisionsCodec, FileReviewDecisionsStore> {
    using Base = storage::DualEnvelopeStore<ReviewDecisionsCodec, FileReviewDecisionsStore>;

public:
    using Base::Base;

    // A local file of another source or version that a load kept aside.
    struct IncompatibleAside {
        QString file;
        QString asidePath;
        // The store's error: which source or version it names.
        QString reason;
    };

    // Hides the generic load: adds the fallback for an incompatible local
    // file.
    QCoro::Task<std::optional<ReviewDecisionsEnvelope>> load();
    // The file the last load kept aside, once.
    std::optional<IncompatibleAside> takeIncompatibleAside() { return std::exchange(m_incompatibleAside, std::nullopt); }

    // Throws the errors of the application-support root and of either
    // store; `localRoot` stands in for the root (tests).
    static std::shared_ptr<DualReviewDecisionsStore> make(const QString& sourceId,
                                                          storage::StoreEnvironment environment = {},
                                                          std::optional<QString> localRoot = std::nullopt);

private:
    std::optional<IncompatibleAside> m_incompatibleAside;
};

} // namespace pq::decisions
