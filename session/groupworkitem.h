// One group as the scan queue holds it: its photos, title and dates, and
// the key the background scan goes by.
//
// Threads: a plain value, any thread.
#pragma once

#include <optional>
#include <string>

#include <QString>

#include "kit/date.h"
#include "sources/contracts/dedupasset.h"

namespace pq::session {

// One queued group.
struct GroupWorkItem {
    std::string id;
    sources::DedupAssetList assets;
    QString title;
    kit::Date start;
    kit::Date end;
    // The browser's bucket key when the id is not one (a group one level
    // below a root group is named by its photos, since its bucket key, a day
    // or a month, repeats under other parents). Catch-all buckets are told
    // by this key.
    std::optional<std::string> bucketKey;

    // What tells whether the background scan may take the group up by itself.
    const std::string& autoScanKey() const { return bucketKey ? *bucketKey : id; }
};

} // namespace pq::session
