/*
 * Fits a photo into a view and derives offsets and scales from that fit, with offsets measured
 * from the view's centre. The clamp and the actual-size scale build on the fitted size; the two
 * anchor functions need only the old scale and offset, and leave clamping to their caller.
 */
#include "ui/review/zoomgeometry.h"

#include <algorithm>

namespace pq::ui::review {

namespace {

bool usableView(QSizeF view)
{
    return view.width() > 1.0 && view.height() > 1.0;
}

bool knownSize(QSizeF size)
{
    return size.width() > 0 && size.height() > 0;
}

double clampAxis(double proposed, double fitted, double scale, double view)
{
    // Fitted 800 at scale 2 in a view of 1000 leaves 300 either way, so a proposed 450 becomes
    // 300. At scale 1 the photo is smaller than the view and the travel is 0, which centres it.
    const double travel = std::max(0.0, (fitted * scale - view) / 2.0);
    return std::min(std::max(proposed, -travel), travel);
}

} // namespace

QSizeF fittedPictureSize(QSizeF viewSize, QSizeF imageSize)
{
    if (!knownSize(imageSize) || !usableView(viewSize))
        return viewSize;
    const double aspect = imageSize.width() / imageSize.height();
    // A view narrower in shape than the photo is filled across its width, otherwise along its
    // height.
    if (viewSize.width() / viewSize.height() < aspect)
        return QSizeF(viewSize.width(), viewSize.width() / aspect);
    return QSizeF(aspect * viewSize.height(), viewSize.height());
}

QSizeF clampZoomOffset(QSizeF proposed, double scale, QSizeF viewSize, QSizeF imageSize)
{
    if (!usableView(viewSize))
        return proposed;
    const QSizeF fitted = fittedPictureSize(viewSize, imageSize);
    return QSizeF(clampAxis(proposed.width(), fitted.width(), scale, viewSize.width()),
                  clampAxis(proposed.height(), fitted.height(), scale, viewSize.height()));
}

QSizeF offsetKeepingAnchor(QPointF anchor, double fromScale, QSizeF fromOffset, double toScale)
{
    // The floor keeps a zero or negative scale out of the divisions below.
    const double from = std::max(fromScale, 0.0001);
    // The photo point under the anchor, in fitted (scale 1) coordinates.
    const QPointF u((anchor.x() - fromOffset.width()) / from, (anchor.y() - fromOffset.height()) / from);
    // Anchor 100 with no offset, going from scale 1 to 2: the photo point is 100, so the offset
    // becomes 100 - 200 = -100.
    return QSizeF(anchor.x() - toScale * u.x(), anchor.y() - toScale * u.y());
}

QSizeF offsetCentring(QPointF anchor, double fromScale, QSizeF fromOffset, double toScale)
{
    const double from = std::max(fromScale, 0.0001);
    const QPointF u((anchor.x() - fromOffset.width()) / from, (anchor.y() - fromOffset.height()) / from);
    // The same point 100 at scale 2 gives -200, which puts it at 2 * 100 - 200 = 0, the centre.
    return QSizeF(-toScale * u.x(), -toScale * u.y());
}

double actualSizeScale(QSizeF photoPixels, QSizeF viewSize, QSizeF imageSize, double devicePixelRatio)
{
    if (!knownSize(photoPixels) || !usableView(viewSize))
        return 0.0;
    // The aspect of the picture as shown (upright); the photo's own when
    // nothing is shown yet. Long sides compare whatever the orientation.
    const QSizeF fitted = fittedPictureSize(viewSize, knownSize(imageSize) ? imageSize : photoPixels);
    const double fittedLong = std::max(fitted.width(), fitted.height());
    const double photoLong = std::max(photoPixels.width(), photoPixels.height());
    const double ratio = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
    if (fittedLong <= 0)
        return 0.0;
    // A long side of 6000 pixels fitted to 1000 points at ratio 2 covers 2000 device pixels, so
    // the scale is 3.
    return photoLong / (fittedLong * ratio);
}

} // namespace pq::ui::review
