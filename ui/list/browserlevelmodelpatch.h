// The status patch of a level while it is scheduled and built: what it is
// built from (shared values taken when it is scheduled), its timer and the
// flag its worker reads. Internal to the level's sources.
//
// Threads: made and destroyed on the main thread; the worker reads the
// input and the flag.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/core/clock.h"
#include "session/groupscanmap.h"
#include "ui/list/browserlevelmodel.h"

namespace pq::ui::list {

// What a patch is built from, taken when it is scheduled: shared values,
// and a copy of the ids of the groups the session scans now.
struct BrowserLevelModel::PatchInput {
    bool isLeafPool = false;
    std::string leafGroupID;
    std::shared_ptr<const sources::DedupAssetList> pool;
    std::shared_ptr<const std::vector<kit::BrowserAssetGroup>> groups;
    session::GroupScanMap scans;
    // The rows the level has now, to tell which rows the patch changes.
    std::shared_ptr<const std::vector<kit::BrowserRow>> previous;
    // The session's work order: its snapshots of other groups (an axis
    // shown before) must not add up with these.
    std::vector<std::string> current;
    // The level could not overlay only the changed rows when this was
    // scheduled: the rows are copied for a whole overlay here, not on the
    // main thread.
    bool wholeOverlayLikely = false;
};

// Uri to the rows of a row list holding it.
struct BrowserLevelModel::BaseRowIndex {
    std::unordered_map<std::string, std::uint32_t> first;
    // The rows after the first, for a uri more rows hold.
    std::unordered_multimap<std::string, std::uint32_t> more;
    // No id repeats: a row is found by its id and its place in the order.
    bool uniqueIDs = true;

    static std::shared_ptr<const BaseRowIndex> of(const std::vector<kit::BrowserRow>& rows);
    // Appends the rows holding the uri.
    void rowsOf(const std::string& uri, std::vector<std::uint32_t>& out) const;
};

struct BrowserLevelModel::PatchResult {
    std::shared_ptr<const std::vector<kit::BrowserRow>> rows;
    std::shared_ptr<const BaseRowIndex> index;
    // The rows the patch was compared with by id (both lists without a
    // repeated id): for each new row the old one with its id (-1: none), the
    // new rows that are new or differ, and the old rows whose id is gone.
    std::shared_ptr<const std::vector<kit::BrowserRow>> previous;
    std::vector<std::int32_t> previousIndex;
    std::vector<std::uint32_t> changed;
    std::vector<std::uint32_t> gone;
    // Otherwise a second copy of the rows for the whole overlay to consume,
    // made on the worker.
    std::optional<std::vector<kit::BrowserRow>> overlayInput;
    // Photos of the pool that do not decode.
    std::int64_t unreadablePhotos = 0;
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

} // namespace pq::ui::list
