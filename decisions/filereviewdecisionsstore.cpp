/*
 * Places one source's decisions file below a root folder and records how each load of it ended.
 * The outcome is set on every way out of load(), so a caller can tell a missing file from one that
 * could not be used, though both may return no envelope.
 */
#include "decisions/filereviewdecisionsstore.h"

#include "decisions/reviewdecisionsenvelope.h"
#include "storage/cloud/storageroots.h"

namespace pq::decisions {

const QString FileReviewDecisionsStore::fileName = QString::fromLatin1(reviewDecisionsFileName);

platform::KeptTask<std::optional<ReviewDecisionsEnvelope>> FileReviewDecisionsStore::load()
{
    std::optional<ReviewDecisionsEnvelope> loaded;
    try {
        loaded = co_await EnvelopeFileStore::load();
    } catch (...) {
        // Recorded before the error goes on, or the outcome of an earlier load would still be
        // reported.
        m_lastLoadOutcome = LoadOutcome::failed;
        throw;
    }
    // A file passed over unread is there: not absent.
    m_lastLoadOutcome = loaded ? LoadOutcome::loaded
                        : passedOver().isEmpty() ? LoadOutcome::absent
                                                 : LoadOutcome::failed;
    co_return loaded;
}

std::shared_ptr<FileReviewDecisionsStore> FileReviewDecisionsStore::make(const QString& sourceId,
                                                                         storage::StoreEnvironment environment,
                                                                         const std::optional<QString>& rootDirectory,
                                                                         bool usesICloud,
                                                                         std::optional<bool> ubiquityAware)
{
    const QString root = rootDirectory ? *rootDirectory : storage::applicationSupportRoot();
    // The environment's containerOps must be set, as it is dereferenced here.
    const QString folder = storage::sourceCacheFolder(root, sourceId, environment.syncedFolder, *environment.containerOps);
    storage::FileStoreOptions options;
    // Only a local store gets a lock folder below; it is the root, not the source's own folder, so
    // local stores of several sources under one root name the same one.
    options.usesICloud = usesICloud;
    options.ubiquityAware = ubiquityAware;
    // Decision saves of two processes over one store take turns.
    if (!usesICloud)
        options.lockFolder = root;
    return std::make_shared<FileReviewDecisionsStore>(sourceId, folder + u'/' + fileName, options, environment);
}

} // namespace pq::decisions
