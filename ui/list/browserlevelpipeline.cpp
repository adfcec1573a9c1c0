// The status pipeline of a level: the status patch, debounced on the clock,
// built on the user-initiated pool from values taken when it is scheduled,
// and handed to the listing on the main thread.
#include "ui/list/browserlevelpipeline.h"

#include <algorithm>
#include <atomic>
#include <unordered_set>

#include <QPointer>

#include "platform/core/executors.h"
#include "platform/core/mainthread.h"
#include "session/pelloquintsession.h"
#include "ui/list/browserlevelactivation.h"
#include "ui/list/browserleveldisplay.h"
#include "ui/list/browserlevellisting.h"
#include "ui/list/browserlevelmodel.h"
#include "ui/list/browserlevelsource.h"
#include "ui/list/browserlevelstructure.h"
#include "ui/list/browserrows.h"

namespace pq::ui::list {

using kit::BrowserRow;

BrowserLevelPipeline::BrowserLevelPipeline(BrowserLevelModel& level)
    : QObject(&level)
    , m_level(level)
    , m_clock(level.environment().clock ? level.environment().clock : &platform::Clock::system())
{
}

BrowserLevelPipeline::~BrowserLevelPipeline()
{
    m_patch.reset();
}

void BrowserLevelPipeline::cancel()
{
    m_patch.reset();
    ++m_statusPatchGeneration;
}

void BrowserLevelPipeline::setWaitingForFirstRows(bool value)
{
    if (value == m_waitingForFirstRows)
        return;
    m_waitingForFirstRows = value;
    Q_EMIT waitingForFirstRowsChanged();
    m_level.display()->updateShowsEmptyProgress();
}

void BrowserLevelPipeline::scanProgressDidChange()
{
    m_level.whenNothingPushed([this] { scheduleStatusPatch(false); });
}

std::shared_ptr<const BrowserLevelPipeline::BaseRowIndex> BrowserLevelPipeline::BaseRowIndex::of(
    const std::vector<BrowserRow>& rows)
{
    auto index = std::make_shared<BaseRowIndex>();
    std::size_t uris = 0;
    for (const BrowserRow& row : rows)
        uris += row.memberAssetURIs.size();
    index->first.reserve(uris);
    std::unordered_set<std::string_view> ids;
    ids.reserve(rows.size());
    for (std::uint32_t i = 0; i < rows.size(); ++i) {
        index->uniqueIDs = ids.insert(rows[i].id).second && index->uniqueIDs;
        for (const std::string& uri : rows[i].memberAssetURIs) {
            const std::size_t key = std::hash<std::string>{}(uri);
            const auto [at, fresh] = index->first.try_emplace(key, i);
            if (!fresh && at->second != i)
                index->more.emplace(key, i);
        }
    }
    return index;
}

void BrowserLevelPipeline::BaseRowIndex::rowsOf(const std::string& uri, std::vector<std::uint32_t>& out) const
{
    const std::size_t key = std::hash<std::string>{}(uri);
    const auto found = first.find(key);
    if (found == first.end())
        return;
    out.push_back(found->second);
    const auto [begin, end] = more.equal_range(key);
    for (auto it = begin; it != end; ++it)
        out.push_back(it->second);
}

void BrowserLevelPipeline::scheduleStatusPatch(bool immediate)
{
    if (m_level.isRetired())
        return;
    m_patch.reset();
    const std::int64_t generation = ++m_statusPatchGeneration;
    auto patch = std::make_unique<PendingPatch>();
    patch->generation = generation;
    const BrowserLevelStructure& structure = *m_level.structure();
    const BrowserLevelListing& listing = *m_level.listing();
    const bool leaf = structure.isLeafPool();
    if (!leaf)
        m_patchOrder = m_level.session()->workOrder();
    patch->input = std::make_shared<PatchInput>(PatchInput{leaf, structure.leafGroupID(), m_level.sharedPoolAssets(),
                                                           structure.sharedStructureGroups(),
                                                           m_level.session()->groupScans(), listing.sharedScanRowsBase(),
                                                           leaf ? std::vector<std::string>() : m_patchOrder,
                                                           !listing.sharedScanRowsBase() || !listing.canOverlayRows()});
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

void BrowserLevelPipeline::workOrderMayHaveChanged()
{
    if (m_level.isRetired() || m_level.structure()->isLeafPool() || m_level.activation()->isPushed()
        || m_level.session()->workOrder() == m_patchOrder)
        return;
    // A patch on its way keeps its timing; otherwise one comes as the
    // counts' would.
    scheduleStatusPatch(m_patch && !m_patch->timer);
}

void BrowserLevelPipeline::startPatchWork(std::int64_t generation)
{
    if (!m_patch || m_patch->generation != generation)
        return;
    std::shared_ptr<PatchInput> input = m_patch->input;
    std::shared_ptr<std::atomic<bool>> cancelled = m_patch->cancelled;
    // The result travels by pointer: a future hands its value out by copy.
    auto work = platform::runDetached(
        platform::TaskPriority::userInitiated, [input, cancelled]() -> std::shared_ptr<PatchResult> {
            if (cancelled->load())
                return nullptr;
            auto result = std::make_shared<PatchResult>();
            result->groups = input->groups;
            std::vector<BrowserRow> rows;
            if (input->isLeafPool) {
                // Stored id, else the pool's own.
                const std::string id = input->leafGroupID.empty() ? session::GroupScanSnapshot::groupID(*input->pool)
                                                                  : input->leafGroupID;
                const auto found = input->scans.find(id);
                const session::GroupScanSnapshot* snapshot = found == input->scans.end() ? nullptr : &found->second;
                rows = rowsInsideGroup(id, *input->pool, snapshot, scanStatus(snapshot));
            } else if (!input->groups->empty()) {
                rows = groupRows(*input->groups, input->scans, input->current);
            }
            // What this patch changes against the level's rows, by id: the
            // main thread then overlays those rows only.
            result->index = BaseRowIndex::of(rows);
            const auto& previous = input->previous;
            if (previous && result->index->uniqueIDs) {
                std::unordered_map<std::string_view, std::uint32_t> before;
                before.reserve(previous->size());
                bool unique = true;
                for (std::uint32_t i = 0; i < previous->size() && unique; ++i)
                    unique = before.emplace((*previous)[i].id, i).second;
                if (unique) {
                    result->previous = previous;
                    result->previousIndex.assign(rows.size(), -1);
                    std::vector<bool> kept(previous->size(), false);
                    for (std::uint32_t i = 0; i < rows.size(); ++i) {
                        const auto found = before.find(rows[i].id);
                        if (found == before.end()) {
                            result->changed.push_back(i);
                            continue;
                        }
                        result->previousIndex[i] = std::int32_t(found->second);
                        kept[found->second] = true;
                        if (!(rows[i] == (*previous)[found->second]))
                            result->changed.push_back(i);
                    }
                    for (std::uint32_t i = 0; i < previous->size(); ++i)
                        if (!kept[i])
                            result->gone.push_back(i);
                }
            }
            if (!result->previous || input->wholeOverlayLikely)
                result->overlayInput = rows;
            result->rows = std::make_shared<const std::vector<BrowserRow>>(std::move(rows));
            result->unreadablePhotos = std::count_if(input->pool->begin(), input->pool->end(),
                                                     [](const sources::DedupAssetRef& a) { return a->isUnreadable(); });
            return result;
        });
    // Handed to the main thread by our own posted work: Qt 6.4's then() with
    // a context object still calls into that object when it was destroyed
    // while the work ran (a level closed mid-patch crashed the window).
    QPointer<BrowserLevelPipeline> self(this);
    work.then([self, generation, cancelled](std::shared_ptr<PatchResult> result) {
        platform::postToMainThread([self, generation, cancelled, result = std::move(result)]() mutable {
            if (!self || !result || cancelled->load())
                return;
            self->takePatchResult(generation, std::move(result));
        });
    });
}

void BrowserLevelPipeline::takePatchResult(std::int64_t generation, std::shared_ptr<PatchResult> result)
{
    if (m_patch && m_patch->generation == generation)
        m_patch.reset();
    const auto started = std::chrono::steady_clock::now();
    const auto applied = m_appliedPatchCount;
    m_unreadablePhotos = result->unreadablePhotos;
    applyStatusPatch(generation, std::move(result));
    if (m_appliedPatchCount != applied)
        m_lastPatchApplyTime = std::chrono::steady_clock::now() - started;
}

void BrowserLevelPipeline::applyStatusPatch(std::int64_t generation, std::shared_ptr<PatchResult> result)
{
    if (generation != m_statusPatchGeneration || m_level.isRetired())
        return;
    const BrowserLevelSource& library = m_level.library();
    BrowserLevelStructure& structure = *m_level.structure();
    const bool noGroups = !result->groups || result->groups->empty();
    if (m_level.isRoot() && result->rows->empty() && noGroups && structure.regroupAxis() == library.rootRegroupAxis()
        && !library.rootBrowserGroups().empty() && !structure.rootGroupsStale()) {
        structure.adoptRootGroups(library.sharedRootBrowserGroups());
        return;
    }
    setWaitingForFirstRows(false);
    structure.setIsBuildingStructure(false);
    ++m_appliedPatchCount;
    m_level.listing()->applyPatch(*result, [this] { Q_EMIT statusPatchApplied(); });
    // The rest is freed off the main thread as well; the future that
    // brought the result keeps only the rows, which the listing holds.
    platform::runDetached(platform::TaskPriority::utility,
                          [input = std::move(result->overlayInput), changed = std::move(result->changed),
                           gone = std::move(result->gone), previous = std::move(result->previousIndex)] {});
    result->index.reset();
}

void BrowserLevelPipeline::applyPatchRows(std::vector<BrowserRow> rows)
{
    m_patch.reset();
    const std::int64_t generation = ++m_statusPatchGeneration;
    auto result = std::make_shared<PatchResult>();
    result->groups = m_level.structure()->sharedStructureGroups();
    result->index = BaseRowIndex::of(rows);
    result->rows = std::make_shared<const std::vector<BrowserRow>>(std::move(rows));
    applyStatusPatch(generation, std::move(result));
}

std::int64_t BrowserLevelPipeline::unreadableFileCount() const
{
    // The photos that do not decode, and at the root the files the folder
    // walk left out.
    return m_unreadablePhotos + (m_level.isRoot() ? m_level.library().leftOutFileCount() : 0);
}


} // namespace pq::ui::list
