/*
 * Checks the two steps that bring a photo's subject into view. The first unites the face and
 * salient rectangles of a photo into one frame with a margin, and the second turns a frame into a
 * zoom scale and a pan. Regions come in as fractions measured from the lower left, while frames
 * are measured from the upper left, so the first step also flips the vertical axis.
 */
#include "ui/review/subjectframing.h"

#include <gtest/gtest.h>

namespace pq::ui::review {
namespace {

using kit::Rect;

// Compares two optional rectangles. The first check must end the helper on a mismatch, since the
// lines below read both values; it ends only the helper, and the calling loop goes on.
void expectRect(const std::optional<Rect>& actual, const std::optional<Rect>& expected)
{
    ASSERT_EQ(actual.has_value(), expected.has_value());
    if (!expected)
        return;
    EXPECT_NEAR(actual->x, expected->x, 1e-9);
    EXPECT_NEAR(actual->y, expected->y, 1e-9);
    EXPECT_NEAR(actual->width, expected->width, 1e-9);
    EXPECT_NEAR(actual->height, expected->height, 1e-9);
}

TEST(SubjectFramingRect, Table)
{
    struct Case {
        const char* name;
        std::vector<Rect> faces;
        std::optional<Rect> salient;
        std::optional<Rect> expected;
    };
    // For the small face, 0.12 of 0.05 is 0.006, less than the minimum margin of 0.02, so each
    // side grows by 0.02: y is 1 - 0.5 - 0.05 - 0.02 = 0.43 and the height 0.09. The face outside
    // the photo still gives a rectangle, of no size and pinned to the nearest corner, and not
    // nullopt.
    const Case cases[] = {
        {"no regions", {}, std::nullopt, std::nullopt},
        // Lower-left (0.2, 0.1) turns into upper-left y = 1 - 0.1 - 0.4 = 0.5;
        // grown by 0.12 of each side.
        {"salient only", {}, Rect{0.2, 0.1, 0.5, 0.4}, Rect{0.2 - 0.06, 0.5 - 0.048, 0.5 + 0.12, 0.4 + 0.096}},
        {"small face grows by 0.02", {Rect{0.5, 0.5, 0.05, 0.05}}, std::nullopt, Rect{0.48, 0.43, 0.09, 0.09}},
        {"face and salient united",
         {Rect{0.1, 0.7, 0.1, 0.1}},
         Rect{0.5, 0.3, 0.2, 0.2},
         // Upper-left: face (0.1, 0.2, 0.1, 0.1), salient (0.5, 0.5, 0.2, 0.2);
         // union (0.1, 0.2, 0.6, 0.5), grown by 0.072 and 0.06.
         Rect{0.1 - 0.072, 0.2 - 0.06, 0.6 + 0.144, 0.5 + 0.12}},
        {"clipped at the edges", {Rect{0.0, 0.0, 1.0, 0.5}}, std::nullopt, Rect{0.0, 0.5 - 0.06, 1.0, 0.5 + 0.06}},
        {"outside the photo clips to nothing", {Rect{3.0, 3.0, 0.1, 0.1}}, std::nullopt, Rect{1.0, 0.0, 0.0, 0.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kit::ImageInfo info;
        info.faceRects = c.faces;
        info.salientRect = c.salient;
        expectRect(subjectFramingRect(&info), c.expected);
    }
    // A photo without any analysis is passed as a null pointer and has no frame.
    expectRect(subjectFramingRect(nullptr), std::nullopt);
}

TEST(SubjectZoomTransform, Table)
{
    struct Case {
        const char* name;
        Rect rect;
        QSizeF image;
        QSizeF view;
        SubjectZoom expected;
    };
    // The scale is the smaller of the two ratios of view to subject, held to 6. The tiny subject
    // is 16 x 12 in the fitted photo and would need 50. In the clamped case the wish is (400 -
    // 250) * 2 = 300 across, cut to 200. The last three inputs are too small to divide by and give
    // no zoom and no pan.
    const Case cases[] = {
        {"whole photo", Rect{0, 0, 1, 1}, {4000, 3000}, {800, 600}, {1.0, {0, 0}}},
        // Fitted 800 x 600; subject (400, 300, 200, 150) -> scale 4, centre
        // moved by (400 - 500) * 4 and (300 - 375) * 4.
        {"centred as far as allowed", Rect{0.5, 0.5, 0.25, 0.25}, {4000, 3000}, {800, 600}, {4.0, {-400, -300}}},
        // Square photo in a wide view: fitted 600 x 600; scale 2; the
        // horizontal pan stops at (1200 - 800) / 2.
        {"pan clamped", Rect{0, 0, 0.5, 0.5}, {1000, 1000}, {800, 600}, {2.0, {200, 300}}},
        {"tiny subject zooms no further than 6", Rect{0.5, 0.5, 0.02, 0.02}, {4000, 3000}, {800, 600},
         {6.0, {(400 - 408) * 6.0, (300 - 306) * 6.0}}},
        // Fitted 800 x 100: six times as high is still the view's height,
        // so there is nothing to pan vertically.
        {"no pan along an axis the photo does not cover", Rect{0.45, 0, 0.1, 0.5}, {4000, 500}, {800, 600}, {6.0, {0, 0}}},
        {"view of 1 point", Rect{0.5, 0.5, 0.25, 0.25}, {4000, 3000}, {1, 600}, {1.0, {0, 0}}},
        {"image of 1 pixel", Rect{0.5, 0.5, 0.25, 0.25}, {4000, 1}, {800, 600}, {1.0, {0, 0}}},
        {"rectangle of 0.01", Rect{0.5, 0.5, 0.01, 0.5}, {4000, 3000}, {800, 600}, {1.0, {0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SubjectZoom zoom = subjectZoomTransform(c.rect, c.image, c.view);
        EXPECT_NEAR(zoom.scale, c.expected.scale, 1e-9);
        EXPECT_NEAR(zoom.offset.width(), c.expected.offset.width(), 1e-9);
        EXPECT_NEAR(zoom.offset.height(), c.expected.offset.height(), 1e-9);
    }
}

} // namespace
} // namespace pq::ui::review
