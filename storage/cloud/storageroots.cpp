/*
 * Resolves the application-support root and makes the per-source cache folders below a given root.
 */
#include "storage/cloud/storageroots.h"

#include <QDir>
#include <QStandardPaths>

#include "platform/core/apppaths.h"
#include "storage/cloud/dedupresultstoreerror.h"
#include "storage/cloud/ubiquitouscontainer.h"

namespace pq::storage {

QString applicationSupportRoot()
{
    // Asked first, so that a system without a data folder gives this store error.
    if (QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation).isEmpty())
        throw DedupResultStoreError::applicationSupportUnavailable();
    return platform::applicationSupportDirectory();
}

QString sourceCacheFolder(const QString& root, const QString& sourceId, const SyncedFolder& synced,
                          ContainerFileOps& ops)
{
    // Must precede the join: cleanPath would turn "<root>/Cache/../x" into "<root>/x", outside
    // Cache.
    if (!platform::isPlainFolderName(sourceId))
        throw platform::AppPathError("Not a source identifier: \"" + sourceId.toStdString() + "\"");
    const QString folder = QDir::cleanPath(QDir(root).filePath(QStringLiteral("Cache/") + sourceId));
    // The folder exists once this returns; a failure leaves as an exception, so no unusable path
    // is handed back.
    UbiquitousContainer::makeFolder(folder, synced, ops);
    return folder;
}

} // namespace pq::storage
