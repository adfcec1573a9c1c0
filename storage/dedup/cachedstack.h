// One duplicate stack of a cached group, by the primary identity keys of its
// photos. A plain value.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "storage/dedup/cachedstackkind.h"

namespace pq::storage {

struct CachedStack {
    std::vector<std::string> memberIds;
    std::vector<std::string> recommendedIds;
    CachedStackKind kind = CachedStackKind::burst;
    // Members less recommended, never below 0.
    std::int64_t recoverableCount = 0;

    // Memberwise; texts by canonical equivalence.
    bool operator==(const CachedStack& other) const;
};

// Element by element, in order, texts by canonical equivalence.
bool textListsEqual(const std::vector<std::string>& a, const std::vector<std::string>& b);
// Both missing, or both present and equal by canonical equivalence.
bool optionalTextsEqual(const std::optional<std::string>& a, const std::optional<std::string>& b);

} // namespace pq::storage
