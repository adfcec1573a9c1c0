// The structure of a level: the task keyed by the pool, axis and title that
// builds its groups on the user-initiated pool, the adoption of the root
// groups the library publishes, the ids of groups below the root, and the
// place names the location axes wait for, and the location groups retitled
// with the place names known so far.
#include "ui/list/browserlevelmodel.h"

#include <unordered_set>

#include "kit/browsergroups.h"
#include "platform/core/executors.h"
#include "platform/core/mainthread.h"
#include "session/pelloquintsession.h"
#include "storage/places/placenamecache.h"
#include "ui/list/browserlevelmodelsource.h"
#include "ui/list/placetitles.h"

namespace pq::ui::list {

using kit::BrowserAssetGroup;
using kit::BrowserRegroupAxis;

struct BrowserLevelModel::Partition {
    std::int64_t generation = 0;
    std::vector<BrowserAssetGroup> groups;
    BrowserRegroupAxis painted = BrowserRegroupAxis::kitDefault;
    // Group id to its bucket, for the groups renamed by their photos.
    std::unordered_map<std::string, std::string> bucketKeys;
    std::string poolGroupID;
};

namespace {

constexpr std::string_view emptyMark = "∅";

std::string identityPrefix(const sources::DedupAssetList& pool)
{
    std::string id;
    if (pool.empty()) {
        id.append(emptyMark).append("|").append(emptyMark);
    } else {
        id.append(pool.front()->uri()).append("|").append(pool.back()->uri());
    }
    id.append("|").append(std::to_string(pool.size()));
    return id;
}

kit::AssetList kitAssets(const sources::DedupAssetList& assets)
{
    return kit::AssetList(assets.begin(), assets.end());
}

bool isPlaceAxis(BrowserRegroupAxis axis)
{
    return axis == BrowserRegroupAxis::location || axis == BrowserRegroupAxis::country
           || axis == BrowserRegroupAxis::city;
}

// Runs `work` on the user-initiated pool and `apply` with its result back
// on the main thread, while the level lives.
template <class Work, class Apply>
void offMainThread(QPointer<BrowserLevelModel> level, Work work, Apply apply)
{
    platform::spawn(
        [](QPointer<BrowserLevelModel> level, Work work, Apply apply) -> QCoro::Task<> {
            auto running = platform::runDetached(platform::TaskPriority::userInitiated, std::move(work));
            auto result = co_await running;
            if (level)
                apply(*level, std::move(result));
        }(std::move(level), std::move(work), std::move(apply)),
        "level structure");
}

// Below the root, a group whose id is a bucket key ("day:2024-03-05") is
// named by its photos, as the library registers its drill-down groups with
// the session: the same day under two places is then two groups, each with
// its own scan state. A bucket equal to the level's own id keeps that id
// (a drill into the same bucket, which the session already knows).
std::unordered_map<std::string, std::string> scopeGroupIDs(std::vector<BrowserAssetGroup>& groups,
                                                          BrowserRegroupAxis painted,
                                                          const std::optional<std::string>& pathKey,
                                                          const sources::DedupAssetList& pool)
{
    std::unordered_map<std::string, std::string> bucketKeys;
    const auto prefix = kit::keyPrefix(painted);
    if (!prefix)
        return bucketKeys;
    std::unordered_map<std::string_view, sources::DedupAssetRef> byURI;
    for (BrowserAssetGroup& group : groups) {
        if (!std::string_view(group.id).starts_with(*prefix))
            continue;
        if (pathKey && group.id == *pathKey)
            continue;
        if (byURI.empty()) {
            byURI.reserve(pool.size());
            for (const sources::DedupAssetRef& asset : pool)
                byURI.emplace(asset->uri(), asset);
        }
        sources::DedupAssetList members;
        members.reserve(group.memberAssetURIs.size());
        for (const std::string& uri : group.memberAssetURIs)
            if (const auto it = byURI.find(uri); it != byURI.end())
                members.push_back(it->second);
        std::string id = session::GroupScanSnapshot::groupID(members);
        bucketKeys.insert_or_assign(id, group.id);
        group.id = std::move(id);
    }
    return bucketKeys;
}

} // namespace

std::string BrowserLevelModel::structureTaskID() const
{
    std::string id = identityPrefix(*m_pool);
    id.append("|").append(kit::rawValue(m_regroupAxis));
    id.append("|").append(m_inputs.title);
    id.append("|").append(std::to_string(m_inputs.isRoot ? m_env.library->rootBrowserGroups().size() : 0));
    return id;
}

std::string BrowserLevelModel::placeNamesTaskID() const
{
    std::string id = identityPrefix(*m_pool);
    id.append("|").append(kit::rawValue(m_regroupAxis));
    return id;
}

void BrowserLevelModel::restartTasksIfNeeded()
{
    if (m_retired)
        return;
    const QPointer<BrowserLevelModel> self(this);
    if (std::string id = structureTaskID(); id != m_structureTaskID) {
        m_structureTaskID = std::move(id);
        m_structureTask.cancel();
        m_structureTask = platform::startOnMainThread(
            [self](std::stop_token stop) -> QCoro::Task<> {
                if (self)
                    co_await self->runStructureTask(std::move(stop));
            },
            "level structure task");
    }
    if (std::string id = placeNamesTaskID(); id != m_placeNamesTaskID) {
        m_placeNamesTaskID = std::move(id);
        m_placeNamesTask.cancel();
        m_placeNamesTask = platform::startOnMainThread(
            [self](std::stop_token stop) -> QCoro::Task<> {
                if (self)
                    co_await self->resolvePlaceNamesIfNeeded(std::move(stop));
            },
            "level place names task");
    }
}

QCoro::Task<> BrowserLevelModel::runStructureTask(std::stop_token stop)
{
    const QPointer<BrowserLevelModel> self(this);
    if ((m_regroupAxis == BrowserRegroupAxis::country || m_regroupAxis == BrowserRegroupAxis::city)
        && m_env.placeNames) {
        auto naming = m_env.placeNames->requestNamesInBackground(*m_pool);
        co_await std::move(naming);
        if (!self || stop.stop_requested())
            co_return;
    }
    co_await rebuildStructure();
}

QCoro::Task<> BrowserLevelModel::rebuildStructure()
{
    if (m_retired)
        co_return;
    const std::int64_t generation = ++m_structureGeneration;
    BrowserLevelSource& library = *m_env.library;

    if (m_inputs.isRoot && library.rootRegroupAxis() == m_regroupAxis && !library.rootBrowserGroups().empty()
        && !m_rootGroupsStale) {
        adoptRootGroups(library.sharedRootBrowserGroups());
        co_return;
    }
    setIsBuildingStructure(m_structureGroups->empty() && m_allRows.empty());

    if (m_inputs.isRoot) {
        const bool idleTree = !library.isBuildingScopeTree();
        if (m_regroupAxis == BrowserRegroupAxis::kitDefault && idleTree && library.scopeTree()) {
            offMainThread(
                QPointer<BrowserLevelModel>(this),
                [tree = *library.scopeTree()] { return kit::makeRootBrowserGroups(tree); },
                [generation](BrowserLevelModel& level, std::vector<BrowserAssetGroup> groups) {
                    if (level.m_structureGeneration == generation)
                        level.adoptRootGroups(std::make_shared<const std::vector<BrowserAssetGroup>>(std::move(groups)));
                });
            co_return;
        }
        if (!(m_regroupAxis == BrowserRegroupAxis::kitDefault && idleTree)) {
            // The library partitions the root; its groups come through
            // rootGroupsDidChange.
            endBuildingForEmptyRoot();
            co_return;
        }
        startRegroup(generation);
        co_return;
    }

    if (m_regroupAxis == BrowserRegroupAxis::kitDefault && !m_allowsCascade) {
        // One group for the whole pool, and the pool's id, off the main
        // thread; the session decides whether the pool is one group.
        offMainThread(
            QPointer<BrowserLevelModel>(this),
            [pool = m_pool, title = m_inputs.title] {
                BrowserAssetGroup group(kitAssets(*pool), title);
                return std::make_pair(std::move(group), session::GroupScanSnapshot::groupID(*pool));
            },
            [generation](BrowserLevelModel& level, std::pair<BrowserAssetGroup, std::string> leaf) {
                if (level.m_structureGeneration != generation)
                    return;
                if (level.m_session->scanSnapshot(leaf.second) || level.m_pool->size() <= 1)
                    level.applyLeafStructure(std::move(leaf.first), std::move(leaf.second));
                else
                    level.startRegroup(generation);
            });
        co_return;
    }
    startRegroup(generation);
}

void BrowserLevelModel::startRegroup(std::int64_t generation)
{
    offMainThread(
        QPointer<BrowserLevelModel>(this),
        [pool = m_pool, axis = m_regroupAxis, isRoot = m_inputs.isRoot, pathKey = m_inputs.pathKey, generation] {
            Partition partition;
            partition.generation = generation;
            auto [groups, painted] =
                BrowserAssetGroup::partitionExpandingSingleBucket(kitAssets(*pool), axis, kit::browserClusterOptions());
            if (!isRoot)
                partition.bucketKeys = scopeGroupIDs(groups, painted, pathKey, *pool);
            partition.groups = std::move(groups);
            partition.painted = painted;
            if (partition.groups.empty())
                partition.poolGroupID = session::GroupScanSnapshot::groupID(*pool);
            return partition;
        },
        [](BrowserLevelModel& level, Partition partition) { level.applyPartition(std::move(partition)); });
}

void BrowserLevelModel::applyLeafStructure(BrowserAssetGroup group, std::string poolGroupID)
{
    setStructureGroups({std::move(group)});
    m_bucketKeys.clear();
    setPaintedAxis(m_regroupAxis);
    m_isLeafPool = true;
    m_leafGroupID = poolGroupID;
    Q_EMIT structureChanged();
    setIsBuildingStructure(false);
    scheduleStatusPatch(true);
    if (m_pool->size() >= 2)
        m_session->enqueueScanGroup(poolGroupID, *m_pool, QString::fromStdString(m_inputs.title));
}

void BrowserLevelModel::applyPartition(Partition partition)
{
    if (partition.generation != m_structureGeneration || m_retired)
        return;
    const auto poolCount = static_cast<std::int64_t>(m_pool->size());
    const bool leaf = partition.groups.size() <= 1
                      && (partition.groups.empty() || partition.groups.front().memberCount() == poolCount);
    m_leafGroupID = partition.groups.empty() ? partition.poolGroupID : partition.groups.front().id;
    m_isLeafPool = leaf;
    m_bucketKeys = std::move(partition.bucketKeys);
    setStructureGroups(std::move(partition.groups));
    // Names the cache already knows title new location groups at once.
    applyPlaceTitles();
    setPaintedAxis(partition.painted);
    Q_EMIT structureChanged();
    setIsBuildingStructure(false);
    scheduleStatusPatch(true);

    if (m_inputs.isRoot)
        return;
    if (m_allowsCascade && kit::drillDownAxis(m_paintedAxis))
        return;
    for (const BrowserAssetGroup& group : *m_structureGroups) {
        if (group.memberCount() < 2)
            continue;
        std::optional<std::string> bucket;
        if (const auto it = m_bucketKeys.find(group.id); it != m_bucketKeys.end())
            bucket = it->second;
        m_session->enqueueScanGroup(group.id, m_env.library->assetsForURIs(group.memberAssetURIs),
                                    QString::fromStdString(group.title), std::move(bucket));
    }
}

void BrowserLevelModel::adoptRootGroups(std::shared_ptr<const std::vector<BrowserAssetGroup>> groups)
{
    if (m_retired)
        return;
    const auto poolCount = static_cast<std::int64_t>(m_pool->size());
    m_isLeafPool = groups->size() == 1 && groups->front().memberCount() == poolCount;
    m_leafGroupID = groups->empty() ? std::string() : groups->front().id;
    m_bucketKeys.clear();
    // Shared with the library: never changed in place.
    m_structureGroups = std::move(groups);
    applyPlaceTitles();
    setPaintedAxis(m_inputs.isRoot ? m_env.library->rootPaintedAxis() : m_regroupAxis);
    Q_EMIT structureChanged();
    if (!m_waitingForFirstRows)
        setIsBuildingStructure(false);
    scheduleStatusPatch(true);
}

void BrowserLevelModel::endBuildingForEmptyRoot()
{
    // Nothing will come: an empty scope whose library is idle, or the
    // library's finished partition for this axis holds no group.
    if (!m_inputs.isRoot || !m_structureGroups->empty())
        return;
    const BrowserLevelSource& library = *m_env.library;
    const bool idle = !library.isLoadingAssets() && !library.isBuildingScopeTree() && !library.isPartitioningAxis();
    if (!idle)
        return;
    const bool emptyPool = m_pool->empty();
    const bool emptyAxis =
        library.rootRegroupAxis() == m_regroupAxis && library.rootBrowserGroups().empty() && !m_rootGroupsStale;
    if (emptyPool || emptyAxis)
        scheduleStatusPatch(true);
}

QCoro::Task<> BrowserLevelModel::resolvePlaceNamesIfNeeded(std::stop_token stop)
{
    if (m_navTarget || !isPlaceAxis(m_regroupAxis) || !m_env.placeNames || stop.stop_requested())
        co_return;
    auto naming = m_env.placeNames->requestNamesInBackground(*m_pool);
    co_await std::move(naming);
}

void BrowserLevelModel::resolveGroupTitles()
{
    if (!isPlaceAxis(m_regroupAxis) || !m_env.placeNames)
        return;
    // Location groups take the names known now; the rest come in batches.
    if (m_regroupAxis == BrowserRegroupAxis::location)
        applyPlaceTitles();
    // One run in flight and at most one after it, however many batches of
    // names arrive meanwhile.
    if (m_titleTask.isValid() && !m_titleTask.isFinished()) {
        m_titleTaskTrailing = true;
        return;
    }
    const QPointer<BrowserLevelModel> self(this);
    m_titleTask = platform::startOnMainThread(
        [self](std::stop_token stop) -> QCoro::Task<> {
            if (!self)
                co_return;
            auto naming = self->m_env.placeNames->requestNamesInBackground(*self->m_pool);
            co_await std::move(naming);
            if (!self || stop.stop_requested())
                co_return;
            if (self->m_regroupAxis == BrowserRegroupAxis::country || self->m_regroupAxis == BrowserRegroupAxis::city)
                self->ensureAxisPartition();
            if (self->m_titleTaskTrailing) {
                self->m_titleTaskTrailing = false;
                QMetaObject::invokeMethod(
                    self.data(), [self] { if (self) self->whenNothingPushed([&] { self->resolveGroupTitles(); }); },
                    Qt::QueuedConnection);
            }
        },
        "level place titles");
}

void BrowserLevelModel::ensureAxisPartition()
{
    if (m_navTarget)
        return;
    if (m_inputs.isRoot)
        m_env.library->ensureAxisPartition();
    else
        platform::spawn(rebuildStructure(), "level structure");
}

// ---- Place titles.

void BrowserLevelModel::applyPlaceTitles()
{
    if (m_retired || !m_env.placeNames || m_regroupAxis != kit::BrowserRegroupAxis::location)
        return;
    const storage::PlacesByCell& places = m_env.placeNames->placesByCell();
    // Below the root a group is named by its photos; its bucket says where.
    const GroupBucketKey bucketKey = [this](const std::string& id) {
        const auto it = m_bucketKeys.find(id);
        return it == m_bucketKeys.end() ? id : it->second;
    };
    std::optional<PlaceTitles> retitled = placeTitles(*m_structureGroups, m_allRows, places, bucketKey);
    if (!retitled)
        return;
    // The rows the overlay starts from keep the names as well: a rating
    // before the next patch would otherwise bring the old titles back.
    if (std::optional<PlaceTitles> base = placeTitles(*m_structureGroups, *m_scanRowsBase, places, bucketKey))
        m_scanRowsBase = std::make_shared<const std::vector<Row>>(std::move(base->rows));
    setStructureGroups(std::move(retitled->groups));
    m_allRows = std::move(retitled->rows);
    Q_EMIT allRowsChanged();
    // A patch under way was built from the old titles.
    if (m_patch)
        scheduleStatusPatch(true);
    whenNothingPushed([this] { recomputeDisplayCaches(); });
}

} // namespace pq::ui::list
