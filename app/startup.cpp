/*
 * Binds the start-up steps to the crash layer and the composition graph, and runs a set of steps
 * in order. An unset step is skipped, but makeApplication must be callable. The steps ask for the
 * graph only when they run, which is after the application object has been made.
 */
#include "app/startup.h"

#include "app/composition/composition.h"
#include "platform/crash/crashreporting.h"
#include "stats/store/cleanupstatsstore.h"
#include "ui/common/settings.h"

namespace pq::app {

StartupSteps StartupSteps::forProcess(std::function<Composition&()> graph)
{
    StartupSteps steps;
    steps.startCrashReporting = [] { crash::startCrashReporting(); };
    steps.runCrashReporterSmokeTest = [] { crash::runCrashReporterSmokeTest(); };
    steps.migrateListFilterDefault = [graph] {
        Composition& made = graph();
        ui::Settings(made.settingsStore(), made.clock()).migrateLegacyListFilter();
    };
    // The statistics store is made here, inside the task, on first use.
    steps.refreshSharing = [graph] { return graph().statistics().refreshSharing(); };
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
    // The function is copied into the task, which begins after this call has returned, when
    // `steps` may no longer exist.
    return platform::startOnMainThread(
        [refresh = steps.refreshSharing](std::stop_token) -> QCoro::Task<> { co_await refresh(); },
        "statistics sharing refresh");
}

} // namespace pq::app
