/*
 * Turns two QML calls into work on the shared help state: one posts straight through its
 * notification centre, the other is queued on this object, so a change still pending when the
 * object is destroyed is dropped.
 */
#include "app/appcommands.h"

#include "platform/core/notificationcenter.h"
#include "ui/common/commonservices.h"
#include "ui/common/firstrunhelp.h"
#include "ui/common/helpstate.h"

namespace pq::app {

AppCommands::AppCommands(ui::HelpState& help, QObject* parent)
    : QObject(parent)
    , m_help(help)
{
}

AppCommands* AppCommands::create(QQmlEngine* qmlEngine, QJSEngine*)
{
    // The constructor needs a help state to refer to; without services QML gets null instead.
    if (auto* services = ui::CommonServices::of(qmlEngine))
        return new AppCommands(services->helpState());
    qWarning("AppCommands: no services installed on this QML engine");
    return nullptr;
}

void AppCommands::openHelpExplainer()
{
    m_help.centre().post(QString(ui::firstRunHelpOpenExplainer));
}

void AppCommands::toggleWhatsThisMode()
{
    // The help state posts "FirstRunHelpDidChange" right after the change;
    // an inversion always changes it.
    QMetaObject::invokeMethod(
        this, [this] { m_help.setWhatsThisModeActive(!m_help.whatsThisModeActive()); }, Qt::QueuedConnection);
}

} // namespace pq::app
