// The options the crash reporter runs with, filled from the endpoint, the
// environment name and the launch arguments at start; and the filter every
// structured log line passes before it is recorded or sent.
//
// Threads: plain values; the filter may run on any thread.
#pragma once

#include <chrono>
#include <functional>
#include <optional>

#include <QString>
#include <QStringList>

#include "platform/crash/logline.h"

namespace pq::crash {

// Launch argument that prints what the reporter does to standard error.
inline constexpr const char* kCrashReporterDebugArgument = "--crash-reporter-debug";
// Launch argument that sends one test log line and one test event at start.
inline constexpr const char* kCrashReporterSmokeTestArgument = "--crash-reporter-smoke-test";

struct CrashReporterOptions {
    // Where events go; empty when the reporter only keeps things locally.
    QString endpoint;
    QString environment;
    // Fatal signals leave a crash report.
    bool enableCrashHandler = false;
    // A main thread that stops answering for hangThreshold is reported.
    bool enableAppHangTracking = false;
    std::chrono::milliseconds hangThreshold{0};
    // Exceptions that reach std::terminate leave a crash report.
    bool enableUncaughtExceptionReporting = false;
    // Kept for the day the reporter samples performance traces; unused.
    double tracesSampleRate = 0.0;
    bool enableLogs = false;
    // Decides about every log line: the line to keep, or none to drop it.
    std::function<std::optional<LogLine>(LogLine)> beforeSendLog;
    // The user's name, host name and addresses are never attached.
    bool sendDefaultPii = true;
    // Diagnostics of the reporter itself on standard error.
    bool debug = false;
};

// The options of this application for the endpoint and environment name;
// debug output exactly when `arguments` hold kCrashReporterDebugArgument.
CrashReporterOptions crashReporterOptions(const QString& endpoint, const QString& environment,
                                          const QStringList& arguments);

// Drops trace and debug lines; every other line passes unchanged.
std::optional<LogLine> dropVerboseLogs(LogLine line);

} // namespace pq::crash
