// Entry of the binaries that drive the whole window (window, e2e,
// cli_window): the application object main() makes (a QApplication, the
// statistics screen's charts need one) on the offscreen platform with the
// software scene graph, after the Controls set-up main() runs; home, XDG
// folders and the photo library in one temporary folder, so that nothing
// touches the user's settings, data, Trash or library. The photos the tests
// write go below the same home (on its file system the Trash is
// $XDG_DATA_HOME/Trash), and the command lines the tests run inherit it.
#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "platform/core/executors.h"
#include "sources/thumbnails/photothumbnailloader.h"
#include "ui/common/qmlsetup.h"

int main(int argc, char** argv)
{
    QTemporaryDir home;
    if (!home.isValid())
        return 3;
    qputenv("HOME", QFile::encodeName(home.path()));
    for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
        const QString path = home.filePath(QString::fromLatin1(name).toLower());
        QDir().mkpath(path);
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv(name, QFile::encodeName(path));
    }
    qputenv("PELLOQUINTAR_PHOTO_LIBRARY", QFile::encodeName(home.filePath(QStringLiteral("Photo Library"))));
    qunsetenv("PELLOQUINTAR_CLOUD_DIR");
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    pq::ui::configureQuickControls(true);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Pelloquintar"));
    const int status = RUN_ALL_TESTS();
    pq::sources::PhotoThumbnailLoader::finishLoadsBeforeExit();
    pq::platform::finishWorkBeforeExit();
    return status;
}
