// How the review screen shows a stack: every photo at once (grid) or one
// photo at a time (flip). Stored by raw value (the case name). A plain value.
#pragma once

#include <optional>
#include <string_view>

namespace pq::ui::review {

enum class StackCenterMode { grid, flip };

inline constexpr std::string_view rawValue(StackCenterMode mode)
{
    return mode == StackCenterMode::grid ? "grid" : "flip";
}

inline constexpr std::optional<StackCenterMode> stackCenterModeFromRaw(std::string_view raw)
{
    if (raw == "grid")
        return StackCenterMode::grid;
    if (raw == "flip")
        return StackCenterMode::flip;
    return std::nullopt;
}

} // namespace pq::ui::review
