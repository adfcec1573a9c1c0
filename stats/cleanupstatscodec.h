// The JSON form of the statistics records, as "cleanup-stats.json" holds
// them: object keys sorted, no indentation, dates as ISO-8601 text in UTC
// with whole seconds ("2026-03-10T09:30:00Z"), counts and byte sizes as
// integers, enumerations as their strings.
//
// Decoding is strict and all-or-nothing: a missing required key, a value of
// the wrong type, a date that is not ISO-8601 date-time text (offsets are
// read; fractions of a second are not), or an unknown disposition or source
// kind fails the whole text; unknown keys are ignored. The schema version is
// read, not checked: the stores decide what to do with another one.
//
// Two keys are optional additions to the stored form, written only when they
// have a value, so that files without them still load: "foldedEventIds" of a
// roll-up event and "resetAt" of the envelope.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "stats/cleanupstatsenvelope.h"

namespace pq::stats {

class CleanupStatsCodingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Throw CleanupStatsCodingError for text that is not valid UTF-8.
std::string encodeCleanupStatsEnvelope(const CleanupStatsEnvelope& envelope);
std::string encodeCleanupEvent(const CleanupEvent& event);
std::string encodeCleanupBucket(const CleanupBucket& bucket);

// None when the text does not decode.
std::optional<CleanupStatsEnvelope> decodeCleanupStatsEnvelope(std::string_view json);
std::optional<CleanupEvent> decodeCleanupEvent(std::string_view json);
std::optional<CleanupBucket> decodeCleanupBucket(std::string_view json);

// The date rule of the file: whole seconds in UTC with "Z" out; in, any
// ISO-8601 date-time with "Z" or a numeric offset and no fraction.
std::string encodeStatsDate(kit::Date date);
std::optional<kit::Date> decodeStatsDate(std::string_view text);

} // namespace pq::stats
