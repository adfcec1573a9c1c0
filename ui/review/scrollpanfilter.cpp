/*
 * Turns wheel events of one window into pan() signals for one item. setItem() picks the item and
 * watch() moves the event filter along with its window; eventFilter() then asks consumes() about
 * each wheel event and emits pan() for an accepted one. Both pointers are QPointers, so a
 * destroyed item or window reads as null and consumes() answers false.
 */
#include "ui/review/scrollpanfilter.h"

#include <cmath>

#include <QInputDevice>
#include <QQuickItem>
#include <QQuickWindow>
#include <QWheelEvent>

#include "ui/review/magnificationcontroller.h"

namespace pq::ui::review {

ScrollPanFilter::ScrollPanFilter(QObject* parent)
    : QObject(parent)
{
}

ScrollPanFilter::~ScrollPanFilter()
{
    watch(nullptr);
}

void ScrollPanFilter::setItem(QQuickItem* item)
{
    if (m_item == item)
        return;
    // Drops the old item's windowChanged connection; otherwise its later moves would still switch
    // the watched window.
    if (m_item)
        m_item->disconnect(this);
    m_item = item;
    if (m_item)
        connect(m_item, &QQuickItem::windowChanged, this, &ScrollPanFilter::watch);
    watch(m_item ? m_item->window() : nullptr);
    Q_EMIT itemChanged();
}

void ScrollPanFilter::setActive(bool active)
{
    if (m_active == active)
        return;
    m_active = active;
    Q_EMIT activeChanged();
}

void ScrollPanFilter::watch(QQuickWindow* window)
{
    if (m_window == window)
        return;
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = window;
    if (m_window)
        m_window->installEventFilter(this);
}

bool ScrollPanFilter::consumes(QObject* delivered, const QWheelEvent& event) const
{
    if (!m_active || !m_item || !m_window)
        return false;
    // With Ctrl the wheel zooms (the pane's own handler).
    if (event.modifiers() & Qt::ControlModifier)
        return false;
    const QInputDevice* device = event.device();
    // A touchpad event with a zero pixel delta passes this test but not the movement test at the
    // end.
    const bool precise = !event.pixelDelta().isNull()
        || (device && device->type() == QInputDevice::DeviceType::TouchPad);
    if (!precise)
        return false;
    if (delivered != m_window || m_item->window() != m_window || !m_window->isActive())
        return false;
    const QPointF local = m_item->mapFromScene(event.scenePosition());
    if (!QRectF(0, 0, m_item->width(), m_item->height()).contains(local))
        return false;
    // Pixel deltas are whole numbers and one axis is enough: (0, -1) exceeds the tenth-of-a-point
    // dead zone, (0, 0) does not.
    const QPointF delta = event.pixelDelta();
    return std::abs(delta.x()) > MagnificationController::scrollDeadZone
        || std::abs(delta.y()) > MagnificationController::scrollDeadZone;
}

bool ScrollPanFilter::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::Wheel)
        return false;
    const auto* wheel = static_cast<QWheelEvent*>(event);
    if (!consumes(watched, *wheel))
        return false;
    Q_EMIT pan(QSizeF(wheel->pixelDelta().x(), wheel->pixelDelta().y()));
    // Returning true stops the event here, so the window does not pass it to its items.
    return true;
}

} // namespace pq::ui::review
