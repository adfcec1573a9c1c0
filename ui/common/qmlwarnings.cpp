#include "ui/common/qmlwarnings.h"

#include <mutex>

#include <QRegularExpression>

namespace pq::ui {

namespace {

// Warnings Qt 6.4 prints by itself, each with the reason it is not ours.
struct Allowed {
    const char* pattern;
    const char* reason;
};
constexpr Allowed kAllowed[] = {
    // The offscreen and minimal platforms have no native dialogs; Qt says so
    // once and uses its own, which is what the window wants.
    {R"(^QQuickPlatformDialog: no native dialog)", "the offscreen platform has no native dialog"},
};

std::mutex& mutex()
{
    static std::mutex m;
    return m;
}

QStringList& collected()
{
    static QStringList list;
    return list;
}

QtMessageHandler& previous()
{
    static QtMessageHandler handler = nullptr;
    return handler;
}

bool& installed()
{
    static bool flag = false;
    return flag;
}

void collect(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (QmlWarnings::isQmlWarning(type, context.category, message)) {
        const std::lock_guard lock(mutex());
        collected().append(message);
    }
    if (QtMessageHandler next = previous())
        next(type, context, message);
    else
        qt_message_output(type, context, message);
}

} // namespace

QmlWarnings::QmlWarnings()
{
    const std::lock_guard lock(mutex());
    Q_ASSERT(!installed());
    installed() = true;
    collected().clear();
    previous() = qInstallMessageHandler(collect);
}

QmlWarnings::~QmlWarnings()
{
    // Only when ours is still the handler: a test log that installed its
    // own after us has restored its predecessor already.
    const QtMessageHandler current = qInstallMessageHandler(previous());
    if (current != collect)
        qInstallMessageHandler(current);
    const std::lock_guard lock(mutex());
    previous() = nullptr;
    installed() = false;
}

QStringList QmlWarnings::take()
{
    const std::lock_guard lock(mutex());
    QStringList taken;
    taken.swap(collected());
    return taken;
}

bool QmlWarnings::isEmpty() const
{
    const std::lock_guard lock(mutex());
    return collected().isEmpty();
}

bool QmlWarnings::isQmlWarning(QtMsgType type, const char* category, const QString& message)
{
    if (type != QtWarningMsg && type != QtCriticalMsg && type != QtFatalMsg)
        return false;
    // console.warn and console.error of our QML.
    const QLatin1StringView name(category ? category : "");
    const bool fromConsole = name == QLatin1StringView("qml") || name == QLatin1StringView("js");
    // The engine's own: "<url>.qml:12: TypeError: …", "… Binding loop
    // detected …", "QQmlComponent: Component is not ready", a missing module.
    static const QRegularExpression engine(
        QStringLiteral(R"(\.qml:\d+|\.qml: |^QQmlComponent|^QQmlApplicationEngine|Binding loop detected|is not installed)"));
    if (!fromConsole && !engine.match(message).hasMatch())
        return false;
    for (const Allowed& allowed : kAllowed) {
        static_cast<void>(allowed.reason);
        if (QRegularExpression(QString::fromLatin1(allowed.pattern)).match(message).hasMatch())
            return false;
    }
    return true;
}

} // namespace pq::ui
