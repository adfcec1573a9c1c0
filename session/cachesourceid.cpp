#include "session/cachesourceid.h"

#include "sources/contracts/sourceids.h"

namespace pq::session {

QString sessionCacheSourceId([[maybe_unused]] const std::optional<sources::PhotoLibraryScope>& scope)
{
    // The id the window's session has always used; folder photos' decisions
    // and records live beside the library's, told apart by their keys.
    return QString(sources::photosSourceId);
}

} // namespace pq::session
