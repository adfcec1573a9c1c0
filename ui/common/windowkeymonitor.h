// Key presses for screens that react to keys wherever the focus is in their
// window (the list's arrows, the review screen's rating keys): one
// application-wide event filter offers each key press to the hosts
// registered for the window, before any item sees it.
//
// A key passes on untouched unless all of these hold:
//   - it is pressed in the host item's window, which is active;
//   - the host item is visible and enabled;
//   - no popup, menu or dialog is open in that window (tool tips do not
//     count), so they keep their own Return and Escape;
//   - the item with the focus takes no text input;
//   - it is not Return or Space pressed on a button that shows the focus
//     ring: the button takes those (Return presses it here);
//   - it is not a modifier key on its own (Shift, Ctrl, Alt, Meta …);
//   - the host's handler takes the key (returns true).
// A key a handler takes is consumed: no item sees it, and no other host is
// asked. Hosts are asked newest first.
//
// In a window with hosts, Tab and Shift+Tab from an item outside the tab
// chain (a screen that holds the keys) move on to the next control after
// it, not to the window's first one.
//
// Threads: main thread only.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <QObject>
#include <QPointer>

#include "ui/common/keypress.h"

class QQuickItem;
class QQuickWindow;

namespace pq::ui {

class WindowKeyMonitor : public QObject {
    Q_OBJECT

public:
    // True when the host takes the key.
    using Handler = std::function<bool(const KeyPress& key)>;

    // Ends a host's registration when it is destroyed.
    class Registration {
    public:
        Registration() = default;
        Registration(Registration&&) noexcept = default;
        Registration& operator=(Registration&&) noexcept;
        ~Registration();
        void reset();
        bool isActive() const { return m_monitor && m_id != 0; }

    private:
        friend class WindowKeyMonitor;
        Registration(QPointer<WindowKeyMonitor> monitor, int id) : m_monitor(std::move(monitor)), m_id(id) {}

        QPointer<WindowKeyMonitor> m_monitor;
        int m_id = 0;
    };

    // Installs itself on the application; the composition root makes the
    // one its engine's hosts register with (CommonServices::keyMonitor()).
    explicit WindowKeyMonitor(QObject* parent = nullptr);
    ~WindowKeyMonitor() override;

    // Offers key presses in the item's window to the handler while the item
    // lives and the registration is kept.
    [[nodiscard]] Registration add(QQuickItem* host, Handler handler);

    // Whether a key pressed in the window may go to a host at all (the
    // window is active, no popup is open, the focus takes no text).
    static bool windowAcceptsHostKeys(QQuickWindow* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Host {
        int id = 0;
        QPointer<QQuickItem> item;
        Handler handler;
    };

    void remove(int id);

    std::vector<Host> m_hosts;
    int m_nextId = 1;
};

} // namespace pq::ui
