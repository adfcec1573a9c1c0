/*
 * Checks the pure layout rules of the compare screen's centre: how many grid columns fit a width,
 * and which layer, grid and plate show for a given state. Both parts are tables of inputs and
 * expected results, run through functions that depend on their arguments alone. One further test
 * reads the column result through CompareCenterLayout, which repackages it as a map for QML.
 */
#include "ui/review/comparecenterlayout.h"

#include <gtest/gtest.h>

namespace pq::ui::review {
namespace {

struct ColumnsCase {
    double width;
    GridColumns expected;
};

// The expected numbers follow from a minimum of 130, a gap of 8 and a maximum of 220. The count is
// the whole part of (width + 8) / 138, but at least 1. For 500 that is 508 / 138, so 3 columns,
// and the two gaps leave (500 - 16) / 3 for each. For 267 it is 1, because two columns need 130 +
// 8 + 130 = 268.
TEST(AdaptiveGridColumns, FitAsManyAsTheMinimumAllowsAndShareOutTheRestUpToTheMaximum)
{
    const ColumnsCase cases[] = {
        {-10, {1, 0}},
        {0, {1, 0}},
        // Narrower than one column: one column as wide as the space.
        {100, {1, 100}},
        {130, {1, 130}},
        // One column, capped; the view centres it.
        {267, {1, 220}},
        // Two columns of the minimum with 8 between them.
        {268, {2, 130}},
        {500, {3, (500.0 - 16.0) / 3.0}},
        // 900 wide, 12 each side taken off: 876 holds six.
        {876, {6, (876.0 - 40.0) / 6.0}},
        {1000, {7, 136}},
    };
    for (const ColumnsCase& c : cases) {
        const GridColumns got = adaptiveGridColumns(c.width);
        EXPECT_EQ(got.count, c.expected.count) << c.width;
        EXPECT_DOUBLE_EQ(got.width, c.expected.width) << c.width;
        EXPECT_GE(got.width, 0.0);
        EXPECT_LE(got.width, gridColumnMaximum);
        // The columns and their gaps must fit the space. Zero and negative widths are left out,
        // because a count of 1 with width 0 cannot fit into -10. The 1e-9 allows for rounding
        // where the width is divided by 3 or 6.
        if (c.width > 0) {
            EXPECT_LE(got.count * got.width + (got.count - 1) * gridSpacing, c.width + 1e-9) << c.width;
        }
    }
}

// The map's keys are plain strings, so renaming "count" or "width" would still compile, and a
// reader of the old key would get an empty value.
TEST(AdaptiveGridColumns, TheSingletonHandsQmlCountAndWidth)
{
    CompareCenterLayout layout;
    const QVariantMap columns = layout.gridColumns(268);
    EXPECT_EQ(columns.value(QStringLiteral("count")).toInt(), 2);
    EXPECT_DOUBLE_EQ(columns.value(QStringLiteral("width")).toDouble(), 130.0);
}

// One state with the three answers that have to agree about it. Rows that stop before the last
// state field leave it at its default, which here means no photo waits behind the slide.
struct LayerCase {
    const char* name;
    CenterState state;
    CenterPhotoLayer layer;
    bool grid;
    bool plate;
};

TEST(CenterLayers, FollowTheSlideTheFocusTheFinishAndTheMode)
{
    // slide, focus, finished, members, grid mode, undecided, a photo behind
    // the slide
    const LayerCase cases[] = {
        {"slide shows the next photo", {true, false, false, true, false, true, true}, CenterPhotoLayer::pane, false,
         false},
        {"single photo", {false, true, false, true, false, true}, CenterPhotoLayer::pane, false, true},
        {"grid keeps the hidden pane", {false, true, false, true, true, true}, CenterPhotoLayer::pane, true, false},
        {"slide without a next photo shows the canvas", {true, false, false, true, false, true}, CenterPhotoLayer::canvas, false, false},
        {"slide of the last photo", {true, false, true, true, false, false}, CenterPhotoLayer::canvas, false, false},
        {"finished waits on the panel", {false, false, true, true, false, false}, CenterPhotoLayer::statusPanel,
         false, false},
        {"finished in the grid", {false, false, true, true, true, false}, CenterPhotoLayer::statusPanel, false,
         false},
        {"grid without a focus", {false, false, false, true, true, true}, CenterPhotoLayer::none, true, false},
        {"no members", {false, false, true, false, false, false}, CenterPhotoLayer::canvas, false, false},
        {"nothing focused in single photo", {false, false, false, true, false, true}, CenterPhotoLayer::canvas,
         false, false},
    };
    // The rows also fix which condition wins. A running slide beats the finished state, so the
    // last photo slides over the canvas and not over the status panel. Having no members beats
    // finished as well. The plate shows in just one row, for a focused photo outside grid mode
    // with no slide running.
    for (const LayerCase& c : cases) {
        EXPECT_EQ(centerPhotoLayer(c.state), c.layer) << c.name;
        EXPECT_EQ(centerGridLayerShown(c.state), c.grid) << c.name;
        EXPECT_EQ(singlePhotoPlateShown(c.state), c.plate) << c.name;
    }
    // EXPECT_STREQ compares the characters; comparing the two pointers would depend on how the
    // literals are stored.
    EXPECT_STREQ(centerPhotoLayerName(CenterPhotoLayer::statusPanel), "statusPanel");
    EXPECT_STREQ(centerPhotoLayerName(CenterPhotoLayer::canvas), "canvas");
}

} // namespace
} // namespace pq::ui::review
