// The notification centre as QML sees it: the singleton Notifications, the
// only way QML posts or hears a notification ("FirstRunHelpDidChange" …).
//
//     Connections {
//         target: Notifications
//         function onPosted(name, payload) { if (name === "FirstRunHelpDidChange") … }
//     }
//
// Threads: main thread only; notifications posted elsewhere arrive here.
#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

namespace pq::platform {
class NotificationCenter;
}

namespace pq::ui {

class Notifications : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit Notifications(platform::NotificationCenter& centre, QObject* parent = nullptr);

    static Notifications* create(QQmlEngine* qmlEngine, QJSEngine* jsEngine);

    platform::NotificationCenter& centre() const { return m_centre; }

    // Observers run before it returns.
    Q_INVOKABLE void post(const QString& name, const QVariantMap& payload = {});

Q_SIGNALS:
    void posted(const QString& name, const QVariantMap& payload);

private:
    platform::NotificationCenter& m_centre;
};

} // namespace pq::ui
