// What an asset fetch asks for: sort, filters and a limit.
#pragma once

#include <cstddef>
#include <optional>

#include "platform/photolibrary/libraryasset.h"

namespace pq::photolibrary {

struct FetchOptions {
    enum class SortKey { creationDate, modificationDate };

    SortKey sortKey = SortKey::creationDate;
    bool ascending = false;
    bool includeHiddenAssets = false;
    // Only assets of this media type ("mediaType == %d").
    std::optional<MediaType> mediaType;
    // Only assets modified at or after this moment ("modificationDate >= %@").
    std::optional<double> modifiedSince;
    // 0: no limit.
    std::size_t fetchLimit = 0;

    bool operator==(const FetchOptions&) const = default;
};

} // namespace pq::photolibrary
