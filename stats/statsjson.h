// The JSON pieces that the statistics file ("cleanup-stats.json") and the
// share payloads have in common, for the codecs of stats/ only. The readers
// are strict: a missing or null key, or a value of the wrong type, throws
// statsjson::DecodeFailure, which the codecs turn into "none" at their edge.
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "kit/date.h"
#include "stats/cleanupbucket.h"

namespace pq::stats::statsjson {

struct DecodeFailure {};

const nlohmann::json& required(const nlohmann::json& object, const char* key);
// Absent and null both mean absent, as for every optional key.
const nlohmann::json* optional(const nlohmann::json& object, const char* key);

std::int64_t readInt(const nlohmann::json& value);
std::string readText(const nlohmann::json& value);
// Dates by the file's rule (decodeStatsDate).
kit::Date readDate(const nlohmann::json& value);
CleanupBucket readBucket(const nlohmann::json& value);
CleanupBucketMap readBucketMap(const nlohmann::json& value);

nlohmann::json writeBucket(const CleanupBucket& bucket);
nlohmann::json writeBucketMap(const CleanupBucketMap& map);

} // namespace pq::stats::statsjson
