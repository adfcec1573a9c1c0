// The process's crash reporter, as the application's entry uses it: started
// first thing in main(), before the application object exists.
//
//   startCrashReporting();              // once; later calls do nothing
//   QApplication app(argc, argv);       // uploads and hang watch begin
//   runCrashReporterSmokeTest();        // only with --crash-reporter-smoke-test
//
// The endpoint comes from PELLOQUINTAR_CRASH_ENDPOINT (none by default: the
// reporter then keeps its log and reports locally), the environment name
// from PELLOQUINTAR_CRASH_ENVIRONMENT when set, even empty, otherwise
// crashReporterEnvironmentName(). Files live in
// "<application support>/Diagnostics".
//
// Threads: main thread only, but for startedProcessCrashReporter().
#pragma once

#include <chrono>

#include <QString>

#include "platform/crash/crashreporter.h"
#include "platform/crash/crashscope.h"

namespace pq::crash {

void startCrashReporting(const BundleVersions& versions = BundleVersions::fromBuild());
bool isCrashReportingStarted();
// Does something only when the launch arguments hold
// kCrashReporterSmokeTestArgument; then it blocks for up to 5 s.
void runCrashReporterSmokeTest();
// Waits up to `timeout` for queued events to go out; true when none is left.
bool flushCrashReporter(std::chrono::milliseconds timeout);

// The process's reporter, made (not started) on first use. Never destroyed:
// its fatal-signal handler may need it until the process ends.
CrashReporter& processCrashReporter();
// The process's reporter once started; none before (and nothing is made).
// Any thread.
CrashReporter* startedProcessCrashReporter();

} // namespace pq::crash
