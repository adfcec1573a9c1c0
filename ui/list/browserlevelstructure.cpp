// The structure of a level: the axis, the task keyed by the pool, axis and
// title that asks the library's scope for its groups (which it hands to the
// scan), the adoption of the root groups the library
// publishes, the place names the location axes wait for, and the location
// groups retitled with the place names known so far.
#include "ui/list/browserlevelstructure.h"

#include <unordered_set>

#include "platform/core/executors.h"
#include "platform/core/mainthread.h"
#include "session/pelloquintsession.h"
#include "session/placenamefront.h"
#include "session/scope/levelgrouping.h"
#include "ui/list/browserlevelactivation.h"
#include "ui/list/browserleveldisplay.h"
#include "ui/list/browserlevellisting.h"
#include "ui/list/browserlevelmodel.h"
#include "ui/list/browserlevelsource.h"
#include "ui/list/browserlevelpipeline.h"
#include "ui/list/placetitles.h"

namespace pq::ui::list {

using kit::BrowserAssetGroup;
using kit::BrowserRegroupAxis;

namespace {

// Keeps a level's groups in step with its pool, axis and title. An axis change empties the rows,
// then restartTasksIfNeeded compares identity strings and starts a task only where one differs.
// The structure task ends in rebuildStructure, which either adopts the root groups the library has
// published or asks the scope for groups. Both ways store the groups, title them, emit
// structureChanged and schedule an immediate status patch. Each request takes a new ticket and
// stops the one before, so a late answer is dropped. Place names come separately: they retitle
// location groups, but make country and city groups split again.
constexpr std::string_view emptyMark = "∅";

// Reads just the two ends and the count, so the cost does not grow with the pool. Photos a, b, c
// give "a|c|3"; a single photo a gives "a|a|1"; an empty pool gives "∅|∅|0", which spares front()
// and back() a call on an empty list.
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

// The axes that need place names. They differ in what new names do: location groups only change
// titles, while country and city groups have to be partitioned again.
bool isPlaceAxis(BrowserRegroupAxis axis)
{
    return axis == BrowserRegroupAxis::location || axis == BrowserRegroupAxis::country
           || axis == BrowserRegroupAxis::city;
}

} // namespace

namespace {

QString latin1Text(std::string_view raw)
{
    // The size is passed along because a string_view need not end in a null character.
    return QString::fromLatin1(raw.data(), qsizetype(raw.size()));
}

} // namespace

// The groups start as an empty list rather than a null pointer, since structureGroups() and
// structureGroupCount() dereference it without a check. No task starts here; that is left to
// restartTasksIfNeeded.
BrowserLevelStructure::BrowserLevelStructure(BrowserLevelModel& level)
    : QObject(&level)
    , m_level(level)
    , m_structureGroups(std::make_shared<const Groups>())
{
    const BrowserLevelModel::Inputs& inputs = level.inputs();
    BrowserLevelSource& library = level.library();
    if (inputs.isRoot) {
        m_regroupAxis = library.rootRegroupAxis();
        m_allowsCascade = true;
    } else {
        // A level without a path key has nothing remembered for it. The axis is then the first one
        // present of the remembered axis, the one the level was opened with, and kitDefault.
        const std::optional<BrowserRegroupAxis> sticky =
            inputs.pathKey ? library.stickyAxis(*inputs.pathKey) : std::nullopt;
        m_regroupAxis = sticky.value_or(inputs.initialAxis.value_or(BrowserRegroupAxis::kitDefault));
        // A remembered axis allows the cascade by itself, just as picking one does in
        // axisDidChange.
        m_allowsCascade = sticky.has_value() || inputs.allowsCascade;
    }
}

BrowserLevelStructure::~BrowserLevelStructure()
{
    // Destroying a stop_source does not request a stop, so the scope's running request has to be
    // told explicitly.
    m_levelRequest.request_stop();
    m_structureTask.cancel();
    m_placeNamesTask.cancel();
    m_titleTask.cancel();
}

void BrowserLevelStructure::stop()
{
    m_structureTask.cancel();
    m_placeNamesTask.cancel();
    m_titleTask.cancel();
    // The ticket returned is not needed. Taking it outdates the one held by a request on its way,
    // so that its answer is dropped although the structure still lives.
    nextStructureRequest();
}

// ---- Axis.

void BrowserLevelStructure::setRegroupAxis(BrowserRegroupAxis axis)
{
    if (axis == m_regroupAxis)
        return;
    // Stored before the signal, so that a listener reading the property gets the new axis.
    m_regroupAxis = axis;
    Q_EMIT regroupAxisChanged();
    axisDidChange();
}

// Chooses by the same precedence as the constructor, but for a level already open. Unlike
// setRegroupAxis it goes round axisDidChange, which would store the axis as the user's choice.
void BrowserLevelStructure::followStartingAxis()
{
    BrowserLevelSource& library = m_level.library();
    BrowserRegroupAxis axis = library.rootRegroupAxis();
    bool cascade = true;
    if (!m_level.isRoot()) {
        const std::optional<BrowserRegroupAxis> sticky =
            m_level.pathKey() ? library.stickyAxis(*m_level.pathKey()) : std::nullopt;
        const BrowserLevelModel::Inputs& inputs = m_level.inputs();
        axis = sticky.value_or(inputs.initialAxis.value_or(BrowserRegroupAxis::kitDefault));
        cascade = sticky.has_value() || inputs.allowsCascade;
    }
    if (axis == m_regroupAxis)
        return;
    m_regroupAxis = axis;
    Q_EMIT regroupAxisChanged();
    startOverOnAxis();
    if (m_level.isRoot())
        // The library chose the axis; its groups are the old axis' until it
        // publishes again.
        m_rootGroupsStale = true;
    else
        setAllowsCascade(cascade);
    // The axis is part of both task identities, so both tasks start again here unless the level is
    // retired.
    restartTasksIfNeeded();
}

// Leaves the level empty and waiting. The patch is cancelled before the rows are cleared, since
// its rows belong to the old axis. The callers restart the tasks afterwards, once the stale and
// cascade flags are set.
void BrowserLevelStructure::startOverOnAxis()
{
    // The running patch, and any result of it still on its way, is dropped.
    m_level.pipeline()->cancel();
    setStructureGroups({});
    m_level.listing()->clearRows();
    m_isLeafPool = false;
    m_leafGroupID.clear();
    Q_EMIT structureChanged();
    m_level.listing()->showNothing();
    setIsBuildingStructure(true);
    // While this is set, adoptRootGroups leaves the building flag on.
    m_level.pipeline()->setWaitingForFirstRows(true);
}

void BrowserLevelStructure::axisDidChange()
{
    startOverOnAxis();
    BrowserLevelSource& library = m_level.library();
    if (m_level.isRoot()) {
        // Until the library publishes for the new axis, its groups are the
        // old axis' even once its chosen axis matches: not adopted.
        m_rootGroupsStale = library.rootRegroupAxis() != m_regroupAxis;
        // Comes after the comparison above: once the library has been told, its chosen axis may
        // match while its groups are still the old ones.
        library.setRootRegroupAxis(m_regroupAxis);
    } else {
        setAllowsCascade(true);
        if (m_level.pathKey())
            library.rememberAxis(m_regroupAxis, *m_level.pathKey());
    }
    restartTasksIfNeeded();
}

void BrowserLevelStructure::rootGroupsDidChange()
{
    if (!m_level.isRoot())
        return;
    // Cleared before the restart and the adoption below, because rebuildStructure refuses root
    // groups while the flag is set.
    m_rootGroupsStale = false;
    // The count of root groups is part of the structure task's identity.
    restartTasksIfNeeded();
    auto groups = m_level.library().sharedRootBrowserGroups();
    if (m_regroupAxis == m_level.library().rootRegroupAxis() && !groups->empty())
        adoptRootGroups(std::move(groups));
    else
        endBuildingForEmptyRoot();
}

// ---- Small state setters.

void BrowserLevelStructure::setStructureGroups(Groups groups)
{
    // Makes a new list instead of changing the old one, which a patch's worker may still be
    // reading.
    m_structureGroups = std::make_shared<const Groups>(std::move(groups));
}

void BrowserLevelStructure::setIsBuildingStructure(bool value)
{
    if (value == m_isBuildingStructure)
        return;
    m_isBuildingStructure = value;
    Q_EMIT isBuildingStructureChanged();
    m_level.display()->updateShowsEmptyProgress();
}

void BrowserLevelStructure::setPaintedAxis(BrowserRegroupAxis axis)
{
    if (axis == m_paintedAxis)
        return;
    m_paintedAxis = axis;
    Q_EMIT paintedAxisChanged();
}

void BrowserLevelStructure::setAllowsCascade(bool value)
{
    if (value == m_allowsCascade)
        return;
    m_allowsCascade = value;
    Q_EMIT allowsCascadeChanged();
}

// ---- QML forms.

QString BrowserLevelStructure::regroupAxisRaw() const
{
    return latin1Text(kit::rawValue(m_regroupAxis));
}

void BrowserLevelStructure::setRegroupAxisRaw(const QString& raw)
{
    // A raw value that names no axis is ignored and the current axis stays.
    if (const auto axis = kit::browserRegroupAxisFromRaw(raw.toStdString()))
        setRegroupAxis(*axis);
}

QString BrowserLevelStructure::paintedAxisRaw() const
{
    return latin1Text(kit::rawValue(m_paintedAxis));
}

// ---- Tasks.

std::string BrowserLevelStructure::structureTaskID() const
{
    std::string id = identityPrefix(m_level.poolAssets());
    id.append("|").append(kit::rawValue(m_regroupAxis));
    id.append("|").append(m_level.title());
    // Below the root this part is 0, so the library publishing root groups does not restart such a
    // level. For a root titled "Trips" with photos a to c, by year in 4 groups, the whole identity
    // is "a|c|3|year|Trips|4".
    id.append("|").append(std::to_string(m_level.isRoot() ? m_level.library().rootBrowserGroups().size() : 0));
    return id;
}

std::string BrowserLevelStructure::placeNamesTaskID() const
{
    // Leaves out the title and the root group count: neither changes which photos need names, so
    // neither should cause another request for them.
    std::string id = identityPrefix(m_level.poolAssets());
    id.append("|").append(kit::rawValue(m_regroupAxis));
    return id;
}

void BrowserLevelStructure::restartTasksIfNeeded()
{
    if (m_level.isRetired())
        return;
    // The tasks hold a QPointer, which turns null when the structure is destroyed, and test it
    // before touching a member.
    const QPointer<BrowserLevelStructure> self(this);
    if (std::string id = structureTaskID(); id != m_structureTaskID) {
        // The identity is recorded when the task starts, not when it ends, so a second call with
        // nothing changed leaves the running task alone.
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

QCoro::Task<> BrowserLevelStructure::runStructureTask(std::stop_token stop)
{
    const QPointer<BrowserLevelStructure> self(this);
    // Country and city groups are formed from the names, so their structure waits for them.
    // Location does not wait: its groups are made at once and retitled as names arrive.
    if ((m_regroupAxis == BrowserRegroupAxis::country || m_regroupAxis == BrowserRegroupAxis::city)
        && m_level.environment().placeNames) {
        auto naming = m_level.environment().placeNames->requestNamesInBackground(m_level.poolAssets());
        co_await std::move(naming);
        // The structure may have been destroyed or the task cancelled during the wait, so self is
        // tested before any member is used.
        if (!self || stop.stop_requested())
            co_return;
    }
    co_await rebuildStructure();
}

QCoro::Task<> BrowserLevelStructure::rebuildStructure()
{
    if (m_level.isRetired())
        co_return;
    // Taken before the branches, so adopting the root's groups also outdates a request begun
    // earlier.
    const platform::LatestRequest::Ticket latest = nextStructureRequest();
    BrowserLevelSource& library = *m_level.environment().library;

    if (m_level.isRoot() && library.rootRegroupAxis() == m_regroupAxis && !library.rootBrowserGroups().empty()
        && !m_rootGroupsStale) {
        adoptRootGroups(library.sharedRootBrowserGroups());
        co_return;
    }
    // Counts as building only when there are neither groups nor rows. A rebuild under rows already
    // shown keeps them without reporting progress.
    setIsBuildingStructure(m_structureGroups->empty() && m_level.listing()->allRows().empty());

    if (m_level.isRoot()) {
        // Only the kitDefault axis with no scope tree being built goes on to ask for groups here;
        // otherwise the root waits for the library.
        if (!(m_regroupAxis == BrowserRegroupAxis::kitDefault && !library.isBuildingScopeTree())) {
            // The library partitions the root; its groups come through
            // rootGroupsDidChange.
            endBuildingForEmptyRoot();
            co_return;
        }
        // The tree's groups, or the pool's before there is a tree.
        requestLevelGroups(latest, library.scopeTree());
        co_return;
    }
    requestLevelGroups(latest, std::nullopt);
}

platform::LatestRequest::Ticket BrowserLevelStructure::nextStructureRequest()
{
    // The request left hands the session nothing more.
    m_levelRequest.request_stop();
    // A stop_source stays stopped once stopped, so the next request needs a new one for its token.
    m_levelRequest = std::stop_source();
    return m_structureRequests.next();
}

void BrowserLevelStructure::requestLevelGroups(const platform::LatestRequest::Ticket& latest,
                                               std::optional<kit::AssetClusterNode> tree)
{
    // Decides how the answer is taken: groups from a tree are adopted like published root groups,
    // all others go through applyLevelGroups with their leaf flag and bucket keys.
    const bool fromTree = tree.has_value();
    session::LevelRequest request{.pool = m_level.sharedPoolAssets(),
                                  .axis = m_regroupAxis,
                                  .isRoot = m_level.isRoot(),
                                  .pathKey = m_level.pathKey(),
                                  .title = m_level.title(),
                                  .allowsCascade = m_allowsCascade,
                                  .tree = std::move(tree)};
    auto asked = m_level.library().levelGroups(std::move(request), m_levelRequest.get_token());
    // Everything the coroutine needs is passed as a parameter, because parameters are copied into
    // its frame. Captures would live in the temporary lambda, which is gone after this statement
    // while the coroutine may still be suspended.
    platform::spawn(
        [](BrowserLevelStructure* self, QCoro::Task<session::LevelGroups> asked, platform::LatestRequest::Ticket latest,
           bool fromTree) -> QCoro::Task<> {
            // A stopped request returns no groups, but nextStructureRequest outdates its ticket as
            // well, so that empty answer does not wipe the current groups. The raw self must not
            // be touched before the ticket is tested.
            session::LevelGroups made = co_await std::move(asked);
            // The ticket holds only while the structure lives.
            if (!latest)
                co_return;
            if (fromTree)
                self->adoptRootGroups(std::make_shared<const Groups>(std::move(made.groups)));
            else
                self->applyLevelGroups(std::move(made));
        }(this, std::move(asked), latest, fromTree),
        "level structure");
}

void BrowserLevelStructure::applyLevelGroups(session::LevelGroups made)
{
    if (m_level.isRetired())
        return;
    // Leaf state, bucket keys and groups are all in place before applyPlaceTitles, which reads the
    // keys, and before structureChanged, on which the QML properties are read again.
    m_leafGroupID = std::move(made.leafGroupID);
    m_isLeafPool = made.isLeaf;
    m_bucketKeys = std::move(made.bucketKeys);
    setStructureGroups(std::move(made.groups));
    // Names the cache already knows title new location groups at once.
    applyPlaceTitles();
    setPaintedAxis(made.painted);
    Q_EMIT structureChanged();
    setIsBuildingStructure(false);
    m_level.pipeline()->scheduleStatusPatch(true);
    // The scope has handed the groups below the root to the session.
    if (!m_level.isRoot())
        analyseFirstIfAsked();
}

void BrowserLevelStructure::restartForFollowedPool()
{
    // Compared afterwards to see whether a new structure task began. Without one the request to
    // analyse first would linger and act on some later, unrelated rebuild.
    const std::string before = m_structureTaskID;
    restartTasksIfNeeded();
    // Only a structure made anew registers its groups again.
    if (!m_level.isRoot() && m_structureTaskID != before)
        m_analyseFirst = true;
}

void BrowserLevelStructure::analyseFirstIfAsked()
{
    // The exchange uses up the request even when the function then returns early, so it acts at
    // most once. Pools of fewer than two photos are not moved forward.
    if (!std::exchange(m_analyseFirst, false) || m_level.poolAssets().size() < 2)
        return;
    const auto& scans = m_level.session();
    if (!scans)
        return;
    std::vector<std::string> uris;
    uris.reserve(m_level.poolAssets().size());
    for (const sources::DedupAssetRef& asset : m_level.poolAssets())
        uris.push_back(asset->uri());
    // The leaf's id goes along only when the whole pool is one group; otherwise the scan gets the
    // uris alone.
    scans->scan().prioritizeGroup(uris, m_isLeafPool && !m_leafGroupID.empty() ? std::optional(m_leafGroupID)
                                                                                : std::nullopt);
}

void BrowserLevelStructure::adoptRootGroups(std::shared_ptr<const std::vector<BrowserAssetGroup>> groups)
{
    if (m_level.isRetired())
        return;
    const auto poolCount = static_cast<std::int64_t>(m_level.poolAssets().size());
    // A leaf needs one group that holds the whole pool. With 40 photos, one group of 40 is a leaf;
    // one group of 38, or two of 20, is not.
    m_isLeafPool = groups->size() == 1 && groups->front().memberCount() == poolCount;
    // Set from the first group even when the pool is no leaf, so m_isLeafPool has to be tested
    // before this id is used as the leaf's.
    m_leafGroupID = groups->empty() ? std::string() : groups->front().id;
    // Keys left from an earlier applyLevelGroups would misplace these groups; without them
    // applyPlaceTitles takes each group's id as its bucket.
    m_bucketKeys.clear();
    // Shared with the library: never changed in place.
    m_structureGroups = std::move(groups);
    applyPlaceTitles();
    setPaintedAxis(m_level.isRoot() ? m_level.library().rootPaintedAxis() : m_regroupAxis);
    Q_EMIT structureChanged();
    if (!m_level.pipeline()->waitingForFirstRows())
        setIsBuildingStructure(false);
    m_level.pipeline()->scheduleStatusPatch(true);
}

// Does not clear the building flag itself. It schedules a patch made from no groups, so the level
// gets a result although the library will publish nothing.
void BrowserLevelStructure::endBuildingForEmptyRoot()
{
    // Nothing will come: an empty scope whose library is idle, or the
    // library's finished partition for this axis holds no group.
    if (!m_level.isRoot() || !m_structureGroups->empty())
        return;
    const BrowserLevelSource& library = *m_level.environment().library;
    const bool idle = !library.isLoadingAssets() && !library.isBuildingScopeTree() && !library.isPartitioningAxis();
    if (!idle)
        return;
    const bool emptyPool = m_level.poolAssets().empty();
    // An empty list counts only if it was published for this axis: while the groups are stale, it
    // may be the old axis' list that is empty.
    const bool emptyAxis =
        library.rootRegroupAxis() == m_regroupAxis && library.rootBrowserGroups().empty() && !m_rootGroupsStale;
    if (emptyPool || emptyAxis)
        m_level.pipeline()->scheduleStatusPatch(true);
}

QCoro::Task<> BrowserLevelStructure::resolvePlaceNamesIfNeeded(std::stop_token stop)
{
    if (m_level.activation()->isPushed() || !isPlaceAxis(m_regroupAxis) || !m_level.environment().placeNames
        || stop.stop_requested())
        co_return;
    auto naming = m_level.environment().placeNames->requestNamesInBackground(m_level.poolAssets());
    // The names are not used here. They reach the groups through resolveGroupTitles when the cache
    // reports them.
    co_await std::move(naming);
}

void BrowserLevelStructure::resolveGroupTitles()
{
    if (!isPlaceAxis(m_regroupAxis) || !m_level.environment().placeNames)
        return;
    // Location groups take the names known now; the rest come in batches.
    if (m_regroupAxis == BrowserRegroupAxis::location)
        applyPlaceTitles();
    // One run in flight and at most one after it, however many batches of
    // names arrive meanwhile.
    if (m_titleTask.isValid() && !m_titleTask.isFinished()) {
        // If five batches arrive during one run, they set this same flag and cause a single
        // further run.
        m_titleTaskTrailing = true;
        return;
    }
    const QPointer<BrowserLevelStructure> self(this);
    m_titleTask = platform::startOnMainThread(
        [self](std::stop_token stop) -> QCoro::Task<> {
            if (!self)
                co_return;
            auto naming = self->m_level.environment().placeNames->requestNamesInBackground(self->m_level.poolAssets());
            co_await std::move(naming);
            if (!self || stop.stop_requested())
                co_return;
            // New names can move photos between country or city groups, so the partition is made
            // again. Location titles were already applied before the task started.
            if (self->m_regroupAxis == BrowserRegroupAxis::country || self->m_regroupAxis == BrowserRegroupAxis::city)
                self->ensureAxisPartition();
            if (self->m_titleTaskTrailing) {
                self->m_titleTaskTrailing = false;
                // Queued because this task is not finished yet: a direct call would find it
                // running, set the trailing flag again and start nothing.
                QMetaObject::invokeMethod(
                    self.data(),
                    [self] {
                        if (self)
                            self->m_level.whenNothingPushed([&] { self->resolveGroupTitles(); });
                    },
                    Qt::QueuedConnection);
            }
        },
        "level place titles");
}

void BrowserLevelStructure::ensureAxisPartition()
{
    if (m_level.activation()->isPushed())
        return;
    // The root's new groups come back through rootGroupsDidChange. A level below calls
    // rebuildStructure directly, because new names leave its task identity unchanged and
    // restartTasksIfNeeded would do nothing.
    if (m_level.isRoot())
        m_level.library().ensureAxisPartition();
    else
        platform::spawn(rebuildStructure(), "level structure");
}

// ---- Place titles.

void BrowserLevelStructure::applyPlaceTitles()
{
    if (m_level.isRetired() || !m_level.environment().placeNames || m_regroupAxis != kit::BrowserRegroupAxis::location)
        return;
    const kit::PlacesByCell& places = m_level.environment().placeNames->placesByCell();
    // Below the root a group is named by its photos; its bucket says where.
    const GroupBucketKey bucketKey = [this](const std::string& id) {
        const auto it = m_bucketKeys.find(id);
        // A group without an entry, as every group is after adoptRootGroups, has its own id as its
        // bucket.
        return it == m_bucketKeys.end() ? id : it->second;
    };
    BrowserLevelListing& listing = *m_level.listing();
    std::optional<PlaceTitles> retitled = placeTitles(*m_structureGroups, listing.allRowValues(), places, bucketKey);
    // With no result the groups and rows stay as they are, and no patch is scheduled again for
    // nothing.
    if (!retitled)
        return;
    // The rows the overlay starts from keep the names as well: a rating
    // before the next patch would otherwise bring the old titles back.
    std::optional<PlaceTitles> base = placeTitles(*m_structureGroups, rowValues(listing.scanRowsBase()), places, bucketKey);
    // Replaced only after both sets of titles were worked out, so the shown rows and the base rows
    // are compared with the same old groups.
    setStructureGroups(std::move(retitled->groups));
    // The base rows are passed only if they had titles to change; otherwise the listing gets
    // nullopt for them.
    listing.retitleRows(std::move(retitled->rows),
                        base ? std::optional<std::vector<kit::BrowserRow>>(std::move(base->rows)) : std::nullopt);
    // A patch under way was built from the old titles.
    if (m_level.pipeline()->isStatusPatchPending())
        m_level.pipeline()->scheduleStatusPatch(true);
    m_level.whenNothingPushed([&listing] { listing.recomputeDisplayCaches(); });
}

} // namespace pq::ui::list
