#include "ui/common/windowkeymonitor.h"

#include <algorithm>

#include <QGuiApplication>
#include <QKeyEvent>
#include <QQuickItem>
#include <QQuickWindow>

#include "ui/common/dialogkeys.h"

namespace pq::ui {

namespace {

// The item that holds a window's popups: visible while any is shown. It is
// made by the first popup and hangs on the window (on its content item in
// later Qt versions); a window without one has no popup open.
QQuickItem* overlayOf(QQuickWindow* window)
{
    const char* const name = "_q_QQuickOverlay";
    if (auto* overlay = qobject_cast<QQuickItem*>(window->property(name).value<QObject*>()))
        return overlay;
    QQuickItem* content = window->contentItem();
    return content ? qobject_cast<QQuickItem*>(content->property(name).value<QObject*>()) : nullptr;
}

// Modifier keys on their own are never a host's key.
bool isModifierKey(int key)
{
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
        return true;
    default:
        return false;
    }
}

// The button the user moved the focus to with the keyboard, showing its
// ring; none when the focus is elsewhere or came by a click.
QQuickItem* ringedButton(QQuickWindow* window)
{
    QQuickItem* focus = window->activeFocusItem();
    if (!isPressableButton(focus) || !focus->property("visualFocus").toBool())
        return nullptr;
    return focus;
}

bool isReturnKey(const KeyPress& key)
{
    return (key.key == Qt::Key_Return || key.key == Qt::Key_Enter) && key.isPlain() && !key.shift;
}

// Tab from an item that is not in the tab chain itself (a screen holding
// the keys, as the list beside the sidebar does) goes on from that item;
// left to Qt it would start again at the window's first control. True when
// the focus moved.
bool tabOnFrom(QQuickWindow* window, const KeyPress& key)
{
    const bool forward = key.key == Qt::Key_Tab && !key.shift;
    if ((key.key != Qt::Key_Tab && key.key != Qt::Key_Backtab) || !key.isPlain())
        return false;
    QQuickItem* focus = window->activeFocusItem();
    if (!focus || focus == window->contentItem() || focus->activeFocusOnTab())
        return false;
    QQuickItem* next = focus->nextItemInFocusChain(forward);
    if (!next || next == focus)
        return false;
    next->forceActiveFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

bool isOpenPopupOf(QObject* object, QQuickWindow* window)
{
    // Tool tips live in the overlay too but take no keys.
    if (!object->inherits("QQuickPopup") || object->inherits("QQuickToolTip"))
        return false;
    if (!object->property("visible").toBool())
        return false;
    auto* popupWindow = qobject_cast<QQuickWindow*>(object->property("window").value<QObject*>());
    return !popupWindow || popupWindow == window;
}

bool hasOpenPopup(QQuickWindow* window)
{
    QQuickItem* overlay = overlayOf(window);
    if (!overlay || !overlay->isVisible())
        return false;
    QList<QObject*> objects = window->findChildren<QObject*>();
    if (window->contentItem()->parent() != window)
        objects += window->contentItem()->findChildren<QObject*>();
    return std::any_of(objects.begin(), objects.end(), [window](QObject* object) { return isOpenPopupOf(object, window); });
}

} // namespace

WindowKeyMonitor::Registration& WindowKeyMonitor::Registration::operator=(Registration&& other) noexcept
{
    if (this != &other) {
        reset();
        m_monitor = std::move(other.m_monitor);
        m_id = std::exchange(other.m_id, 0);
    }
    return *this;
}

WindowKeyMonitor::Registration::~Registration()
{
    reset();
}

void WindowKeyMonitor::Registration::reset()
{
    if (m_monitor && m_id)
        m_monitor->remove(m_id);
    m_monitor.clear();
    m_id = 0;
}

WindowKeyMonitor::WindowKeyMonitor(QObject* parent)
    : QObject(parent)
{
    if (QCoreApplication* app = QCoreApplication::instance())
        app->installEventFilter(this);
    else
        qWarning("WindowKeyMonitor: made before the application; it sees no keys");
}

WindowKeyMonitor::~WindowKeyMonitor() = default;

WindowKeyMonitor::Registration WindowKeyMonitor::add(QQuickItem* host, Handler handler)
{
    if (!host || !handler) {
        qWarning("WindowKeyMonitor: a host needs an item and a handler");
        return {};
    }
    const int id = m_nextId++;
    m_hosts.push_back(Host{id, host, std::move(handler)});
    return Registration(this, id);
}

void WindowKeyMonitor::remove(int id)
{
    std::erase_if(m_hosts, [id](const Host& host) { return host.id == id; });
}

bool WindowKeyMonitor::windowAcceptsHostKeys(QQuickWindow* window)
{
    if (!window || !window->isActive())
        return false;
    if (hasOpenPopup(window))
        return false;
    QQuickItem* focus = window->activeFocusItem();
    return !(focus && focus->flags().testFlag(QQuickItem::ItemAcceptsInputMethod));
}

bool WindowKeyMonitor::eventFilter(QObject* watched, QEvent* event)
{
    // The window receives a key before any of its items: deciding there
    // offers each press once.
    if (event->type() != QEvent::KeyPress || m_hosts.empty() || !watched->isWindowType())
        return false;
    auto* window = qobject_cast<QQuickWindow*>(watched);
    if (!window)
        return false;
    std::erase_if(m_hosts, [](const Host& host) { return host.item.isNull(); });
    std::vector<Host> candidates;
    for (auto it = m_hosts.rbegin(); it != m_hosts.rend(); ++it) {
        if (it->item->window() == window && it->item->isVisible() && it->item->isEnabled())
            candidates.push_back(*it);
    }
    if (candidates.empty() || !windowAcceptsHostKeys(window))
        return false;
    const KeyPress key = KeyPress::from(*static_cast<QKeyEvent*>(event));
    if (isModifierKey(key.key))
        return false;
    if (tabOnFrom(window, key))
        return true;
    // A button reached with Tab answers Return and Space itself, as a
    // desktop's focused button does (the rail's commit button among them).
    if (QQuickItem* button = ringedButton(window)) {
        if (isReturnKey(key))
            return key.autoRepeat || pressButtonAsAClick(button);
        if (key.key == Qt::Key_Space && key.isPlain())
            return false;
    }
    for (const Host& host : candidates) {
        // A handler may drop hosts (and with them itself); the copy keeps it.
        if (host.item && host.handler(key))
            return true;
    }
    return false;
}

} // namespace pq::ui
