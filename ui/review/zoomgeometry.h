// The geometry of a zoomed photo pane: the photo fitted into the view, then
// scaled about the view's centre and moved by an offset (view points). The
// zoom of the compare model and the pinch of the view share it.
//
// Threads: pure functions, any thread.
#pragma once

#include <QPointF>
#include <QSizeF>

namespace pq::ui::review {

// The photo's size fitted into the view; the view itself when the image has
// a zero side (its aspect is unknown).
QSizeF fittedPictureSize(QSizeF viewSize, QSizeF imageSize);

// The proposed offset held inside the travel the scaled, fitted photo has
// in the view, so that its edge never leaves the view's edge. A view of 1
// point or less on either axis passes it through.
QSizeF clampZoomOffset(QSizeF proposed, double scale, QSizeF viewSize, QSizeF imageSize);

// The offset that keeps the photo point under `anchor` (measured from the
// view's centre) under it while the scale goes from `fromScale` with
// `fromOffset` to `toScale`; not clamped.
QSizeF offsetKeepingAnchor(QPointF anchor, double fromScale, QSizeF fromOffset, double toScale);

// The offset that brings the photo point under `anchor` to the view's
// centre at `toScale`; not clamped.
QSizeF offsetCentring(QPointF anchor, double fromScale, QSizeF fromOffset, double toScale);

// The scale at which one pixel of a photo of `photoPixels` falls on one
// device pixel of the view; 0 when a size is unknown.
double actualSizeScale(QSizeF photoPixels, QSizeF viewSize, QSizeF imageSize, double devicePixelRatio);

} // namespace pq::ui::review
