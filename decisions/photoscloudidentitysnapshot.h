// The photo library's local identifiers paired with their cloud
// identifiers, both ways: the "cloud:" wires by which a library photo is
// found on the user's other machines come from here. Rebuilt by its owner
// whenever the library's photos are loaded again.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "storage/dedup/identitykeys.h"

namespace pq::decisions {

struct PhotosCloudIdentitySnapshot {
    storage::CloudIdentifierMap cloudTokenByLocal;
    storage::CloudIdentifierMap localByCloudToken;

    bool operator==(const PhotosCloudIdentitySnapshot&) const = default;

    // Both maps empty; one shared value.
    static const PhotosCloudIdentitySnapshot& empty();

    // The photo library's mapping call: one answer per local identifier
    // asked for, its cloud identifier, or nothing when the library answered
    // with an error. Blocks for the duration of the call.
    using CloudIdentifierLookup = std::function<std::vector<std::pair<std::string, std::optional<std::string>>>(
        const std::vector<std::string>& localIdentifiers)>;

    // Empty and duplicate identifiers are dropped; with none left, or
    // without a library to ask, the empty snapshot (the library is not
    // asked). Errors and empty cloud identifiers are left out of both maps;
    // a later answer replaces an earlier one of the same key.
    static PhotosCloudIdentitySnapshot make(const std::vector<std::string>& localIdentifiers,
                                            const CloudIdentifierLookup& lookup);
};

} // namespace pq::decisions
