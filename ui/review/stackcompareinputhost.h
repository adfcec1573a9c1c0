// The compare screen's input: an invisible item laid behind the screen's
// content that turns key presses, two-finger swipes and trackpad scrolls
// into commands for the screen's controller and consumes the events that
// became one. The zoom keys of image viewers (Ctrl with plus, minus or 0,
// and Z) go to the controller's zoom; the wheel with Ctrl is left to the
// photo pane, which zooms about the pointer. Everything else passes on unchanged, so text fields, menus,
// sheets and ordinary scrolling keep working.
//
// Keys come through the window's WindowKeyMonitor (its gate: an active
// window, no popup open, no text item focused). The host is registered only
// while it is in a window, visible and enabled: a screen that is hidden,
// taken off the window or being destroyed stops answering first, and a
// controller that was replaced or closed (retired) gets nothing. Wheel and native swipe
// events are watched on the window under the same gate and count only
// inside the host's bounds; precise scrolling goes through a
// PreciseScrollInterpreter on the controller's clock. The host takes no
// mouse input. It takes the keyboard focus when it comes into a window,
// unless a text item has it.
//
// Threads: main thread only.
#pragma once

#include <memory>
#include <optional>

#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include "ui/common/keypress.h"
#include "ui/common/windowkeymonitor.h"
#include "ui/review/comparekeycommand.h"
#include "ui/review/precisescrollinterpreter.h"

class QNativeGestureEvent;
class QWheelEvent;

namespace pq::ui::review {

class StackCompareController;

class StackCompareInputHost : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT

    // Where the commands go; none: events that would raise one are still
    // consumed, and nothing else happens.
    Q_PROPERTY(pq::ui::review::StackCompareController* controller READ controller WRITE setController NOTIFY
                   controllerChanged FINAL)
    // Horizontal swipes and scrolls step; vertical ones rate. Keys map
    // whatever these say.
    Q_PROPERTY(bool photoNavEnabled MEMBER m_photoNavEnabled NOTIFY switchesChanged FINAL)
    Q_PROPERTY(bool rateSwipeEnabled MEMBER m_rateSwipeEnabled NOTIFY switchesChanged FINAL)
    // The review's keys come here now (the host takes input and its window
    // is active with no popup open and no text item focused): the screen
    // rings the photo the keys act on while it holds.
    Q_PROPERTY(bool hasKeys READ hasKeys NOTIFY hasKeysChanged FINAL)

public:
    explicit StackCompareInputHost(QQuickItem* parent = nullptr);
    ~StackCompareInputHost() override;

    StackCompareController* controller() const { return m_controller; }
    bool hasKeys() const { return m_hasKeys; }
    void setController(StackCompareController* controller);

    // The host's decision on one event of its window; true consumes it.
    bool handleKey(const ui::KeyPress& key);
    bool handleWheel(const QWheelEvent& event);
    bool handleNativeGesture(const QNativeGestureEvent& event);

    // Takes the keyboard focus unless a text item has it.
    Q_INVOKABLE void claimFocus();

Q_SIGNALS:
    void controllerChanged();
    void switchesChanged();
    void hasKeysChanged();
    // Every command raised, before it is performed.
    void commandRaised(pq::ui::review::KeyCommands::StackCompareKeyCommand command);
    // Every zoom key taken (a CompareZoomCommand), before it is performed.
    void zoomCommandRaised(int command);

protected:
    void itemChange(ItemChange change, const ItemChangeData& value) override;
    void componentComplete() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void attachToWindow(QQuickWindow* window);
    // Registers with the key monitor while the host can take keys, and
    // drops the registration as soon as it cannot.
    void updateKeyRegistration();
    void registerForKeys();
    bool takesInput() const;
    void updateHasKeys();
    bool acceptsEventsAt(QPointF windowPosition) const;
    void raise(StackCompareKeyCommand command);

    QPointer<StackCompareController> m_controller;
    bool m_photoNavEnabled = true;
    bool m_rateSwipeEnabled = true;
    QPointer<QQuickWindow> m_window;
    ui::WindowKeyMonitor::Registration m_keys;
    std::unique_ptr<PreciseScrollInterpreter> m_scroll;
    QMetaObject::Connection m_focusConnection;
    QMetaObject::Connection m_activeConnection;
    bool m_hasKeys = false;
};

} // namespace pq::ui::review
