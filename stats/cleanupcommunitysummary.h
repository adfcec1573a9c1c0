// The community totals that the statistics server computes over everyone who
// shares. Shown on the statistics screen; never stored.
#pragma once

#include <cstdint>
#include <optional>

#include "kit/date.h"

namespace pq::stats {

struct CleanupCommunitySummary {
    std::int64_t photosRemoved = 0;
    std::int64_t bytesSaved = 0;
    // None when the server did not say.
    std::optional<kit::Date> updatedAt;
    bool operator==(const CleanupCommunitySummary&) const = default;
};

} // namespace pq::stats
