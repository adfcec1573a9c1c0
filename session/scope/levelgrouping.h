// The groups of a level of the list below its root, made beside the root's
// (axispartition.h, rootregrouping.h): the level's pool partitioned along its
// axis, the groups of a repeating bucket named by their photos, the pool as
// one group, and the groups the session scans. A level asks its scope for
// them (LibraryScope::levelGroups), which runs groupLevel and announces the
// groups for scanning as one change.
//
// Threads: the partitions are pure and run on any thread (groupLevel runs
// them on the user-initiated pool); the hand-overs run on the main thread,
// as the session does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <unordered_map>
#include <vector>

#include <qcoro/qcorotask.h>

#include "kit/browsergrouping.h"
#include "kit/eventclustering.h"
#include "session/groupworkitem.h"
#include "sources/contracts/dedupasset.h"

namespace pq::session {

class PelloquintSession;

struct LevelPartition {
    std::vector<kit::BrowserAssetGroup> groups;
    kit::BrowserRegroupAxis painted = kit::BrowserRegroupAxis::kitDefault;
    // Group id to its bucket, for the groups named by their photos.
    std::unordered_map<std::string, std::string> bucketKeys;
    // The pool's own id when it makes no group.
    std::string poolGroupID;
};

// The pool as one group under the level's title, and the pool's id.
struct LevelLeaf {
    kit::BrowserAssetGroup group;
    std::string id;
};

// The level's pool along `axis` (a single bucket opens one level down).
// Below the root, a group whose id is a bucket key ("day:2024-03-05") is
// named by its photos, as the root's drill-down groups are: the same day
// under two places is then two groups, each with its own scan state. A
// bucket equal to the level's own `pathKey` keeps that id (a drill into the
// same bucket, which the session already knows).
LevelPartition partitionLevel(const sources::DedupAssetList& pool, kit::BrowserRegroupAxis axis, bool belowRoot,
                              const std::optional<std::string>& pathKey);

LevelLeaf levelLeaf(const sources::DedupAssetList& pool, const std::string& title);

// Whether a level whose pool is asked as one group shows it as one: the
// session knows the pool as a group already, or it holds one photo at most.
// Otherwise the level is partitioned.
bool showsAsLeaf(const PelloquintSession& session, const LevelLeaf& leaf, std::size_t poolSize);

// What the session scans of a leaf level: its pool, when it holds two
// photos or more.
std::vector<GroupWorkItem> leafScanGroups(const LevelLeaf& leaf, const sources::DedupAssetList& pool,
                                          const std::string& title);
// Hands them to a session no scope follows.
void registerLeafForScanning(PelloquintSession& session, const LevelLeaf& leaf, const sources::DedupAssetList& pool,
                             const std::string& title);

// The photos of a group's uris as the library has them now.
using LevelAssetLookup = std::function<sources::DedupAssetList(const std::vector<std::string>& uris)>;

// What the session scans of a level below the root: each group of two
// photos or more (as the level shows them, with the buckets of its
// partition), unless the level cascades along a drill-down axis: its groups
// then open levels of their own, which hand theirs.
std::vector<GroupWorkItem> levelScanGroups(const std::vector<kit::BrowserAssetGroup>& groups,
                                           const std::unordered_map<std::string, std::string>& bucketKeys,
                                           kit::BrowserRegroupAxis painted, bool allowsCascade,
                                           const LevelAssetLookup& assetsForURIs);
// Hands them to a session no scope follows.
void registerLevelGroupsForScanning(PelloquintSession& session, const std::vector<kit::BrowserAssetGroup>& groups,
                                    const std::unordered_map<std::string, std::string>& bucketKeys,
                                    kit::BrowserRegroupAxis painted, bool allowsCascade,
                                    const LevelAssetLookup& assetsForURIs);

// Where a level's groups for scanning go: the scope announces them as one
// change (LibraryScope::levelGroups).
using LevelHandOver = std::function<void(std::vector<GroupWorkItem> groups)>;

// What a level asks its scope for: its pool along its axis.
struct LevelRequest {
    std::shared_ptr<const sources::DedupAssetList> pool;
    kit::BrowserRegroupAxis axis = kit::BrowserRegroupAxis::kitDefault;
    bool isRoot = false;
    // The level's drill-down bucket; none at the root.
    std::optional<std::string> pathKey;
    std::string title;
    bool allowsCascade = false;
    // At the root, the scope's tree: its groups are the tree's.
    std::optional<kit::AssetClusterNode> tree;
};

// A level's groups as it shows them.
struct LevelGroups {
    std::vector<kit::BrowserAssetGroup> groups;
    kit::BrowserRegroupAxis painted = kit::BrowserRegroupAxis::kitDefault;
    std::unordered_map<std::string, std::string> bucketKeys;
    // The pool is one group, whose id is leafGroupID.
    bool isLeaf = false;
    std::string leafGroupID;
};

// The level's groups, made on the user-initiated pool; below the root their
// groups for scanning are handed over before they are returned: to
// `handOver`, else to the session (when there is one). A request stopped
// before its groups are made hands nothing and returns none. A pool asked
// as one group (the default axis without the cascade) is shown as one when
// showsAsLeaf says so, else partitioned.
QCoro::Task<LevelGroups> groupLevel(std::shared_ptr<PelloquintSession> session, LevelRequest request,
                                    LevelAssetLookup assetsForURIs, std::stop_token stop,
                                    LevelHandOver handOver = {});

} // namespace pq::session
