/*
 * Bridges the notification centre to QML in both directions and keeps no state of its own. post()
 * only forwards to the centre; the posted signal fires when the centre's own signal does, whoever
 * posted.
 */
#include "ui/common/notifications.h"

#include <QQmlEngine>

#include "platform/core/notificationcenter.h"
#include "ui/common/commonservices.h"

namespace pq::ui {

Notifications::Notifications(platform::NotificationCenter& centre, QObject* parent)
    : QObject(parent)
    , m_centre(centre)
{
    // Signal to signal, so name and payload pass through unchanged.
    connect(&m_centre, &platform::NotificationCenter::posted, this, &Notifications::posted);
}

Notifications* Notifications::create(QQmlEngine* qmlEngine, QJSEngine*)
{
    if (auto* services = CommonServices::of(qmlEngine)) {
        QJSEngine::setObjectOwnership(&services->notifications(), QJSEngine::CppOwnership);
        return &services->notifications();
    }
    qWarning("Notifications: no services installed on this QML engine");
    return nullptr;
}

void Notifications::post(const QString& name, const QVariantMap& payload)
{
    m_centre.post(name, payload);
}

} // namespace pq::ui
