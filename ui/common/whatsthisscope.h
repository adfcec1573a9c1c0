// A screen's own copy of the What's-This mode. The screen refreshes it when
// it comes on screen; every "FirstRunHelpDidChange" refreshes it as well.
// The screen hands `active` to the labels of its content, so content that
// no scope reaches never shows labels:
//
//     WhatsThisScope { id: whatsThis }
//     Component.onCompleted: whatsThis.refresh()
//     Button {
//         WhatsThisLabel { text: qsTr("Keep"); active: whatsThis.active }
//     }
//
// In QML it follows the HelpState of its engine's CommonServices.
//
// Threads: main thread only.
#pragma once

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

namespace pq::ui {

class HelpState;

class WhatsThisScope : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT

    // False until the first refresh().
    Q_PROPERTY(bool active READ active NOTIFY activeChanged FINAL)

public:
    explicit WhatsThisScope(QObject* parent = nullptr);
    explicit WhatsThisScope(HelpState& state, QObject* parent = nullptr);

    bool active() const { return m_active; }
    // Copies the mode.
    Q_INVOKABLE void refresh();

    void classBegin() override {}
    void componentComplete() override;

Q_SIGNALS:
    void activeChanged();

private:
    void attach(HelpState* state);

    QPointer<HelpState> m_state;
    QMetaObject::Connection m_observer;
    bool m_active = false;
};

} // namespace pq::ui
