// The access the application has to the photo library, numbered like the
// platform's authorisation states.
#pragma once

namespace pq::photolibrary {

enum class AuthorizationStatus : int {
    notDetermined = 0,
    restricted = 1,
    denied = 2,
    authorized = 3,
    limited = 4,
};

inline bool canRead(AuthorizationStatus status)
{
    return status == AuthorizationStatus::authorized || status == AuthorizationStatus::limited;
}

inline bool canWrite(AuthorizationStatus status)
{
    return canRead(status);
}

} // namespace pq::photolibrary
