// How many committed photos of one person of the photo library were sent
// away, and when the last went. A plain value, any thread.
#pragma once

#include <cstdint>
#include <string>

#include "kit/date.h"

namespace pq::stats {

struct DeletedPersonStat {
    std::string personLocalID;
    std::int64_t deletedCount = 0;
    kit::Date lastDeletedAt;
    bool operator==(const DeletedPersonStat&) const = default;
};

} // namespace pq::stats
