/*
 * Works out where the dedup cache of a source lives, from root to source folder to fixed file
 * name, and builds the file store on that path.
 */
#include "storage/dedupstore/filededupresultstore.h"

#include "storage/cloud/storageroots.h"

namespace pq::storage {

const QString FileDedupResultStore::fileName = QStringLiteral("dedup-cache.json");

std::shared_ptr<FileDedupResultStore> FileDedupResultStore::make(const QString& sourceId, StoreEnvironment environment,
                                                                 const std::optional<QString>& rootDirectory,
                                                                 bool usesICloud, std::optional<bool> ubiquityAware)
{
    const QString root = rootDirectory ? *rootDirectory : storage::applicationSupportRoot();
    // containerOps is dereferenced for a local store too, so the environment must carry one.
    const QString folder = sourceCacheFolder(root, sourceId, environment.syncedFolder, *environment.containerOps);
    FileStoreOptions options;
    options.usesICloud = usesICloud;
    options.ubiquityAware = ubiquityAware;
    return std::make_shared<FileDedupResultStore>(sourceId, folder + u'/' + fileName, options, environment);
}

QString FileDedupResultStore::applicationSupportRoot()
{
    // The qualifier matters: the bare name would find this member again and recurse without end.
    return storage::applicationSupportRoot();
}

} // namespace pq::storage
