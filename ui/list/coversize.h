// The size of the cover photos of the browser list's rows, from the stored
// list zoom (0 to 1): their side on screen in points, and the size in pixels
// at which their thumbnails are requested, smaller when many rows are shown.
//
// Pure: any thread.
#pragma once

#include <cstddef>

namespace pq::ui::list {

// 28 + 236 × min(zoom, 1); 28 below 0 and for a zoom that is not a number.
// The default zoom 3/59 gives 40.
double coverSidePoints(double zoom);

// Twice the side at most 320, at most 160 with 41 to 80 rows shown and at
// most 96 with 81 or more; 56 below 0 and for a zoom that is not a number.
// The default zoom gives 80.
double coverDecodePixels(double zoom, std::size_t shownRows);

} // namespace pq::ui::list
