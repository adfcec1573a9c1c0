// Turns the faces and the salient region the analysis found in a photo into
// a zoom onto them: the part of the photo to show, then the scale and pan
// that show it in a view. Pure functions, any thread.
#pragma once

#include <optional>

#include <QSizeF>

#include "kit/imageinfo.h"

namespace pq::ui::review {

// Scale 1 shows the photo fitted into the view; the pane scales the fitted
// photo about its centre, then moves it by the offset (view points).
struct SubjectZoom {
    double scale = 1.0;
    QSizeF offset{0.0, 0.0};

    bool operator==(const SubjectZoom&) const = default;
};

// The analysis reports regions with the origin at the lower left; the result
// has its origin at the upper left, in the unit square of the photo. Nothing
// without a record or without regions.
std::optional<kit::Rect> subjectFramingRect(const kit::ImageInfo* info);

// Scale 1 to 6 and the offset that centres the framing rectangle as far as
// the photo still covers the view; scale 1 and no offset for degenerate
// sizes or a rectangle of 0.01 or less on either side.
SubjectZoom subjectZoomTransform(const kit::Rect& rect, QSizeF imageSize, QSizeF viewSize);

} // namespace pq::ui::review
