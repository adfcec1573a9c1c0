// The root groups of a scope along an axis and the groups handed to the
// session for them: the partition (a single location, country or camera
// bucket opens one level down), the scan groups one level below the painted
// axis, and when cached or stored groups still fit an axis.
//
// Pure: values in, values out; runs on any thread (the partitions run on
// the user-initiated pool).
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "kit/browsergrouping.h"
#include "session/groupworkitem.h"
#include "sources/contracts/dedupasset.h"

namespace pq::session {

using AssetIndex = std::unordered_map<std::string, sources::DedupAssetRef>;
// A published asset list, immutable once made, shared by everything that
// works on it.
using SharedAssetList = std::shared_ptr<const sources::DedupAssetList>;
// A group handed to the session: id, photos (at least two), title, dates
// and, for a group below a root group, its bucket key.
using ScanGroup = GroupWorkItem;

struct AxisPartition {
    std::vector<kit::BrowserAssetGroup> groups;
    kit::BrowserRegroupAxis painted = kit::BrowserRegroupAxis::kitDefault;
    std::vector<ScanGroup> scanGroups;
};

// Not empty and, for an axis with a key prefix, every id starts with it; a
// list painted by a drill-down axis thus never fits the axis it was asked for.
bool isUsableForAxis(const std::vector<kit::BrowserAssetGroup>& groups, kit::BrowserRegroupAxis axis);

// Index of the assets by uri; a uri given twice keeps the later asset.
AssetIndex indexByURI(const sources::DedupAssetList& assets);

// The members of a group, in its order; uris without an asset are skipped.
sources::DedupAssetList membersOf(const kit::BrowserAssetGroup& group, const AssetIndex& assetByURI);

// The groups the session analyses for groups painted by `painted`: each root
// group of two or more photos for smart groups, days and cities; otherwise
// the sub-groups of two or more photos one level down. A sub-group is named
// by its photos, as smart groups are, since its bucket key ("day:…",
// "month:…") repeats under other root groups; it carries that key as its
// bucket key.
std::vector<ScanGroup> makeScanGroups(const std::vector<kit::BrowserAssetGroup>& groups,
                                      kit::BrowserRegroupAxis painted, const AssetIndex& assetByURI);

// The whole partition of a scope's assets along the axis, with the
// browser's cluster options.
AxisPartition computeAxisPartitionResult(const sources::DedupAssetList& assets, kit::BrowserRegroupAxis axis);

} // namespace pq::session
