// The access a photo source has, numbered like the platform's photo-library
// authorisation states.
#pragma once

#include <cstdint>

namespace pq::sources {

enum class PhotoAuthorizationState : int {
    // Not asked yet (folders: none added).
    notDetermined = 0,
    restricted = 1,
    denied = 2,
    // Full access (folders: at least one added).
    authorized = 3,
    // Access to a selection of photos.
    limited = 4,
};

// The case of the same number; any other number is denied.
PhotoAuthorizationState photoAuthorizationStateFromPlatform(std::int64_t value);

} // namespace pq::sources
