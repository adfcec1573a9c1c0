/*
 * Hands two or more assets to the kit's date sort; fewer give nullopt.
 */
#include "storage/manualstack.h"

namespace pq::storage {

std::optional<kit::AssetList> manualStackMembers(const kit::AssetList& assets)
{
    if (assets.size() < 2)
        return std::nullopt;
    return kit::AssetCulling::sortedByDate(assets);
}

} // namespace pq::storage
