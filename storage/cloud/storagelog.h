// Information lines of the stores and of the container monitor ("Dual
// dedup-cache iCloud attached", ...), in the category "pq.storage".
#pragma once

#include <QLoggingCategory>

namespace pq::storage {

Q_DECLARE_LOGGING_CATEGORY(storageLog)

void logStorageInfo(const char* line);

} // namespace pq::storage
