/*
 * Passes log lines on to the process's crash reporter; the helpers with a fixed level go through
 * log(), the one place that looks the reporter up.
 */
#include "platform/crash/structuredlog.h"

#include <utility>

#include "platform/crash/crashreporting.h"

namespace pq::crash {

void log(LogLevel level, const QString& message, LogAttributes attributes)
{
    // Looked up at every call, so callers need not know whether the reporter has started.
    if (CrashReporter* reporter = startedProcessCrashReporter())
        reporter->log(level, message, std::move(attributes));
}

void logInfo(const QString& message, LogAttributes attributes)
{
    log(LogLevel::info, message, std::move(attributes));
}

void logWarning(const QString& message, LogAttributes attributes)
{
    log(LogLevel::warn, message, std::move(attributes));
}

void logError(const QString& message, LogAttributes attributes)
{
    log(LogLevel::error, message, std::move(attributes));
}

} // namespace pq::crash
