/*
 * Splits a scope's photos into root groups along an axis and derives from them the groups to scan.
 * computeAxisPartitionResult runs the whole path: it partitions, indexes the photos by uri, then
 * lets makeScanGroups pick the scan groups by the axis actually painted, which may differ from the
 * one asked for. Groups name their members by uri, so membersOf turns them back into photos
 * through the index. Nothing is kept between calls.
 */
#include "session/scope/axispartition.h"

#include <QString>

#include "kit/browsergroups.h"
#include "session/groupscansnapshot.h"

namespace pq::session {

namespace {

kit::AssetList asKitAssets(const sources::DedupAssetList& assets)
{
    return kit::AssetList(assets.begin(), assets.end());
}

ScanGroup scanGroup(std::string id, sources::DedupAssetList members, const kit::BrowserAssetGroup& group,
                    std::optional<std::string> bucketKey)
{
    ScanGroup scan;
    scan.id = std::move(id);
    scan.assets = std::move(members);
    scan.title = QString::fromStdString(group.title);
    scan.start = group.startDate;
    scan.end = group.endDate;
    scan.bucketKey = std::move(bucketKey);
    return scan;
}

} // namespace

bool isUsableForAxis(const std::vector<kit::BrowserAssetGroup>& groups, kit::BrowserRegroupAxis axis)
{
    if (groups.empty())
        return false;
    // An axis without a key prefix leaves nothing to compare in the ids, so a non-empty list
    // passes for it.
    const auto prefix = kit::keyPrefix(axis);
    if (!prefix)
        return true;
    for (const auto& group : groups)
        if (!std::string_view(group.id).starts_with(*prefix))
            return false;
    return true;
}

AssetIndex indexByURI(const sources::DedupAssetList& assets)
{
    AssetIndex index;
    index.reserve(assets.size());
    for (const auto& asset : assets)
        index.insert_or_assign(asset->uri(), asset);
    return index;
}

sources::DedupAssetList membersOf(const kit::BrowserAssetGroup& group, const AssetIndex& assetByURI)
{
    sources::DedupAssetList members;
    members.reserve(group.memberAssetURIs.size());
    for (const auto& uri : group.memberAssetURIs)
        if (const auto it = assetByURI.find(uri); it != assetByURI.end())
            members.push_back(it->second);
    return members;
}

std::vector<ScanGroup> makeScanGroups(const std::vector<kit::BrowserAssetGroup>& groups,
                                      kit::BrowserRegroupAxis painted, const AssetIndex& assetByURI)
{
    std::vector<ScanGroup> scans;
    const auto drillDown = kit::drillDownAxis(painted);
    for (const auto& group : groups) {
        if (!drillDown) {
            // The cheap test spares the lookup; the one after it counts the photos really found. A
            // group of three uris with only one in the index passes the first and is dropped by
            // the second.
            if (group.memberCount() < 2)
                continue;
            sources::DedupAssetList members = membersOf(group, assetByURI);
            if (members.size() < 2)
                continue;
            scans.push_back(scanGroup(group.id, std::move(members), group, std::nullopt));
            continue;
        }
        const sources::DedupAssetList members = membersOf(group, assetByURI);
        if (members.size() < 2)
            continue;
        const auto subGroups =
            kit::BrowserAssetGroup::partition(asKitAssets(members), *drillDown, kit::browserClusterOptions());
        for (const auto& sub : subGroups) {
            if (sub.memberCount() < 2)
                continue;
            sources::DedupAssetList subMembers = membersOf(sub, assetByURI);
            if (subMembers.size() < 2)
                continue;
            // Named in a statement of its own before the photos are moved: as an argument of the
            // same call, the id could be computed from an already emptied list.
            std::string id = GroupScanSnapshot::groupID(subMembers);
            scans.push_back(scanGroup(std::move(id), std::move(subMembers), sub, sub.id));
        }
    }
    return scans;
}

AxisPartition computeAxisPartitionResult(const sources::DedupAssetList& assets, kit::BrowserRegroupAxis axis)
{
    AxisPartition result;
    auto [groups, painted] =
        kit::BrowserAssetGroup::partitionExpandingSingleBucket(asKitAssets(assets), axis, kit::browserClusterOptions());
    const AssetIndex index = indexByURI(assets);
    // Made before the groups are moved into the result, since it still reads them.
    result.scanGroups = makeScanGroups(groups, painted, index);
    result.groups = std::move(groups);
    result.painted = painted;
    return result;
}

} // namespace pq::session
