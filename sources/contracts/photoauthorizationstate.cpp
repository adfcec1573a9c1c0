/*
 * Maps a platform number to an access state, checking the range before the cast, so -1 or 5 gives
 * denied.
 */
#include "sources/contracts/photoauthorizationstate.h"

namespace pq::sources {

PhotoAuthorizationState photoAuthorizationStateFromPlatform(std::int64_t value)
{
    if (value >= 0 && value <= 4)
        return static_cast<PhotoAuthorizationState>(value);
    return PhotoAuthorizationState::denied;
}

} // namespace pq::sources
