// One scanned group in the dedup cache: its photos and duplicate stacks by
// primary identity key, with the date range and scope hint it was cached
// under. A plain value.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "kit/date.h"
#include "storage/dedup/cachedstack.h"
#include "storage/dedup/identitykeys.h"

namespace pq::storage {

struct CachedGroup {
    std::string groupKey;
    // Carried, never interpreted.
    std::optional<std::string> scopeHint;
    kit::Date startDate;
    kit::Date endDate;
    // In the group's order.
    std::vector<std::string> memberIds;
    std::vector<CachedStack> stacks;
    std::optional<kit::Date> updatedAt;

    // Whether this system could have written the group: every stack's
    // recoverable count at least 0 and its recommended photos among its
    // members, every identifier plausible (isPlausibleIdentityKey). A group
    // that is not comes from a damaged or forged file and is never used.
    bool isSound() const;

    // Memberwise; texts by canonical equivalence, instants exactly.
    bool operator==(const CachedGroup& other) const;
};

} // namespace pq::storage
