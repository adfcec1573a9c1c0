// A small program that uses the process's crash reporter the way the
// application does, for the tests of what only a whole process shows:
//   crashprobe start-twice   two starts, no application object, and a few
//                            structured log lines around them
//   crashprobe segv          start, then die of SIGSEGV
//   crashprobe app [ARG…]    start, make the application object, run the
//                            smoke test (it looks at ARG…), wait for the
//                            uploads
#include <chrono>
#include <csignal>
#include <cstring>

#include <QCoreApplication>

#include "platform/crash/crashreporting.h"
#include "platform/crash/structuredlog.h"

int main(int argc, char** argv)
{
    using namespace pq::crash;
    const char* mode = argc > 1 ? argv[1] : "";
    const BundleVersions versions{QStringLiteral("1.2"), QStringLiteral("34")};

    if (std::strcmp(mode, "start-twice") == 0)
        logInfo(QStringLiteral("Probe line before the start"));
    startCrashReporting(versions);
    if (std::strcmp(mode, "start-twice") == 0) {
        startCrashReporting(versions);
        logInfo(QStringLiteral("Probe line"), {{QStringLiteral("count"), 2}, {QStringLiteral("cloud"), false}});
        log(LogLevel::debug, QStringLiteral("Probe debug line"));
        logWarning(QStringLiteral("Probe warning"));
        return isCrashReportingStarted() ? 0 : 1;
    }
    if (std::strcmp(mode, "segv") == 0) {
        std::raise(SIGSEGV);
        return 2;
    }
    if (std::strcmp(mode, "app") == 0) {
        QCoreApplication app(argc, argv);
        runCrashReporterSmokeTest();
        return flushCrashReporter(std::chrono::seconds(20)) ? 0 : 3;
    }
    return 4;
}
