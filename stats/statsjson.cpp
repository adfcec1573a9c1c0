/*
 * Turns JSON values into the plain types of the statistics and back. The readers build on each
 * other, from map to bucket to integer, so one bad value deep inside ends the whole read with
 * DecodeFailure, which is not caught here.
 */
#include "stats/statsjson.h"

#include <limits>

#include <nlohmann/json.hpp>

#include "stats/cleanupstatscodec.h"

namespace pq::stats::statsjson {

using nlohmann::json;

// The reference points into `object`, which must outlive it. A value that is not an object has no
// keys to find and fails in the same way.
const json& required(const json& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        throw DecodeFailure{};
    return *it;
}

const json* optional(const json& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return nullptr;
    return &*it;
}

std::int64_t readInt(const json& value)
{
    // The parser stores non-negative integers as unsigned. 9223372036854775808 is refused here
    // instead of wrapping to a negative count; a fraction such as 3.0 is refused further down.
    if (value.is_number_unsigned()) {
        const auto u = value.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            throw DecodeFailure{};
        return static_cast<std::int64_t>(u);
    }
    if (!value.is_number_integer())
        throw DecodeFailure{};
    return value.get<std::int64_t>();
}

std::string readText(const json& value)
{
    if (!value.is_string())
        throw DecodeFailure{};
    return value.get<std::string>();
}

kit::Date readDate(const json& value)
{
    const auto date = decodeStatsDate(readText(value));
    if (!date)
        throw DecodeFailure{};
    return *date;
}

CleanupBucket readBucket(const json& value)
{
    if (!value.is_object())
        throw DecodeFailure{};
    return {readInt(required(value, "count")), readInt(required(value, "bytes"))};
}

CleanupBucketMap readBucketMap(const json& value)
{
    if (!value.is_object())
        throw DecodeFailure{};
    CleanupBucketMap map;
    for (const auto& [key, bucket] : value.items())
        map.emplace(key, readBucket(bucket));
    return map;
}

json writeBucket(const CleanupBucket& bucket)
{
    return json{{"bytes", bucket.bytes}, {"count", bucket.count}};
}

json writeBucketMap(const CleanupBucketMap& map)
{
    // Started as an object explicitly, so that an empty map is written as {} and not as null,
    // which the readers refuse.
    json object = json::object();
    for (const auto& [key, bucket] : map)
        object[key] = writeBucket(bucket);
    return object;
}

} // namespace pq::stats::statsjson
