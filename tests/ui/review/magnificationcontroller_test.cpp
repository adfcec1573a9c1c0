#include "ui/review/magnificationcontroller.h"

#include <cmath>
#include <limits>

#include <QSignalSpy>

#include <gtest/gtest.h>

#include "reviewfixtures.h"

namespace pq::ui::review {
namespace {

using namespace testing;

// ---- The clamp ----

struct ClampCase {
    const char* name;
    QSizeF view;
    QSizeF image;
    double scale;
    QSizeF proposed;
    QSizeF expected;
};

class ClampTable : public ::testing::TestWithParam<ClampCase> {};

TEST_P(ClampTable, HoldsThePhotoEdgeAtTheViewEdge)
{
    const ClampCase& c = GetParam();
    EXPECT_EQ(MagnificationController::clampOffset(c.proposed, c.scale, c.view, c.image), c.expected) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Offsets, ClampTable,
    ::testing::Values(
        // Fitted 400 x 300; at 2 the picture is 800 x 600 in a 400 x 800 view.
        ClampCase{"wide image across", {400, 800}, {4000, 3000}, 2.0, {500, 500}, {200, 0}},
        ClampCase{"wide image back", {400, 800}, {4000, 3000}, 2.0, {-500, -30}, {-200, 0}},
        ClampCase{"inside the travel", {400, 800}, {4000, 3000}, 2.0, {120, 0}, {120, 0}},
        // Fitted 300 x 400 in a 400 x 400 view: at 3 it travels 250 across
        // and 400 down.
        ClampCase{"tall image", {400, 400}, {3000, 4000}, 3.0, {-400, 500}, {-250, 400}},
        ClampCase{"fitted never moves", {400, 800}, {4000, 3000}, 1.0, {50, 50}, {0, 0}},
        ClampCase{"below fitted never moves", {400, 800}, {4000, 3000}, 0.5, {50, 50}, {0, 0}},
        ClampCase{"view of one point passes through", {1, 800}, {4000, 3000}, 2.0, {500, 500}, {500, 500}},
        ClampCase{"flat view passes through", {400, 0.5}, {4000, 3000}, 2.0, {-9, 9}, {-9, 9}},
        // No image, or one with a zero side: the view itself is the fitted
        // size (400 x 800 at 2 travels 200 and 400).
        ClampCase{"no image", {400, 800}, {0, 0}, 2.0, {900, -900}, {200, -400}},
        ClampCase{"zero image side", {400, 800}, {4000, 0}, 2.0, {900, -900}, {200, -400}}),
    [](const auto& info) {
        std::string name = info.param.name;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

// ---- The anchor ----

TEST(PinchAnchor, UnitAnchorInsideTheSquareElseTheStartLocationElseTheCentre)
{
    const QSizeF view(400, 200);
    EXPECT_EQ(MagnificationController::anchorFor(view, QPointF(0.75, 0.25), QPointF(9, 9)), QPointF(100, -50));
    EXPECT_EQ(MagnificationController::anchorFor(view, QPointF(1, 0), QPointF(9, 9)), QPointF(200, -100));
    // Outside the unit square, or not finite: the start location, from the
    // centre.
    EXPECT_EQ(MagnificationController::anchorFor(view, QPointF(1.5, 0.5), QPointF(300, 50)), QPointF(100, -50));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(MagnificationController::anchorFor(view, QPointF(nan, 0.5), QPointF(200, 100)), QPointF(0, 0));
    EXPECT_EQ(MagnificationController::anchorFor(view, std::nullopt, QPointF(0, 0)), QPointF(-200, -100));
    // A view of a point or less: the centre.
    EXPECT_EQ(MagnificationController::anchorFor(QSizeF(1, 200), QPointF(0.9, 0.9), QPointF(5, 5)), QPointF(0, 0));
}

// ---- Gestures over a model ----

class MagnificationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Actual size is 5 in the 400-point view: the pinch's limit is 8.
        model = StackCompareModel::make(stackOf({photo("a", 1000, kit::PixelSize{2000, 1500}),
                                                 photo("b", 2000, kit::PixelSize{2000, 1500})}),
                                        kit::BrowserListFilter::everything, nullptr);
        ASSERT_TRUE(model);
        zoom.setModel(model.get());
        zoom.setImageSize(QSizeF(4000, 3000));
        zoom.setViewSize(QSizeF(400, 800));
        zoom.setAllowsPan(true);
    }

    void pinch(std::initializer_list<double> magnifications, QPointF anchor = QPointF(0, 0))
    {
        for (double m : magnifications)
            zoom.pinchChanged(m, anchor);
        zoom.pinchEnded();
    }

    std::unique_ptr<StackCompareModel> model;
    MagnificationController zoom;
};

TEST_F(MagnificationTest, PinchAtOrBelowTheFitToleranceFitsAndEndsFitted)
{
    QSignalSpy started(&zoom, &MagnificationController::pinchStarted);
    QSignalSpy snaps(&zoom, &MagnificationController::snapBackAnimated);
    zoom.pinchChanged(1.5, QPointF(0, 0));
    EXPECT_EQ(model->zoom()->scale(), 1.5);
    EXPECT_TRUE(zoom.gestureActive());
    EXPECT_TRUE(zoom.zoomed());
    // Pulled back to 1.02 within the same gesture: fitted at once.
    zoom.pinchChanged(1.02, QPointF(0, 0));
    EXPECT_EQ(model->zoom()->scale(), 1.0);
    EXPECT_EQ(model->zoom()->offset(), QSizeF(0, 0));
    zoom.pinchEnded();
    EXPECT_FALSE(zoom.gestureActive());
    EXPECT_EQ(model->zoom()->scale(), 1.0);
    EXPECT_EQ(zoom.baseScale(), 1.0);
    EXPECT_EQ(zoom.baseOffset(), QSizeF(0, 0));
    EXPECT_EQ(started.count(), 1);
    EXPECT_EQ(snaps.count(), 1);
}

TEST_F(MagnificationTest, PinchStopsAtEightAndSpreadingAgainMultipliesTheStartScale)
{
    pinch({2.0});
    ASSERT_EQ(model->zoom()->scale(), 2.0);
    // The next pinch starts from 2: total 20 would be 40, held at 8.
    zoom.pinchChanged(20.0, QPointF(0, 0));
    EXPECT_EQ(model->zoom()->scale(), 8.0);
    // Closing below the fit tolerance and spreading again: still 2 × total.
    zoom.pinchChanged(0.4, QPointF(0, 0));
    EXPECT_EQ(model->zoom()->scale(), 1.0);
    zoom.pinchChanged(1.5, QPointF(0, 0));
    EXPECT_EQ(model->zoom()->scale(), 3.0);
    zoom.pinchEnded();
    EXPECT_EQ(zoom.baseScale(), 3.0);
}

TEST_F(MagnificationTest, AnchoredPointStaysUnderTheFingersUntilTheClampHoldsIt)
{
    // The 400 x 800 view shows the photo fitted at 400 x 300.
    const QPointF anchor = zoom.pinchAnchor(QPointF(300, 400));
    ASSERT_EQ(anchor, QPointF(100, 0));
    zoom.pinchChanged(2.0, anchor);
    // The content point (100, 0) stands at 2 × 100 + offset = 100.
    EXPECT_EQ(model->zoom()->offset(), QSizeF(-100, 0));
    zoom.pinchChanged(3.0, anchor);
    EXPECT_EQ(model->zoom()->offset(), QSizeF(-200, 0));
    zoom.pinchEnded();

    // A second pinch about the same spot starts from 3 and keeps it there.
    zoom.pinchChanged(2.0, anchor);
    EXPECT_EQ(model->zoom()->scale(), 6.0);
    EXPECT_EQ(model->zoom()->offset(), QSizeF(-500, 0));
    zoom.pinchEnded();

    // Anchored above the photo, the photo would leave the view's edge: at 2
    // it is 600 high in an 800-point view and may not move down at all.
    model->zoom()->resetZoom();
    const QPointF above = zoom.pinchAnchor(QPointF(200, 50));
    ASSERT_EQ(above, QPointF(0, -350));
    zoom.pinchChanged(2.0, above);
    EXPECT_EQ(model->zoom()->offset(), QSizeF(0, 0));
    zoom.pinchEnded();
}

TEST_F(MagnificationTest, AfterAnyPinchTheScaleIsOneOrAboveTheTolerance)
{
    for (double m : {0.5, 0.99, 1.0, 1.01, 1.02, 1.021, 1.5, 3.0, 9.0, 100.0}) {
        model->zoom()->resetZoom();
        pinch({m});
        const double s = model->zoom()->scale();
        EXPECT_TRUE(s == 1.0 || s > MagnificationController::fitEpsilon) << m << " -> " << s;
        EXPECT_LE(s, MagnificationController::maxScale);
        if (s == 1.0) {
            EXPECT_EQ(model->zoom()->offset(), QSizeF(0, 0));
        }
    }
}

TEST_F(MagnificationTest, DragPansOnlyAZoomedPhotoAndAPinchDuringItStartsNothing)
{
    QSignalSpy started(&zoom, &MagnificationController::pinchStarted);
    // Fitted: the drag moves nothing and starts no gesture.
    zoom.dragChanged(QSizeF(50, 0));
    EXPECT_FALSE(zoom.gestureActive());
    EXPECT_EQ(model->zoom()->offset(), QSizeF(0, 0));
    zoom.dragEnded();

    pinch({2.0});
    ASSERT_EQ(started.count(), 1);
    zoom.dragChanged(QSizeF(150, 40));
    EXPECT_TRUE(zoom.gestureActive());
    EXPECT_EQ(model->zoom()->offset(), QSizeF(150, 0));
    zoom.dragChanged(QSizeF(300, 40));
    EXPECT_EQ(model->zoom()->offset(), QSizeF(200, 0));
    // A pinch joining the drag is no new gesture.
    zoom.pinchChanged(1.0, QPointF(0, 0));
    EXPECT_EQ(started.count(), 1);
    zoom.pinchEnded();
    zoom.dragEnded();
    EXPECT_FALSE(zoom.gestureActive());
}

TEST_F(MagnificationTest, DragTakesPartWhilePanningIsAllowedOrAGestureRuns)
{
    zoom.setAllowsPan(false);
    EXPECT_FALSE(zoom.dragParticipates());
    zoom.pinchChanged(2.0, QPointF(0, 0));
    EXPECT_TRUE(zoom.dragParticipates());
    zoom.pinchEnded();
    EXPECT_FALSE(zoom.dragParticipates());
    zoom.setAllowsPan(true);
    EXPECT_TRUE(zoom.dragParticipates());
}

TEST_F(MagnificationTest, OutsideZoomChangesBecomeTheBaseExceptDuringAGesture)
{
    model->zoom()->setZoom(3.0, QSizeF(50, 0));
    EXPECT_EQ(zoom.baseScale(), 3.0);
    EXPECT_EQ(zoom.baseOffset(), QSizeF(50, 0));
    zoom.dragChanged(QSizeF(10, 0));
    ASSERT_TRUE(zoom.gestureActive());
    model->zoom()->setZoom(4.0, QSizeF(0, 0));
    EXPECT_EQ(zoom.baseScale(), 3.0);
    EXPECT_EQ(zoom.baseOffset(), QSizeF(50, 0));
    zoom.dragEnded();
}

TEST_F(MagnificationTest, ResizingWhileZoomedPullsTheOffsetBackButWaitsForAGesture)
{
    pinch({2.0});
    zoom.dragChanged(QSizeF(200, 0));
    zoom.dragEnded();
    ASSERT_EQ(model->zoom()->offset(), QSizeF(200, 0));
    // Narrower: a 300-point view fits 300 x 225, at 2 it travels 150.
    zoom.setViewSize(QSizeF(300, 800));
    EXPECT_EQ(model->zoom()->offset(), QSizeF(150, 0));
    EXPECT_EQ(zoom.baseOffset(), QSizeF(150, 0));

    // During a gesture the re-clamp waits.
    zoom.dragChanged(QSizeF(0, 0));
    zoom.setViewSize(QSizeF(200, 800));
    EXPECT_EQ(model->zoom()->offset(), QSizeF(150, 0));
    zoom.dragEnded();

    // The drag's end does not re-clamp; a new image size does: a 1 x 4
    // image fits the 200 x 800 view exactly and at 2 travels 100.
    EXPECT_EQ(model->zoom()->offset(), QSizeF(150, 0));
    zoom.setImageSize(QSizeF(1000, 4000));
    EXPECT_EQ(model->zoom()->offset(), QSizeF(100, 0));
}

TEST_F(MagnificationTest, ScrollPanMovesByTheDeltaWithinTheClamp)
{
    pinch({2.0});
    zoom.scrollPan(QSizeF(30, 20));
    EXPECT_EQ(model->zoom()->offset(), QSizeF(30, 0));
    EXPECT_EQ(zoom.baseOffset(), QSizeF(30, 0));
    zoom.scrollPan(QSizeF(500, 0));
    EXPECT_EQ(model->zoom()->offset(), QSizeF(200, 0));
}

// ---- Zooming with a mouse ----

// The photo point under a view point (from the view's centre), in fitted
// coordinates, for the model's zoom.
QPointF photoPointUnder(const StackCompareZoom& zoom, QPointF fromCentre)
{
    return QPointF((fromCentre.x() - zoom.offset().width()) / zoom.scale(),
                   (fromCentre.y() - zoom.offset().height()) / zoom.scale());
}

TEST_F(MagnificationTest, WheelWithCtrlZoomsAboutThePointerStopsAtActualSizeAndGoesBackToTheFit)
{
    // The 400 x 800 view fits the photo at 400 x 300; actual size is 5.
    const QPointF pointer(300, 450);
    const QPointF fromCentre = pointer - QPointF(200, 400);
    const QPointF under = photoPointUnder(*model->zoom(), fromCentre);
    ASSERT_DOUBLE_EQ(model->zoom()->actualScale(), 5.0);
    std::vector<double> scales;
    for (int notch = 0; notch < 12; ++notch) {
        zoom.wheelZoom(120, pointer);
        const double s = model->zoom()->scale();
        scales.push_back(s);
        // Once the clamp lets the photo go that far (its 400 x 300 fitted
        // size scaled travels (400 s - 400) / 2 across and (300 s - 800) / 2
        // down), the photo point first under the pointer is under it again,
        // however far the wheel went: at actual size among others.
        const bool free = std::abs(fromCentre.x() - s * under.x()) <= (400 * s - 400) / 2
            && std::abs(fromCentre.y() - s * under.y()) <= (300 * s - 800) / 2;
        if (free || s == 5.0) {
            const QPointF now = photoPointUnder(*model->zoom(), fromCentre);
            EXPECT_NEAR(now.x(), under.x(), 1e-9) << notch;
            EXPECT_NEAR(now.y(), under.y(), 1e-9) << notch;
        }
    }
    // 1.25, 1.5625, 1.953 … one notch lands on 5 exactly, later ones go on
    // to the limit of 8.
    EXPECT_NE(std::find(scales.begin(), scales.end(), 5.0), scales.end());
    EXPECT_EQ(scales.back(), 8.0);
    EXPECT_TRUE(std::is_sorted(scales.begin(), scales.end()));
    for (int notch = 0; notch < 20; ++notch)
        zoom.wheelZoom(-120, pointer);
    EXPECT_EQ(model->zoom()->scale(), 1.0);
    EXPECT_EQ(model->zoom()->offset(), QSizeF(0, 0));
}

TEST_F(MagnificationTest, DoubleClickGoesToActualSizeCentredOnTheClickAndBackToTheFit)
{
    // A point right of the middle, inside the 400 x 300 fitted photo.
    const QPointF click(260, 380);
    const QPointF under = photoPointUnder(*model->zoom(), click - QPointF(200, 400));
    zoom.toggleActualSize(click);
    EXPECT_DOUBLE_EQ(model->zoom()->scale(), 5.0);
    EXPECT_TRUE(model->zoom()->isActualSize());
    // The clicked point now stands in the middle of the view.
    const QPointF middle = photoPointUnder(*model->zoom(), QPointF(0, 0));
    EXPECT_NEAR(middle.x(), under.x(), 1e-9);
    EXPECT_NEAR(middle.y(), under.y(), 1e-9);
    zoom.toggleActualSize(click);
    EXPECT_EQ(model->zoom()->scale(), 1.0);
    EXPECT_EQ(model->zoom()->offset(), QSizeF(0, 0));
}

TEST_F(MagnificationTest, ActualSizeCountsDevicePixelsAndRaisesTheLimitBeyondEight)
{
    zoom.setDevicePixelRatio(2.0);
    EXPECT_DOUBLE_EQ(model->zoom()->actualScale(), 2.5);
    EXPECT_EQ(model->zoom()->maximumScale(), 8.0);

    // A 50-megapixel photo: actual size is 21.6 in the 400-point view.
    auto big = StackCompareModel::make(stackOf({photo("big", 1000, kit::PixelSize{8640, 5760})}),
                                       kit::BrowserListFilter::everything, nullptr);
    MagnificationController bigZoom;
    bigZoom.setModel(big.get());
    bigZoom.setImageSize(QSizeF(1024, 683));
    bigZoom.setViewSize(QSizeF(400, 800));
    bigZoom.setAllowsPan(true);
    EXPECT_DOUBLE_EQ(big->zoom()->actualScale(), 21.6);
    EXPECT_DOUBLE_EQ(big->zoom()->maximumScale(), 21.6);
    bigZoom.pinchChanged(100.0, QPointF(0, 0));
    bigZoom.pinchEnded();
    EXPECT_DOUBLE_EQ(big->zoom()->scale(), 21.6);
    big->zoom()->resetZoom();
    bigZoom.toggleActualSize(QPointF(200, 400));
    EXPECT_DOUBLE_EQ(big->zoom()->scale(), 21.6);
}

TEST_F(MagnificationTest, NoMouseZoomDuringAPinch)
{
    zoom.pinchChanged(2.0, QPointF(0, 0));
    zoom.wheelZoom(120, QPointF(200, 400));
    zoom.toggleActualSize(QPointF(200, 400));
    EXPECT_EQ(model->zoom()->scale(), 2.0);
    zoom.pinchEnded();
}

TEST_F(MagnificationTest, ZoomedFollowsTheModel)
{
    QSignalSpy zoomed(&zoom, &MagnificationController::zoomedChanged);
    model->zoom()->setScale(1.02);
    EXPECT_FALSE(zoom.zoomed());
    EXPECT_EQ(zoomed.count(), 0);
    model->zoom()->setScale(1.03);
    EXPECT_TRUE(zoom.zoomed());
    EXPECT_EQ(zoomed.count(), 1);
    model->zoom()->resetZoom();
    EXPECT_FALSE(zoom.zoomed());
    EXPECT_EQ(zoomed.count(), 2);
}

} // namespace
} // namespace pq::ui::review
