#include "app/startup.h"

#include "platform/core/clock.h"
#include "platform/core/defaultsstore.h"
#include "platform/crash/crashreporting.h"
#include "stats/store/cleanupstatsstore.h"
#include "ui/common/settings.h"

namespace pq::app {

StartupSteps StartupSteps::forProcess()
{
    StartupSteps steps;
    steps.startCrashReporting = [] { crash::startCrashReporting(); };
    steps.runCrashReporterSmokeTest = [] { crash::runCrashReporterSmokeTest(); };
    steps.migrateListFilterDefault = [] {
        ui::Settings(platform::DefaultsStore::standard(), platform::Clock::system()).migrateLegacyListFilter();
    };
    // The shared store is made here, inside the task, on first use.
    steps.refreshSharing = [] { return stats::CleanupStatsStore::shared().refreshSharing(); };
    return steps;
}

platform::TaskHandle runStartup(const StartupSteps& steps, const std::function<void()>& makeApplication)
{
    if (steps.startCrashReporting)
        steps.startCrashReporting();
    makeApplication();
    if (steps.runCrashReporterSmokeTest)
        steps.runCrashReporterSmokeTest();
    if (steps.migrateListFilterDefault)
        steps.migrateListFilterDefault();
    if (!steps.refreshSharing)
        return {};
    return platform::startOnMainThread(
        [refresh = steps.refreshSharing](std::stop_token) -> QCoro::Task<> { co_await refresh(); },
        "statistics sharing refresh");
}

} // namespace pq::app
