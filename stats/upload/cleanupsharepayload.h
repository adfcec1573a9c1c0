// What one upload sends: the totals of one removed event with the
// contributor id, but never the count of photos of unknown size. And the
// server's community summary as it arrives.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "kit/date.h"
#include "stats/cleanupbucket.h"
#include "stats/cleanupcommunitysummary.h"
#include "stats/cleanupdisposition.h"
#include "stats/cleanupevent.h"
#include "stats/cleanupsourcekind.h"

namespace pq::stats {

struct CleanupSharePayload {
    std::int64_t schemaVersion = 1;
    std::string contributorId;
    std::string eventId;
    kit::Date committedAt;
    CleanupDisposition disposition = CleanupDisposition::deleted;
    CleanupSourceKind sourceKind = CleanupSourceKind::applePhotos;
    std::int64_t count = 0;
    std::int64_t bytes = 0;
    CleanupBucketMap byCaptureDay;
    CleanupBucketMap byCountry;
    CleanupBucketMap byCity;
    bool operator==(const CleanupSharePayload&) const = default;
};

CleanupSharePayload makeSharePayload(const std::string& contributorId, const CleanupEvent& event);

// Compact JSON with sorted keys and ISO-8601 dates in whole seconds. Throws
// CleanupStatsCodingError for text that is not valid UTF-8.
std::string encodeSharePayload(const CleanupSharePayload& payload);
// Every key required; none when the text does not decode.
std::optional<CleanupSharePayload> decodeSharePayload(std::string_view json);

// None without "photosRemoved" or "bytesSaved", for a wrong type or a date
// that is not ISO-8601 text; other keys are ignored.
std::optional<CleanupCommunitySummary> decodeCommunitySummary(std::string_view json);
std::string encodeCommunitySummary(const CleanupCommunitySummary& summary);

} // namespace pq::stats
