#include "storage/cloud/storagelog.h"

#include "platform/crash/structuredlog.h"

namespace pq::storage {

Q_LOGGING_CATEGORY(storageLog, "pq.storage")

void logStorageInfo(const char* line)
{
    qCInfo(storageLog, "%s", line);
    crash::logInfo(QString::fromUtf8(line));
}

void logStorageWarning(const char* what, const char* detail)
{
    qCWarning(storageLog, "%s: %s", what, detail);
    // The detail is an error text or a file's path: it stays out of the
    // structured log, which may leave the machine.
    crash::logWarning(QString::fromUtf8(what));
}

} // namespace pq::storage
