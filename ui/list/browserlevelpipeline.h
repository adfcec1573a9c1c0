// The status pipeline of a level: the status patch, rows made from the
// level's groups and the session's published snapshots, scheduled on the
// session's scan counters (debounced by 80 ms on the clock) and built on a
// worker, then handed to the level's listing; and the wait for the first
// rows. Its level owns it.
//
// Threads: a main-thread QObject, like its level. The worker gets values
// taken when the patch is scheduled and gives rows back; a patch scheduled
// later, or a cancel, drops an older one's start and result.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include "kit/browsergrouping.h"
#include "kit/browserrow.h"
#include "platform/core/clock.h"
#include "platform/core/latestrequest.h"
#include "platform/core/latestwork.h"
#include "session/groupscanmap.h"
#include "sources/contracts/dedupasset.h"
#include "ui/list/sharedrows.h"

namespace pq::ui::list {

class BrowserLevelModel;

class BrowserLevelPipeline : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A level's pipeline is made by its level.")

    Q_PROPERTY(bool waitingForFirstRows READ waitingForFirstRows NOTIFY waitingForFirstRowsChanged FINAL)

public:
    struct PatchInput;
    struct PatchResult;
    struct BaseRowIndex;

    // The status patch's debounce.
    static constexpr platform::Duration statusPatchDelay = std::chrono::milliseconds(80);

    // A child of the level.
    explicit BrowserLevelPipeline(BrowserLevelModel& level);
    ~BrowserLevelPipeline() override;

    bool waitingForFirstRows() const { return m_waitingForFirstRows; }
    void setWaitingForFirstRows(bool value);
    // Patches applied so far (for tests and the bench).
    std::int64_t appliedPatchCount() const { return m_appliedPatchCount; }
    // Main-thread time of the last applied patch, from the worker's result to
    // the rows shown (the bench reads it).
    std::chrono::nanoseconds lastPatchApplyTime() const { return m_lastPatchApplyTime; }
    bool isStatusPatchPending() const { return m_patch != nullptr; }
    // At the root, the files the folder walk left out, as the sidebar
    // counts them; below it none.
    std::int64_t unreadableFileCount() const;

    // Applies rows as a status patch built from the current groups would,
    // compared with the rows the level has (the bench and tests feed rows
    // made elsewhere).
    void applyPatchRows(std::vector<kit::BrowserRow> rows);
    // Replaces a pending patch: after 80 ms, or at the next turn of the
    // event loop when immediate; the rows are built on a worker.
    void scheduleStatusPatch(bool immediate);
    // Drops the pending patch and any result still on its way.
    void cancel();
    // The session's work order, shared (the same pointer) while it stays
    // the same: copied once per change, not per patch or overlay.
    std::shared_ptr<const std::vector<std::string>> currentOrder();

    // ---- Reactions the level wires.
    void scanProgressDidChange();
    // The groups the session scans changed (the axis chosen again): which
    // snapshots add up changes, and no count tells of it.
    void workOrderMayHaveChanged();

Q_SIGNALS:
    void waitingForFirstRowsChanged();
    // A status patch reached the rows (scanRowsBase replaced).
    void statusPatchApplied();

private:
    // The scheduled patch: its timer, and its work; a patch let go of drops
    // its work's result.
    struct PendingPatch {
        std::unique_ptr<platform::ClockTimer> timer;
        std::shared_ptr<PatchInput> input;
        platform::LatestWork work;

        // The input may hold the last copy of a published map the session
        // replaced: it goes on a worker.
        ~PendingPatch();
    };
    void startPatchWork();
    void takePatchResult(std::shared_ptr<PatchResult> result);
    void applyStatusPatch(std::shared_ptr<PatchResult> result);
    // A result nobody takes is let go of off the main thread: it holds a
    // copy of every row.
    static void discard(std::shared_ptr<PatchResult> result);
    // The built rows into the result, shared with and compared with the
    // rows the level had.
    static void takeRows(PatchResult& result, std::vector<kit::BrowserRow> built,
                         const std::shared_ptr<const SharedRows>& previous);

    BrowserLevelModel& m_level;
    platform::Clock* m_clock;
    bool m_waitingForFirstRows = false;
    // The latest patch scheduled: a start queued for an older one is dropped.
    platform::LatestRequest m_patchRequest;
    std::unique_ptr<PendingPatch> m_patch;
    // The session's work order as last looked at, and the one the last
    // scheduled patch was made with.
    std::shared_ptr<const std::vector<std::string>> m_order;
    std::shared_ptr<const std::vector<std::string>> m_patchOrder;
    std::int64_t m_appliedPatchCount = 0;
    std::chrono::nanoseconds m_lastPatchApplyTime{0};
};

// What a patch is built from, taken when it is scheduled: shared values,
// and a copy of the ids of the groups the session scans now.
struct BrowserLevelPipeline::PatchInput {
    bool isLeafPool = false;
    std::string leafGroupID;
    std::shared_ptr<const sources::DedupAssetList> pool;
    std::shared_ptr<const std::vector<kit::BrowserAssetGroup>> groups;
    session::GroupScanMap scans;
    // The rows the level has now, to tell which rows the patch changes.
    std::shared_ptr<const SharedRows> previous;
    // The session's work order: its snapshots of other groups (an axis
    // shown before) must not add up with these.
    std::shared_ptr<const std::vector<std::string>> current;
};

// Uri to the rows of a row list holding it, by the uri's hash: keys copied
// from the rows took as much memory as the uris themselves. Two uris of one
// hash make a row of the one count for the other too, which only overlays
// that row again.
struct BrowserLevelPipeline::BaseRowIndex {
    std::unordered_map<std::size_t, std::uint32_t> first;
    // The rows after the first, for a uri more rows hold.
    std::unordered_multimap<std::size_t, std::uint32_t> more;
    // No id repeats: a row is found by its id and its place in the order.
    bool uniqueIDs = true;

    static std::shared_ptr<const BaseRowIndex> of(const SharedRows& rows);
    // Appends the rows holding the uri (and, rarely, another of its hash).
    void rowsOf(const std::string& uri, std::vector<std::uint32_t>& out) const;
};

struct BrowserLevelPipeline::PatchResult {
    // A row equal to the one the level has with its id is that row itself.
    std::shared_ptr<const SharedRows> rows;
    std::shared_ptr<const BaseRowIndex> index;
    // The rows the patch was compared with by id (both lists without a
    // repeated id): for each new row the old one with its id (-1: none), the
    // new rows that are new or differ, and the old rows whose id is gone.
    std::shared_ptr<const SharedRows> previous;
    std::vector<std::int32_t> previousIndex;
    std::vector<std::uint32_t> changed;
    std::vector<std::uint32_t> gone;
    std::shared_ptr<const std::vector<kit::BrowserAssetGroup>> groups;
};

} // namespace pq::ui::list
