// Limits of the background scan shared by the scan loop and the texts that
// explain it.
#pragma once

namespace pq::session {

// Groups the background scan analyses after a start before it pauses until
// the user continues.
inline constexpr int backgroundScanStartupCap = 20;

} // namespace pq::session
