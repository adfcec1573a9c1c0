#include "storage/cloud/storagelog.h"

namespace pq::storage {

Q_LOGGING_CATEGORY(storageLog, "pq.storage")

void logStorageInfo(const char* line)
{
    qCInfo(storageLog, "%s", line);
}

void logStorageWarning(const char* what, const char* detail)
{
    qCWarning(storageLog, "%s: %s", what, detail);
}

} // namespace pq::storage
