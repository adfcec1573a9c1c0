/*
 * Creates the process's single reporter on demand, starts it, and ties its uploads and hang watch
 * to the lifetime of the application object. Two ways lead to the reporter: one makes it when
 * needed, the other only reads a shared atomic pointer, so asking whether reporting runs creates
 * nothing. The hooks registered after a start attach and detach the reporter as the application
 * object comes and goes.
 */
#include "platform/crash/crashreporting.h"

#include <atomic>

#include <QCoreApplication>
#include <QDir>

#include "platform/core/apppaths.h"
#include "platform/core/clock.h"

namespace pq::crash {

namespace {

QString diagnosticsDirectory()
{
    try {
        return QDir(platform::applicationSupportDirectory()).filePath(QStringLiteral("Diagnostics"));
    } catch (const platform::AppPathError&) {
        // Without a support folder the path is empty: the reporter can still run but keeps nothing
        // on disk.
        return QString();
    }
}

void attachProcessReporter()
{
    processCrashReporter().attachToApplication();
}

void detachProcessReporter()
{
    processCrashReporter().detachFromApplication();
}

std::atomic<CrashReporter*> g_processReporter{nullptr};

} // namespace

CrashReporter& processCrashReporter()
{
    static CrashReporter* reporter = [] {
        CrashReporter::Settings settings;
        settings.directory = diagnosticsDirectory();
        settings.installProcessHandlers = true;
        // The process's one reporter lives as long as the process, as the
        // system clock does.
        settings.clock = &platform::Clock::system();
        auto* made = new CrashReporter(settings);
        // Stored only after construction, so another thread reads either null or a complete
        // reporter.
        g_processReporter.store(made);
        return made;
    }();
    return *reporter;
}

CrashReporter* startedProcessCrashReporter()
{
    CrashReporter* reporter = g_processReporter.load();
    return reporter && reporter->isStarted() ? reporter : nullptr;
}

void startCrashReporting(const BundleVersions& versions)
{
    CrashReporter& reporter = processCrashReporter();
    if (reporter.isStarted())
        return;
    // The hooks below are registered only after a successful start, hence once per process.
    if (!reporter.start(CrashReporterInputs::fromProcess(versions)))
        return;
    // Runs now when the application object exists, else at its construction.
    qAddPreRoutine(attachProcessReporter);
    qAddPostRoutine(detachProcessReporter);
}

bool isCrashReportingStarted()
{
    return startedProcessCrashReporter() != nullptr;
}

void runCrashReporterSmokeTest()
{
    const CrashReporterInputs inputs = CrashReporterInputs::fromProcess(BundleVersions::fromBuild());
    if (!inputs.arguments.contains(QString::fromLatin1(kCrashReporterSmokeTestArgument)))
        return;
    if (!isCrashReportingStarted())
        startCrashReporting();
    processCrashReporter().runSmokeTest(inputs);
}

bool flushCrashReporter(std::chrono::milliseconds timeout)
{
    CrashReporter* reporter = startedProcessCrashReporter();
    // Before a start there is nothing to wait for, which counts as flushed.
    return reporter ? reporter->flush(timeout) : true;
}

} // namespace pq::crash
