// The totals of one key of a statistics breakdown (a capture day, a country,
// a city), and the breakdown itself: a map from key to bucket.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace pq::stats {

struct CleanupBucket {
    std::int64_t count = 0;
    // Sum of the known byte sizes of those photos.
    std::int64_t bytes = 0;

    bool operator==(const CleanupBucket&) const = default;
};

using CleanupBucketMap = std::map<std::string, CleanupBucket>;

// Every key of either map, buckets of a key in both summed.
CleanupBucketMap mergeBucketMaps(const CleanupBucketMap& first, const CleanupBucketMap& second);
// Adds the second map's buckets into the first.
void addBuckets(CleanupBucketMap& into, const CleanupBucketMap& from);

// Sums that stop at the largest value instead of wrapping round (far beyond
// any real library, but a damaged file must not turn totals negative).
std::int64_t saturatingAdd(std::int64_t a, std::int64_t b);

} // namespace pq::stats
