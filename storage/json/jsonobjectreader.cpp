/*
 * Reads typed values out of one JSON object and reports a missing or mistyped value as a
 * StoreJsonError that names its place. Lookups go through find; required turns its null into an
 * error, and the typed getters check the type before they convert. An optional getter asks find
 * first and then calls its strict twin, so only absence gives nothing, while a wrong type still
 * throws. The reader holds a pointer into the JSON, so the document must outlive it and the
 * references that array and object return.
 */
#include "storage/json/jsonobjectreader.h"

#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

namespace pq::storage {

namespace {

const char* typeName(const nlohmann::json& value)
{
    return value.type_name();
}

// Judges the value, not its spelling: 3 and 3.0 both give 3, while 3.5 and a text "3" give
// nothing.
std::optional<std::int64_t> wholeNumber(const nlohmann::json& value)
{
    // is_number_integer is true for unsigned values as well. They are kept out here because get
    // does not check the range: 9223372036854775808 would turn negative instead of being refused
    // below.
    if (value.is_number_integer() && !value.is_number_unsigned())
        return value.get<std::int64_t>();
    if (value.is_number_unsigned()) {
        const auto u = value.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return std::nullopt;
        return static_cast<std::int64_t>(u);
    }
    if (value.is_number_float()) {
        const double d = value.get<double>();
        // 2^63 itself is out of range; every double below it converts exactly.
        if (!std::isfinite(d) || d != std::trunc(d) || d < -9223372036854775808.0 || d >= 9223372036854775808.0)
            return std::nullopt;
        // Reached only after the range test, since casting a double that does not fit is undefined
        // behaviour. -2^63 passes, being the smallest int64 itself.
        return static_cast<std::int64_t>(d);
    }
    return std::nullopt;
}

} // namespace

JsonObjectReader::JsonObjectReader(const nlohmann::json& value, std::string where)
    : m_object(&value)
    , m_where(std::move(where))
{
    // Tests m_where because the parameter has already been moved from.
    if (!value.is_object())
        throw StoreJsonError((m_where.empty() ? std::string("document") : m_where) + ": expected an object, got "
                             + typeName(value));
}

// With the place "groups[2]", the key "kind" gives "groups[2].kind"; with an empty place it gives
// just "kind".
std::string JsonObjectReader::where(std::string_view key) const
{
    return m_where.empty() ? std::string(key) : m_where + "." + std::string(key);
}

std::string JsonObjectReader::elementWhere(std::string_view key, std::size_t index) const
{
    return where(key) + "[" + std::to_string(index) + "]";
}

// Never returns. The getters dereference or convert right after calling it, with no return of
// their own.
void JsonObjectReader::fail(std::string_view key, const std::string& what) const
{
    throw StoreJsonError(where(key) + ": " + what);
}

// A JSON null counts as absent, so {"a": null} and {} read alike.
const nlohmann::json* JsonObjectReader::find(std::string_view key) const
{
    const auto it = m_object->find(key);
    if (it == m_object->end() || it->is_null())
        return nullptr;
    return &*it;
}

const nlohmann::json& JsonObjectReader::required(std::string_view key) const
{
    const nlohmann::json* value = find(key);
    if (!value)
        fail(key, "missing");
    return *value;
}

std::string JsonObjectReader::text(std::string_view key) const
{
    const nlohmann::json& value = required(key);
    if (!value.is_string())
        fail(key, std::string("expected text, got ") + typeName(value));
    return value.get<std::string>();
}

std::optional<std::string> JsonObjectReader::optionalText(std::string_view key) const
{
    if (!find(key))
        return std::nullopt;
    return text(key);
}

std::int64_t JsonObjectReader::integer(std::string_view key) const
{
    const nlohmann::json& value = required(key);
    const auto number = wholeNumber(value);
    // The value can be of any type here, texts included. The replace handler keeps dump from
    // throwing its own exception on broken UTF-8, which would hide this error.
    if (!number)
        fail(key, "expected a whole number, got " + value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    return *number;
}

std::optional<std::int64_t> JsonObjectReader::optionalInteger(std::string_view key) const
{
    if (!find(key))
        return std::nullopt;
    return integer(key);
}

double JsonObjectReader::number(std::string_view key) const
{
    const nlohmann::json& value = required(key);
    if (!value.is_number())
        fail(key, std::string("expected a number, got ") + typeName(value));
    // Whole numbers are accepted too; beyond 2^53 they may be rounded to the nearest double.
    return value.get<double>();
}

std::optional<double> JsonObjectReader::optionalNumber(std::string_view key) const
{
    if (!find(key))
        return std::nullopt;
    return number(key);
}

// Nothing is coerced: 0, 1 and the text "true" are refused.
bool JsonObjectReader::boolean(std::string_view key) const
{
    const nlohmann::json& value = required(key);
    if (!value.is_boolean())
        fail(key, std::string("expected true or false, got ") + typeName(value));
    return value.get<bool>();
}

std::optional<bool> JsonObjectReader::optionalBoolean(std::string_view key) const
{
    if (!find(key))
        return std::nullopt;
    return boolean(key);
}

kit::Date JsonObjectReader::date(std::string_view key) const
{
    // text already throws for a missing key or a value that is no text, so the failure below
    // concerns the format alone.
    const std::string raw = text(key);
    const auto date = dateFromIsoText(raw);
    if (!date)
        fail(key, "expected an ISO-8601 date in whole seconds, got \"" + raw + "\"");
    return *date;
}

std::optional<kit::Date> JsonObjectReader::optionalDate(std::string_view key) const
{
    if (!find(key))
        return std::nullopt;
    return date(key);
}

// All or nothing: one bad element throws and the texts gathered so far are lost. A null element is
// refused, unlike a null member: ["a", null] fails at index 1.
std::vector<std::string> JsonObjectReader::texts(std::string_view key) const
{
    const nlohmann::json& list = array(key);
    std::vector<std::string> out;
    out.reserve(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (!list[i].is_string())
            throw StoreJsonError(elementWhere(key, i) + ": expected text, got " + typeName(list[i]));
        out.push_back(list[i].get<std::string>());
    }
    return out;
}

std::optional<std::vector<std::string>> JsonObjectReader::optionalTexts(std::string_view key) const
{
    if (!find(key))
        return std::nullopt;
    return texts(key);
}

const nlohmann::json& JsonObjectReader::array(std::string_view key) const
{
    const nlohmann::json& value = required(key);
    if (!value.is_array())
        fail(key, std::string("expected an array, got ") + typeName(value));
    return value;
}

// An empty array still gives a pointer, so the caller can tell it from an absent one.
const nlohmann::json* JsonObjectReader::optionalArray(std::string_view key) const
{
    if (!find(key))
        return nullptr;
    return &array(key);
}

const nlohmann::json& JsonObjectReader::object(std::string_view key) const
{
    const nlohmann::json& value = required(key);
    if (!value.is_object())
        fail(key, std::string("expected an object, got ") + typeName(value));
    return value;
}

// As with arrays, {} gives a pointer and only an absent or null member gives nullptr.
const nlohmann::json* JsonObjectReader::optionalObject(std::string_view key) const
{
    if (!find(key))
        return nullptr;
    return &object(key);
}

} // namespace pq::storage
