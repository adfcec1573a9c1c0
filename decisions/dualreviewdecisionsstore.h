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

    // Hides the generic load: adds the fallback for an incompatible local
    // file.
    QCoro::Task<std::optional<ReviewDecisionsEnvelope>> load();

    // Throws the errors of the application-support root and of either
    // store; `localRoot` stands in for the root (tests).
    static std::shared_ptr<DualReviewDecisionsStore> make(const QString& sourceId,
                                                          storage::StoreEnvironment environment = {},
                                                          std::optional<QString> localRoot = std::nullopt);
};

} // namespace pq::decisions
