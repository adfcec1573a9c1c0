/*
 * Computes a zoom in two steps: the regions of a photo are united, padded and clipped into one
 * rectangle in fractions of the photo, and that rectangle is then turned into a scale and pan for
 * a view. The second step fits the photo into the view first, since the fractions refer to the
 * photo and not to the view around it.
 */
#include "ui/review/subjectframing.h"

#include <algorithm>
#include <vector>

namespace pq::ui::review {

namespace {

constexpr double kGrowFraction = 0.12;
constexpr double kMinGrow = 0.02;
constexpr double kMinSide = 0.01;
constexpr double kMinScale = 1.0;
constexpr double kMaxScale = 6.0;

kit::Rect flippedToUpperLeft(const kit::Rect& r)
{
    // The top edge sits at y + height from below: y 0.1 with height 0.3 gives 1 - 0.1 - 0.3 = 0.6
    // from above.
    return kit::Rect{r.x, 1.0 - r.y - r.height, r.width, r.height};
}

} // namespace

std::optional<kit::Rect> subjectFramingRect(const kit::ImageInfo* info)
{
    if (!info)
        return std::nullopt;
    std::optional<kit::Rect> united;
    auto add = [&](const kit::Rect& region) {
        const kit::Rect r = flippedToUpperLeft(region);
        united = united ? united->united(r) : r;
    };
    for (const kit::Rect& face : info->faceRects)
        add(face);
    if (info->salientRect)
        add(*info->salientRect);
    if (!united)
        return std::nullopt;

    // Padding is per side, with a floor for small regions: width 0.5 grows by 0.06 left and right,
    // width 0.1 by 0.02 rather than 0.012.
    const double dx = std::max(kGrowFraction * united->width, kMinGrow);
    const double dy = std::max(kGrowFraction * united->height, kMinGrow);
    const double left = std::clamp(united->x - dx, 0.0, 1.0);
    const double top = std::clamp(united->y - dy, 0.0, 1.0);
    const double right = std::clamp(united->x + united->width + dx, 0.0, 1.0);
    const double bottom = std::clamp(united->y + united->height + dy, 0.0, 1.0);
    // Regions wholly outside the photo clip to nothing rather than to a
    // negative size.
    return kit::Rect{left, top, std::max(right - left, 0.0), std::max(bottom - top, 0.0)};
}

SubjectZoom subjectZoomTransform(const kit::Rect& r, QSizeF imageSize, QSizeF viewSize)
{
    const double iw = imageSize.width();
    const double ih = imageSize.height();
    const double vw = viewSize.width();
    const double vh = viewSize.height();
    // The negated form also sends NaN sizes to the default zoom.
    if (!(iw > 1 && ih > 1 && vw > 1 && vh > 1 && r.width > kMinSide && r.height > kMinSide))
        return {};

    const double a = iw / ih;
    const double v = vw / vh;
    const double fw = v < a ? vw : a * vh;
    const double fh = v < a ? vw / a : vh;

    const double sx = fw * r.x;
    const double sy = fh * r.y;
    const double sw = fw * r.width;
    const double sh = fh * r.height;

    // A 1000 x 1000 view fits a 3:2 photo at 1000 x 667; a subject 200 x 200 in it gives scale 5.
    const double scale = std::clamp(std::min(vw / std::max(sw, 1.0), vh / std::max(sh, 1.0)), kMinScale, kMaxScale);
    // Half the overhang is the furthest the photo can move and still cover the view; without
    // overhang the axis stays centred.
    const double mx = std::max((scale * fw - vw) / 2, 0.0);
    const double my = std::max((scale * fh - vh) / 2, 0.0);
    const double ox = std::clamp((fw / 2 - (sx + sw / 2)) * scale, -mx, mx);
    const double oy = std::clamp((fh / 2 - (sy + sh / 2)) * scale, -my, my);
    return SubjectZoom{scale, QSizeF(ox, oy)};
}

} // namespace pq::ui::review
