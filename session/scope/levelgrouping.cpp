#include "session/scope/levelgrouping.h"

#include <string_view>

#include <QString>

#include "kit/browsergroups.h"
#include "session/groupscansnapshot.h"
#include "session/pelloquintsession.h"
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
    const auto prefix = kit::keyPrefix(painted);
    if (!prefix)
        return bucketKeys;
    AssetIndex byURI;
    for (kit::BrowserAssetGroup& group : groups) {
        if (!std::string_view(group.id).starts_with(*prefix))
            continue;
        if (pathKey && group.id == *pathKey)
            continue;
        if (byURI.empty()) {
            // A uri given twice keeps its first photo.
            byURI.reserve(pool.size());
            for (const sources::DedupAssetRef& asset : pool)
                byURI.emplace(asset->uri(), asset);
        }
        std::string id = GroupScanSnapshot::groupID(membersOf(group, byURI));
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
    return session.scanSnapshot(leaf.id) || poolSize <= 1;
}

void registerLeafForScanning(PelloquintSession& session, const LevelLeaf& leaf, const sources::DedupAssetList& pool,
                             const std::string& title)
{
    if (pool.size() >= 2)
        session.enqueueScanGroup(leaf.id, pool, QString::fromStdString(title));
}

void registerLevelGroupsForScanning(PelloquintSession& session, const std::vector<kit::BrowserAssetGroup>& groups,
                                    const std::unordered_map<std::string, std::string>& bucketKeys,
                                    kit::BrowserRegroupAxis painted, bool allowsCascade,
                                    const LevelAssetLookup& assetsForURIs)
{
    if (allowsCascade && kit::drillDownAxis(painted))
        return;
    for (const kit::BrowserAssetGroup& group : groups) {
        if (group.memberCount() < 2)
            continue;
        std::optional<std::string> bucket;
        if (const auto it = bucketKeys.find(group.id); it != bucketKeys.end())
            bucket = it->second;
        session.enqueueScanGroup(group.id, assetsForURIs(group.memberAssetURIs), QString::fromStdString(group.title),
                                 std::move(bucket));
    }
}

} // namespace pq::session
