// The rows of one level of the browser list: a scan status for each group
// from the session's snapshots, the rows shown inside an analysed group
// (duplicate stacks, isolated events, photos left over, or one row that
// offers the whole group for review as a stack), and the display order.
//
// Pure: free functions of their arguments, keeping no state and touching no
// store; any thread. Photos are read only through their own accessors (uri
// and capture date), which guard themselves.
#pragma once

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "kit/browserrow.h"
#include "kit/reviewplan.h"
#include "session/groupscanmap.h"
#include "session/groupscansnapshot.h"
#include "sources/contracts/dedupasset.h"

namespace pq::ui::list {

// The session's published snapshots, keyed by group id.
using GroupScans = std::unordered_map<std::string, session::GroupScanSnapshot>;

// unknown without a snapshot; ready carries the plan's recoverable count (0
// without a plan) and the snapshot's count of duplicate stacks.
kit::BrowserGroupScanStatus scanStatus(const session::GroupScanSnapshot* snapshot);

// One group row per group, in the groups' order. A group of fewer than two
// photos is empty; one with its own snapshot takes that snapshot's status;
// any other adds up the statuses of the snapshots whose photos all lie inside
// it (unknown when the session has no snapshots, empty when none lies
// inside). Two groups with one id both show the status of the later one.
//
// The session keeps the snapshots of groups it no longer scans (those of an
// axis shown before): inside one group they overlap the current ones, and
// adding both up would count the same photos twice or more. So only photos
// counted once add up: when some of the snapshots inside are of groups the
// session scans now (`current`, its work order), only those are taken; of
// snapshots that share photos, the larger one (then the smaller id) is
// taken. Without `current` every snapshot counts as current.
std::vector<kit::BrowserRow> groupRows(const std::vector<kit::BrowserAssetGroup>& groups, const GroupScans& scans,
                                       const std::vector<std::string>& current = {});
// The status each of those rows is built with, in the groups' order.
std::vector<kit::BrowserGroupScanStatus> groupStatuses(const std::vector<kit::BrowserAssetGroup>& groups,
                                                       const GroupScans& scans,
                                                       const std::vector<std::string>& current = {});
// The same over the session's published map, read in place.
std::vector<kit::BrowserRow> groupRows(const std::vector<kit::BrowserAssetGroup>& groups,
                                       const session::GroupScanMap& scans, const std::vector<std::string>& current = {});
std::vector<kit::BrowserGroupScanStatus> groupStatuses(const std::vector<kit::BrowserAssetGroup>& groups,
                                                       const session::GroupScanMap& scans,
                                                       const std::vector<std::string>& current = {});

// Title of a stack row inside an analysed group ("Camera burst", …).
std::string stackRowTitle(kit::DuplicateStackKind kind);

// The group-kind row of one isolated event, from its members in stack order.
kit::BrowserRow makeStackRow(const kit::AssetList& members);

// The rows inside a group from its plan (none: no stacks) and its photos:
// stacks and isolated events, newest first, with the photos no stack covers
// as single-photo rows; without a duplicate stack, two or more photos are
// offered for review as one stack ("manual:" row). A photo that cannot be
// read is always a single-photo row of its own.
std::vector<kit::BrowserRow> stackRows(const kit::ReviewPlan* plan, const sources::DedupAssetList& assets);

// The rows of a level that is one group (or of a group the review queue
// continues into): its stacks once analysed, or once it is known to hold
// none; else its own group row with the given status.
std::vector<kit::BrowserRow> rowsInsideGroup(const std::string& id, const sources::DedupAssetList& assets,
                                             const session::GroupScanSnapshot* snapshot,
                                             const kit::BrowserGroupScanStatus& status);

// Stable. Newest first: end date, start date and recoverable count
// descending, then id ascending. Oldest first: start date, end date, id, all
// ascending (the recoverable count plays no part).
std::vector<kit::BrowserRow> sortRows(std::vector<kit::BrowserRow> rows, bool oldestFirst);

std::optional<kit::Date> earliestDate(const std::vector<kit::Date>& dates);

} // namespace pq::ui::list
