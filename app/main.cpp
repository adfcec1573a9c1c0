// Starts Pelloquintar: the start-up steps around the application object,
// then the composition root and the window.
//
// `--check-startup` starts the window as usual, waits until it shows its
// first screen, quits, and exits 0, or 1 with the reason (tests run it
// offscreen).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

#include <QApplication>
#include <QQmlEngine>

#include "app/composition/composition.h"
#include "app/compositionroot.h"
#include "app/startup.h"
#include "app/startupcheck.h"
#include "platform/core/apppaths.h"
#include "platform/core/clock.h"
#include "platform/core/defaultsstore.h"
#include "platform/core/executors.h"
#include "platform/core/heaparenas.h"
#include "platform/power/systempowermonitor.h"
#include "ui/common/qmlsetup.h"
#include "ui/common/qmlwarnings.h"

namespace {

bool takeFlag(int& argc, char** argv, const char* flag)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], flag) == 0) {
            for (int j = i; j + 1 < argc; ++j)
                argv[j] = argv[j + 1];
            --argc;
            return true;
        }
    }
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    pq::platform::limitHeapArenas();
    const bool checkStartup = takeFlag(argc, argv, "--check-startup");
    // Before any thread: nothing may write to the environment from here on.
    std::optional<pq::app::EnvironmentSnapshot> environmentAtStart;
    if (checkStartup)
        environmentAtStart = pq::app::EnvironmentSnapshot::now();
    // The check's bound on quitting, from its result until main() returns.
    std::optional<pq::app::QuitDeadline> quitDeadline;
    std::optional<QApplication> app;
    // What the application's graph stands on, and the graph; made once the
    // application object exists.
    std::unique_ptr<pq::platform::DefaultsStore> settings;
    std::optional<pq::platform::SystemPowerMonitor> power;
    std::unique_ptr<pq::app::Composition> graph;
    // The crash reporter starts before the application object; the
    // statistics refresh runs once the event loop does.
    pq::app::runStartup(pq::app::StartupSteps::forProcess([&]() -> pq::app::Composition& { return *graph; }), [&] {
        pq::ui::configureQuickControls();
        // A QApplication: the statistics screen's charts need one.
        app.emplace(argc, argv);
        QApplication::setApplicationName(QStringLiteral("Pelloquintar"));
        QApplication::setApplicationDisplayName(QStringLiteral("Pelloquintar"));
        QApplication::setDesktopFileName(QStringLiteral("pelloquintar"));
        pq::ui::chooseSceneGraph();
        const auto folders = pq::platform::StoreFolders::application();
        settings = pq::platform::DefaultsStore::atPath(folders.settingsFile);
        power.emplace();
        graph = pq::app::compose(
            {.settingsStore = *settings, .clock = pq::platform::Clock::system(), .power = *power, .storeFolders = folders});
    });

    int status = 1;
    {
        std::optional<pq::ui::QmlWarnings> warnings;
        if (checkStartup)
            warnings.emplace();
        pq::app::CompositionRoot root(*graph);
        QQmlEngine engine;
        QObject::connect(&engine, &QQmlEngine::quit, &app.value(), &QCoreApplication::quit);
        QQuickWindow* window = root.openWindow(engine);
        if (window && checkStartup) {
            using namespace std::chrono_literals;
            const auto result = pq::app::runStartupCheck(
                root, *window, 120s, [&] { return warnings->take(); },
                [&] { return environmentAtStart->changedSince(); });
            std::fprintf(result.passed ? stdout : stderr, "pelloquintar: start-up check %s: %s\n",
                         result.passed ? "passed" : "failed", qPrintable(result.summary));
            std::fflush(nullptr);
            status = result.passed ? 0 : 1;
            quitDeadline.emplace(30s, [] {
                std::fprintf(stderr, "pelloquintar: start-up check failed: quitting did not finish within 30 s\n");
                std::_Exit(1);
            });
        } else if (window) {
            status = QApplication::exec();
        }
        // Without a window the reason is printed already.
    }
    graph->finishBeforeExit();
    pq::platform::finishWorkBeforeExit();
    return status;
}
