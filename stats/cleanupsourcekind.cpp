/*
 * Maps the two source kinds to their stored identifiers and back; unknown text reads as none, and
 * the match is exact and case-sensitive.
 */
#include "stats/cleanupsourcekind.h"

namespace pq::stats {

std::string_view toString(CleanupSourceKind kind)
{
    return kind == CleanupSourceKind::localFolders ? "local.folders" : "apple.photos";
}

std::optional<CleanupSourceKind> cleanupSourceKindFromString(std::string_view text)
{
    if (text == "apple.photos")
        return CleanupSourceKind::applePhotos;
    if (text == "local.folders")
        return CleanupSourceKind::localFolders;
    return std::nullopt;
}

} // namespace pq::stats
