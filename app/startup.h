// The start-up of the process, in its fixed order:
//
//   1. the crash reporter (before anything else, so that a crash of what
//      follows is reported);
//   2. the application object;
//   3. the crash reporter's smoke test (only with its launch argument; it
//      may hold start-up for up to 5 s);
//   4. the move of the old "duplicates only" preference to the list filter;
//   5. a main-thread task that refreshes the statistics sharing; start-up
//      does not wait for it.
//
// The steps are values so that a test can put its own in their place.
//
// Threads: main thread.
#pragma once

#include <functional>

#include <qcoro/qcorotask.h>

#include "platform/core/maintask.h"

namespace pq::app {

class Composition;

struct StartupSteps {
    std::function<void()> startCrashReporting;
    std::function<void()> runCrashReporterSmokeTest;
    std::function<void()> migrateListFilterDefault;
    // Awaited by the statistics task; made only once that task begins.
    std::function<QCoro::Task<>()> refreshSharing;

    // The process's own: the crash layer, and the settings and statistics
    // of the graph `graph()` gives once the application object exists.
    static StartupSteps forProcess(std::function<Composition&()> graph);
};

// Runs the steps with `makeApplication` as step 2 and returns the
// statistics task, started (it begins from the event loop) but not awaited.
platform::TaskHandle runStartup(const StartupSteps& steps, const std::function<void()>& makeApplication);

} // namespace pq::app
