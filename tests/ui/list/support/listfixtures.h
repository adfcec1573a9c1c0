// Small fixtures for the browser list tests: library photos with a uri and a
// capture time, stacks and plans over them, scripted snapshots, rows.
#pragma once

#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

#include "kit/browserrow.h"
#include "kit/reviewplan.h"
#include "session/groupscansnapshot.h"
#include "sources/contracts/photosdedupasset.h"

namespace pq::kit {

// Readable failures for the kit's status values.
inline void PrintTo(const BrowserGroupScanStatus& status, std::ostream* os)
{
    // Indexed by the number of the status case, so the names must stand in the order of the enum,
    // and a new case needs its name at the same place.
    static const char* const names[] = {"analyzing", "ready", "unknown", "pending", "empty", "failed"};
    *os << names[static_cast<int>(status.kind())];
    // Two cases carry numbers worth seeing: 3 of 10 done prints as "analyzing(3, 10)". The others
    // print the bare name.
    if (status.kind() == BrowserGroupScanStatus::Case::analyzing)
        *os << "(" << status.done() << ", " << status.total() << ")";
    if (status.kind() == BrowserGroupScanStatus::Case::ready)
        *os << "(" << status.recoverable() << ", " << status.stackCount() << ")";
}

} // namespace pq::kit

namespace pq::ui::list::test {

// The uri goes in as the local identifier, and the time is given in seconds. The pixel size is the
// same for each photo, so tests can't tell photos apart by it.
inline sources::DedupAssetRef photo(const std::string& uri, double seconds)
{
    sources::PhotoLibraryAsset a;
    a.localIdentifier = uri;
    a.creationDate = kit::Date{seconds};
    a.pixelWidth = 4032;
    a.pixelHeight = 3024;
    return sources::PhotosDedupAsset::make(std::move(a));
}

// Photos named by the uris, one second apart from `start`, in the given order.
inline sources::DedupAssetList photos(std::initializer_list<std::string> uris, double start = 1000)
{
    // The first photo takes `start` itself, as the increment comes after its use: "a" and "b" get
    // 1000 and 1001.
    sources::DedupAssetList out;
    for (const std::string& uri : uris)
        out.push_back(photo(uri, start++));
    return out;
}

inline kit::AssetList kitAssets(const sources::DedupAssetList& assets)
{
    return sources::toKitAssets(assets);
}

// The recommended photos are passed on as given; nothing here checks that they are among the
// members, so the caller must pick them from there.
inline kit::DuplicateStack stack(const sources::DedupAssetList& members, const sources::DedupAssetList& recommended,
                                 kit::DuplicateStackKind kind = kit::DuplicateStackKind::burstIdentifier)
{
    return kit::DuplicateStack(kitAssets(members), kitAssets(recommended), kind);
}

// One cluster holding every stack, over the given photos.
inline kit::ReviewPlan plan(const sources::DedupAssetList& assets, std::vector<kit::DuplicateStack> stacks)
{
    // The same photos go into the single cluster and into the root node, which gets no children,
    // so both cover the same set.
    std::vector<kit::ReviewCluster> clusters;
    clusters.emplace_back(kitAssets(assets), std::move(stacks));
    return kit::ReviewPlan(std::move(clusters), kit::AssetClusterNode(kitAssets(assets), {}));
}

// The plan stays unset unless the test gives one, whatever the phase, so a phase that needs a plan
// must be paired with it by the caller.
inline session::GroupScanSnapshot snapshot(const std::string& id, const sources::DedupAssetList& assets,
                                           session::GroupScanPhase phase,
                                           std::optional<kit::ReviewPlan> reviewPlan = std::nullopt)
{
    session::GroupScanSnapshot s;
    s.id = id;
    s.title = QString::fromStdString("Title " + id);
    s.assets = assets;
    // The dates come from the first and last photo, not from a search, so pass the photos in time
    // order. An empty list leaves both dates as the snapshot made them.
    if (!assets.empty()) {
        s.startDate = assets.front()->creationDate();
        s.endDate = assets.back()->creationDate();
    }
    s.phase = std::move(phase);
    s.plan = std::move(reviewPlan);
    return s;
}

// Order and repeats are kept, so a comparison also checks the sequence.
inline std::vector<std::string> urisOf(const sources::DedupAssetList& assets)
{
    std::vector<std::string> out;
    for (const auto& a : assets)
        out.push_back(a->uri());
    return out;
}

inline std::vector<std::string> idsOf(const std::vector<kit::BrowserRow>& rows)
{
    std::vector<std::string> out;
    for (const auto& r : rows)
        out.push_back(r.id);
    return out;
}

inline kit::BrowserRow row(const std::string& id, kit::BrowserRow::Kind kind, std::vector<std::string> members = {})
{
    kit::BrowserRow r;
    r.id = id;
    r.kind = kind;
    r.title = "Title " + id;
    // Counted before the list is moved out on the next line; the other way round the count could
    // be wrong.
    r.memberCount = static_cast<std::int64_t>(members.size());
    r.memberAssetURIs = std::move(members);
    return r;
}

} // namespace pq::ui::list::test
