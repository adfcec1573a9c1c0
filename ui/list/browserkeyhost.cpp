/*
 * Follows one window at a time and holds a key registration there while the item can take keys.
 * Scene, visibility and enabled changes arrive in itemChange, which drops the registration first
 * and renews it once the component is complete. A registered key press runs through handleKey to
 * browserKeyCommand and leaves as the command signal. Separately, updateHasKeys recomputes one
 * flag from the registration, the window and its focus item.
 */
#include "ui/list/browserkeyhost.h"

#include <QQmlListReference>
#include <QQmlEngine>
#include <QQuickWindow>

#include "ui/common/commonservices.h"
#include "ui/list/browserkeycommand.h"

namespace pq::ui::list {

BrowserKeyHost::BrowserKeyHost(QQuickItem* parent)
    : QQuickItem(parent)
{
    setAcceptedMouseButtons(Qt::NoButton);
    setAcceptTouchEvents(false);
    setAcceptHoverEvents(false);
    setActiveFocusOnTab(false);
}

BrowserKeyHost::~BrowserKeyHost()
{
    // The handler captures this, so it goes first. The base destructor still runs afterwards and
    // may move the window's focus, which must not reach updateHasKeys on destroyed members.
    m_keys.reset();
    disconnect(m_focusConnection);
    disconnect(m_activeConnection);
}

void BrowserKeyHost::setCanGoBack(bool value)
{
    if (m_canGoBack == value)
        return;
    m_canGoBack = value;
    Q_EMIT canGoBackChanged();
}

void BrowserKeyHost::componentComplete()
{
    QQuickItem::componentComplete();
    attachToWindow(window());
}

void BrowserKeyHost::itemChange(ItemChange change, const ItemChangeData& value)
{
    // Leaving the window, or the screen, unregisters before anything else.
    if (change == ItemSceneChange && !value.window)
        m_keys.reset();
    if ((change == ItemVisibleHasChanged || change == ItemEnabledHasChanged) && !value.boolValue)
        m_keys.reset();
    QQuickItem::itemChange(change, value);
    if (change == ItemSceneChange && isComponentComplete())
        attachToWindow(value.window);
    if ((change == ItemVisibleHasChanged || change == ItemEnabledHasChanged) && isComponentComplete())
        updateKeyRegistration();
    if (change == ItemVisibleHasChanged || change == ItemEnabledHasChanged)
        updateHasKeys();
}

bool BrowserKeyHost::takesKeys() const
{
    return m_window && window() == m_window && isVisible() && isEnabled();
}

void BrowserKeyHost::updateKeyRegistration()
{
    registerForKeys();
    updateHasKeys();
}

void BrowserKeyHost::registerForKeys()
{
    if (!takesKeys()) {
        m_keys.reset();
        return;
    }
    // A live registration is kept, not renewed, so the host's place among the window's other hosts
    // does not change.
    if (m_keys.isActive())
        return;
    m_keys = ui::CommonServices::addKeyHost(this, "BrowserKeyHost",
                                            [this](const ui::KeyPress& key) { return handleKey(key); });
}

void BrowserKeyHost::attachToWindow(QQuickWindow* window)
{
    // A repeated call for the same window must not connect the two signals twice.
    if (m_window == window)
        return;
    // Exactly one registration per window the host is in.
    m_keys.reset();
    disconnect(m_focusConnection);
    disconnect(m_activeConnection);
    m_window = window;
    if (window) {
        m_focusConnection =
            connect(window, &QQuickWindow::activeFocusItemChanged, this, &BrowserKeyHost::updateHasKeys);
        m_activeConnection = connect(window, &QWindow::activeChanged, this, &BrowserKeyHost::updateHasKeys);
    }
    updateKeyRegistration();
    updateHasKeys();
}

void BrowserKeyHost::updateHasKeys()
{
    const bool now = takesKeys() && m_keys.isActive() && ui::WindowKeyMonitor::windowAcceptsHostKeys(m_window)
        && !itemInSidebarPane(m_window->activeFocusItem());
    if (now == m_hasKeys)
        return;
    m_hasKeys = now;
    Q_EMIT hasKeysChanged();
}

bool BrowserKeyHost::handleKey(const ui::KeyPress& key)
{
    if (!takesKeys())
        return false;
    if (m_window && itemInSidebarPane(m_window->activeFocusItem()))
        return false;
    // Follows Qt's macOS convention, where Command is ControlModifier and the Control key is
    // MetaModifier.
    Qt::KeyboardModifiers modifiers;
    if (key.command)
        modifiers |= Qt::ControlModifier;
    if (key.option)
        modifiers |= Qt::AltModifier;
    if (key.control)
        modifiers |= Qt::MetaModifier;
    if (key.shift)
        modifiers |= Qt::ShiftModifier;
    const std::optional<BrowserKeyCommand> raised = browserKeyCommand(key.key, modifiers, m_canGoBack);
    if (!raised)
        return false;
    Q_EMIT command(static_cast<int>(*raised));
    return true;
}

bool BrowserKeyHost::itemInSidebarPane(const QQuickItem* item)
{
    if (!item)
        return false;
    // The walk starts at the item itself and the nearest split view settles the answer; outer ones
    // are not asked.
    for (const QQuickItem* split = item; split; split = split->parentItem()) {
        // Compared by class name because QQuickSplitView is a private Qt class.
        if (!split->inherits("QQuickSplitView"))
            continue;
        // The split view's panes, in order; the first is the sidebar.
        QQmlListReference panes(const_cast<QQuickItem*>(split), "contentChildren");
        if (!panes.isValid() || panes.count() == 0)
            return false;
        const auto* sidebar = qobject_cast<const QQuickItem*>(panes.at(0));
        if (!sidebar)
            return false;
        return item == sidebar || sidebar->isAncestorOf(item);
    }
    return false;
}

} // namespace pq::ui::list
