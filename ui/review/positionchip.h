// The position control in the compare screen's header: where the focused
// photo stands among the undecided ones; CompareDetails makes it.
//
// Threads: a plain value, any thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <QString>

namespace pq::ui::review {

// The label of the header's position control: one dot per undecided photo
// while there are few, else "3 of 20".
struct PositionChip {
    static constexpr int maxDots = 12;

    struct Dot {
        std::string uri;
        bool focused = false;
        bool operator==(const Dot&) const = default;
    };

    // Empty when the text is shown.
    std::vector<Dot> dots;
    // Empty when the dots are shown.
    QString text;

    bool showsDots() const { return text.isEmpty(); }

    // `railURIs` are the undecided photos; `focusedPosition` the focused
    // one's place among them.
    static PositionChip make(const std::vector<std::string>& railURIs, std::optional<int> focusedPosition,
                             const std::string& focusedURI);
};

} // namespace pq::ui::review
