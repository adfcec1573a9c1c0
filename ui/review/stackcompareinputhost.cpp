/*
 * Turns a window's key presses, wheel events and native swipes into commands for the controller.
 * Keys arrive through a registration held in m_keys, while wheel and swipe events arrive through
 * an event filter on m_window; both routes ask takesInput() first and end in raise(), apart from
 * zoom keys, which handleKey performs itself. attachToWindow() ties filter, connections and
 * registration to one window and must undo the old ones before it takes the next. hasKeys is
 * derived from this state, so it is worked out again after the registration, the window's focus or
 * its activation changes.
 */
#include "ui/review/stackcompareinputhost.h"

#include <cmath>
#include <numbers>

#include <QNativeGestureEvent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QWheelEvent>

#include "ui/common/commonservices.h"
#include "ui/review/stackcomparecontroller.h"

namespace pq::ui::review {

StackCompareInputHost::StackCompareInputHost(QQuickItem* parent)
    : QQuickItem(parent)
{
    // Clicks and touches go to the content in front.
    setAcceptedMouseButtons(Qt::NoButton);
    setAcceptTouchEvents(false);
    setAcceptHoverEvents(false);
    // Tab does not stop here; the focus arrives through claimFocus(), which forces it.
    setActiveFocusOnTab(false);
}

// The key registration goes first because its callback captures this. Detaching from the window
// then removes the event filter.
StackCompareInputHost::~StackCompareInputHost()
{
    m_keys.reset();
    disconnect(m_focusConnection);
    disconnect(m_activeConnection);
    attachToWindow(nullptr);
}

// Each controller gets a fresh interpreter, so a gesture begun under the previous one does not
// carry over.
void StackCompareInputHost::setController(StackCompareController* controller)
{
    if (m_controller == controller)
        return;
    m_controller = controller;
    // The gesture's timing runs on the screen's clock; without a screen
    // there is nothing to scroll.
    m_scroll = controller ? std::make_unique<PreciseScrollInterpreter>(controller->services().screenClock()) : nullptr;
    Q_EMIT controllerChanged();
}

// itemChange() ignores window changes until the component is complete, so the window the item
// already has is picked up here.
void StackCompareInputHost::componentComplete()
{
    QQuickItem::componentComplete();
    attachToWindow(window());
}

void StackCompareInputHost::itemChange(ItemChange change, const ItemChangeData& value)
{
    // Leaving the window, or the screen, unregisters before anything else.
    if (change == ItemSceneChange && !value.window)
        m_keys.reset();
    if ((change == ItemVisibleHasChanged || change == ItemEnabledHasChanged) && !value.boolValue)
        m_keys.reset();
    QQuickItem::itemChange(change, value);
    if (change == ItemSceneChange && isComponentComplete())
        attachToWindow(value.window);
    // Runs after the base class has handled the change. Showing or enabling the item registers it
    // again, since the reset above dropped its keys when it was hidden or disabled.
    if ((change == ItemVisibleHasChanged || change == ItemEnabledHasChanged) && isComponentComplete())
        updateKeyRegistration();
    if (change == ItemVisibleHasChanged && value.boolValue)
        claimFocus();
    if (change == ItemVisibleHasChanged || change == ItemEnabledHasChanged)
        updateHasKeys();
}

// Emits only when the value flips, so callers may run it after any change that could matter.
void StackCompareInputHost::updateHasKeys()
{
    const bool now = takesInput() && m_keys.isActive() && ui::WindowKeyMonitor::windowAcceptsHostKeys(m_window);
    if (now == m_hasKeys)
        return;
    m_hasKeys = now;
    Q_EMIT hasKeysChanged();
}

// The item can already be in another window than the one being watched; until attachToWindow()
// catches up it takes nothing. Having no controller does not refuse input, a retired one does.
bool StackCompareInputHost::takesInput() const
{
    if (!m_window || window() != m_window || !isVisible() || !isEnabled())
        return false;
    return !(m_controller && m_controller->isRetired());
}

// Registration comes first because updateHasKeys() reads whether m_keys is active.
void StackCompareInputHost::updateKeyRegistration()
{
    registerForKeys();
    updateHasKeys();
}

void StackCompareInputHost::registerForKeys()
{
    if (!takesInput()) {
        m_keys.reset();
        return;
    }
    // A host shown again is asked before the ones that stayed.
    if (m_keys.isActive())
        return;
    m_keys = ui::CommonServices::addKeyHost(this, "StackCompareInputHost",
                                            [this](const ui::KeyPress& key) { return handleKey(key); });
}

// The order is detach, then attach. Clearing m_keys also matters for the new window:
// registerForKeys() returns early while a registration is active, so the old one would otherwise
// stay. A null window stops after the detaching half.
void StackCompareInputHost::attachToWindow(QQuickWindow* window)
{
    if (m_window == window)
        return;
    if (m_window)
        m_window->removeEventFilter(this);
    m_keys.reset();
    disconnect(m_focusConnection);
    disconnect(m_activeConnection);
    // A scroll gesture half done in the old window must not continue in the new one.
    if (m_scroll)
        m_scroll->reset();
    m_window = window;
    if (!window) {
        updateHasKeys();
        return;
    }
    window->installEventFilter(this);
    m_focusConnection =
        connect(window, &QQuickWindow::activeFocusItemChanged, this, &StackCompareInputHost::updateHasKeys);
    m_activeConnection = connect(window, &QWindow::activeChanged, this, &StackCompareInputHost::updateHasKeys);
    updateKeyRegistration();
    claimFocus();
    updateHasKeys();
}

void StackCompareInputHost::claimFocus()
{
    QQuickWindow* window = this->window();
    if (!window || !isVisible())
        return;
    // An item that accepts an input method is taken to be a text item, and its focus is left
    // alone.
    QQuickItem* focus = window->activeFocusItem();
    if (focus && focus->flags().testFlag(QQuickItem::ItemAcceptsInputMethod))
        return;
    if (!hasActiveFocus())
        forceActiveFocus(Qt::OtherFocusReason);
}

// Screen commands are looked up before zoom commands, so a key that matches both raises the screen
// command. A key that matches neither returns false and passes on.
bool StackCompareInputHost::handleKey(const ui::KeyPress& key)
{
    if (!takesInput())
        return false;
    // The destination sheet is asked for: keys are its own, also in the
    // moment before it shows.
    if (m_controller && m_controller->prompt()->destinationSetupShown())
        return false;
    Qt::KeyboardModifiers modifiers;
    // Follows Qt's macOS convention, where Command is reported as ControlModifier and the Control
    // key as MetaModifier.
    if (key.command)
        modifiers |= Qt::ControlModifier;
    if (key.control)
        modifiers |= Qt::MetaModifier;
    if (key.shift)
        modifiers |= Qt::ShiftModifier;
    // Option is not among the modifiers yet, so this lookup cannot tell whether it is held; only
    // the zoom lookup below sees it.
    const std::optional<StackCompareKeyCommand> command = compareKeyCommand(key.key, modifiers);
    if (command) {
        raise(*command);
        return true;
    }
    if (key.option)
        modifiers |= Qt::AltModifier;
    const std::optional<CompareZoomCommand> zoom = compareZoomCommand(key.key, modifiers);
    if (!zoom)
        return false;
    Q_EMIT zoomCommandRaised(static_cast<int>(*zoom));
    // The controller is read after the signal, so one that a slot has replaced is not used.
    if (QPointer<StackCompareController> controller = m_controller)
        controller->commands()->performZoomCommand(*zoom);
    return true;
}

// The position is in window coordinates and is mapped into the item before the bounds test.
bool StackCompareInputHost::acceptsEventsAt(QPointF windowPosition) const
{
    if (!takesInput() || !ui::WindowKeyMonitor::windowAcceptsHostKeys(window()))
        return false;
    return contains(mapFromScene(windowPosition));
}

bool StackCompareInputHost::handleWheel(const QWheelEvent& event)
{
    // The wheel with Ctrl zooms: the photo pane's own handler takes it.
    if (event.modifiers() & Qt::ControlModifier)
        return false;
    if (!m_scroll || !acceptsEventsAt(event.position()))
        return false;
    // Only the pixel delta, phase and inversion are passed on, not the angle delta of a stepped
    // wheel. An event may be consumed without yielding a command, so the two parts of the outcome
    // are handled separately.
    const PreciseScrollInterpreter::Outcome outcome = m_scroll->handle(
        PreciseScrollInterpreter::Event{event.pixelDelta(), event.phase(), event.inverted()}, m_photoNavEnabled,
        m_rateSwipeEnabled);
    if (outcome.command)
        raise(*outcome.command);
    return outcome.consumed;
}

bool StackCompareInputHost::handleNativeGesture(const QNativeGestureEvent& event)
{
    if (event.gestureType() != Qt::SwipeNativeGesture || !acceptsEventsAt(event.position()))
        return false;
    // A swipe reports its direction as an angle in degrees, counterclockwise
    // from the right: 90 is up.
    QPointF direction = event.delta();
    // The angle is used only when the event carries no delta. Rounding removes floating-point
    // residue: 180 degrees gives (-1, 0), and 90 gives (0, 1) although the computed cosine is not
    // exactly zero.
    if (direction.isNull()) {
        const double radians = event.value() * std::numbers::pi / 180.0;
        direction = QPointF(std::round(std::cos(radians)), std::round(std::sin(radians)));
    }
    const std::optional<StackCompareKeyCommand> command =
        swipeCommand(direction.x(), direction.y(), m_photoNavEnabled, m_rateSwipeEnabled);
    if (!command)
        return false;
    raise(*command);
    return true;
}

bool StackCompareInputHost::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_window)
        return false;
    switch (event->type()) {
    case QEvent::Wheel:
        return handleWheel(*static_cast<QWheelEvent*>(event));
    case QEvent::NativeGesture:
        return handleNativeGesture(*static_cast<QNativeGestureEvent*>(event));
    // When the window regains focus the host claims it back, but the event itself still goes on to
    // the window.
    case QEvent::FocusIn:
        claimFocus();
        return false;
    default:
        return false;
    }
}

void StackCompareInputHost::raise(StackCompareKeyCommand command)
{
    Q_EMIT commandRaised(command);
    // The command may replace the screen, and this host with it.
    if (QPointer<StackCompareController> controller = m_controller)
        controller->commands()->performCommand(command);
}

} // namespace pq::ui::review
