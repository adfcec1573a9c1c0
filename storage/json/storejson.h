// The JSON form shared by the stores of caches, decisions and statistics:
// one object per file, keys sorted, no indentation, instants as
// "2026-12-12T10:20:30Z" (UTC, whole seconds), optional keys left out when
// absent. Reading is strict (JsonObjectReader): a value of the wrong type, a
// missing required key, a fractional second or an unknown raw value makes
// the whole document unreadable.
//
// Include only where JSON is handled: the value type is nlohmann::json.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include <QString>

#include <nlohmann/json_fwd.hpp>

#include "kit/date.h"
#include "platform/core/fileops.h"

namespace pq::storage {

// A document that is not JSON, or not of the form its reader expects.
class StoreJsonError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Compact, keys sorted. Text that is not valid UTF-8 (a file name from a
// foreign file system, say) is written with U+FFFD in its place: one odd
// name must never make every later save fail.
std::string encodeStoreJson(const nlohmann::json& value);

// Throws StoreJsonError when the text is not JSON, or nests arrays and
// objects too deeply (platform::kJsonNestingLimit).
nlohmann::json parseStoreJson(std::string_view text);

// "YYYY-MM-DDTHH:MM:SSZ": the fraction is dropped (towards the past), and a
// date beyond the years 0000 to 9999 (or not finite) is written as the
// nearest date inside them, so that what is written can always be read back.
std::string isoDateText(kit::Date date);

// The RFC 3339 internet date-time without fraction: "Z" or a "+hh:mm" /
// "-hh:mm" offset. Nothing for anything else, a fractional second included.
std::optional<kit::Date> dateFromIsoText(std::string_view text);

// What a date becomes after a save and a load.
kit::Date storedDate(kit::Date date);

// Encodes as above and writes the file atomically ("<path>.tmp", then a
// rename over the target). Throws platform::FileWriteError.
void writeStoreJsonFile(const QString& path, const nlohmann::json& value,
                        platform::FileOps& ops = platform::FileOps::system());

// Writers of optional keys: nothing is written when the value is absent.
void setOptional(nlohmann::json& object, const std::string& key, const std::optional<std::string>& value);
void setOptional(nlohmann::json& object, const std::string& key, const std::optional<std::int64_t>& value);
void setOptional(nlohmann::json& object, const std::string& key, const std::optional<bool>& value);
void setOptional(nlohmann::json& object, const std::string& key, const std::optional<double>& value);
void setOptionalDate(nlohmann::json& object, const std::string& key, const std::optional<kit::Date>& value);
void setDate(nlohmann::json& object, const std::string& key, kit::Date value);

} // namespace pq::storage
