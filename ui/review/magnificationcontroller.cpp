/*
 * Turns pinch, drag, scroll and wheel input into a scale and offset for the model's zoom, and
 * listens to that zoom's change signals in return. Pinches and drags are computed from a base
 * scale and offset that stay fixed while the gesture is active; outside a gesture the base follows
 * the model. A gesture must therefore be closed with pinchEnded() or dragEnded(): until then the
 * base ignores outside changes, and the wheel, the double-click and re-clamping do nothing.
 * Without a model the scale reads as fitted and writes are dropped.
 */
#include "ui/review/magnificationcontroller.h"

#include <algorithm>
#include <cmath>

#include "ui/review/zoomgeometry.h"

namespace pq::ui::review {

namespace {

// The smallest base scale the anchor computation divides by.
constexpr double minimumBaseScale = 0.0001;

bool usableView(QSizeF view)
{
    return view.width() > 1.0 && view.height() > 1.0;
}

} // namespace

MagnificationController::MagnificationController(QObject* parent)
    : QObject(parent)
{
}

MagnificationController::~MagnificationController() = default;

void MagnificationController::setModel(StackCompareModel* model)
{
    if (m_model == model)
        return;
    // The slots read m_model, so an old zoom left connected would trigger updates from the new
    // one. A model already destroyed reads as null through the QPointer and is skipped.
    if (m_model)
        m_model->zoom()->disconnect(this);
    m_model = model;
    m_gestureActive = false;
    m_baseScale = scale();
    m_baseOffset = offset();
    if (m_model) {
        connect(m_model->zoom(), &StackCompareZoom::scaleChanged, this, &MagnificationController::modelScaleChanged);
        connect(m_model->zoom(), &StackCompareZoom::offsetChanged, this, &MagnificationController::modelOffsetChanged);
    }
    // Taken over directly because zoomedChanged is sent unconditionally below; modelScaleChanged()
    // then compares with the new model's state.
    m_lastZoomed = zoomed();
    publishViewport();
    Q_EMIT modelChanged();
    Q_EMIT gestureActiveChanged();
    Q_EMIT zoomedChanged();
}

void MagnificationController::setImageSize(QSizeF size)
{
    if (m_imageSize == size)
        return;
    m_imageSize = size;
    publishViewport();
    Q_EMIT imageSizeChanged();
    reclamp();
}

void MagnificationController::setViewSize(QSizeF size)
{
    if (m_viewSizeKnown && m_viewSize == size)
        return;
    // The first size is accepted even when it equals the initial 0 by 0, and it leaves an offset
    // already in the model as it is. Later sizes re-clamp.
    const bool first = !m_viewSizeKnown;
    m_viewSizeKnown = true;
    m_viewSize = size;
    publishViewport();
    Q_EMIT viewSizeChanged();
    if (!first)
        reclamp();
}

void MagnificationController::setDevicePixelRatio(double ratio)
{
    // The negated test also turns away NaN, which a plain "ratio <= 0" would let through.
    if (!(ratio > 0) || m_devicePixelRatio == ratio)
        return;
    m_devicePixelRatio = ratio;
    publishViewport();
    Q_EMIT devicePixelRatioChanged();
}

void MagnificationController::publishViewport()
{
    if (m_model)
        m_model->zoom()->setViewport(m_viewSize, m_imageSize, m_devicePixelRatio);
}

void MagnificationController::setAllowsPan(bool allows)
{
    if (m_allowsPan == allows)
        return;
    m_allowsPan = allows;
    Q_EMIT allowsPanChanged();
}

bool MagnificationController::zoomed() const
{
    return scale() > fitEpsilon;
}

double MagnificationController::scale() const
{
    return m_model ? m_model->zoom()->scale() : minScale;
}

QSizeF MagnificationController::offset() const
{
    return m_model ? m_model->zoom()->offset() : QSizeF(0, 0);
}

QSizeF MagnificationController::clampOffset(QSizeF proposed, double scale, QSizeF viewSize, QSizeF imageSize)
{
    return clampZoomOffset(proposed, scale, viewSize, imageSize);
}

QSizeF MagnificationController::clampedOffset(QSizeF proposed, double scale) const
{
    return clampOffset(proposed, scale, m_viewSize, m_imageSize);
}

QPointF MagnificationController::anchorFor(QSizeF viewSize, std::optional<QPointF> unitAnchor, QPointF startLocation)
{
    const double w = viewSize.width();
    const double h = viewSize.height();
    if (!usableView(viewSize))
        return QPointF(0, 0);
    if (unitAnchor) {
        const double x = unitAnchor->x();
        const double y = unitAnchor->y();
        if (std::isfinite(x) && std::isfinite(y) && x >= 0.0 && x <= 1.0 && y >= 0.0 && y <= 1.0)
            return QPointF(w * (x - 0.5), h * (y - 0.5));
    }
    // Both forms agree: in a view 400 wide, a unit x of 0.75 and a location of 300 each give 100,
    // right of the centre.
    return startLocation - QPointF(w / 2.0, h / 2.0);
}

QPointF MagnificationController::pinchAnchor(QPointF startLocation) const
{
    return anchorFor(m_viewSize, std::nullopt, startLocation);
}

void MagnificationController::pinchChanged(double magnification, QPointF anchor)
{
    // Sent before the flag is set, so a directly connected listener that changes the zoom still
    // moves the base this pinch starts from.
    if (!m_gestureActive)
        Q_EMIT pinchStarted();
    setGestureActive(true);

    const double proposed = magnification * m_baseScale;
    // NaN lands here too. The base is kept, so a pinch can pass through the fit and grow again:
    // from base 2, a magnification of 0.5 fits the photo and 0.75 then gives 1.5.
    if (!(proposed > fitEpsilon)) {
        write(minScale, QSizeF(0, 0));
        return;
    }
    const double limit = m_model ? m_model->zoom()->maximumScale() : maxScale;
    const double s = std::min(std::max(proposed, minScale), limit);
    const double b = m_baseScale <= minimumBaseScale ? minimumBaseScale : m_baseScale;
    // The content point under the anchor when the gesture began stays under
    // it, until the clamp holds the photo's edge.
    const QPointF u((anchor.x() - m_baseOffset.width()) / b, (anchor.y() - m_baseOffset.height()) / b);
    // With base scale 2, no base offset and the anchor at 100, u is 50; at scale 3 the offset
    // becomes 100 - 150 = -50, and the point is drawn at 3 * 50 - 50 = 100 again.
    write(s, clampedOffset(QSizeF(anchor.x() - s * u.x(), anchor.y() - s * u.y()), s));
}

void MagnificationController::pinchEnded()
{
    setGestureActive(false);
    if (zoomed()) {
        m_baseScale = scale();
        m_baseOffset = offset();
        return;
    }
    Q_EMIT snapBackAnimated();
    write(minScale, QSizeF(0, 0));
    // The base still holds the zoom the pinch started from, since change signals leave it alone
    // during a gesture. It is reset here so that the next pinch multiplies from the fit.
    m_baseScale = minScale;
    m_baseOffset = QSizeF(0, 0);
}

void MagnificationController::dragChanged(QSizeF translation)
{
    if (!zoomed())
        return;
    setGestureActive(true);
    // The translation is added to the base, not to the current offset, so it must be the drag's
    // total: 10 followed by 25 moves the photo by 25, not 35.
    write(scale(), clampedOffset(m_baseOffset + translation, scale()));
}

void MagnificationController::dragEnded()
{
    setGestureActive(false);
    if (zoomed())
        m_baseOffset = offset();
}

void MagnificationController::scrollPan(QSizeF delta)
{
    // Here the delta is a single step on top of the current offset, unlike a drag's total. The
    // base is moved along so that a following drag starts from where scrolling stopped.
    write(scale(), clampedOffset(offset() + delta, scale()));
    m_baseOffset = offset();
}

QPointF MagnificationController::fromCentre(QPointF position) const
{
    return position - QPointF(m_viewSize.width() / 2.0, m_viewSize.height() / 2.0);
}

void MagnificationController::wheelZoom(double angleDelta, QPointF position)
{
    if (!m_model || m_gestureActive || angleDelta == 0)
        return;
    StackCompareZoom& zoom = *m_model->zoom();
    const QPointF anchor = fromCentre(position);
    // Exact comparison works because the stored scale and offset were read back from the zoom
    // after the last wheel step; a moved pointer or any other zoom change makes it fail and picks
    // a new photo point.
    const bool same = m_wheelAnchor && m_wheelAnchor->position == position && m_wheelAnchor->scale == zoom.scale()
        && m_wheelAnchor->offset == zoom.offset();
    const QPointF photoPoint = same ? m_wheelAnchor->photoPoint : zoom.photoPointUnder(anchor);
    zoom.zoomAbout(zoom.steppedScale(angleDelta / wheelNotch), anchor, photoPoint);
    m_wheelAnchor = WheelAnchor{position, photoPoint, zoom.scale(), zoom.offset()};
}

void MagnificationController::toggleActualSize(QPointF position)
{
    if (!m_model || m_gestureActive)
        return;
    m_model->zoom()->toggleActualSize(fromCentre(position));
}

void MagnificationController::setGestureActive(bool active)
{
    if (m_gestureActive == active)
        return;
    m_gestureActive = active;
    Q_EMIT gestureActiveChanged();
}

void MagnificationController::reclamp()
{
    // During a gesture the next pinch or drag event clamps with the new sizes anyway.
    if (!zoomed() || m_gestureActive)
        return;
    const QSizeF clamped = clampedOffset(offset(), scale());
    if (clamped == offset())
        return;
    write(scale(), clamped);
    m_baseOffset = clamped;
}

void MagnificationController::modelScaleChanged()
{
    // Zoom changes made elsewhere (a reset when the photo changes, a zoom
    // onto the subject) become the base of the next gesture.
    if (!m_gestureActive && m_model)
        m_baseScale = m_model->zoom()->scale();
    const bool now = zoomed();
    if (now != m_lastZoomed) {
        m_lastZoomed = now;
        Q_EMIT zoomedChanged();
    }
}

// The controller's own writes come back through these slots. Adopting them mid-gesture would
// compound the pinch: base 2 at magnification 1.5 writes 3, and a base of 3 would turn the same
// magnification into 4.5.
void MagnificationController::modelOffsetChanged()
{
    if (!m_gestureActive && m_model)
        m_baseOffset = m_model->zoom()->offset();
}

void MagnificationController::write(double scale, QSizeF offset)
{
    if (m_model)
        m_model->zoom()->setZoom(scale, offset);
}

} // namespace pq::ui::review
