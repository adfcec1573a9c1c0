// Which messages count as warnings of our QML, and that a real engine's
// TypeError, binding loop and console.warn are collected while C++ logging
// and debug output pass untouched.
#include "ui/common/qmlwarnings.h"

#include <QQmlComponent>
#include <QQmlEngine>

#include <gtest/gtest.h>

namespace {

using pq::ui::QmlWarnings;

// The table pins the classifier down without an engine; the next test then runs real messages
// through a live collector.
TEST(QmlWarnings, TellsTheEnginesWarningsFromOtherOutput)
{
    struct Case {
        QtMsgType type;
        const char* category;
        const char* message;
        bool collected;
    };
    // The "default" rows share one message type, so their text has to tell them apart: a QML
    // location or component prefix counts, a file name inside a C++ message does not. Under "qml"
    // the type decides, as the debug and info rows show.
    const Case cases[] = {
        {QtWarningMsg, "default", "qrc:/qt/qml/Pelloquintar/Review/StackCompareScreen.qml:41: TypeError: Cannot read property 'model' of null", true},
        {QtWarningMsg, "default", "file:///tmp/View.qml:7:5: QML Text: Binding loop detected for property \"width\"", true},
        {QtWarningMsg, "default", "QQmlComponent: Component is not ready", true},
        {QtWarningMsg, "default", "qrc:/qt/qml/Pelloquintar/Stats/StatsDailyChart.qml:3:1: module \"QtCharts\" is not installed", true},
        {QtWarningMsg, "qml", "the sheet could not be made", true},
        {QtCriticalMsg, "js", "an error of a script", true},
        {QtDebugMsg, "qml", "console.log of a view", false},
        {QtInfoMsg, "qml", "console.info of a view", false},
        {QtWarningMsg, "default", "Kept an unusable file aside: review-decisions.json.corrupt-1", false},
        {QtWarningMsg, "qt.qpa.fonts", "Populating font family aliases took 120 ms", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QmlWarnings::isQmlWarning(c.type, c.category, QString::fromUtf8(c.message)), c.collected) << c.message;
}

TEST(QmlWarnings, CollectsWhatARealEnginePrintsUntilTaken)
{
    QmlWarnings warnings;
    // Printed while the collector already exists, so collecting it by mistake would make the size
    // below 3 instead of 2.
    qWarning("a warning of the program's own C++");
    {
        QQmlEngine engine;
        QQmlComponent component(&engine);
        component.setData(R"(
            import QtQuick
            Item {
                property QtObject missing: null
                width: missing.width
                Component.onCompleted: console.warn("from the view")
            })",
                          QUrl(QStringLiteral("file:///pq/Broken.qml")));
        ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
        std::unique_ptr<QObject> item(component.create());
        ASSERT_TRUE(item);
    }
    // Taken after the inner scope has destroyed item, component and engine, so a warning printed
    // during teardown would be counted too.
    const QStringList taken = warnings.take();
    ASSERT_EQ(taken.size(), 2) << taken.join(u'\n').toStdString();
    EXPECT_TRUE(taken[0].contains(QStringLiteral("Broken.qml:5")) && taken[0].contains(QStringLiteral("TypeError")))
        << taken[0].toStdString();
    EXPECT_EQ(taken[1], QStringLiteral("from the view"));
    // take() hands over the messages and leaves the collector empty.
    EXPECT_TRUE(warnings.isEmpty());
}

} // namespace
