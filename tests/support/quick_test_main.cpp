// The Qt Quick Test runner of pq_add_qml_test: a QApplication (Qt Charts
// needs one) on the offscreen platform with the software scene graph, the
// program's one Controls style, XDG folders in a temporary folder, and for
// every test file a fresh engine set up by QuickTestSupport. A warning the
// QML prints while the tests run (a TypeError, a binding loop) fails the run.
#include <cstdio>
#include <optional>

#include <QApplication>
#include <QQmlEngine>
#include <QtQuickTest/quicktest.h>

#include "quicktestsupport.h"
#include "platform/core/executors.h"
#include "platform/core/mainthread.h"
#include "support/privatehome.h"
#include "ui/common/qmlsetup.h"
#include "ui/common/qmlwarnings.h"

namespace {

class Setup : public QObject {
    Q_OBJECT

public Q_SLOTS:
    void qmlEngineAvailable(QQmlEngine* engine)
    {
        // Installed here, once the test log has installed its handler, so
        // that ours sees each message before the log does.
        if (!warnings)
            warnings.emplace();
        pq::test::QuickTestSupport::setUpEngine(*engine);
    }

public:
    std::optional<pq::ui::QmlWarnings> warnings;
};

} // namespace

int main(int argc, char** argv)
{
    const pq::test::PrivateHome home(pq::test::PrivateHome::Runtime::own);
    if (!home.isValid())
        return 3;
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    pq::ui::configureQuickControls(true);
    QApplication app(argc, argv);
    Setup setup;
    pq::platform::setMainThreadChecksFatal(true);
    const int status = quick_test_main_with_setup(argc, argv, PQ_QUICK_TEST_NAME, nullptr, &setup);
    pq::platform::finishWorkBeforeExit();
    const QStringList printed = setup.warnings ? setup.warnings->take() : QStringList();
    if (!printed.isEmpty()) {
        std::fprintf(stderr, "FAIL: the QML printed %lld warning(s) while the tests ran:\n  %s\n",
                     static_cast<long long>(printed.size()), qPrintable(printed.join(QStringLiteral("\n  "))));
        return status == 0 ? 1 : status;
    }
    return status;
}

#include "quick_test_main.moc"
