// Collects the warnings the QML engine prints while it is installed: a
// TypeError, a binding loop or a null read in a view is a fault of the view,
// and the start-up check and the window's tests fail on it. Messages pass on
// to the handler that was installed before (the console, or the test log).
//
// A few warnings come from Qt 6.4 itself whatever our QML does; they are
// listed with their reasons in the .cpp and not collected.
//
// Threads: install and read on the main thread; messages may come from any.
#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace pq::ui {

class QmlWarnings {
public:
    // Installs the collecting handler; one at a time.
    QmlWarnings();
    // Restores the handler that was installed before.
    ~QmlWarnings();
    QmlWarnings(const QmlWarnings&) = delete;
    QmlWarnings& operator=(const QmlWarnings&) = delete;

    // The collected warnings since the last take, and forgets them.
    QStringList take();
    bool isEmpty() const;

    // Whether the message is a warning of our QML that the log collects.
    static bool isQmlWarning(QtMsgType type, const char* category, const QString& message);
};

} // namespace pq::ui
