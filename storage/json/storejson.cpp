/*
 * Converts between JSON values and the compact text that is stored, with dates kept as
 * whole-second UTC text. The date writer clamps first, so the year keeps the four digits that the
 * reader's fixed positions need. The set functions fill an object key by key, and the file writer
 * encodes it completely before handing the bytes on.
 */
#include "storage/json/storejson.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include <nlohmann/json.hpp>

#include "platform/core/atomicfile.h"
#include "platform/core/boundedjson.h"

namespace pq::storage {

namespace {

// 0000-01-01T00:00:00Z and 9999-12-31T23:59:59Z.
constexpr double kFirstWritable = -62167219200.0;
constexpr double kLastWritable = 253402300799.0;

// The loop is needed because from_chars alone would take "-5" as a two-character number.
bool readDigits(std::string_view text, std::size_t pos, std::size_t count, int& out)
{
    if (pos + count > text.size())
        return false;
    for (std::size_t i = pos; i < pos + count; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
    }
    const auto [end, error] = std::from_chars(text.data() + pos, text.data() + pos + count, out);
    return error == std::errc() && end == text.data() + pos + count;
}

} // namespace

std::string encodeStoreJson(const nlohmann::json& value)
{
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

nlohmann::json parseStoreJson(std::string_view text)
{
    bool tooDeep = false;
    nlohmann::json value = platform::parseBoundedJson(text, &tooDeep);
    if (tooDeep)
        throw StoreJsonError(platform::jsonTooDeepMessage());
    if (value.is_discarded())
        throw StoreJsonError("not valid JSON");
    return value;
}

std::string isoDateText(kit::Date date)
{
    // Floor, not truncation, so dates before 1970 also move towards the past: -0.5 becomes -1,
    // which is 23:59:59 on the last day of 1969.
    double seconds = std::floor(date.seconds);
    // NaN has no nearest date and becomes 1970-01-01T00:00:00Z; an infinity goes to the bound on
    // its side.
    if (!std::isfinite(seconds))
        seconds = std::isnan(seconds) ? 0.0 : (seconds < 0 ? kFirstWritable : kLastWritable);
    seconds = std::clamp(seconds, kFirstWritable, kLastWritable);
    return kit::Date{seconds}.toIso8601();
}

std::optional<kit::Date> dateFromIsoText(std::string_view text)
{
    // The shape first: the kit's reader is lenient (fractions, "+hhmm",
    // lower-case designators) and stored files must not be.
    int unused = 0;
    // 20 characters end in "Z", 25 in an offset such as "+02:00". This check also keeps the fixed
    // indexes below in range.
    if (text.size() != 20 && text.size() != 25)
        return std::nullopt;
    if (!readDigits(text, 0, 4, unused) || text[4] != '-' || !readDigits(text, 5, 2, unused) || text[7] != '-'
        || !readDigits(text, 8, 2, unused) || text[10] != 'T' || !readDigits(text, 11, 2, unused) || text[13] != ':'
        || !readDigits(text, 14, 2, unused) || text[16] != ':' || !readDigits(text, 17, 2, unused))
        return std::nullopt;
    if (text.size() == 20) {
        if (text[19] != 'Z')
            return std::nullopt;
    } else if ((text[19] != '+' && text[19] != '-') || !readDigits(text, 20, 2, unused) || text[22] != ':'
               || !readDigits(text, 23, 2, unused)) {
        return std::nullopt;
    }
    // Only digits and separators have been checked so far: month 13 gets this far, and its range
    // is left to the kit.
    return kit::Date::fromIso8601(text);
}

kit::Date storedDate(kit::Date date)
{
    return *dateFromIsoText(isoDateText(date));
}

void writeStoreJsonFile(const QString& path, const nlohmann::json& value, platform::FileOps& ops)
{
    const std::string text = encodeStoreJson(value);
    platform::writeFileAtomically(path, QByteArrayView(text.data(), static_cast<qsizetype>(text.size())), ops);
}

void setOptional(nlohmann::json& object, const std::string& key, const std::optional<std::string>& value)
{
    if (value)
        object[key] = *value;
}

void setOptional(nlohmann::json& object, const std::string& key, const std::optional<std::int64_t>& value)
{
    if (value)
        object[key] = *value;
}

void setOptional(nlohmann::json& object, const std::string& key, const std::optional<bool>& value)
{
    if (value)
        object[key] = *value;
}

// nlohmann::json dumps NaN and infinities as null, which the reader takes for an absent optional
// key.
void setOptional(nlohmann::json& object, const std::string& key, const std::optional<double>& value)
{
    if (value)
        object[key] = *value;
}

void setOptionalDate(nlohmann::json& object, const std::string& key, const std::optional<kit::Date>& value)
{
    if (value)
        object[key] = isoDateText(*value);
}

void setDate(nlohmann::json& object, const std::string& key, kit::Date value)
{
    object[key] = isoDateText(value);
}

} // namespace pq::storage
