// The session's queue of groups to scan.
//
// Owns: the scan order (ids, a repeated id counted again), one work item per
// group, the working snapshot of every group (also of groups that have left
// the order, until the next clear), the map last published from them with
// the ids changed since, the 0.75 s publish throttle, and the counts over the
// snapshots, as they are and as last published. It decides nothing about when to scan: the runner and the
// session read it and tell it what changed. Every change of a snapshot goes
// through it, so the next publication knows which groups to hand on.
//
// Threads: plain C++ without locks, used by the session's main thread alone.
// The published maps it hands out may go to any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <QString>

#include "kit/eventclustering.h"
#include "kit/reviewplan.h"
#include "platform/core/clock.h"
#include "session/groupscanchanges.h"
#include "session/groupscanmap.h"
#include "session/groupscansnapshot.h"
#include "session/groupworkitem.h"
#include "session/scanorder.h"

namespace pq::session {

class ScanQueue {
public:
    // How replace() treats the snapshots already there.
    enum class Replace {
        // A new scope: snapshots start afresh; a repeated id keeps its first.
        fresh,
        // The same scope grouped anew: started and finished snapshots stay,
        // pending ones take the new item's title, dates and photos.
        regroup,
        // The browser's groups: finished snapshots stay, every other one
        // takes the new item.
        registration,
    };
    // What enqueue() did.
    enum class Enqueued { nothing, itemOnly, withSnapshot };

    static constexpr platform::Duration publishMinInterval = std::chrono::milliseconds(750);

    // Leaves of at least two photos, newest end date first, ties in tree order.
    static std::vector<const kit::AssetClusterNode*> scannableLeaves(const kit::AssetClusterNode& tree);
    // A leaf as a work item: id from its photos, its dates, a date-range title.
    static GroupWorkItem workItem(const kit::AssetClusterNode& leaf);
    // A group the list names: its dates from its photos.
    static GroupWorkItem workItem(std::string id, sources::DedupAssetList assets, QString title);
    // The item's group in that phase, with the item's title, dates and photos.
    static GroupScanSnapshot snapshotOf(const GroupWorkItem& item, GroupScanPhase phase,
                                        std::optional<kit::ReviewPlan> plan = std::nullopt);

    // Makes the deferred snapshots a regroup or a new scope would store for
    // the order's groups that `published` lacks, or holds pending and
    // otherwise: made beside the order (any thread), they are only moved in
    // by replace() and the next publication. A guess from what was
    // published: replace() still decides, and makes what was not prepared.
    static void prepare(ScanOrder& order, const GroupScanMap& published);

    // ---- Reading.
    const std::vector<std::string>& order() const { return m_order; }
    // The same, as a value any thread may keep; copied once per change of
    // the order, unless the order came with it.
    std::shared_ptr<const std::vector<std::string>> sharedOrder() const;
    bool empty() const { return m_order.empty(); }
    const std::unordered_map<std::string, GroupWorkItem>& items() const { return m_items; }
    const GroupWorkItem* item(const std::string& id) const;
    const GroupScanStorage& snapshots() const { return m_snapshots; }
    // The working snapshot, else the published one, else null.
    const GroupScanSnapshot* snapshot(const std::string& id) const;
    const GroupScanMap& published() const { return m_published; }

    // The startup prefix: the first min(20, length) ids of the order.
    std::size_t prefixSize() const;
    // Its ids with a finished working snapshot.
    std::int64_t terminalCountInPrefix() const;
    bool isPrefixComplete() const { return terminalCountInPrefix() >= std::int64_t(prefixSize()); }
    bool isInPrefix(const std::string& id) const;

    // Over the working snapshots of the groups of the order: the snapshots
    // the queue keeps of groups no longer in it (those of an axis shown
    // before) would count photos the list does not show.
    std::int64_t finishedCount() const { return m_finished; }
    std::int64_t withStacksCount() const { return m_withStacks; }

    // The counts the screens show of the scan.
    struct Counts {
        // Ids of the order, a repeated id counted again.
        std::int64_t total = 0;
        std::int64_t finished = 0;
        std::int64_t withStacks = 0;
        // Finished groups of the startup prefix.
        std::int64_t prefixFinished = 0;
        // Groups restored from the caches since the last clear.
        std::int64_t restored = 0;
        bool operator==(const Counts&) const = default;
    };
    // As the working snapshots have them now.
    Counts counts() const;
    // As the last publication had them: the counts of the groups the
    // published map holds, so that every screen reads the same.
    const Counts& publishedCounts() const { return m_publishedCounts; }
    // Some id of the order has a pending snapshot.
    bool hasPending() const;
    // Some pending group of the order is one the background scan takes up
    // by itself: something is left for it (and for Continue) to scan.
    bool hasScannablePending() const;
    // The first id of the order, other than `except`, whose snapshot is being analysed.
    std::optional<std::string> firstActive(const std::string& except = {}) const;
    // Whether the background scan would take the group up by itself: not
    // above 200 photos, not a catch-all id, not finished.
    bool isAutoScannable(const std::string& id) const;

    // ---- Changing. Each change is remembered for the next publication.
    // New order and items from `items`, in their order; snapshots by `how`.
    // With `requeueLeftBehind`, a group being analysed that is no longer
    // queued goes back to deferred without a plan. Gives back what it let
    // go of (the old order and items, prepared snapshots left unused), for
    // the caller to drop where that costs nothing.
    ScanOrder replace(std::vector<GroupWorkItem> items, Replace how, bool requeueLeftBehind = false);
    ScanOrder replace(ScanOrder order, Replace how, bool requeueLeftBehind = false);
    // Appends a group the list shows. A queued group that is being analysed
    // or finished (or has no snapshot) is left alone; a pending one only
    // takes the new item. A finished snapshot of other photos under an id
    // named by the item's photos goes back to deferred with them.
    Enqueued enqueue(GroupWorkItem item);
    void store(GroupScanSnapshot snapshot);
    // Groups restored from the caches.
    void countRestored(std::int64_t groups) { m_restored += groups; }
    // A group being analysed goes back to deferred without a plan; whether it was.
    bool requeue(const std::string& id);
    // The same for every group of the order.
    void requeueActive();
    // Queued groups of the order become deferred, plan kept; whether any did.
    bool deferQueued();
    // Moves the group and the groups whose photos all lie in `memberURIs` to
    // the front, the named one first; the rest keep their order. Gives the
    // moved ids that are pending, in their new order, or nothing when no id moved.
    std::optional<std::vector<std::string>> prioritize(const std::vector<std::string>& memberURIs,
                                                      const std::optional<std::string>& groupID);
    // Takes the photos out of every work item; each group of the order whose
    // snapshot or plan held one goes back to deferred without a plan and
    // without them. Whether any snapshot was replaced; `replaced` receives
    // their ids in order, `unstacked` the other members of the stacks that
    // lost one of the photos.
    bool dropPhotos(const std::unordered_set<std::string>& uris, std::vector<std::string>* replaced = nullptr,
                    std::unordered_set<std::string>* unstacked = nullptr);
    // Drops order, items and snapshots, and the restored count.
    void clear();

    // Whether the snapshot is the item's, deferred and without a plan: what
    // storing the item anew as deferred would make again.
    static bool isDeferredAs(const GroupScanSnapshot& snapshot, const GroupWorkItem& item);
    // The snapshot stands for the item's photos, in order.
    static bool holdsSamePhotos(const GroupScanSnapshot& snapshot, const GroupWorkItem& item);
    // The same photos in any order.
    static bool holdsPhotosOf(const GroupScanSnapshot& snapshot, const GroupWorkItem& item);

    // ---- Publishing.
    // Publishes the changes made since the last publication, and the counts.
    GroupScanChanges publish();
    // The same, and the throttle's interval starts now.
    GroupScanChanges publish(platform::Instant now);
    // Publishes unless the last stamped publication was less than 0.75 s ago.
    std::optional<GroupScanChanges> publishThrottled(platform::Instant now);
    void resetThrottle() { m_lastPublish.reset(); }

private:
    // With the entry to publish when it was made ahead; any later change
    // of the group drops it.
    void markChanged(const std::string& id, GroupScanMap::Prepared published = {})
    {
        m_changed.insert_or_assign(id, std::move(published));
    }
    // The same with the node made ahead.
    void markChanged(ChangedGroupScans::node_type published);
    void store(GroupScanSnapshot snapshot, GroupScanMap::Prepared published);
    // Counts a snapshot in or out; the finished counts only for a group of
    // the order.
    void count(const std::string& id, const GroupScanSnapshot& snapshot, int sign);
    void countFinished(const GroupScanSnapshot& snapshot, int sign);
    // After the order changed: where each id first stands, and the pending
    // groups of the order counted anew.
    void indexOrder();
    void countPendingInOrder();

    std::vector<std::string> m_order;
    // Made on demand; dropped whenever the order changes.
    mutable std::shared_ptr<const std::vector<std::string>> m_sharedOrder;
    std::unordered_map<std::string, GroupWorkItem> m_items;
    GroupScanStorage m_snapshots;
    GroupScanMap m_published;
    // The ids changed since the last publication, each with the entry made
    // ahead of its working snapshot, if any.
    ChangedGroupScans m_changed;
    std::optional<platform::Instant> m_lastPublish;
    std::int64_t m_finished = 0;
    std::int64_t m_withStacks = 0;
    std::int64_t m_restored = 0;
    Counts m_publishedCounts;
    // What the status queries ask after every change, kept so that they do
    // not walk the order: the first place of each id in it, the groups being
    // analysed, the pending groups, and how many of those the order holds.
    std::unordered_map<std::string, std::size_t> m_position;
    std::unordered_set<std::string> m_activeIDs;
    GroupIDSet m_pendingIDs;
    std::size_t m_pendingInOrder = 0;
};

} // namespace pq::session
