// What the session's catalog operations share with the analysis and with
// tests: when an analysis record is current, the stored form of a stack and
// back, and the live decisions written onto records.
//
// Threads: plain functions; the ones that touch assets or the decision store
// belong to the main thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "kit/imageinfo.h"
#include "kit/reviewplan.h"
#include "sources/contracts/dedupasset.h"
#include "storage/catalogrecords.h"

namespace pq::decisions {
class ReviewDecisionStore;
} // namespace pq::decisions

namespace pq::session {

// The analysis version the analyzer writes.
inline constexpr std::int64_t currentAnalysisVersion = 2;

// Present, of the current analysis version, and with a feature print of the
// analyzer's revision when it has one: prints of different revisions can
// never be compared, so an older one means analysing again.
bool isCurrentRecord(const kit::ImageInfo* info);
inline bool hasCurrentRecord(const sources::DedupAsset& asset) { return isCurrentRecord(asset.imageInfo().get()); }

// "burst", "nearDup", "singleton", "isolatedEvent".
std::string_view storedStackKind(kit::DuplicateStackKind kind);
// Any text but the four gives nearDuplicate.
kit::DuplicateStackKind stackKindFromStored(std::string_view text);

// Nothing for fewer than two members.
std::optional<storage::StoredStack> storedStack(const kit::DuplicateStack& stack);
// Nothing unless every member is known, there are two or more, and at least
// one recommended keeper is known.
std::optional<kit::DuplicateStack>
duplicateStack(const storage::StoredStack& stored,
               const std::unordered_map<std::string, sources::DedupAssetRef>& assetsByURI);

// Writes the live decisions onto the assets' records: a cleared decision
// (tombstone) drops the hidden and favourite flags of a record that has
// them, ratings -1, 0 and 1 set them (making a record when there is none).
void applyLiveDecisions(decisions::ReviewDecisionStore& store, const sources::DedupAssetList& assets);

} // namespace pq::session
