/*
 * Builds the reporter's fixed set of options, in which only the endpoint, environment name and
 * debug flag vary, and installs the level filter as the hook that decides about log lines.
 */
#include "platform/crash/crashreporteroptions.h"

namespace pq::crash {

CrashReporterOptions crashReporterOptions(const QString& endpoint, const QString& environment,
                                          const QStringList& arguments)
{
    CrashReporterOptions options;
    options.endpoint = endpoint;
    options.environment = environment;
    options.enableCrashHandler = true;
    options.enableAppHangTracking = true;
    options.hangThreshold = std::chrono::milliseconds(4000);
    options.enableUncaughtExceptionReporting = true;
    options.tracesSampleRate = 0.2;
    options.enableLogs = true;
    options.beforeSendLog = dropVerboseLogs;
    options.sendDefaultPii = false;
    // Matches a whole argument, case included, so "--crash-reporter-debug=1" leaves debug off.
    options.debug = arguments.contains(QString::fromLatin1(kCrashReporterDebugArgument));
    return options;
}

std::optional<LogLine> dropVerboseLogs(LogLine line)
{
    if (line.level == LogLevel::trace || line.level == LogLevel::debug)
        return std::nullopt;
    return line;
}

} // namespace pq::crash
