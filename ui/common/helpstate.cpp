/*
 * Holds three on-screen flags and tells QML and the notification centre when one changes. The
 * setters all go through assign(), so no flag can change without both announcements.
 */
#include "ui/common/helpstate.h"

#include <QQmlEngine>

#include "platform/core/notificationcenter.h"
#include "ui/common/commonservices.h"
#include "ui/common/firstrunhelp.h"

namespace pq::ui {

HelpState::HelpState(platform::NotificationCenter& centre, QObject* parent)
    : QObject(parent)
    , m_centre(centre)
{
}

HelpState* HelpState::create(QQmlEngine* qmlEngine, QJSEngine*)
{
    if (auto* services = CommonServices::of(qmlEngine)) {
        // The services keep ownership, so the QML engine does not delete an object that C++ code
        // still uses.
        QJSEngine::setObjectOwnership(&services->helpState(), QJSEngine::CppOwnership);
        return &services->helpState();
    }
    qWarning("HelpState: no services installed on this QML engine");
    return nullptr;
}

void HelpState::setWhatsThisModeActive(bool value, const std::function<void()>& onActivate)
{
    assign(m_whatsThisModeActive, value, &HelpState::whatsThisModeActiveChanged);
    // Tests the argument, not the flag: onActivate runs even if a listener has already switched
    // the mode off again.
    if (value && onActivate)
        onActivate();
}

void HelpState::dismissWhatsThisMode()
{
    assign(m_whatsThisModeActive, false, &HelpState::whatsThisModeActiveChanged);
}

void HelpState::setRankCoachVisible(bool value)
{
    assign(m_rankCoachVisible, value, &HelpState::rankCoachVisibleChanged);
}

void HelpState::setReviewScreenVisible(bool value)
{
    assign(m_reviewScreenVisible, value, &HelpState::reviewScreenVisibleChanged);
}

void HelpState::assign(bool& flag, bool value, void (HelpState::*changed)())
{
    if (flag == value)
        return;
    // Stored before anything is announced, so listeners read the new value, and one that sets the
    // same value again stops at the check above.
    flag = value;
    Q_EMIT(this->*changed)();
    m_centre.post(firstRunHelpDidChange);
}

} // namespace pq::ui
