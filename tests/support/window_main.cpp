// Entry of the binaries that drive the whole window (window, e2e,
// cli_window): the application object main() makes (a QApplication, the
// statistics screen's charts need one) on the offscreen platform with the
// software scene graph, after the Controls set-up main() runs; home, XDG
// folders and the photo library in one temporary folder, so that nothing
// touches the user's settings, data, Trash or library. A window test's rig
// keeps its folders below a home of the test's own (support/windowrig.h) and
// names them to the command lines it runs.
#include <QApplication>
#include <QFile>

#include <gtest/gtest.h>

#include "platform/core/executors.h"
#include "platform/core/mainthread.h"
#include "support/privatehome.h"
#include "ui/common/qmlsetup.h"

int main(int argc, char** argv)
{
    const pq::test::PrivateHome home(pq::test::PrivateHome::Runtime::own);
    if (!home.isValid())
        return 3;
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("PELLOQUINTAR_PHOTO_LIBRARY", QFile::encodeName(home.filePath(QStringLiteral("Photo Library"))));
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    pq::ui::configureQuickControls(true);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Pelloquintar"));
    pq::platform::setMainThreadChecksFatal(true);
    const int status = RUN_ALL_TESTS();
    pq::platform::finishWorkBeforeExit();
    return status;
}
