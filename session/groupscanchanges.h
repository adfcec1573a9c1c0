// What one publication of the group scans changed: the session's
// groupScanSnapshotsChanged() hands it to the screens.
//
// Threads: a plain value, any thread.
#pragma once

#include <string>
#include <vector>

#include "session/groupscanmap.h"

namespace pq::session {

// What one publication of the group scans changed.
struct GroupScanChanges {
    // The map as published, the same value groupScans() then returns.
    GroupScanMap scans;
    // Every group whose snapshot was stored anew or dropped since the
    // publication before, once each, in no particular order; empty when a
    // publication only announced the map again.
    std::vector<std::string> ids;
};

} // namespace pq::session
