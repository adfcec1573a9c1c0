// The kind of source the photos of a cleanup event came from; stored as its
// string, which is the source's identifier.
#pragma once

#include <optional>
#include <string_view>

namespace pq::stats {

enum class CleanupSourceKind {
    // "apple.photos": the photo library.
    applePhotos,
    // "local.folders".
    localFolders,
};

std::string_view toString(CleanupSourceKind kind);
std::optional<CleanupSourceKind> cleanupSourceKindFromString(std::string_view text);

} // namespace pq::stats
