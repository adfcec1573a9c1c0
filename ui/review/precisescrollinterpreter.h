// Turns precise (trackpad) scrolling over the review screen into at most one
// command per gesture: the movement is summed until it reaches 24 points
// along one axis; a horizontal movement steps, a vertical one rates. The
// input host hands it the values of each wheel event and consumes the event
// when told to.
//
// Phases as Qt reports them: ScrollBegin starts a gesture, ScrollUpdate and
// ScrollMomentum belong to one, ScrollEnd ends the gesture or its momentum
// (ended or cancelled), NoScrollPhase is a device without phases; for those,
// a pause of 0.4 s re-arms instead.
//
// Threads: the thread of its host (the main thread); time comes from the
// injected clock.
#pragma once

#include <optional>

#include <QPointF>
#include <Qt>

#include "platform/core/clock.h"
#include "ui/review/comparekeycommand.h"

namespace pq::ui::review {

class PreciseScrollInterpreter {
public:
    // The summed movement, in points, that raises a command.
    static constexpr double scrollStep = 24.0;
    // The pause after which events without phases may raise a command again.
    static constexpr platform::Duration phaseLessIdleReArm = std::chrono::milliseconds(400);

    struct Outcome {
        // Consumed events go no further; passed ones reach the content.
        bool consumed = false;
        std::optional<StackCompareKeyCommand> command;

        bool operator==(const Outcome&) const = default;
    };

    struct Event {
        // A null pixel delta without a phase is a mouse wheel (no precise
        // deltas).
        QPointF pixelDelta;
        Qt::ScrollPhase phase = Qt::NoScrollPhase;
        // The deltas are reversed from the device's movement (natural
        // scrolling): taken as delivered; otherwise both are negated.
        bool inverted = false;
    };

    explicit PreciseScrollInterpreter(platform::Clock& clock);

    // The two switches of the screen govern which movements count.
    Outcome handle(const Event& event, bool photoNavEnabled, bool rateSwipeEnabled);
    // Clears the sums and re-arms (the host left its window).
    void reset();

    double accumX() const { return m_accumX; }
    double accumY() const { return m_accumY; }
    bool gestureConsumed() const { return m_gestureConsumed; }

private:
    void clearGesture();

    platform::Clock& m_clock;
    double m_accumX = 0.0;
    double m_accumY = 0.0;
    bool m_gestureConsumed = false;
    platform::Instant m_lastScroll{};
};

} // namespace pq::ui::review
