// A stack for review made from the member photos of a browser row that has no
// analysed stack of its own.
#pragma once

#include <optional>

#include "kit/assetculling.h"
#include "kit/dedupableasset.h"
#include "kit/reviewplan.h"

namespace pq::storage {

// The members in review order (capture date, equal dates by uri); nothing for
// fewer than two assets.
std::optional<kit::AssetList> manualStackMembers(const kit::AssetList& assets);

// A near-duplicate stack of the assets with the kit's cover picks as its
// recommended members; nothing for fewer than two assets.
inline std::optional<kit::DuplicateStack> makeManualStack(const kit::AssetList& assets)
{
    auto members = manualStackMembers(assets);
    if (!members)
        return std::nullopt;
    auto recommended = kit::AssetCulling::coverPicks(*members);
    return kit::DuplicateStack(std::move(*members), std::move(recommended), kit::DuplicateStackKind::nearDuplicate);
}

} // namespace pq::storage
