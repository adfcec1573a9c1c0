// The dedup result cache of one photo source, as "dedup-cache.json" holds
// it: the scanned groups with their duplicate stacks, so that a group's
// stacks show at once on the next launch or on another of the user's
// machines. A plain value: the session holds one and hands copies to the
// stores. Operations that stamp the envelope take the clock whose wall time
// is "now".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "kit/date.h"
#include "kit/reviewplan.h"
#include "platform/core/clock.h"
#include "sources/contracts/dedupasset.h"
#include "storage/dedup/cachedgroup.h"
#include "storage/dedup/identitykeys.h"

namespace pq::storage {

struct DedupCacheEnvelope {
    static constexpr std::int64_t currentSchemaVersion = 5;
    static constexpr std::string_view currentKitPeg = "Pelloquintar-1.0";
    static constexpr std::int64_t currentAnalysisVersion = 2;

    std::int64_t schemaVersion = currentSchemaVersion;
    std::string sourceId;
    // Nothing computes one; it only survives reading, merging and writing.
    std::optional<std::string> libraryFingerprint;
    std::string kitPeg = std::string(currentKitPeg);
    std::int64_t analysisVersion = currentAnalysisVersion;
    kit::Date createdAt;
    kit::Date updatedAt;
    // groupKey is unique within the list.
    std::vector<CachedGroup> groups;

    // Current stamps, created and updated now, no groups.
    static DedupCacheEnvelope make(std::string sourceId, const platform::Clock& clock);

    // Schema 5, peg "Pelloquintar-1.0", analysis 2.
    bool isCurrent() const;
    // Current and of that source: the only envelopes a reader uses.
    bool isUsable(std::string_view sourceId) const;

    // Drops the groups that are not sound (CachedGroup::isSound); answers how
    // many went. Every read of a cache file does this before anything uses
    // or merges it.
    std::size_t dropUnsoundGroups();

    // The first group with that key, or nothing. Valid until the envelope
    // changes.
    const CachedGroup* group(std::string_view groupKey) const;

    // Replaces the first group with the same key where it stands, or
    // appends; a group without updatedAt is stamped now. The envelope's
    // updatedAt becomes now in either case.
    void upsert(CachedGroup group, const platform::Clock& clock);

    // Removes every group whose memberIds, or the memberIds of one of its
    // stacks, hold any of the identity keys. updatedAt moves only when a
    // group went.
    void removeGroups(const std::unordered_set<std::string>& identityKeys,
                      const platform::Clock& clock);

    // The merge of two copies of one source's cache: per group key the
    // version with the later stamp (its own updatedAt, else its envelope's);
    // on equal stamps the newer envelope's, or the second's when both
    // envelopes are equally new. Groups sorted by key; current stamps.
    // Envelopes of two sources are not merged: the first comes back as it is.
    static DedupCacheEnvelope merged(const DedupCacheEnvelope& first, const DedupCacheEnvelope& second);

    // The review plan of the group's current photos from its cached stacks,
    // when the current photos are exactly the cached ones and every stack
    // still resolves; nothing otherwise (the group is then analysed again).
    // A keeper added follows the review's `marks`.
    static std::optional<kit::ReviewPlan> restoreStacks(const CachedGroup& group,
                                                        const sources::DedupAssetList& assets,
                                                        const CloudIdentifierMap& cloudIdentifiers,
                                                        const kit::PhotoMarks& marks = {});

    // Memberwise over the eight fields.
    bool operator==(const DedupCacheEnvelope& other) const;

    // The JSON form, keys sorted, optional keys left out.
    nlohmann::json toJson() const;
    // Throws StoreJsonError when the value is not an envelope of this form.
    static DedupCacheEnvelope fromJson(const nlohmann::json& value);
    // The file's text: compact, keys sorted, never failing on odd text.
    std::string encoded() const;
    // Throws StoreJsonError.
    static DedupCacheEnvelope decoded(std::string_view text);
};

} // namespace pq::storage
