// The help's in-memory flags: the What's-This labelling mode and whether the
// stack review screen and its rank coach are on screen. They start false at
// every launch and are never saved. Every change is followed by
// "FirstRunHelpDidChange" on the state's notification centre, so that each
// screen re-reads what it shows; assigning a flag the value it holds posts
// nothing.
//
// The composition root makes the application's one, over the process's
// notification centre, and hands it down; QML reads the one of its engine's
// CommonServices as the singleton HelpState. Screens do not bind labels to
// the mode directly: they keep a WhatsThisScope.
//
// Threads: main thread only.
#pragma once

#include <functional>

#include <QObject>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

namespace pq::platform {
class NotificationCenter;
}

namespace pq::ui {

class HelpState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    Q_PROPERTY(bool whatsThisModeActive READ whatsThisModeActive WRITE setWhatsThisModeActive NOTIFY whatsThisModeActiveChanged FINAL)
    Q_PROPERTY(bool rankCoachVisible READ rankCoachVisible WRITE setRankCoachVisible NOTIFY rankCoachVisibleChanged FINAL)
    Q_PROPERTY(bool reviewScreenVisible READ reviewScreenVisible WRITE setReviewScreenVisible NOTIFY reviewScreenVisibleChanged FINAL)

public:
    explicit HelpState(platform::NotificationCenter& centre, QObject* parent = nullptr);

    // The state of the engine's CommonServices.
    static HelpState* create(QQmlEngine* qmlEngine, QJSEngine* jsEngine);

    platform::NotificationCenter& centre() const { return m_centre; }

    bool whatsThisModeActive() const { return m_whatsThisModeActive; }
    void setWhatsThisModeActive(bool value) { setWhatsThisModeActive(value, {}); }
    // `onActivate` runs after the change whenever the new value is true,
    // also when the mode was on already; never when it is false.
    void setWhatsThisModeActive(bool value, const std::function<void()>& onActivate);
    // Switches the mode off.
    Q_INVOKABLE void dismissWhatsThisMode();

    // The review screen's rank coach is on screen.
    bool rankCoachVisible() const { return m_rankCoachVisible; }
    void setRankCoachVisible(bool value);
    // A stack review screen is on screen.
    bool reviewScreenVisible() const { return m_reviewScreenVisible; }
    void setReviewScreenVisible(bool value);

Q_SIGNALS:
    void whatsThisModeActiveChanged();
    void rankCoachVisibleChanged();
    void reviewScreenVisibleChanged();

private:
    // Stores the value; on a change emits the signal, then posts.
    void assign(bool& flag, bool value, void (HelpState::*changed)());

    platform::NotificationCenter& m_centre;
    bool m_whatsThisModeActive = false;
    bool m_rankCoachVisible = false;
    bool m_reviewScreenVisible = false;
};

} // namespace pq::ui
