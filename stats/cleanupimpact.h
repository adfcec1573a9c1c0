// The totals of the most recent commit, for the commit message of the
// decision rails. Kept in memory by the statistics store, never stored.
#pragma once

#include <cstdint>

#include "stats/cleanupdisposition.h"

namespace pq::stats {

struct CleanupImpact {
    std::int64_t count = 0;
    std::int64_t bytes = 0;
    std::int64_t unknownByteCount = 0;
    CleanupDisposition disposition = CleanupDisposition::deleted;

    bool operator==(const CleanupImpact&) const = default;
};

} // namespace pq::stats
