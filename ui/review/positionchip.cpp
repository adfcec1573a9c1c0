/*
 * Marks the focused photo by its URI while dots are shown, and by its position once the text takes
 * over.
 */
#include "ui/review/positionchip.h"

namespace pq::ui::review {

PositionChip PositionChip::make(const std::vector<std::string>& railURIs, std::optional<int> focusedPosition,
                                const std::string& focusedURI)
{
    PositionChip chip;
    const int count = int(railURIs.size());
    if (count <= maxDots) {
        chip.dots.reserve(railURIs.size());
        for (const std::string& uri : railURIs)
            chip.dots.push_back({uri, !focusedURI.empty() && uri == focusedURI});
        return chip;
    }
    // Positions count from zero, so 2 among 20 photos reads "3 of 20"; a missing position reads as
    // the first.
    chip.text = QStringLiteral("%1 of %2").arg(focusedPosition.value_or(0) + 1).arg(count);
    return chip;
}

} // namespace pq::ui::review
