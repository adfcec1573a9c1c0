// The source id under which a session keeps its review decisions, its dedup
// cache and its catalog ("Cache/<id>/" of the application-support folder).
// One id for every scope, the photo library's, its albums and the folder
// roots alike: the window makes one session for all of them, and a session
// of the command line over the same photos must read and write the same
// files, or a photo kept in the window would be committed by the command
// line, and each would analyse again what the other did.
//
// Threads: plain functions.
#pragma once

#include <optional>

#include <QString>

#include "sources/contracts/photolibraryscope.h"

namespace pq::session {

// The id for a session that shows the scope; without one, for a session
// made before its first scope is known (the window's).
QString sessionCacheSourceId(const std::optional<sources::PhotoLibraryScope>& scope = std::nullopt);

} // namespace pq::session
