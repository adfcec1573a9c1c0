// The kind of mark with which a photo source can record a photo the user
// prefers.
#pragma once

namespace pq::sources {

enum class SourcePreferenceMarker {
    unsupported,
    photosFavorite,
    finderTag,
    lightroomStarRating,
};

} // namespace pq::sources
