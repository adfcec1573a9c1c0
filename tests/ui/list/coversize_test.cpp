/*
 * Tables of cases pin how a zoom becomes a cover's side in points, and how zoom and row count
 * together give the pixels to decode.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "ui/list/coversize.h"

using namespace pq::ui::list;

TEST(CoverSize, SideInPoints)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double zoom;
        double expected;
    };
    // The side runs linearly from 28 at zoom 0 to 264 at zoom 1, so 0.5 gives 28 + 0.5 * 236 =
    // 146. Zooms outside clamp to the nearer end; NaN counts as 0.
    for (const Case& c : std::vector<Case>{{3.0 / 59, 40}, {0, 28}, {0.5, 146}, {1, 264}, {2, 264}, {-0.1, 28},
                                           {nan, 28}, {std::numeric_limits<double>::infinity(), 264}})
        EXPECT_DOUBLE_EQ(coverSidePoints(c.zoom), c.expected) << c.zoom;
}

TEST(CoverSize, DecodePixelsShrinkWithTheNumberOfRows)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double zoom;
        std::size_t rows;
        double expected;
    };
    // The pixels are twice the side, capped at 320 up to 40 rows, 160 up to 80 and 96 beyond: zoom
    // 0.2 gives 2 * 75.2 = 150.4, under its cap.
    const std::vector<Case> cases{
        {3.0 / 59, 30, 80}, {0.5, 50, 160}, {1, 100, 96},  {-1, 10, 56},  {nan, 10, 56},  {nan, 200, 56},
        {1, 40, 320},       {1, 41, 160},   {1, 80, 160},  {1, 81, 96},   {0.2, 20, 150.4}, {0, 0, 56},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(coverDecodePixels(c.zoom, c.rows), c.expected) << c.zoom << " with " << c.rows << " rows";
}
