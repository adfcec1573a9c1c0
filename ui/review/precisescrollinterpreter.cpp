#include "ui/review/precisescrollinterpreter.h"

#include <cmath>

namespace pq::ui::review {

namespace {

constexpr double kMinDelta = 0.2;
// With rating off, a scroll this much more vertical than horizontal stays an
// ordinary scroll of the content.
constexpr double kVerticalPassRatio = 1.2;
// With one direction off, a movement this clearly along the other axis
// forgets the sum of the first.
constexpr double kForgetRatio = 1.5;

} // namespace

PreciseScrollInterpreter::PreciseScrollInterpreter(platform::Clock& clock)
    : m_clock(clock)
{
}

void PreciseScrollInterpreter::clearGesture()
{
    m_accumX = 0.0;
    m_accumY = 0.0;
    m_gestureConsumed = false;
}

void PreciseScrollInterpreter::reset()
{
    clearGesture();
}

PreciseScrollInterpreter::Outcome PreciseScrollInterpreter::handle(const Event& event, bool photoNavEnabled,
                                                                   bool rateSwipeEnabled)
{
    using C = StackCompareKeyCommand;
    const Outcome pass{false, std::nullopt};
    const Outcome swallow{true, std::nullopt};

    if (!photoNavEnabled && !rateSwipeEnabled)
        return pass;
    // Only precise devices report phases, and the event that ends a gesture
    // often carries no movement at all: it must still end the gesture.
    if (event.pixelDelta.isNull() && event.phase == Qt::NoScrollPhase)
        return pass;

    const platform::Instant now = m_clock.now();
    const bool inGesture = event.phase != Qt::NoScrollPhase;
    if (event.phase == Qt::ScrollBegin)
        clearGesture();
    if (event.phase == Qt::ScrollEnd) {
        clearGesture();
        return pass;
    }

    double dx = event.pixelDelta.x();
    double dy = event.pixelDelta.y();
    if (!event.inverted) {
        dx = -dx;
        dy = -dy;
    }
    if (std::abs(dx) <= kMinDelta && std::abs(dy) <= kMinDelta)
        return pass;
    if (!rateSwipeEnabled && std::abs(dx) * kVerticalPassRatio < std::abs(dy))
        return pass;

    if (m_gestureConsumed) {
        if (inGesture || now - m_lastScroll < phaseLessIdleReArm) {
            m_lastScroll = now;
            return swallow;
        }
        clearGesture();
    }

    m_lastScroll = now;
    m_accumX += dx;
    m_accumY += dy;
    const double ax = std::abs(m_accumX);
    const double ay = std::abs(m_accumY);
    if (ax < scrollStep && ay < scrollStep)
        return swallow;

    const bool horizontal = rateSwipeEnabled ? ay <= ax : ay * 0.5 <= ax;
    if (horizontal) {
        if (!photoNavEnabled) {
            if (ay * kForgetRatio < ax)
                m_accumX = 0.0;
            return pass;
        }
        const double sum = m_accumX;
        m_gestureConsumed = true;
        m_accumX = 0.0;
        m_accumY = 0.0;
        return Outcome{true, sum > 0 ? C::SwipePrevious : C::SwipeNext};
    }
    if (!rateSwipeEnabled) {
        if (ax * kForgetRatio < ay)
            m_accumY = 0.0;
        return pass;
    }
    const double sum = m_accumY;
    m_gestureConsumed = true;
    m_accumX = 0.0;
    m_accumY = 0.0;
    return Outcome{true, sum > 0 ? C::Reject : C::Keep};
}

} // namespace pq::ui::review
