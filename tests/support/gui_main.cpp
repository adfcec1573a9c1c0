// Test entry for binaries that show windows: a QGuiApplication on the
// offscreen platform with the software scene graph (unless the environment
// names others), and XDG folders inside a temporary folder so that no test
// touches the user's real settings or data.
#include <QGuiApplication>

#include <gtest/gtest.h>

#include "platform/core/executors.h"
#include "platform/core/mainthread.h"
#include "support/privatehome.h"

int main(int argc, char** argv)
{
    const pq::test::PrivateHome home(pq::test::PrivateHome::Runtime::own);
    if (!home.isValid())
        return 3;
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (!qEnvironmentVariableIsSet("QT_QUICK_BACKEND"))
        qputenv("QT_QUICK_BACKEND", "software");
    ::testing::InitGoogleTest(&argc, argv);
    QGuiApplication app(argc, argv);
    pq::platform::setMainThreadChecksFatal(true);
    const int status = RUN_ALL_TESTS();
    pq::platform::finishWorkBeforeExit();
    return status;
}
