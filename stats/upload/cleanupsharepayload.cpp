#include "stats/upload/cleanupsharepayload.h"

#include <limits>

#include <nlohmann/json.hpp>

#include "stats/cleanupstatscodec.h"

namespace pq::stats {

namespace {

using nlohmann::json;

struct DecodeFailure {};

const json& required(const json& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        throw DecodeFailure{};
    return *it;
}

std::int64_t readInt(const json& value)
{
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

json bucketsToJson(const CleanupBucketMap& map)
{
    json object = json::object();
    for (const auto& [key, bucket] : map)
        object[key] = json{{"bytes", bucket.bytes}, {"count", bucket.count}};
    return object;
}

CleanupBucketMap bucketsFromJson(const json& value)
{
    if (!value.is_object())
        throw DecodeFailure{};
    CleanupBucketMap map;
    for (const auto& [key, item] : value.items()) {
        if (!item.is_object())
            throw DecodeFailure{};
        map[key] = CleanupBucket{readInt(required(item, "count")), readInt(required(item, "bytes"))};
    }
    return map;
}

json parseObject(std::string_view text)
{
    json value = json::parse(text.begin(), text.end(), nullptr, false);
    if (value.is_discarded() || !value.is_object())
        throw DecodeFailure{};
    return value;
}

std::string dump(const json& value)
{
    try {
        return value.dump();
    } catch (const json::exception& error) {
        throw CleanupStatsCodingError(error.what());
    }
}

} // namespace

CleanupSharePayload makeSharePayload(const std::string& contributorId, const CleanupEvent& event)
{
    CleanupSharePayload payload;
    payload.contributorId = contributorId;
    payload.eventId = event.eventId;
    payload.committedAt = event.committedAt;
    payload.disposition = event.disposition;
    payload.sourceKind = event.sourceKind;
    payload.count = event.count;
    payload.bytes = event.bytes;
    payload.byCaptureDay = event.byCaptureDay;
    payload.byCountry = event.byCountry;
    payload.byCity = event.byCity;
    return payload;
}

std::string encodeSharePayload(const CleanupSharePayload& payload)
{
    // nlohmann's objects keep their keys sorted.
    const json object{
        {"schemaVersion", payload.schemaVersion},
        {"contributorId", payload.contributorId},
        {"eventId", payload.eventId},
        {"committedAt", encodeStatsDate(payload.committedAt)},
        {"disposition", std::string(toString(payload.disposition))},
        {"sourceKind", std::string(toString(payload.sourceKind))},
        {"count", payload.count},
        {"bytes", payload.bytes},
        {"byCaptureDay", bucketsToJson(payload.byCaptureDay)},
        {"byCountry", bucketsToJson(payload.byCountry)},
        {"byCity", bucketsToJson(payload.byCity)},
    };
    return dump(object);
}

std::optional<CleanupSharePayload> decodeSharePayload(std::string_view text)
{
    try {
        const json object = parseObject(text);
        CleanupSharePayload payload;
        payload.schemaVersion = readInt(required(object, "schemaVersion"));
        payload.contributorId = readText(required(object, "contributorId"));
        payload.eventId = readText(required(object, "eventId"));
        payload.committedAt = readDate(required(object, "committedAt"));
        const auto disposition = cleanupDispositionFromString(readText(required(object, "disposition")));
        const auto kind = cleanupSourceKindFromString(readText(required(object, "sourceKind")));
        if (!disposition || !kind)
            return std::nullopt;
        payload.disposition = *disposition;
        payload.sourceKind = *kind;
        payload.count = readInt(required(object, "count"));
        payload.bytes = readInt(required(object, "bytes"));
        payload.byCaptureDay = bucketsFromJson(required(object, "byCaptureDay"));
        payload.byCountry = bucketsFromJson(required(object, "byCountry"));
        payload.byCity = bucketsFromJson(required(object, "byCity"));
        return payload;
    } catch (const DecodeFailure&) {
        return std::nullopt;
    } catch (const json::exception&) {
        return std::nullopt;
    }
}

std::optional<CleanupCommunitySummary> decodeCommunitySummary(std::string_view text)
{
    try {
        const json object = parseObject(text);
        CleanupCommunitySummary summary;
        summary.photosRemoved = readInt(required(object, "photosRemoved"));
        summary.bytesSaved = readInt(required(object, "bytesSaved"));
        if (const auto it = object.find("updatedAt"); it != object.end() && !it->is_null())
            summary.updatedAt = readDate(*it);
        return summary;
    } catch (const DecodeFailure&) {
        return std::nullopt;
    } catch (const json::exception&) {
        return std::nullopt;
    }
}

std::string encodeCommunitySummary(const CleanupCommunitySummary& summary)
{
    json object{{"photosRemoved", summary.photosRemoved}, {"bytesSaved", summary.bytesSaved}};
    if (summary.updatedAt)
        object["updatedAt"] = encodeStatsDate(*summary.updatedAt);
    return dump(object);
}

} // namespace pq::stats
