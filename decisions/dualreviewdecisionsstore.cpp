#include "decisions/dualreviewdecisionsstore.h"

#include <exception>

#include "decisions/reviewdecisionsstoreerror.h"
#include "storage/cloud/storagelog.h"

namespace pq::decisions {

QCoro::Task<std::optional<ReviewDecisionsEnvelope>> DualReviewDecisionsStore::load()
{
    const auto keep = shared_from_this();
    std::exception_ptr incompatible;
    QString reason;
    try {
        co_return co_await Base::load();
    } catch (const ReviewDecisionsStoreError& error) {
        incompatible = std::current_exception();
        reason = QString::fromLocal8Bit(error.what());
    }
    // Another source's or a newer version's file: kept aside for whoever
    // wrote it, and the cloud copy read in its place. Without the move the
    // error stands, so that nothing is written over the file.
    co_await noteBeforeSettingAside(local()->fileURL(), reason);
    QString aside;
    try {
        aside = co_await local()->setAsideUnusableFile();
    } catch (const std::exception&) {
    }
    if (aside.isEmpty())
        std::rethrow_exception(incompatible);
    storage::logStorageWarning("Kept an incompatible file aside", qPrintable(aside));
    // Whoever loads is told: the decisions in it are not known here.
    m_incompatibleAside = IncompatibleAside{local()->fileURL(), aside, reason};
    co_return co_await Base::load();
}

std::shared_ptr<DualReviewDecisionsStore> DualReviewDecisionsStore::make(const QString& sourceId,
                                                                         storage::StoreEnvironment environment,
                                                                         std::optional<QString> localRoot)
{
    auto factory = [sourceId, environment](const QString& root, bool inCloud) {
        return FileReviewDecisionsStore::make(sourceId, root, inCloud, inCloud, environment);
    };
    return makeAs<DualReviewDecisionsStore>(sourceId, std::move(factory), environment, std::move(localRoot));
}

} // namespace pq::decisions
