/*
 * Turns the statistics records into compact JSON text and back. Writing builds a JSON tree from
 * the record and dumps it; reading parses the text and walks the tree with functions that throw
 * DecodeFailure at a mismatch. decodeWith catches that at the outermost level, so a caller gets a
 * complete record or none, not a half-filled one. Readers and writers come in pairs, and a change
 * of key has to be made in both.
 */
#include "stats/cleanupstatscodec.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "platform/core/boundedjson.h"
#include "stats/statsjson.h"

namespace pq::stats {

namespace {

using nlohmann::json;

using namespace statsjson;

bool readBool(const json& value)
{
    // Only JSON true or false passes: 1 or "true" fails the whole record, so a share choice is not
    // inferred from another type.
    if (!value.is_boolean())
        throw DecodeFailure{};
    return value.get<bool>();
}

std::vector<std::string> readTextArray(const json& value)
{
    if (!value.is_array())
        throw DecodeFailure{};
    std::vector<std::string> texts;
    texts.reserve(value.size());
    for (const json& item : value)
        texts.push_back(readText(item));
    return texts;
}

CleanupEvent readEvent(const json& value)
{
    if (!value.is_object())
        throw DecodeFailure{};
    CleanupEvent event;
    event.eventId = readText(required(value, "eventId"));
    event.committedAt = readDate(required(value, "committedAt"));
    // Unknown text comes back as none and fails the event. Falling back to the field's default
    // instead would count the photos under the wrong disposition or source.
    const auto disposition = cleanupDispositionFromString(readText(required(value, "disposition")));
    const auto kind = cleanupSourceKindFromString(readText(required(value, "sourceKind")));
    if (!disposition || !kind)
        throw DecodeFailure{};
    event.disposition = *disposition;
    event.sourceKind = *kind;
    event.count = readInt(required(value, "count"));
    event.bytes = readInt(required(value, "bytes"));
    // From here on a missing key is accepted and leaves the field at its default, a zero or an
    // empty collection.
    if (const json* v = optional(value, "unknownByteCount"))
        event.unknownByteCount = readInt(*v);
    if (const json* v = optional(value, "byCaptureDay"))
        event.byCaptureDay = readBucketMap(*v);
    if (const json* v = optional(value, "byCountry"))
        event.byCountry = readBucketMap(*v);
    if (const json* v = optional(value, "byCity"))
        event.byCity = readBucketMap(*v);
    if (const json* v = optional(value, "foldedEventIds")) {
        // Kept sorted and unique whatever the file says: merging relies on it.
        insertSortedIds(event.foldedEventIds, readTextArray(*v));
    }
    return event;
}

CleanupStatsEnvelope readEnvelope(const json& value)
{
    if (!value.is_object())
        throw DecodeFailure{};
    CleanupStatsEnvelope envelope;
    envelope.schemaVersion = readInt(required(value, "schemaVersion"));
    envelope.contributorId = readText(required(value, "contributorId"));
    envelope.createdAt = readDate(required(value, "createdAt"));
    envelope.updatedAt = readDate(required(value, "updatedAt"));
    envelope.shareOptIn = readBool(required(value, "shareOptIn"));
    envelope.shareOptInUpdatedAt = readDate(required(value, "shareOptInUpdatedAt"));
    const json& events = required(value, "events");
    if (!events.is_array())
        throw DecodeFailure{};
    envelope.events.reserve(events.size());
    for (const json& event : events)
        envelope.events.push_back(readEvent(event));
    envelope.pendingShareEventIds = readTextArray(required(value, "pendingShareEventIds"));
    if (const json* v = optional(value, "resetAt"))
        envelope.resetAt = readDate(*v);
    return envelope;
}

json writeEvent(const CleanupEvent& event)
{
    // The order of these pairs does not reach the text, because nlohmann::json keeps the keys of
    // an object sorted.
    json object = {
        {"eventId", event.eventId},
        {"committedAt", encodeStatsDate(event.committedAt)},
        {"disposition", std::string(toString(event.disposition))},
        {"sourceKind", std::string(toString(event.sourceKind))},
        {"count", event.count},
        {"bytes", event.bytes},
        {"unknownByteCount", event.unknownByteCount},
        {"byCaptureDay", writeBucketMap(event.byCaptureDay)},
        {"byCountry", writeBucketMap(event.byCountry)},
        {"byCity", writeBucketMap(event.byCity)},
    };
    // Left out when empty, so a roll-up whose contents are not known reads back in the same state
    // and a commit event carries no needless key.
    if (!event.foldedEventIds.empty())
        object["foldedEventIds"] = event.foldedEventIds;
    return object;
}

json writeEnvelope(const CleanupStatsEnvelope& envelope)
{
    // Starts as an explicit array because a default json is null: an envelope without events would
    // then be written with "events": null, which readEnvelope refuses.
    json events = json::array();
    for (const CleanupEvent& event : envelope.events)
        events.push_back(writeEvent(event));
    json object = {
        {"schemaVersion", envelope.schemaVersion},
        {"contributorId", envelope.contributorId},
        {"createdAt", encodeStatsDate(envelope.createdAt)},
        {"updatedAt", encodeStatsDate(envelope.updatedAt)},
        {"shareOptIn", envelope.shareOptIn},
        {"shareOptInUpdatedAt", encodeStatsDate(envelope.shareOptInUpdatedAt)},
        {"events", std::move(events)},
        {"pendingShareEventIds", envelope.pendingShareEventIds},
    };
    if (envelope.resetAt)
        object["resetAt"] = encodeStatsDate(*envelope.resetAt);
    return object;
}

std::string dump(const json& value)
{
    try {
        // Without arguments dump gives no indentation and handles text strictly: it throws on
        // invalid UTF-8 instead of replacing the bad bytes.
        return value.dump();
    } catch (const json::exception& e) {
        throw CleanupStatsCodingError(std::string("Could not encode the statistics: ") + e.what());
    }
}

// Parses the text and hands the tree to the reader, with the two expected kinds of failure turned
// into none. Rejected text arrives as a discarded value and is tested before the reader runs.
// Other exceptions from the reader, such as running out of memory, pass through to the caller. T
// must be named at the call, since it appears only in the return type.
template <class T, class Reader>
std::optional<T> decodeWith(std::string_view text, Reader reader)
{
    const json value = platform::parseBoundedJson(text);
    if (value.is_discarded())
        return std::nullopt;
    try {
        return reader(value);
    } catch (const DecodeFailure&) {
        return std::nullopt;
    } catch (const json::exception&) {
        return std::nullopt;
    }
}

} // namespace

std::string encodeStatsDate(kit::Date date)
{
    // Rounds down also for negative values: 10.9 becomes 10 and -0.5 becomes -1, where a cast to
    // an integer would give 0. A date written and read back can therefore be up to a second
    // earlier than the one in memory.
    return kit::Date{std::floor(date.seconds)}.toIso8601();
}

// The character at index 19 follows the seconds. "2026-03-10T09:30:00.5Z" has a point there and is
// refused; "2026-03-10T09:30:00Z" has the "Z" there and goes on to the parser. The size test keeps
// shorter text from being indexed past its end.
std::optional<kit::Date> decodeStatsDate(std::string_view text)
{
    // Whole seconds only: "YYYY-MM-DDTHH:MM:SS" is 19 characters.
    if (text.size() > 19 && text[19] == '.')
        return std::nullopt;
    return kit::Date::fromIso8601(text);
}

std::string encodeCleanupStatsEnvelope(const CleanupStatsEnvelope& envelope)
{
    return dump(writeEnvelope(envelope));
}

std::string encodeCleanupEvent(const CleanupEvent& event)
{
    return dump(writeEvent(event));
}

std::string encodeCleanupBucket(const CleanupBucket& bucket)
{
    return dump(writeBucket(bucket));
}

std::optional<CleanupStatsEnvelope> decodeCleanupStatsEnvelope(std::string_view text)
{
    return decodeWith<CleanupStatsEnvelope>(text, readEnvelope);
}

std::optional<CleanupEvent> decodeCleanupEvent(std::string_view text)
{
    return decodeWith<CleanupEvent>(text, readEvent);
}

std::optional<CleanupBucket> decodeCleanupBucket(std::string_view text)
{
    return decodeWith<CleanupBucket>(text, readBucket);
}

} // namespace pq::stats
