#include "decisions/sequencejson.h"

#include <cmath>

#include <nlohmann/json.hpp>

namespace pq::decisions {

std::uint64_t readSequenceNumber(const storage::JsonObjectReader& reader, const nlohmann::json& object,
                                 std::string_view key)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        reader.fail(key, "missing");
    if (it->is_number_unsigned())
        return it->get<std::uint64_t>();
    if (it->is_number_integer())
        reader.fail(key, "negative sequence number");
    if (it->is_number_float()) {
        const double value = it->get<double>();
        // 2^64 itself is out of range.
        if (std::isfinite(value) && value >= 0 && value < 18446744073709551616.0 && std::floor(value) == value)
            return static_cast<std::uint64_t>(value);
    }
    reader.fail(key, "expected an unsigned integer, got " + it->dump());
}

} // namespace pq::decisions
