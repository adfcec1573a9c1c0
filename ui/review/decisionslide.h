// The photo that slides out of the picture after a rating in single-photo
// mode: down for a reject, up for a keep or a favourite, from where the photo
// stood when it was rated, fading as it goes, over the photo that comes next. The view draws it from the
// progress (0 to 1) with the two pure functions below.
//
// A plain value, any thread.
#pragma once

#include <optional>

#include <QSizeF>
#include <QString>

#include "sources/contracts/dedupasset.h"

namespace pq::ui::review {

struct DecisionSlide {
    enum class Direction { down, up };

    sources::DedupAssetRef asset;
    Direction direction = Direction::down;
    // The photo's offset when it was rated: the drag's, or zero.
    QSizeF startOffset;
    // The picture the photo's pane had already loaded; none: a thumbnail.
    std::optional<QString> imageSource;
    // The photo that comes into view behind it, focused when the slide
    // ends; null when no photo of the stack is left undecided.
    sources::DedupAssetRef upcoming;

    static Direction directionFor(decisions::Rating rating)
    {
        return rating == decisions::Rating::Reject ? Direction::down : Direction::up;
    }

    // The vertical offset in an area `areaHeight` high: from the start
    // offset's height to 1.05 area heights below (down) or above (up).
    static double offsetY(double startHeight, double progress, double areaHeight, Direction direction)
    {
        const double travel = direction == Direction::down ? 1.05 : -1.05;
        return startHeight + progress * (travel * areaHeight - startHeight);
    }

    // Fades to 75 % at the end.
    static double opacity(double progress) { return 1.0 - 0.25 * progress; }
};

} // namespace pq::ui::review
