// The latest decision of one photo, held in memory per uri. A withdrawn
// decision stays as a tombstone so that the withdrawal wins over older
// copies on other machines.
//
// Threads: a plain value.
#pragma once

#include <cstdint>
#include <string>

#include "decisions/decisionidentity.h"
#include "kit/date.h"

namespace pq::decisions {

struct LiveAssetDecision {
    DecisionIdentity identity;
    // -1 reject, 0 keep, 1 keep and favourite; a value read from a file is
    // carried unchanged.
    int rating = 0;
    // Larger is later on the machine that made it.
    std::uint64_t seq = 0;
    kit::Date updatedAt;
    std::string updatedByDeviceId;
    bool tombstone = false;

    bool operator==(const LiveAssetDecision&) const = default;
};

} // namespace pq::decisions
