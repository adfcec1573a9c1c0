/*
 * Adds up breakdowns key by key with sums that stop at the 64-bit limits; merging copies one map
 * and adds the other into the copy.
 */
#include "stats/cleanupbucket.h"

#include <limits>

namespace pq::stats {

std::int64_t saturatingAdd(std::int64_t a, std::int64_t b)
{
    std::int64_t sum = 0;
    if (!__builtin_add_overflow(a, b, &sum))
        return sum;
    // Addition overflows only when both operands share a sign, so b alone tells which limit was
    // passed.
    return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}

void addBuckets(CleanupBucketMap& into, const CleanupBucketMap& from)
{
    for (const auto& [key, bucket] : from) {
        CleanupBucket& target = into[key];
        target.count = saturatingAdd(target.count, bucket.count);
        target.bytes = saturatingAdd(target.bytes, bucket.bytes);
    }
}

CleanupBucketMap mergeBucketMaps(const CleanupBucketMap& first, const CleanupBucketMap& second)
{
    CleanupBucketMap result = first;
    addBuckets(result, second);
    return result;
}

} // namespace pq::stats
