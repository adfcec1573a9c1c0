// The latest decision of one photo, held in memory per uri. A withdrawn
// decision stays as a tombstone so that the withdrawal wins over older
// copies on other machines.
//
// Threads: a plain value.
#pragma once

#include <cstdint>
#include <string>

#include "decisions/decisionidentity.h"
#include "decisions/rating.h"
#include "kit/date.h"

namespace pq::decisions {

struct LiveAssetDecision {
    DecisionIdentity identity;
    // A rating this build does not know is carried unchanged.
    DecisionRating rating;
    // Larger is later on the machine that made it.
    std::uint64_t seq = 0;
    kit::Date updatedAt;
    std::string updatedByDeviceId;
    bool tombstone = false;

    bool operator==(const LiveAssetDecision&) const = default;
};

} // namespace pq::decisions
