// The list's key input: an invisible item laid behind the list that turns
// key presses of its window into BrowserKeyCommands for the list pane and
// consumes the ones that became a command. Keys come through the window's
// WindowKeyMonitor (its gate: an active window, no popup, menu or dialog
// open, no text item focused). Keys also pass while the focus lies in the
// sidebar, the first pane of the split view that encloses the focus item,
// so that the sidebar keeps its own arrows and Return. The host is
// registered only while it is in a window, visible and enabled: a list that
// is hidden under a pushed screen, taken off the window or being destroyed
// stops answering first, and a list shown again is asked before the others.
//
// Threads: main thread only.
#pragma once

#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include "ui/common/keypress.h"
#include "ui/common/windowkeymonitor.h"

namespace pq::ui::list {

class BrowserKeyHost : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT

    // Escape is a command only while true.
    Q_PROPERTY(bool canGoBack READ canGoBack WRITE setCanGoBack NOTIFY canGoBackChanged FINAL)
    // The list's keys come here now: the host takes keys, its window is
    // active with no popup open, and the focus is neither in a text item
    // nor in the sidebar. The list shows its focus ring while it holds.
    Q_PROPERTY(bool hasKeys READ hasKeys NOTIFY hasKeysChanged FINAL)

public:
    explicit BrowserKeyHost(QQuickItem* parent = nullptr);
    ~BrowserKeyHost() override;

    bool canGoBack() const { return m_canGoBack; }
    void setCanGoBack(bool value);
    bool hasKeys() const { return m_hasKeys; }

    // The host's decision on one key press of its window; true consumes it.
    bool handleKey(const ui::KeyPress& key);

    // Whether `item` is, or lies inside, the first pane of the nearest
    // split view enclosing it.
    static bool itemInSidebarPane(const QQuickItem* item);

Q_SIGNALS:
    void canGoBackChanged();
    void hasKeysChanged();
    // One per command, its position in BrowserKeyCommand.
    void command(int command);

protected:
    void itemChange(ItemChange change, const ItemChangeData& value) override;
    void componentComplete() override;

private:
    void attachToWindow(QQuickWindow* window);
    void updateKeyRegistration();
    void registerForKeys();
    bool takesKeys() const;
    void updateHasKeys();

    bool m_canGoBack = false;
    QPointer<QQuickWindow> m_window;
    ui::WindowKeyMonitor::Registration m_keys;
    QMetaObject::Connection m_focusConnection;
    QMetaObject::Connection m_activeConnection;
    bool m_hasKeys = false;
};

} // namespace pq::ui::list
