// Starts Pelloquintar: the application object, the composition root and the
// window.
#include <QApplication>
#include <QQmlEngine>

#include "app/compositionroot.h"
#include "platform/core/executors.h"
#include "ui/common/qmlsetup.h"

int main(int argc, char** argv)
{
    pq::ui::configureQuickControls();
    // A QApplication: the statistics screen's charts need one.
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Pelloquintar"));
    QApplication::setApplicationDisplayName(QStringLiteral("Pelloquintar"));
    QApplication::setDesktopFileName(QStringLiteral("pelloquintar"));

    int status = 1;
    {
        pq::app::CompositionRoot root;
        QQmlEngine engine;
        QObject::connect(&engine, &QQmlEngine::quit, &app, &QCoreApplication::quit);
        if (root.openWindow(engine))
            status = QApplication::exec();
    }
    pq::platform::waitForWorkerPools();
    return status;
}
