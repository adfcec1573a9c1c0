// Limits of the background scan shared by the scan loop and the texts that
// explain it.
#pragma once

#include <cstdint>
#include <string_view>

namespace pq::session {

// Groups the background scan analyses after a start before it pauses until
// the user continues.
inline constexpr int backgroundScanStartupCap = 20;

// Larger groups are left to the user: the background scan passes them over.
inline constexpr std::int64_t backgroundScanMaxGroupSize = 200;

// Groups of photos without a known place or camera are not scanned by
// themselves.
inline bool isBackgroundScannableGroupID(std::string_view id)
{
    constexpr std::string_view none = ":none";
    if (id.find(":unknown") != std::string_view::npos)
        return false;
    return !(id.size() >= none.size() && id.substr(id.size() - none.size()) == none);
}

} // namespace pq::session
