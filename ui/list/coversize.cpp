/*
 * Turns the stored zoom into a cover's side and its decode size, both growing linearly with the
 * zoom up to 1, with bad input caught separately in each function.
 */
#include "ui/list/coversize.h"

#include <algorithm>
#include <cmath>

namespace pq::ui::list {

namespace {

constexpr double kBaseSide = 28;
constexpr double kSideRange = 236;
constexpr double kSmallestDecode = 56;
constexpr double kLargestDecode = 320;

// A stored zoom that is not a number would spread NaN into every size.
bool belowRange(double zoom)
{
    return std::isnan(zoom) || zoom < 0;
}

} // namespace

double coverSidePoints(double zoom)
{
    if (belowRange(zoom))
        return kBaseSide;
    return kBaseSide + kSideRange * std::min(zoom, 1.0);
}

double coverDecodePixels(double zoom, std::size_t shownRows)
{
    // At zoom 0.5 the side is 146, so 292 pixels; at 1 twice 264 is 528, cut to 320. The row
    // limits below only ever lower this.
    double size = belowRange(zoom) ? kSmallestDecode
                                   : std::min(2 * (std::min(zoom, 1.0) * kSideRange + kBaseSide), kLargestDecode);
    if (shownRows >= 81)
        size = std::min(size, 96.0);
    else if (shownRows >= 41)
        size = std::min(size, 160.0);
    return size;
}

} // namespace pq::ui::list
