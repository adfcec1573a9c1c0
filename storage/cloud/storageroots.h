// Where the stores keep their files: the application-support root and, below
// it or below the cloud container's application folder, one cache folder per
// photo source ("Cache/<source id>"). The sessions and the statistics take
// their root from the store folders the composition hands down
// (platform::StoreFolders); applicationSupportRoot() is the application's,
// for what runs without a composition. Plain synchronous calls, safe from any
// thread.
#pragma once

#include <QString>

#include "storage/cloud/containerfileops.h"
#include "storage/cloud/syncedfolder.h"

namespace pq::storage {

// "Pelloquintar" in the user's application-support folder
// ($XDG_DATA_HOME/Pelloquintar), created when missing. Two calls give the
// same path. Throws DedupResultStoreError (applicationSupportUnavailable)
// when the system names no data folder, and platform::AppPathError when the
// folder cannot be made.
QString applicationSupportRoot();

// "<root>/Cache/<sourceId>", created with its parents. Inside the synced
// folder the folders are made without following links, through `ops`.
// Throws platform::AppPathError when the folder cannot be made or the
// identifier is not a plain folder name.
QString sourceCacheFolder(const QString& root, const QString& sourceId, const SyncedFolder& synced,
                          ContainerFileOps& ops = ContainerFileOps::system());

} // namespace pq::storage
