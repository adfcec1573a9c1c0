// An order of groups for the scan queue, made off the main thread so that
// the queue only moves it in.
//
// Threads: a plain value, any thread.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "session/groupscanmap.h"
#include "session/groupscansnapshot.h"
#include "session/groupworkitem.h"

namespace pq::session {

// The queue's working snapshots by group id.
using GroupScanStorage = std::unordered_map<std::string, GroupScanSnapshot>;
// The ids the queue changed since its last publication, each with the
// entry made ahead of its working snapshot, if any.
using ChangedGroupScans = std::unordered_map<std::string, GroupScanMap::Prepared>;
// A set of group ids.
using GroupIDSet = std::unordered_set<std::string>;

// A new order of groups with its items and where each id first stands,
// made wherever the items are made (a worker, for a scope of 50,000 photos):
// ScanQueue::replace() moves it in instead of building its maps on the main
// thread.
struct ScanOrder {
    static ScanOrder of(std::vector<GroupWorkItem> items);
    bool empty() const { return ids.empty(); }

    std::vector<std::string> ids;
    // The last item of each id.
    std::unordered_map<std::string, GroupWorkItem> items;
    // The first place of each id.
    std::unordered_map<std::string, std::size_t> position;
    // An item a later one of the same id replaced, by its place.
    std::unordered_map<std::size_t, GroupWorkItem> shadowed;

    // A group's deferred snapshot made ahead, each part already in the
    // node of the queue's map that will hold it: the queue only links the
    // nodes in, and a scope of 20,000 new groups costs no allocation on the
    // main thread.
    struct Prepared {
        // The working copy.
        GroupScanStorage::node_type working;
        // The entry the next publication places.
        ChangedGroupScans::node_type published;
        // The id among the pending groups.
        GroupIDSet::node_type pending;
    };
    // By place (the one place that stands for the id's own item), for the
    // groups the queue is likely to take anew (see ScanQueue::prepare());
    // optional: the queue makes what is missing.
    std::vector<std::optional<Prepared>> prepared;
    // The ids again, made with them: readers of the queue's order take it
    // without a copy on the main thread.
    std::shared_ptr<const std::vector<std::string>> sharedIds;
};

} // namespace pq::session
