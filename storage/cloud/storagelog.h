// Information lines of the stores and of the container monitor ("Dual
// dedup-cache iCloud attached", ...), in the category "pq.storage" and in the
// structured log (platform/crash).
#pragma once

#include <QLoggingCategory>

namespace pq::storage {

Q_DECLARE_LOGGING_CATEGORY(storageLog)

void logStorageInfo(const char* line);
// "<what>: <detail>" as a warning. A function, not the macro, so that the
// stores' coroutine templates hold no logging locals in their frames.
void logStorageWarning(const char* what, const char* detail);

} // namespace pq::storage
