// The two commands of the window's Help menu: "Pelloquintar Help" asks the
// browser window to open the explainer; "What's This?" flips the labelling
// mode. Each menu item only calls one of these. QML reads the singleton
// AppCommands, one per engine over the help state of the engine's
// CommonServices.
//
// Threads: main thread only.
#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

namespace pq::ui {
class HelpState;
}

namespace pq::app {

class AppCommands : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    // Posts on the help state's notification centre.
    explicit AppCommands(ui::HelpState& help, QObject* parent = nullptr);

    static AppCommands* create(QQmlEngine* qmlEngine, QJSEngine* jsEngine);

    // Posts "FirstRunHelpOpenExplainer" now; its observers have run when it
    // returns. Without a browser window nobody hears it.
    Q_INVOKABLE void openHelpExplainer();
    // Inverts the What's-This mode, then posts "FirstRunHelpDidChange", from
    // the event loop after the caller has returned. Two quick calls flip it
    // twice, in order, and post twice.
    Q_INVOKABLE void toggleWhatsThisMode();

private:
    ui::HelpState& m_help;
};

} // namespace pq::app
