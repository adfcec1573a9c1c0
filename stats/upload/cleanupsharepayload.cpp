/*
 * Turns one cleanup event into the JSON record an upload sends, and reads such records and
 * community summaries back from text. Both decoders start with parseObject, pull the fields out
 * with the statsjson readers and report a decoding failure as an empty optional. Both encoders end
 * in dump, which throws instead. The key names are spelled out separately in each direction, so a
 * key renamed or added in an encoder has to be changed in its decoder too.
 */
#include "stats/upload/cleanupsharepayload.h"

#include <nlohmann/json.hpp>

#include "platform/core/boundedjson.h"
#include "stats/cleanupstatscodec.h"
#include "stats/statsjson.h"

namespace pq::stats {

namespace {

using nlohmann::json;

using namespace statsjson;

// Valid JSON that is not an object, such as an array or a number, ends in the same DecodeFailure
// as text the bounded parser discards, so the decoders treat both alike.
json parseObject(std::string_view text)
{
    json value = platform::parseBoundedJson(text);
    if (value.is_discarded() || !value.is_object())
        throw DecodeFailure{};
    return value;
}

// nlohmann throws when a string in the value is not valid UTF-8. Rethrowing it as
// CleanupStatsCodingError matters to the client's post, which catches that type and no other.
std::string dump(const json& value)
{
    try {
        return value.dump();
    } catch (const json::exception& error) {
        throw CleanupStatsCodingError(error.what());
    }
}

} // namespace

// Copies field by field, so a new field of CleanupEvent is not sent until a line here names it.
// schemaVersion keeps its default of 1.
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
        {"byCaptureDay", writeBucketMap(payload.byCaptureDay)},
        {"byCountry", writeBucketMap(payload.byCountry)},
        {"byCity", writeBucketMap(payload.byCity)},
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
        // A disposition or source kind unknown to this build rejects the whole record; falling
        // back to the payload's defaults would pass it off as a deletion from applePhotos.
        if (!disposition || !kind)
            return std::nullopt;
        payload.disposition = *disposition;
        payload.sourceKind = *kind;
        payload.count = readInt(required(object, "count"));
        payload.bytes = readInt(required(object, "bytes"));
        payload.byCaptureDay = readBucketMap(required(object, "byCaptureDay"));
        payload.byCountry = readBucketMap(required(object, "byCountry"));
        payload.byCity = readBucketMap(required(object, "byCity"));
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
        // An absent date leaves updatedAt empty, while one that is present but cannot be read
        // makes the whole summary undecodable.
        if (const json* v = optional(object, "updatedAt"))
            summary.updatedAt = readDate(*v);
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
    // Without a date the key is left out, which decodeCommunitySummary accepts.
    if (summary.updatedAt)
        object["updatedAt"] = encodeStatsDate(*summary.updatedAt);
    return dump(object);
}

} // namespace pq::stats
