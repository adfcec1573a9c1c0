// The review decisions of one photo source, here and in the cloud
// container: a local FileReviewDecisionsStore and, when the container is
// available, a cloud one. Loads reconcile the two copies and saves schedule
// the cloud copy as every dual envelope store does (DualEnvelopeStore).
//
// A local file of another source or format version is treated like a
// damaged one: it is moved aside ("<file>.corrupt-<UTC stamp>"), never
// written over, and the cloud copy stands in for it.
//
// A synced copy that is read but cannot be used (damaged, of another source
// or version) is kept aside in the synced folder as a local one is, once
// what it holds whole (damaged) joined this machine's file and the notice
// was given; its decisions are then not used (cloudAside() tells). Until
// that is done it stands as a synced copy that cannot be used
// (cloudProblem()), and nothing is written over it.
#pragma once

#include <memory>
#include <optional>
#include <utility>

#include <QString>

#include <qcoro/qcorotask.h>

#include "decisions/filereviewdecisionsstore.h"
#include "decisions/reviewdecisionscodec.h"
#include "platform/core/kepttask.h"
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

    // A synced copy that a load kept aside.
    struct CloudAside {
        QString file;
        QString asidePath;
        // Why it could not be used.
        QString reason;
        // It did not decode; what it held whole was kept.
        bool damaged = false;
        std::size_t keptAssets = 0;
        std::size_t keptStacks = 0;
    };

    // Hides the generic load: adds the fallback for an incompatible local
    // file, and keeps an unusable synced copy aside.
    platform::KeptTask<std::optional<ReviewDecisionsEnvelope>> load();
    // The file the last load kept aside, once.
    std::optional<IncompatibleAside> takeIncompatibleAside() { return std::exchange(m_incompatibleAside, std::nullopt); }
    // The synced copy the last load kept aside, once.
    std::optional<CloudAside> takeCloudAside() { return std::exchange(m_cloudAside, std::nullopt); }

    // Throws the errors of the application-support root and of either
    // store; `localRoot` stands in for the root (tests).
    static std::shared_ptr<DualReviewDecisionsStore> make(const QString& sourceId,
                                                          storage::StoreEnvironment environment,
                                                          std::optional<QString> localRoot = std::nullopt);

private:
    platform::KeptTask<std::optional<ReviewDecisionsEnvelope>> loadSettingLocalAside();
    // The load's result with what the unusable synced copy held whole, once
    // that is on disk here and the copy kept aside; the result as it was
    // when that could not be done.
    platform::KeptTask<std::optional<ReviewDecisionsEnvelope>> keepCloudCopyAside(std::optional<ReviewDecisionsEnvelope> loaded);

    std::optional<IncompatibleAside> m_incompatibleAside;
    std::optional<CloudAside> m_cloudAside;
};

} // namespace pq::decisions
