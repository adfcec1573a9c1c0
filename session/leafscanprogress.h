// Live progress of the group being analysed, as the scan runner publishes
// it and the list's scan header shows it.
//
// Threads: a plain value, any thread.
#pragma once

#include <cstdint>

#include <QString>

namespace pq::session {

// Live progress of the group being analysed.
struct LeafScanProgress {
    QString groupID;
    QString title;
    std::int64_t done = 0;
    std::int64_t total = 0;
    // The images are analysed and the stacks are being built.
    bool isFindingStacks = false;
    bool operator==(const LeafScanProgress&) const = default;
};

} // namespace pq::session
