// Where a commit sent its photos, as the cleanup statistics record it;
// stored as its string.
#pragma once

#include <optional>
#include <string_view>

namespace pq::destinations {
class PhotosCommitDisposition;
}

namespace pq::stats {

enum class CleanupDisposition {
    // Removed: storage given back, and the only events ever shared.
    deleted,
    trashed,
    // Sorted: counted only as sorted photos and in the per-source totals.
    album,
    relocated,
};

// "deleted", "trashed", "album", "relocated".
std::string_view toString(CleanupDisposition disposition);
// Exact, case-sensitive match; none for any other text.
std::optional<CleanupDisposition> cleanupDispositionFromString(std::string_view text);
bool isRemoval(CleanupDisposition disposition);
// The statistics' view of what a commit did.
CleanupDisposition cleanupDisposition(const destinations::PhotosCommitDisposition& disposition);

} // namespace pq::stats
