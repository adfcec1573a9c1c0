// The rows of a level: the status patch (debounced on the clock, built on
// the user-initiated pool from values taken when it is scheduled), the
// decision overlay and sort, and the display caches the list pane shows.
#include "ui/list/browserlevelmodel.h"
#include "ui/list/browserlevelmodelpatch.h"

#include <algorithm>
#include <atomic>

#include "decisions/reviewdecisionstore.h"
#include "platform/core/executors.h"
#include "platform/core/defaultsstore.h"
#include "session/pelloquintsession.h"
#include "ui/common/firstrunhelp.h"
#include "ui/common/helpstate.h"
#include "ui/list/browserlevelmodelsource.h"
#include "ui/list/browserrowcell.h"
#include "ui/list/browserrows.h"
#include "ui/list/coversize.h"

namespace pq::list {

using kit::BrowserListFilter;
using kit::BrowserRow;

void BrowserLevelModel::scheduleStatusPatch(bool immediate)
{
    if (m_retired)
        return;
    m_patch.reset();
    const std::int64_t generation = ++m_statusPatchGeneration;
    auto patch = std::make_unique<PendingPatch>();
    patch->generation = generation;
    if (!m_isLeafPool)
        m_patchOrder = m_session->workOrder();
    patch->input = std::make_shared<PatchInput>(PatchInput{m_isLeafPool, m_leafGroupID, m_pool, m_structureGroups,
                                                           m_session->groupScans(),
                                                           m_isLeafPool ? std::vector<std::string>() : m_patchOrder});
    if (immediate) {
        // Asynchronous all the same: the caller finishes its own update first.
        QMetaObject::invokeMethod(
            this, [this, generation] { startPatchWork(generation); }, Qt::QueuedConnection);
    } else {
        patch->timer = m_clock->createTimer();
        patch->timer->setSingleShot(true);
        connect(patch->timer.get(), &platform::ClockTimer::timeout, this,
                [this, generation] { startPatchWork(generation); });
        patch->timer->start(statusPatchDelay);
    }
    m_patch = std::move(patch);
}

void BrowserLevelModel::workOrderMayHaveChanged()
{
    if (m_retired || m_isLeafPool || m_navTarget || m_session->workOrder() == m_patchOrder)
        return;
    // A patch on its way keeps its timing; otherwise one comes as the
    // counts' would.
    scheduleStatusPatch(m_patch && !m_patch->timer);
}

void BrowserLevelModel::startPatchWork(std::int64_t generation)
{
    if (!m_patch || m_patch->generation != generation)
        return;
    std::shared_ptr<PatchInput> input = m_patch->input;
    std::shared_ptr<std::atomic<bool>> cancelled = m_patch->cancelled;
    // The result travels by pointer: a future hands its value out by copy.
    auto work = platform::runDetached(platform::TaskPriority::userInitiated,
                                      [input, cancelled]() -> std::shared_ptr<PatchResult> {
                                          if (cancelled->load())
                                              return nullptr;
                                          auto result = std::make_shared<PatchResult>();
                                          result->groups = input->groups;
                                          if (input->isLeafPool) {
                                              // Stored id, else the pool's own.
                                              const std::string id =
                                                  input->leafGroupID.empty()
                                                      ? session::GroupScanSnapshot::groupID(*input->pool)
                                                      : input->leafGroupID;
                                              const auto found = input->scans.find(id);
                                              const session::GroupScanSnapshot* snapshot =
                                                  found == input->scans.end() ? nullptr : &found->second;
                                              result->rows =
                                                  rowsInsideGroup(id, *input->pool, snapshot, scanStatus(snapshot));
                                          } else if (!input->groups->empty()) {
                                              result->rows =
                                                  groupRows(*input->groups, input->scans, input->current);
                                          }
                                          result->overlayInput = result->rows;
                                          result->unreadablePhotos = std::count_if(
                                              input->pool->begin(), input->pool->end(),
                                              [](const sources::DedupAssetRef& a) { return a->isUnreadable(); });
                                          return result;
                                      });
    work.then(this, [this, generation, cancelled](std::shared_ptr<PatchResult> result) {
        if (!result || cancelled->load())
            return;
        if (m_patch && m_patch->generation == generation)
            m_patch.reset();
        const auto started = std::chrono::steady_clock::now();
        const auto applied = m_appliedPatchCount;
        m_unreadablePhotos = result->unreadablePhotos;
        applyStatusPatch(generation, std::move(result->rows), std::move(result->overlayInput),
                         !result->groups || result->groups->empty());
        if (m_appliedPatchCount != applied)
            m_lastPatchApplyTime = std::chrono::steady_clock::now() - started;
    });
}

void BrowserLevelModel::applyStatusPatch(std::int64_t generation, std::vector<BrowserRow> rows,
                                         std::optional<std::vector<BrowserRow>> overlayInput, bool noGroups)
{
    if (generation != m_statusPatchGeneration || m_retired)
        return;
    const BrowserLevelSource& library = *m_env.library;
    if (m_inputs.isRoot && rows.empty() && noGroups && m_regroupAxis == library.rootRegroupAxis()
        && !library.rootBrowserGroups().empty() && !m_rootGroupsStale) {
        adoptRootGroups(library.rootBrowserGroups());
        return;
    }
    setWaitingForFirstRows(false);
    setIsBuildingStructure(false);
    std::swap(m_scanRowsBase, rows);
    discardRows(std::move(rows));
    ++m_appliedPatchCount;
    Q_EMIT statusPatchApplied();
    overlay(std::move(overlayInput));
}

void BrowserLevelModel::discardRows(std::vector<BrowserRow>&& rows)
{
    // Freeing a hundred thousand uris costs the main thread a millisecond.
    if (rows.size() < 64) {
        rows.clear();
        return;
    }
    platform::runDetached(platform::TaskPriority::utility, [doomed = std::move(rows)] {});
}

void BrowserLevelModel::applyPatchRows(std::vector<BrowserRow> rows)
{
    m_patch.reset();
    const std::int64_t generation = ++m_statusPatchGeneration;
    applyStatusPatch(generation, std::move(rows), std::nullopt, m_structureGroups->empty());
}

const std::vector<BrowserDecisionOverlay::StackWork>& BrowserLevelModel::cachedStackWork()
{
    const session::GroupScanMap& scans = m_session->groupScans();
    const std::vector<std::string>& order = m_session->workOrder();
    if (!m_stackWorkScans || !m_stackWorkScans->isSameVersion(scans) || m_stackWorkSerial != m_storeSerial
        || m_stackWorkOrder != order) {
        m_stackWork = BrowserDecisionOverlay::stackWork(scans, decisions(), order);
        m_stackWorkScans = scans;
        m_stackWorkSerial = m_storeSerial;
        m_stackWorkOrder = order;
    }
    return m_stackWork;
}

void BrowserLevelModel::applyDecisionOverlay()
{
    overlay(std::nullopt);
}

void BrowserLevelModel::overlay(std::optional<std::vector<BrowserRow>> input)
{
    if (m_retired)
        return;
    const BrowserListFilter filter = m_env.options ? m_env.options->listFilter() : ListOptions::defaultListFilter;
    const bool showCompleted = m_env.options && m_env.options->showCompleted();
    const bool oldestFirst = m_env.options && m_env.options->sortOldestFirst();
    std::vector<BrowserRow> rows = input ? std::move(*input) : m_scanRowsBase;
    if (filter != BrowserListFilter::everything && !showCompleted) {
        const auto& work = cachedStackWork();
        rows = BrowserDecisionOverlay::applyDecisions(
            std::move(rows), work, [this](const std::string& uri) { return isAssetRanked(uri); },
            [this](const std::string& uri) { return isKnownAsset(uri); }, filter != BrowserListFilter::duplicatesOnly,
            decisions());
    }
    std::swap(m_allRows, rows);
    discardRows(std::move(rows));
    m_allRows = sortRows(std::move(m_allRows), oldestFirst);
    Q_EMIT allRowsChanged();
    whenNothingPushed([this] { recomputeDisplayCaches(); });
}

void BrowserLevelModel::resortRows()
{
    const bool oldestFirst = m_env.options && m_env.options->sortOldestFirst();
    m_allRows = sortRows(std::move(m_allRows), oldestFirst);
    Q_EMIT allRowsChanged();
    ++m_listEpoch;
    Q_EMIT listEpochChanged();
    recomputeDisplayCaches();
}

void BrowserLevelModel::recomputeDisplayCaches()
{
    if (m_retired)
        return;
    const BrowserListFilter filter = m_env.options ? m_env.options->listFilter() : ListOptions::defaultListFilter;
    const bool duplicatesOnly = filter == BrowserListFilter::duplicatesOnly;
    const auto isSingle = [](const BrowserRow& row) { return row.kind == BrowserRow::Kind::singleton; };
    // Nothing is laid out behind a pushed row. Otherwise the rows shown are
    // allRows itself unless the filter or the cap changes them: the row
    // list then diffs against allRows without a copy.
    std::optional<std::vector<BrowserRow>> shown;
    if (m_navTarget) {
        m_singletonOverflowCache = 0;
        shown.emplace();
    } else {
        const auto singles = std::count_if(m_allRows.begin(), m_allRows.end(), isSingle);
        m_singletonOverflowCache =
            duplicatesOnly ? 0 : std::max<std::int64_t>(singles - BrowserRowCell::singletonLimit, 0);
        if (duplicatesOnly || singles > BrowserRowCell::singletonLimit) {
            shown = BrowserRowCell::capSingletons(kit::BrowserRowFilter::rows(m_allRows, duplicatesOnly),
                                                  BrowserRowCell::singletonLimit);
        }
    }
    const std::vector<BrowserRow>& rows = shown ? *shown : m_allRows;
    m_completedEmptyCache = computeCompletedEmptyKind(rows.empty());
    const std::int64_t unreadable = m_unreadablePhotos + (m_inputs.isRoot ? m_env.library->leftOutFileCount() : 0);
    m_sectionTitleCache = m_completedEmptyCache
                              ? std::string()
                              : BrowserRowCell::sectionTitle(rows, std::int64_t(m_pool->size()), unreadable);
    if (shown)
        publishDisplay(std::move(*shown));
    else
        publishDisplay(m_allRows);
    refreshStackCoachVisibility();
}

void BrowserLevelModel::publishDisplay(std::vector<BrowserRow>&& rows)
{
    m_rowsModel->setRows(std::move(rows), m_listEpoch);
    displayPublished();
}

void BrowserLevelModel::publishDisplay(const std::vector<BrowserRow>& rows)
{
    m_rowsModel->setRows(rows, m_listEpoch);
    displayPublished();
}

void BrowserLevelModel::displayPublished()
{
    Q_EMIT displayChanged();
    updateCoverSize();
    updateShowsEmptyProgress();
}

std::optional<ui::CompletedPoolEmptyKind::Kind> BrowserLevelModel::computeCompletedEmptyKind(bool listIsEmpty) const
{
    using Kind = ui::CompletedPoolEmptyKind::Kind;
    if (m_navTarget)
        return std::nullopt;
    if (!listIsEmpty || showsEmptyProgress())
        return std::nullopt;
    if (m_pool->empty())
        return std::nullopt;
    const BrowserListFilter filter = m_env.options ? m_env.options->listFilter() : ListOptions::defaultListFilter;
    if (filter == BrowserListFilter::everything || (m_env.options && m_env.options->showCompleted()))
        return std::nullopt;
    if (!m_scanRowsBase.empty() && m_allRows.empty())
        return filter == BrowserListFilter::duplicatesOnly ? Kind::DuplicatesFinished : Kind::AllRanked;
    if (filter == BrowserListFilter::duplicatesOnly)
        return std::nullopt;
    if (m_pool->size() > completedPoolLimit)
        return std::nullopt;
    const auto& live = decisions().liveAssetDecisions();
    for (const sources::DedupAssetRef& asset : *m_pool) {
        const auto it = live.find(asset->uri());
        if (it != live.end() && it->second.tombstone)
            return std::nullopt;
        if (!isAssetRanked(asset->uri()))
            return std::nullopt;
    }
    return Kind::AllRanked;
}

bool BrowserLevelModel::showsEmptyProgress() const
{
    const BrowserLevelSource& library = *m_env.library;
    return m_isBuildingStructure || m_waitingForFirstRows || library.isPartitioningAxis() || library.isLoadingAssets()
           || library.isBuildingScopeTree() || library.isExpandingScopeTree() || m_session->isScanning()
           || m_session->isIntentScanning();
}

bool BrowserLevelModel::isAssetRanked(const std::string& uri) const
{
    const decisions::ReviewDecisionStore& store = decisions();
    if (store.isTombstoned(uri))
        return false;
    const bool decided = store.isAssetDecided(uri);
    if (const sources::DedupAssetRef asset = m_env.library->assetForURI(uri)) {
        if (const auto info = asset->imageInfo())
            return decided || info->isHidden || info->isFavorite.has_value();
    }
    return decided;
}

bool BrowserLevelModel::isKnownAsset(const std::string& uri) const
{
    return m_env.library->assetForURI(uri) != nullptr;
}

int BrowserLevelModel::coverSize() const
{
    const double zoom = m_env.options ? m_env.options->listZoom() : ListOptions::defaultListZoom;
    return static_cast<int>(coverDecodePixels(zoom, displayRows().size()));
}

void BrowserLevelModel::refreshStackCoachVisibility()
{
    if (!m_inputs.isRoot || m_navTarget) {
        setShowStackCoach(false);
        return;
    }
    const auto& shown = displayRows();
    const bool stackShown = std::any_of(shown.begin(), shown.end(),
                                        [](const BrowserRow& row) { return row.kind == BrowserRow::Kind::stack; });
    const bool whatsThis = m_env.help && m_env.help->whatsThisModeActive();
    const platform::DefaultsStore& defaults = m_env.helpDefaults ? *m_env.helpDefaults : ui::firstRunHelpDefaults();
    setShowStackCoach(ui::shouldShowStackCoach(true, stackShown, whatsThis, defaults));
}

} // namespace pq::list
