/*
 * Broadcasts named events through a single signal that carries the name, and each observer's
 * connection filters by that name. A post from a foreign thread is first queued to the centre's
 * own thread, so the signal is emitted there.
 */
#include "platform/core/notificationcenter.h"

#include <QCoreApplication>
#include <QThread>

namespace pq::platform {

NotificationCenter::NotificationCenter(QObject* parent)
    : QObject(parent)
{
}

void NotificationCenter::post(const QString& name, const QVariantMap& payload)
{
    if (QThread::currentThread() == thread()) {
        Q_EMIT posted(name, payload);
        return;
    }
    // The lambda holds copies of name and payload, since the caller's may be gone when it runs.
    QMetaObject::invokeMethod(this, [this, name, payload] { Q_EMIT posted(name, payload); }, Qt::QueuedConnection);
}

QMetaObject::Connection NotificationCenter::observe(const QString& name, const QObject* context,
                                                    std::function<void(const QVariantMap&)> handler) const
{
    return connect(this, &NotificationCenter::posted, context,
                   [name, handler = std::move(handler)](const QString& posted, const QVariantMap& payload) {
                       if (posted == name)
                           handler(payload);
                   });
}

} // namespace pq::platform
