// A quick reader for the asset decisions of a decisions file in the exact
// form this system writes (ReviewDecisionsEnvelope::encoded(): compact, keys
// in their order, "/" escaped): a large synced file is read straight into
// its decisions, without JSON values for each entry. Anything else (white
// space, other key orders or escapes, numbers written otherwise, text that
// is not UTF-8) gives none, and the file is read by the general reader,
// which gives the same decisions, or the same error.
//
// Threads: a plain function.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "decisions/persistedassetdecision.h"

namespace pq::decisions {

struct CanonicalAssets {
    std::vector<PersistedAssetDecision> assets;
    // Where the text goes on after the list's "]".
    std::size_t end = 0;
};

// The list of `{"assets":[…]` at the start of the text.
std::optional<CanonicalAssets> readCanonicalAssets(std::string_view text);

} // namespace pq::decisions
