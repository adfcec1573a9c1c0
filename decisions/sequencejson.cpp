/*
 * Reads one sequence number by trying the JSON number kinds in turn: unsigned, signed, then
 * floating point. What none of them accepts ends in a helper that throws with the key's place, so
 * a caller gets a value in range or an exception.
 */
#include "decisions/sequencejson.h"

#include <cmath>

#include <nlohmann/json.hpp>

#include "decisions/decisiondamageerror.h"

namespace pq::decisions {

namespace {

[[noreturn]] void failSequenceNumber(const storage::JsonObjectReader& reader, std::string_view key,
                                     DecisionDamage::Kind kind, QString read = QString())
{
    throw DecisionDamageError(DecisionDamage::of(kind, QString::fromStdString(reader.where(key)), std::move(read)));
}

} // namespace

std::uint64_t readSequenceNumber(const storage::JsonObjectReader& reader, const nlohmann::json& object,
                                 std::string_view key)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        failSequenceNumber(reader, key, DecisionDamage::Kind::missing);
    if (it->is_number_unsigned())
        return it->get<std::uint64_t>();
    // is_number_integer() is true for unsigned numbers too, so this test must come after the
    // unsigned one; in parsed text only a number written with a minus sign gets here.
    if (it->is_number_integer())
        failSequenceNumber(reader, key, DecisionDamage::Kind::negativeSequenceNumber);
    if (it->is_number_float()) {
        // The range is checked before the cast, because converting a double that does not fit is
        // undefined. 5.0 gives 5; 5.5 differs from its floor and goes on to the throw below.
        const double value = it->get<double>();
        // 2^64 itself is out of range.
        if (std::isfinite(value) && value >= 0 && value < 18446744073709551616.0 && std::floor(value) == value)
            return static_cast<std::uint64_t>(value);
    }
    failSequenceNumber(reader, key, DecisionDamage::Kind::notSequenceNumber, QString::fromStdString(it->dump()));
}

} // namespace pq::decisions
