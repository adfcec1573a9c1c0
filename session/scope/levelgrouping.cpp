/*
 * Groups the photos of one browser level and passes on those groups that are to be scanned.
 * groupLevel directs it: a tree is turned into root groups and returned at once; a pool below the
 * root may first be tried as a single leaf, and is otherwise partitioned. Naming and partitioning
 * run on the user-initiated pool, while the session lookup and the hand-over take place in the
 * coroutine once a result is back. Below the root, bucket groups are renamed by their photos, and
 * bucketKeys leads back to their old ids.
 */
#include "session/scope/levelgrouping.h"

#include <string_view>

#include <QString>

#include "kit/browsergroups.h"
#include "platform/core/executors.h"
#include "session/groupscansnapshot.h"
#include "session/pelloquintsession.h"
#include "session/scanqueue.h"
#include "session/scope/axispartition.h"

namespace pq::session {

namespace {

kit::AssetList kitAssets(const sources::DedupAssetList& assets)
{
    return kit::AssetList(assets.begin(), assets.end());
}

// Renames the bucket groups below the root by their photos; answers each new
// id's bucket.
std::unordered_map<std::string, std::string> nameByPhotos(std::vector<kit::BrowserAssetGroup>& groups,
                                                         kit::BrowserRegroupAxis painted,
                                                         const std::optional<std::string>& pathKey,
                                                         const sources::DedupAssetList& pool)
{
    std::unordered_map<std::string, std::string> bucketKeys;
    // Without a prefix, bucket ids cannot be recognised, so the ids stay as they are and the map
    // is empty.
    const auto prefix = kit::keyPrefix(painted);
    if (!prefix)
        return bucketKeys;
    AssetIndex byURI;
    for (kit::BrowserAssetGroup& group : groups) {
        if (!std::string_view(group.id).starts_with(*prefix))
            continue;
        // The group whose id is the path's own key keeps that id and gets no entry in the map.
        if (pathKey && group.id == *pathKey)
            continue;
        // Built at the first group that needs renaming, so a level with none to rename skips
        // indexing the pool.
        if (byURI.empty()) {
            // A uri given twice keeps its first photo.
            byURI.reserve(pool.size());
            for (const sources::DedupAssetRef& asset : pool)
                byURI.emplace(asset->uri(), asset);
        }
        std::string id = GroupScanSnapshot::groupID(membersOf(group, byURI));
        // The old id is stored before the next line overwrites it. Two buckets with the same new
        // id share one entry, which holds the later bucket.
        bucketKeys.insert_or_assign(id, group.id);
        group.id = std::move(id);
    }
    return bucketKeys;
}

} // namespace

LevelPartition partitionLevel(const sources::DedupAssetList& pool, kit::BrowserRegroupAxis axis, bool belowRoot,
                              const std::optional<std::string>& pathKey)
{
    LevelPartition partition;
    auto [groups, painted] =
        kit::BrowserAssetGroup::partitionExpandingSingleBucket(kitAssets(pool), axis, kit::browserClusterOptions());
    if (belowRoot)
        partition.bucketKeys = nameByPhotos(groups, painted, pathKey, pool);
    partition.groups = std::move(groups);
    partition.painted = painted;
    // Only an empty partition needs the pool's own id; otherwise groupLevel takes the id of the
    // first group.
    if (partition.groups.empty())
        partition.poolGroupID = GroupScanSnapshot::groupID(pool);
    return partition;
}

LevelLeaf levelLeaf(const sources::DedupAssetList& pool, const std::string& title)
{
    return {.group = kit::BrowserAssetGroup(kitAssets(pool), title), .id = GroupScanSnapshot::groupID(pool)};
}

bool showsAsLeaf(const PelloquintSession& session, const LevelLeaf& leaf, std::size_t poolSize)
{
    // A pool of one photo or none is a leaf even when the session has no snapshot under its id;
    // two photos with an unknown id are not, and go on to be partitioned.
    return session.scanSnapshot(leaf.id) || poolSize <= 1;
}

namespace {

// Groups for scanning handed to a session no scope follows.
void enqueueEach(PelloquintSession& session, std::vector<GroupWorkItem> items)
{
    // Moves the parts out of each item, so the list is spent afterwards; the item's dates are not
    // passed on.
    for (GroupWorkItem& item : items)
        session.enqueueScanGroup(std::move(item.id), std::move(item.assets), std::move(item.title),
                                 std::move(item.bucketKey));
}

} // namespace

std::vector<GroupWorkItem> leafScanGroups(const LevelLeaf& leaf, const sources::DedupAssetList& pool,
                                          const std::string& title)
{
    if (pool.size() < 2)
        return {};
    return {ScanQueue::workItem(leaf.id, pool, QString::fromStdString(title))};
}

void registerLeafForScanning(PelloquintSession& session, const LevelLeaf& leaf, const sources::DedupAssetList& pool,
                             const std::string& title)
{
    enqueueEach(session, leafScanGroups(leaf, pool, title));
}

std::vector<GroupWorkItem> levelScanGroups(const std::vector<kit::BrowserAssetGroup>& groups,
                                           const std::unordered_map<std::string, std::string>& bucketKeys,
                                           kit::BrowserRegroupAxis painted, bool allowsCascade,
                                           const LevelAssetLookup& assetsForURIs)
{
    std::vector<GroupWorkItem> items;
    // When the level may cascade and its axis drills down, nothing is queued here; with cascading
    // off, the same groups are queued as they stand.
    if (allowsCascade && kit::drillDownAxis(painted))
        return items;
    for (const kit::BrowserAssetGroup& group : groups) {
        if (group.memberCount() < 2)
            continue;
        sources::DedupAssetList assets = assetsForURIs(group.memberAssetURIs);
        if (assets.size() < 2)
            continue;
        GroupWorkItem item = ScanQueue::workItem(group.id, std::move(assets), QString::fromStdString(group.title));
        if (const auto it = bucketKeys.find(group.id); it != bucketKeys.end())
            item.bucketKey = it->second;
        items.push_back(std::move(item));
    }
    return items;
}

void registerLevelGroupsForScanning(PelloquintSession& session, const std::vector<kit::BrowserAssetGroup>& groups,
                                    const std::unordered_map<std::string, std::string>& bucketKeys,
                                    kit::BrowserRegroupAxis painted, bool allowsCascade,
                                    const LevelAssetLookup& assetsForURIs)
{
    enqueueEach(session, levelScanGroups(groups, bucketKeys, painted, allowsCascade, assetsForURIs));
}

namespace {

// A level's groups for scanning, to whoever takes them.
void handOverLevel(std::vector<GroupWorkItem> items, const LevelHandOver& handOver, PelloquintSession* session)
{
    if (items.empty())
        return;
    // The callback comes first: when it is set, the session is not asked to queue anything. With
    // neither of them, the items are dropped.
    if (handOver) {
        handOver(std::move(items));
        return;
    }
    if (session)
        enqueueEach(*session, std::move(items));
}

} // namespace

QCoro::Task<LevelGroups> groupLevel(std::shared_ptr<PelloquintSession> session, LevelRequest request,
                                    LevelAssetLookup assetsForURIs, std::stop_token stop, LevelHandOver handOver)
{
    using platform::TaskPriority;
    if (request.tree) {
        auto making = platform::runDetached(TaskPriority::userInitiated,
                                            [tree = std::move(*request.tree)] { return kit::makeRootBrowserGroups(tree); });
        // Awaited apart from the initialisation: gcc frees an aggregate
        // made around a co_await twice.
        std::vector<kit::BrowserAssetGroup> groups = co_await making;
        LevelGroups made;
        made.groups = std::move(groups);
        co_return made;
    }
    // Shared with the pool tasks, so the list stays alive across the awaits while the coroutine
    // goes on reading it.
    const std::shared_ptr<const sources::DedupAssetList> pool = std::move(request.pool);
    const bool belowRoot = !request.isRoot;
    if (belowRoot && request.axis == kit::BrowserRegroupAxis::kitDefault && !request.allowsCascade) {
        // One group for the whole pool when the session knows it as one.
        auto naming = platform::runDetached(TaskPriority::userInitiated,
                                            [pool, title = request.title] { return levelLeaf(*pool, title); });
        LevelLeaf leaf = co_await naming;
        // A stop is looked at once the pool's result is back; the answer is then empty and nothing
        // has been handed over.
        if (stop.stop_requested())
            co_return LevelGroups{};
        // Without a session there is no snapshot to ask for, so the pool counts as one group.
        if (!session || showsAsLeaf(*session, leaf, pool->size())) {
            handOverLevel(leafScanGroups(leaf, *pool, request.title), handOver, session.get());
            LevelGroups made;
            made.painted = request.axis;
            made.isLeaf = true;
            made.leafGroupID = leaf.id;
            made.groups.push_back(std::move(leaf.group));
            co_return made;
        }
    }
    auto partitioning = platform::runDetached(
        TaskPriority::userInitiated, [pool, axis = request.axis, belowRoot, pathKey = std::move(request.pathKey)] {
            return partitionLevel(*pool, axis, belowRoot, pathKey);
        });
    LevelPartition partition = co_await partitioning;
    if (stop.stop_requested())
        co_return LevelGroups{};
    const auto poolCount = static_cast<std::int64_t>(pool->size());
    LevelGroups made;
    // A single group is a leaf only when it holds the whole pool. For five photos, one group of
    // five is a leaf and one group of three is not; no group at all is a leaf too, named by
    // poolGroupID.
    made.isLeaf = partition.groups.size() <= 1
                  && (partition.groups.empty() || partition.groups.front().memberCount() == poolCount);
    // Read before the groups are moved out. A level that is no leaf also gets its first group's id
    // here, so the value is to be read together with isLeaf.
    made.leafGroupID = partition.groups.empty() ? partition.poolGroupID : partition.groups.front().id;
    made.groups = std::move(partition.groups);
    made.painted = partition.painted;
    made.bucketKeys = std::move(partition.bucketKeys);
    // The root's groups are announced by the scope's regrouping.
    if (belowRoot)
        handOverLevel(levelScanGroups(made.groups, made.bucketKeys, made.painted, request.allowsCascade,
                                      assetsForURIs),
                      handOver, session.get());
    co_return made;
}

} // namespace pq::session
