/*
 * Loads the review decisions of one source from a local and a cloud copy, moving a copy that
 * cannot be used out of the way before anything may replace it. load() runs the base load through
 * the local fallback, which tries once more after an incompatible local file was moved, and then
 * handles a cloud copy that the base load marked unusable. Details of each move wait in a member
 * until the caller takes them. A move that fails leaves the earlier state standing: the local
 * error is thrown again, the cloud copy stays marked.
 */
#include "decisions/dualreviewdecisionsstore.h"

#include <exception>

#include <qcoro/qcorofuture.h>

#include "decisions/reviewdecisionsstoreerror.h"
#include "platform/core/executors.h"
#include "platform/core/mainthread.h"
#include "storage/cloud/storagelog.h"

namespace pq::decisions {

platform::KeptTask<std::optional<ReviewDecisionsEnvelope>> DualReviewDecisionsStore::load()
{
    m_cloudAside.reset();
    std::optional<ReviewDecisionsEnvelope> loaded = co_await loadSettingLocalAside();
    if (unusableCloudCopy() && cloud())
        loaded = co_await keepCloudCopyAside(std::move(loaded));
    co_return loaded;
}

platform::KeptTask<std::optional<ReviewDecisionsEnvelope>> DualReviewDecisionsStore::keepCloudCopyAside(
    std::optional<ReviewDecisionsEnvelope> loaded)
{
    // Copied by value, because the reason and the damaged flag are still needed after
    // forgetUnusableCloudCopy() at the end.
    const UnusableCloudCopy unusable = *unusableCloudCopy();
    const QString file = cloud()->fileURL();
    std::optional<ReviewDecisionsEnvelope> salvaged;
    // Only a copy that did not decode is salvaged; one of another source or version adds nothing,
    // and its kept counts stay 0.
    if (unusable.undecodable) {
        auto salvaging = platform::runDetached(
            platform::TaskPriority::utility,
            [bytes = unusable.content, source = sourceId()] { return ReviewDecisionsCodec::salvage(bytes, source); });
        salvaged = co_await salvaging;
        co_await platform::resumeOnMainThread();
    }
    // The local copy as it was loaded counts only when it is one this
    // store may merge with.
    const bool loadedValid = loaded && ReviewDecisionsCodec::isValid(*loaded, sourceId());
    // Counted now, since the salvaged envelope may be moved from when it is joined below.
    const std::size_t keptAssets = salvaged ? salvaged->assets.size() : 0;
    const std::size_t keptStacks = salvaged ? salvaged->stacks.size() : 0;
    QString aside;
    try {
        co_await noteBeforeSettingAside(file, unusable.reason);
        if (salvaged) {
            // What the copy held whole joins this machine's file first.
            ReviewDecisionsEnvelope joined =
                loadedValid ? ReviewDecisionsCodec::merged(*loaded, *salvaged) : std::move(*salvaged);
            // The write comes before the move, so a failed save leaves the cloud copy in its
            // place. The result takes the joined decisions only once they are on disk.
            co_await local()->saveInPlace(joined);
            loaded = std::move(joined);
        }
        aside = co_await cloud()->setAsideUnusableFile();
    } catch (const std::exception& error) {
        storage::logStorageWarning("Could not keep the unusable cloud copy aside", error.what());
    }
    co_await platform::resumeOnMainThread();
    if (aside.isEmpty())
        co_return loaded;
    storage::logStorageWarning("Kept an unusable cloud copy aside", qPrintable(aside));
    forgetUnusableCloudCopy();
    cloud()->noteSetAside();
    m_cloudAside = CloudAside{file, aside, unusable.reason, unusable.undecodable, keptAssets, keptStacks};
    co_return loaded;
}

platform::KeptTask<std::optional<ReviewDecisionsEnvelope>> DualReviewDecisionsStore::loadSettingLocalAside()
{
    // A catch block cannot co_await, so the error is held here and the move is done after the
    // block.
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
    // An empty path means the move failed; the caller then gets the first load's error, not the
    // move's.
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
    // The cloud flag is passed twice, as usesICloud and as ubiquityAware.
    auto factory = [sourceId, environment](const QString& root, bool inCloud) {
        return FileReviewDecisionsStore::make(sourceId, environment, root, inCloud, inCloud);
    };
    return makeAs<DualReviewDecisionsStore>(sourceId, std::move(factory), environment, std::move(localRoot));
}

} // namespace pq::decisions
