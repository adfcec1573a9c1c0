// Precise two-finger scrolling over a zoomed photo pans it. The filter
// watches the wheel events of its item's window and consumes one only when
// it is active (the photo is zoomed), the event has precise deltas (pixel
// deltas, or a touchpad), the window is the active one, the pointer is over
// the item and the movement is larger than a tenth of a point; it then sends
// the event's raw pixel deltas through pan(). Every other event passes on
// untouched, to the content and the screen's own scroll handling.
//
// It follows the item from window to window and watches none while the item
// has no window.
//
// Threads: main thread only.
#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSizeF>
#include <QtQml/qqmlregistration.h>

class QWheelEvent;

namespace pq::ui::review {

class ScrollPanFilter : public QObject {
    Q_OBJECT
    QML_ELEMENT

    // The view whose bounds the pointer must be in.
    Q_PROPERTY(QQuickItem* item READ item WRITE setItem NOTIFY itemChanged FINAL)
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged FINAL)

public:
    explicit ScrollPanFilter(QObject* parent = nullptr);
    ~ScrollPanFilter() override;

    QQuickItem* item() const { return m_item; }
    void setItem(QQuickItem* item);
    bool active() const { return m_active; }
    void setActive(bool active);
    // The window watched now, if any.
    QQuickWindow* watchedWindow() const { return m_window; }

    // Whether the event is one to consume; `delivered` is the window the
    // event came to.
    bool consumes(QObject* delivered, const QWheelEvent& event) const;

    bool eventFilter(QObject* watched, QEvent* event) override;

Q_SIGNALS:
    void itemChanged();
    void activeChanged();
    // The event's pixel deltas, as it reports them.
    void pan(QSizeF delta);

private:
    void watch(QQuickWindow* window);

    QPointer<QQuickItem> m_item;
    QPointer<QQuickWindow> m_window;
    bool m_active = false;
};

} // namespace pq::ui::review
