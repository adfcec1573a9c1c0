/*
 * Mirrors the help mode of one HelpState into a flag and signals only real changes. The state
 * comes from the constructor or, once QML completes the object, from the engine's services;
 * attaching subscribes to later changes without reading the current mode.
 */
#include "ui/common/whatsthisscope.h"

#include <QQmlEngine>

#include "platform/core/notificationcenter.h"
#include "ui/common/commonservices.h"
#include "ui/common/firstrunhelp.h"
#include "ui/common/helpstate.h"

namespace pq::ui {

WhatsThisScope::WhatsThisScope(QObject* parent)
    : QObject(parent)
{
}

WhatsThisScope::WhatsThisScope(HelpState& state, QObject* parent)
    : QObject(parent)
{
    attach(&state);
}

void WhatsThisScope::componentComplete()
{
    if (m_state)
        return;
    auto* services = CommonServices::of(qmlEngine(this));
    if (!services) {
        qWarning("WhatsThisScope: no services installed on this QML engine");
        return;
    }
    attach(&services->helpState());
}

void WhatsThisScope::attach(HelpState* state)
{
    m_state = state;
    // Drops the earlier subscription, so that attaching again cannot leave two observers.
    QObject::disconnect(m_observer);
    m_observer = state->centre().observe(firstRunHelpDidChange, this, [this](const QVariantMap&) { refresh(); });
}

void WhatsThisScope::refresh()
{
    const bool value = m_state && m_state->whatsThisModeActive();
    if (value == m_active)
        return;
    m_active = value;
    Q_EMIT activeChanged();
}

} // namespace pq::ui
