// Sequence numbers in the decisions file: unsigned 64-bit integers, wider
// than the shared reader's signed integers.
#pragma once

#include <cstdint>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "storage/json/jsonobjectreader.h"

namespace pq::decisions {

// A whole number from 0 to 2^64-1 (5 and 5.0 alike). Throws
// DecisionDamageError (a StoreJsonError) when missing, null or of another
// type.
std::uint64_t readSequenceNumber(const storage::JsonObjectReader& reader, const nlohmann::json& object,
                                 std::string_view key);

} // namespace pq::decisions
