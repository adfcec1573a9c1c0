// The status patch of a level while it is scheduled and built: what it is
// built from (shared values taken when it is scheduled), its timer and the
// flag its worker reads. Internal to the level's sources.
//
// Threads: made and destroyed on the main thread; the worker reads the
// input and the flag.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/clock.h"
#include "session/groupscanmap.h"
#include "ui/list/browserlevelmodel.h"

namespace pq::list {

// What a patch is built from, taken when it is scheduled: shared values,
// and a copy of the ids of the groups the session scans now.
struct BrowserLevelModel::PatchInput {
    bool isLeafPool = false;
    std::string leafGroupID;
    std::shared_ptr<const sources::DedupAssetList> pool;
    std::shared_ptr<const std::vector<kit::BrowserAssetGroup>> groups;
    session::GroupScanMap scans;
    // The session's work order: its snapshots of other groups (an axis
    // shown before) must not add up with these.
    std::vector<std::string> current;
};

struct BrowserLevelModel::PatchResult {
    std::vector<kit::BrowserRow> rows;
    // Photos of the pool that do not decode.
    std::int64_t unreadablePhotos = 0;
    // A second copy for the overlay to consume, made on the worker.
    std::vector<kit::BrowserRow> overlayInput;
    std::shared_ptr<const std::vector<kit::BrowserAssetGroup>> groups;
};

// The scheduled patch: its timer, and the flag its worker reads.
struct BrowserLevelModel::PendingPatch {
    std::int64_t generation = 0;
    std::unique_ptr<platform::ClockTimer> timer;
    std::shared_ptr<std::atomic<bool>> cancelled = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<PatchInput> input;

    ~PendingPatch() { cancelled->store(true); }
};

} // namespace pq::list
