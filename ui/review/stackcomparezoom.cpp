/*
 * Keeps one scale and one offset for the focused photo, read as view point = photo point × scale +
 * offset, with both points measured from their centres. Steps go through steppedScale() and
 * zoomAbout(), actual size through zoomToActualSize(), and both clamp the offset to the viewport.
 * Values from setScale(), setOffset() and setZoom() are taken as given. In the end it is apply()
 * that stores and marks what differs, inside a change scope its caller has opened. setViewport()
 * has to run first for actual size and clamping to have sizes to work with.
 */
#include "ui/review/stackcomparezoom.h"

#include <algorithm>
#include <cmath>

#include "ui/review/stackcomparechanges.h"
#include "ui/review/stackcomparemodel.h"
#include "ui/review/subjectframing.h"
#include "ui/review/zoomgeometry.h"

namespace pq::ui::review {

namespace {

// Within this fraction of actual size the zoom counts as actual size.
constexpr double actualSizeTolerance = 0.005;

// A default QSizeF is -1 by -1, so testing for above zero turns down unset sizes as well as empty
// ones.
bool knownSize(QSizeF size)
{
    return size.width() > 0 && size.height() > 0;
}

} // namespace

StackCompareZoom::StackCompareZoom(StackCompareModel& model, StackCompareChanges& changes, QObject* parent)
    : QObject(parent)
    , m_model(model)
    , m_changes(changes)
{
}

StackCompareZoom::~StackCompareZoom() = default;

void StackCompareZoom::setScale(double scale)
{
    StackCompareChanges::Scope changes(m_changes);
    apply(scale, m_offset);
}

void StackCompareZoom::setOffset(QSizeF offset)
{
    StackCompareChanges::Scope changes(m_changes);
    apply(m_scale, offset);
}

void StackCompareZoom::resetZoom(bool animated)
{
    StackCompareChanges::Scope changes(m_changes);
    // Marked even when the zoom already is at the fit, since apply() may then find nothing to
    // change.
    if (animated)
        m_changes.mark(StackCompareChanges::ZoomResetHint);
    apply(1.0, QSizeF(0.0, 0.0));
}

void StackCompareZoom::setZoom(double scale, QSizeF offset)
{
    StackCompareChanges::Scope changes(m_changes);
    apply(scale, offset);
}

// Callers open the change scope. The scale is compared exactly, while QSizeF compares with a small
// tolerance, so an offset that differs by rounding noise alone is neither stored nor marked.
void StackCompareZoom::apply(double scale, QSizeF offset)
{
    if (m_scale != scale) {
        m_scale = scale;
        m_changes.mark(StackCompareChanges::ScaleDirty);
    }
    if (m_offset != offset) {
        m_offset = offset;
        m_changes.mark(StackCompareChanges::OffsetDirty);
    }
}

void StackCompareZoom::zoomToSubject()
{
    // Before the first setViewport() the view size is -1 by -1, and the nominal size is used.
    const bool known = m_viewSize.width() > 1 && m_viewSize.height() > 1;
    zoomToSubject(known ? m_viewSize : QSizeF(defaultSubjectViewWidth, defaultSubjectViewHeight));
}

void StackCompareZoom::zoomToSubject(QSizeF viewSize)
{
    StackCompareChanges::Scope changes(m_changes);
    const auto photo = m_model.rail()->focusedMember();
    if (!photo)
        return;
    const auto info = photo->imageInfo();
    const auto rect = subjectFramingRect(info.get());
    if (!rect) {
        m_model.setStatusMessage(QStringLiteral("No face or subject regions yet"));
        return;
    }
    const auto pixels = photo->pixelSize();
    // The shown picture's size goes first, then the record's, then a plain square, so that the
    // subject can be framed before any size is known.
    const QSizeF imageSize = knownSize(m_pictureSize) ? m_pictureSize
        : pixels                                      ? QSizeF(pixels->width, pixels->height)
                                                      : QSizeF(1000, 1000);
    const SubjectZoom zoom = subjectZoomTransform(*rect, imageSize, viewSize);
    m_model.setStatusMessage(std::nullopt);
    // The view size must be the stored one, because actualScale() and the fitted size below are
    // worked out from m_viewSize. For another size the computed framing is applied even if it is
    // close to the fit.
    if (zoom.scale <= fitEpsilon && viewSize == m_viewSize && actualScale() > fitEpsilon) {
        // The subject is the whole photo: its centre at actual size.
        const QSizeF fitted = fittedPictureSize(m_viewSize, imageSize);
        // The rect is in fractions of the photo, and 0.5 is its middle. With a fitted width of
        // 600, x 0.5 and width 0.2, the centre lies at 600 × (0.5 + 0.1 - 0.5) = 60 to the right
        // of the photo's centre.
        const QPointF centre(fitted.width() * (rect->x + rect->width / 2 - 0.5),
                             fitted.height() * (rect->y + rect->height / 2 - 0.5));
        // zoomToActualSize() wants a view point, so the photo point goes through the current zoom,
        // the reverse of photoPointUnder(): 60 at scale 2 and offset 10 becomes 130.
        zoomToActualSize(QPointF(centre.x() * m_scale + m_offset.width(), centre.y() * m_scale + m_offset.height()),
                         true);
        return;
    }
    m_changes.mark(StackCompareChanges::ZoomHint);
    apply(zoom.scale, zoom.offset);
}

// ---- Zooming as image viewers do ----

void StackCompareZoom::setViewport(QSizeF viewSize, QSizeF pictureSize, double devicePixelRatio)
{
    // Zero, negative and NaN ratios all fail this test and become 1.
    const double ratio = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
    if (m_viewSize == viewSize && m_pictureSize == pictureSize && m_devicePixelRatio == ratio)
        return;
    // Only stored: the present scale and offset stay as they are, and the new sizes count from the
    // next clamp or actual-size calculation on.
    m_viewSize = viewSize;
    m_pictureSize = pictureSize;
    m_devicePixelRatio = ratio;
}

QSizeF StackCompareZoom::photoPixels() const
{
    if (const auto photo = m_model.rail()->focusedMember()) {
        if (const auto pixels = photo->pixelSize(); pixels && pixels->width > 0 && pixels->height > 0)
            return QSizeF(pixels->width, pixels->height);
    }
    return m_pictureSize;
}

double StackCompareZoom::actualScale() const
{
    return actualSizeScale(photoPixels(), m_viewSize, m_pictureSize, m_devicePixelRatio);
}

double StackCompareZoom::maximumScale() const
{
    // Only the photo's own size raises the limit, not a stand-in picture.
    QSizeF own;
    if (const auto photo = m_model.rail()->focusedMember()) {
        if (const auto pixels = photo->pixelSize(); pixels && pixels->width > 0 && pixels->height > 0)
            own = QSizeF(pixels->width, pixels->height);
    }
    // An actual scale of 12 raises the limit to 12, one of 3 leaves it at 8.
    return std::max(maxScale, actualSizeScale(own, m_viewSize, m_pictureSize, m_devicePixelRatio));
}

bool StackCompareZoom::isActualSize() const
{
    const double actual = actualScale();
    // The tolerance is relative: with actual size at 4, scales from 3.98 to 4.02 count. When
    // actual size is unknown or no larger than the fit tolerance, the answer is false.
    return actual > fitEpsilon && std::abs(m_scale - actual) <= actualSizeTolerance * actual;
}

QSizeF StackCompareZoom::clamped(QSizeF offset, double scale) const
{
    return clampZoomOffset(offset, scale, m_viewSize, m_pictureSize);
}

double StackCompareZoom::steppedScale(double steps) const
{
    if (!std::isfinite(steps))
        return m_scale;
    const double from = m_scale;
    // Steps multiply, so two steps from 2 give 2 × 1.25 × 1.25 = 3.125, and negative steps divide.
    double to = from * std::pow(stepFactor, steps);
    // A step across actual size stops on it, so that the wheel finds it.
    const double actual = actualScale();
    // From 3.5 one step would reach 4.375, and with actual size at 4 it stops at 4. The last
    // condition lets a zoom already there move on: from 3.99 it would otherwise be pulled back to
    // 4 instead of reaching about 4.99.
    if (actual > fitEpsilon && ((from < actual && to > actual) || (from > actual && to < actual))
        && std::abs(from - actual) > actualSizeTolerance * actual)
        to = actual;
    // There is no lower bound here, as zoomAbout() turns anything at or below the fit tolerance
    // into the fit.
    return std::min(to, maximumScale());
}

QPointF StackCompareZoom::photoPointUnder(QPointF anchor) const
{
    // setScale() takes any value, zero included, so the floor keeps the division finite.
    const double s = std::max(m_scale, 0.0001);
    return QPointF((anchor.x() - m_offset.width()) / s, (anchor.y() - m_offset.height()) / s);
}

void StackCompareZoom::zoomAbout(double scale, QPointF anchor, QPointF photoPoint)
{
    StackCompareChanges::Scope changes(m_changes);
    // Written as a negation so that a NaN scale ends in the fit too.
    if (!(scale > fitEpsilon)) {
        apply(minScale, QSizeF(0, 0));
        return;
    }
    // Solves anchor = photo point × scale + offset for the offset. Photo point 40 under anchor 100
    // at scale 4 gives 100 - 160 = -60. The clamp may then shift the photo away from the anchor.
    const QSizeF proposed(anchor.x() - scale * photoPoint.x(), anchor.y() - scale * photoPoint.y());
    apply(scale, clamped(proposed, scale));
}

void StackCompareZoom::zoomBy(double steps, QPointF anchor)
{
    // Zero steps must not reach zoomAbout(), which would clamp the offset again or snap a scale
    // just above 1 to the fit.
    if (steps == 0 || !std::isfinite(steps))
        return;
    zoomAbout(steppedScale(steps), anchor, photoPointUnder(anchor));
}

void StackCompareZoom::fit(bool animated)
{
    resetZoom(animated);
}

void StackCompareZoom::zoomToActualSize(QPointF anchor, bool animated)
{
    const double actual = actualScale();
    // Returns before the hint is marked, so no animation is announced for a zoom that stays put.
    if (actual <= fitEpsilon)
        return;
    StackCompareChanges::Scope changes(m_changes);
    // actualScale() may rest on the shown picture's size, which maximumScale() leaves out, so the
    // result can lie beyond the limit.
    const double to = std::min(actual, maximumScale());
    if (animated)
        m_changes.mark(StackCompareChanges::ZoomHint);
    apply(to, clamped(offsetCentring(anchor, m_scale, m_offset, to), to));
}

void StackCompareZoom::toggleActualSize(std::optional<QPointF> anchor)
{
    // Any scale above the fit tolerance leads back to the fit, whether or not it is actual size.
    if (!isFitted()) {
        fit(true);
        return;
    }
    if (!anchor) {
        // The subject's centre, else the photo's.
        anchor = QPointF(0, 0);
        if (const auto photo = m_model.rail()->focusedMember()) {
            const auto info = photo->imageInfo();
            if (const auto rect = subjectFramingRect(info.get()); rect && rect->width > 0 && rect->height > 0) {
                // The photo is fitted at this point, so its fitted coordinates are handed on as
                // view coordinates without the conversion zoomToSubject() makes.
                const QSizeF fitted = fittedPictureSize(m_viewSize, knownSize(m_pictureSize) ? m_pictureSize : photoPixels());
                anchor = QPointF(fitted.width() * (rect->x + rect->width / 2 - 0.5),
                                 fitted.height() * (rect->y + rect->height / 2 - 0.5));
            }
        }
    }
    zoomToActualSize(*anchor, true);
}

} // namespace pq::ui::review
