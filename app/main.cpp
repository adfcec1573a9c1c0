// Starts Pelloquintar: the start-up steps around the application object,
// then the composition root and the window.
#include <optional>

#include <QApplication>
#include <QQmlEngine>

#include "app/compositionroot.h"
#include "app/startup.h"
#include "platform/core/executors.h"
#include "ui/common/qmlsetup.h"

int main(int argc, char** argv)
{
    std::optional<QApplication> app;
    // The crash reporter starts before the application object; the
    // statistics refresh runs once the event loop does.
    pq::app::runStartup(pq::app::StartupSteps::forProcess(), [&] {
        pq::ui::configureQuickControls();
        // A QApplication: the statistics screen's charts need one.
        app.emplace(argc, argv);
        QApplication::setApplicationName(QStringLiteral("Pelloquintar"));
        QApplication::setApplicationDisplayName(QStringLiteral("Pelloquintar"));
        QApplication::setDesktopFileName(QStringLiteral("pelloquintar"));
    });

    int status = 1;
    {
        pq::app::CompositionRoot root;
        QQmlEngine engine;
        QObject::connect(&engine, &QQmlEngine::quit, &app.value(), &QCoreApplication::quit);
        if (root.openWindow(engine))
            status = QApplication::exec();
    }
    pq::platform::waitForWorkerPools();
    return status;
}
