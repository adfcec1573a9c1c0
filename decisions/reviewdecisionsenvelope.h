// All review decisions of one photo source, as "review-decisions.json"
// holds them, and the merge of two copies (two machines, or memory and
// disk) that loses no decision either side made.
//
// Threads: a plain value.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <QByteArray>

#include <nlohmann/json_fwd.hpp>

#include "decisions/persistedassetdecision.h"
#include "decisions/persistedstackrecord.h"
#include "kit/date.h"

namespace pq::decisions {

// The file's name in a source's folder.
inline constexpr char reviewDecisionsFileName[] = "review-decisions.json";

struct ReviewDecisionsEnvelope {
    static constexpr std::int64_t currentSchemaVersion = 1;

    std::int64_t schemaVersion = currentSchemaVersion;
    // "apple.photos" or "local.folders".
    std::string sourceId;
    kit::Date updatedAt;
    std::string deviceId;
    // The highest sequence number the writing store handed out.
    std::uint64_t seqCounter = 0;
    std::vector<PersistedAssetDecision> assets;
    std::vector<PersistedStackRecord> stacks;

    bool operator==(const ReviewDecisionsEnvelope&) const = default;

    // Drops the asset decisions and stack records this system could not have
    // written: a rating outside -1...1, or a wire or device identifier that
    // is not plausible (storage::isPlausibleIdentityKey, isPlausibleIdentifier).
    // Answers how many went. Every read of a decisions file does this before
    // anything uses or merges it.
    std::size_t dropUnsoundEntries();

    // Keys sorted, every key required on reading. The schema version is read
    // as it stands; refusing another version is the stores' business.
    nlohmann::json toJson() const;
    static ReviewDecisionsEnvelope fromJson(const nlohmann::json& value);
    // Compact, keys sorted, each "/" written "\/".
    std::string encoded() const;
    // The same text, made in the bytes a file is written from.
    QByteArray encodedBytes() const;
    // Throws StoreJsonError.
    static ReviewDecisionsEnvelope decoded(std::string_view text);
};

// The merge of this side's copy (first) and the other side's (second).
// Asset decisions pair by a shared strong wire, each decision of the second
// taking the earliest unpaired match in the first; a "rootpath:" that two
// different photos of one copy carry pairs nothing. Stack records join by
// key, the newer winning (the first on a full tie). Ties favour the first.
ReviewDecisionsEnvelope mergeReviewDecisionEnvelopes(const ReviewDecisionsEnvelope& first,
                                                     const ReviewDecisionsEnvelope& second);

} // namespace pq::decisions
