// Test entry for binaries that need a Qt event loop: a QCoreApplication on the
// main thread, and XDG folders inside a temporary folder so that no test
// touches the user's real settings or data.
#include <QCoreApplication>

#include <gtest/gtest.h>

#include "platform/core/executors.h"
#include "platform/core/mainthread.h"
#include "support/privatehome.h"

int main(int argc, char** argv)
{
    const pq::test::PrivateHome home;
    if (!home.isValid())
        return 3;
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    // A main-thread object entered from a worker fails the test.
    pq::platform::setMainThreadChecksFatal(true);
    const int status = RUN_ALL_TESTS();
    pq::platform::finishWorkBeforeExit();
    return status;
}
