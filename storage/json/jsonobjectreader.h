// Strict reading of one JSON object of a stored document. Keys the reader is
// not asked for are ignored; an optional key may be absent or null; a
// required key that is missing or null, or any value of the wrong type,
// throws StoreJsonError naming where it is ("groups[3].stacks[0].kind").
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "kit/date.h"
#include "storage/json/storejson.h"

namespace pq::storage {

class JsonObjectReader {
public:
    // Throws StoreJsonError when the value is not an object. `where` names
    // the object in messages; empty for the document itself. The value must
    // outlive the reader.
    explicit JsonObjectReader(const nlohmann::json& value, std::string where = {});

    std::string text(std::string_view key) const;
    std::optional<std::string> optionalText(std::string_view key) const;
    // A whole number in the signed 64-bit range (5 and 5.0 alike).
    std::int64_t integer(std::string_view key) const;
    std::optional<std::int64_t> optionalInteger(std::string_view key) const;
    double number(std::string_view key) const;
    std::optional<double> optionalNumber(std::string_view key) const;
    bool boolean(std::string_view key) const;
    std::optional<bool> optionalBoolean(std::string_view key) const;
    // An ISO-8601 text as dateFromIsoText reads it.
    kit::Date date(std::string_view key) const;
    std::optional<kit::Date> optionalDate(std::string_view key) const;
    // An array of texts.
    std::vector<std::string> texts(std::string_view key) const;
    std::optional<std::vector<std::string>> optionalTexts(std::string_view key) const;
    // An array whose elements the caller reads (with elementWhere for names).
    const nlohmann::json& array(std::string_view key) const;
    const nlohmann::json* optionalArray(std::string_view key) const;
    const nlohmann::json& object(std::string_view key) const;
    const nlohmann::json* optionalObject(std::string_view key) const;

    // A stored enumeration: the text's case, by `fromRaw` (which answers
    // nothing for a text it does not know); an unknown text fails.
    template <class Enum, class FromRaw>
    Enum rawValue(std::string_view key, FromRaw fromRaw) const
    {
        const std::string raw = text(key);
        const std::optional<Enum> value = fromRaw(raw);
        if (!value)
            fail(key, "unknown value \"" + raw + "\"");
        return *value;
    }

    // "where.key" and "where.key[index]": names for nested readers.
    std::string where(std::string_view key) const;
    std::string elementWhere(std::string_view key, std::size_t index) const;

    [[noreturn]] void fail(std::string_view key, const std::string& what) const;

private:
    // Null for an absent key and for a null value.
    const nlohmann::json* find(std::string_view key) const;
    const nlohmann::json& required(std::string_view key) const;

    const nlohmann::json* m_object;
    std::string m_where;
};

} // namespace pq::storage
