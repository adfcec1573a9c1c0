// The process-wide notification centre: named notifications with a
// string-keyed payload, for events that concern parts of the application
// that do not know each other (an edited photo, the help state).
//
// Threads: post() may be called from any thread. Observers run on their
// context object's thread; for the usual context on the main thread that
// means on the main thread, directly when posted there, otherwise from its
// event loop.
#pragma once

#include <functional>

#include <QObject>
#include <QString>
#include <QVariantMap>

namespace pq::platform {

class NotificationCenter : public QObject {
    Q_OBJECT

public:
    explicit NotificationCenter(QObject* parent = nullptr);

    void post(const QString& name, const QVariantMap& payload = {});

    // Calls `handler` with the payload of every notification of that name
    // until the context is destroyed or the connection is dropped.
    QMetaObject::Connection observe(const QString& name, const QObject* context,
                                    std::function<void(const QVariantMap&)> handler) const;

Q_SIGNALS:
    void posted(const QString& name, const QVariantMap& payload);
};

} // namespace pq::platform
