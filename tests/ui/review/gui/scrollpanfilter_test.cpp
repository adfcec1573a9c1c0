#include "ui/review/scrollpanfilter.h"

#include <QGuiApplication>
#include <QPointingDevice>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace pq::ui::review {
namespace {

// A 400 x 300 window whose item covers its left half.
class ScrollPanFilterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window.resize(400, 300);
        item = new QQuickItem(window.contentItem());
        item->setSize(QSizeF(200, 300));
        filter.setItem(item);
        filter.setActive(true);
        window.show();
        window.requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    QWheelEvent wheel(QPointF at, QPoint pixels, const QPointingDevice* device = QPointingDevice::primaryPointingDevice())
    {
        return QWheelEvent(at, window.mapToGlobal(at), pixels, QPoint(0, pixels.y() ? -120 : 0), Qt::NoButton,
                           Qt::NoModifier, pixels.isNull() ? Qt::NoScrollPhase : Qt::ScrollUpdate, false,
                           Qt::MouseEventNotSynthesized, device);
    }

    // Whether the window's delivery stopped at the filter, and what it panned.
    std::pair<bool, QList<QList<QVariant>>> deliver(QWheelEvent event)
    {
        QSignalSpy pans(&filter, &ScrollPanFilter::pan);
        const bool consumed = QCoreApplication::sendEvent(&window, &event) && pans.count() > 0;
        return {consumed, pans};
    }

    QQuickWindow window;
    QQuickItem* item = nullptr;
    ScrollPanFilter filter;
    QPointingDevice touchpad{QStringLiteral("touchpad"), 4711, QInputDevice::DeviceType::TouchPad,
                             QPointingDevice::PointerType::Finger, QInputDevice::Capability::Position, 2, 0};
};

TEST_F(ScrollPanFilterTest, ConsumesOnlyPreciseScrollsOverTheZoomedItemInTheActiveWindow)
{
    EXPECT_EQ(filter.watchedWindow(), &window);

    // Accepted: the raw pixel deltas go to pan().
    auto [consumed, pans] = deliver(wheel(QPointF(50, 50), QPoint(7, -3)));
    EXPECT_TRUE(consumed);
    ASSERT_EQ(pans.count(), 1);
    EXPECT_EQ(pans.front().front().toSizeF(), QSizeF(7, -3));

    // A wheel without pixel deltas (a mouse wheel) is passed on.
    EXPECT_FALSE(deliver(wheel(QPointF(50, 50), QPoint(0, 0))).first);
    // A touchpad that moved nothing worth a pan is passed on too.
    EXPECT_FALSE(deliver(wheel(QPointF(50, 50), QPoint(0, 0), &touchpad)).first);
    // Outside the item.
    EXPECT_FALSE(deliver(wheel(QPointF(300, 50), QPoint(7, -3))).first);

    // Another window's event.
    QQuickWindow other;
    QWheelEvent elsewhere = wheel(QPointF(50, 50), QPoint(7, -3));
    EXPECT_FALSE(filter.consumes(&other, elsewhere));
    EXPECT_TRUE(filter.consumes(&window, elsewhere));

    // Inactive: the photo is fitted.
    filter.setActive(false);
    EXPECT_FALSE(deliver(wheel(QPointF(50, 50), QPoint(7, -3))).first);
}

TEST_F(ScrollPanFilterTest, AWindowThatIsNotActivePassesEverythingOn)
{
    QQuickWindow other;
    other.resize(100, 100);
    other.show();
    other.requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    ASSERT_FALSE(window.isActive());
    EXPECT_FALSE(deliver(wheel(QPointF(50, 50), QPoint(7, -3))).first);
}

TEST_F(ScrollPanFilterTest, FollowsTheItemFromWindowToWindow)
{
    QQuickWindow other;
    item->setParentItem(other.contentItem());
    EXPECT_EQ(filter.watchedWindow(), &other);
    item->setParentItem(nullptr);
    EXPECT_EQ(filter.watchedWindow(), nullptr);
    EXPECT_FALSE(deliver(wheel(QPointF(50, 50), QPoint(7, -3))).first);
}

} // namespace
} // namespace pq::ui::review
