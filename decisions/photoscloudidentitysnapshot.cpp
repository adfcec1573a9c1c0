/*
 * Builds the two-way pairing of local and cloud identifiers from a single lookup call. The input
 * is first reduced to distinct, non-empty identifiers in order of first appearance, and each
 * usable answer then goes into both maps.
 */
#include "decisions/photoscloudidentitysnapshot.h"

#include <unordered_set>

namespace pq::decisions {

const PhotosCloudIdentitySnapshot& PhotosCloudIdentitySnapshot::empty()
{
    // Never destroyed: a worker still making a snapshot at exit may copy it.
    static const auto* const snapshot = new PhotosCloudIdentitySnapshot;
    return *snapshot;
}

PhotosCloudIdentitySnapshot PhotosCloudIdentitySnapshot::make(const std::vector<std::string>& localIdentifiers,
                                                              const CloudIdentifierLookup& lookup)
{
    std::vector<std::string> identifiers;
    identifiers.reserve(localIdentifiers.size());
    std::unordered_set<std::string> seen;
    seen.reserve(localIdentifiers.size());
    for (const auto& identifier : localIdentifiers) {
        if (!identifier.empty() && seen.insert(identifier).second)
            identifiers.push_back(identifier);
    }
    if (identifiers.empty() || !lookup)
        return empty();

    PhotosCloudIdentitySnapshot snapshot;
    for (auto& [local, cloud] : lookup(identifiers)) {
        if (!cloud || cloud->empty())
            continue;
        // The maps need not mirror each other: answers (L1, C) and (L2, C) leave both locals
        // pointing to C, while C points back to L2 alone.
        snapshot.cloudTokenByLocal.insert_or_assign(local, *cloud);
        snapshot.localByCloudToken.insert_or_assign(*cloud, local);
    }
    return snapshot;
}

} // namespace pq::decisions
