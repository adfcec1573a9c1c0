// The persisted decision about one photo, found again by its identity on
// any machine. One entry of the "assets" array of "review-decisions.json".
//
// Threads: a plain value.
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "decisions/decisionidentity.h"
#include "kit/date.h"

namespace pq::decisions {

struct PersistedAssetDecision {
    DecisionIdentity identity;
    // -1 reject, 0 keep, 1 keep and favourite; a file's entry with any other
    // value is dropped at load (ReviewDecisionsEnvelope::dropUnsoundEntries).
    int rating = 0;
    std::uint64_t seq = 0;
    kit::Date updatedAt;
    std::string updatedByDeviceId;
    bool tombstone = false;

    bool operator==(const PersistedAssetDecision& other) const;

    // Keys "identity", "rating", "seq", "tombstone", "updatedAt",
    // "updatedByDeviceId", all required on reading.
    nlohmann::json toJson() const;
    static PersistedAssetDecision fromJson(const nlohmann::json& value, const std::string& where = {});
};

// Two decisions about one photo joined: the later one wins; at the same
// second, the same device's larger sequence number, then a tombstone over a
// live decision, then the greater device identifier, then the first. The
// winner carries the union of both identities.
PersistedAssetDecision mergeAssetDecisions(const PersistedAssetDecision& first, const PersistedAssetDecision& second);

} // namespace pq::decisions
