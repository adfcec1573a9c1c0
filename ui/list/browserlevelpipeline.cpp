// The status pipeline of a level: the status patch, debounced on the clock,
// built on the user-initiated pool from values taken when it is scheduled,
// and handed to the listing on the main thread.
#include "ui/list/browserlevelpipeline.h"

#include <algorithm>
#include <atomic>
#include <unordered_set>

#include "platform/core/executors.h"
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

BrowserLevelPipeline::PendingPatch::~PendingPatch()
{
    work.drop();
    if (input)
        platform::runDetached(platform::TaskPriority::utility, [doomed = std::move(input)] {});
}

BrowserLevelPipeline::BrowserLevelPipeline(BrowserLevelModel& level)
    : QObject(&level)
    , m_level(level)
    , m_clock(level.environment().clock)
{
    Q_ASSERT(m_clock);
}

BrowserLevelPipeline::~BrowserLevelPipeline()
{
    m_patch.reset();
}

void BrowserLevelPipeline::cancel()
{
    m_patch.reset();
    m_patchRequest.drop();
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
    const SharedRows& rows)
{
    auto index = std::make_shared<BaseRowIndex>();
    std::size_t uris = 0;
    for (const SharedRow& row : rows)
        uris += row->memberAssetURIs.size();
    index->first.reserve(uris);
    std::unordered_set<std::string_view> ids;
    ids.reserve(rows.size());
    for (std::uint32_t i = 0; i < rows.size(); ++i) {
        index->uniqueIDs = ids.insert(rows[i]->id).second && index->uniqueIDs;
        for (const std::string& uri : rows[i]->memberAssetURIs) {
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

void BrowserLevelPipeline::takeRows(PatchResult& result, std::vector<BrowserRow> built,
                                    const std::shared_ptr<const SharedRows>& previous)
{
    // The level's rows by id (when no id repeats there): a row equal to the
    // one there is that one, so the level keeps one copy and tells a
    // changed row by its pointer.
    std::unordered_map<std::string_view, std::uint32_t> before;
    bool previousUnique = previous != nullptr;
    if (previous) {
        before.reserve(previous->size());
        for (std::uint32_t i = 0; i < previous->size() && previousUnique; ++i)
            previousUnique = before.emplace((*previous)[i]->id, i).second;
    }
    auto rows = std::make_shared<SharedRows>();
    rows->reserve(built.size());
    std::vector<std::int32_t> previousIndex(built.size(), -1);
    for (std::size_t i = 0; i < built.size(); ++i) {
        if (previousUnique) {
            if (const auto found = before.find(built[i].id); found != before.end()) {
                previousIndex[i] = std::int32_t(found->second);
                if (*(*previous)[found->second] == built[i]) {
                    rows->push_back((*previous)[found->second]);
                    continue;
                }
            }
        }
        rows->push_back(std::make_shared<const BrowserRow>(std::move(built[i])));
    }
    // What this patch changes against the level's rows, by id: the main
    // thread then overlays those rows only.
    result.index = BaseRowIndex::of(*rows);
    if (previousUnique && result.index->uniqueIDs) {
        result.previous = previous;
        std::vector<bool> kept(previous->size(), false);
        for (std::uint32_t i = 0; i < rows->size(); ++i) {
            const std::int32_t was = previousIndex[i];
            if (was >= 0)
                kept[std::size_t(was)] = true;
            if (was < 0 || (*rows)[i] != (*previous)[std::size_t(was)])
                result.changed.push_back(i);
        }
        for (std::uint32_t i = 0; i < previous->size(); ++i)
            if (!kept[i])
                result.gone.push_back(i);
        result.previousIndex = std::move(previousIndex);
    }
    result.rows = std::move(rows);
}

void BrowserLevelPipeline::scheduleStatusPatch(bool immediate)
{
    if (m_level.isRetired())
        return;
    m_patch.reset();
    const platform::LatestRequest::Ticket ticket = m_patchRequest.next();
    auto patch = std::make_unique<PendingPatch>();
    const BrowserLevelStructure& structure = *m_level.structure();
    const BrowserLevelListing& listing = *m_level.listing();
    const bool leaf = structure.isLeafPool();
    if (!leaf)
        m_patchOrder = currentOrder();
    patch->input = std::make_shared<PatchInput>(PatchInput{leaf, structure.leafGroupID(), m_level.sharedPoolAssets(),
                                                           structure.sharedStructureGroups(),
                                                           m_level.session()->groupScans(), listing.sharedScanRowsBase(),
                                                           leaf ? nullptr : m_patchOrder});
    if (immediate) {
        // Asynchronous all the same: the caller finishes its own update first.
        QMetaObject::invokeMethod(
            this,
            [this, ticket] {
                if (ticket)
                    startPatchWork();
            },
            Qt::QueuedConnection);
    } else {
        patch->timer = m_clock->createTimer();
        patch->timer->setSingleShot(true);
        connect(patch->timer.get(), &platform::ClockTimer::timeout, this,
                [this, ticket] {
                    if (ticket)
                        startPatchWork();
                });
        patch->timer->start(statusPatchDelay);
    }
    m_patch = std::move(patch);
}

std::shared_ptr<const std::vector<std::string>> BrowserLevelPipeline::currentOrder()
{
    // The session's own copy: shared, not copied again here.
    std::shared_ptr<const std::vector<std::string>> order = m_level.session()->sharedWorkOrder();
    if (!m_order || (m_order != order && *m_order != *order))
        m_order = std::move(order);
    return m_order;
}

void BrowserLevelPipeline::discard(std::shared_ptr<PatchResult> result)
{
    if (result)
        platform::runDetached(platform::TaskPriority::utility, [doomed = std::move(result)] {});
}

void BrowserLevelPipeline::workOrderMayHaveChanged()
{
    if (m_level.isRetired() || m_level.structure()->isLeafPool() || m_level.activation()->isPushed()
        || (m_patchOrder && currentOrder() == m_patchOrder))
        return;
    // A patch on its way keeps its timing; otherwise one comes as the
    // counts' would.
    scheduleStatusPatch(m_patch && !m_patch->timer);
}

void BrowserLevelPipeline::startPatchWork()
{
    if (!m_patch)
        return;
    std::shared_ptr<PatchInput> input = m_patch->input;
    // Taking the result lets go of the patch and its work; a patch let go of
    // first (a newer one, the level closed) never hears of it.
    m_patch->work.start(
        platform::TaskPriority::userInitiated,
        [input](std::stop_token stop) -> std::shared_ptr<PatchResult> {
            if (stop.stop_requested())
                return nullptr;
            auto result = std::make_shared<PatchResult>();
            result->groups = input->groups;
            std::vector<BrowserRow> built;
            if (input->isLeafPool) {
                // Stored id, else the pool's own.
                const std::string id = input->leafGroupID.empty() ? session::GroupScanSnapshot::groupID(*input->pool)
                                                                  : input->leafGroupID;
                const auto found = input->scans.find(id);
                const session::GroupScanSnapshot* snapshot = found == input->scans.end() ? nullptr : &found->second;
                built = rowsInsideGroup(id, *input->pool, snapshot, scanStatus(snapshot));
            } else if (!input->groups->empty()) {
                static const std::vector<std::string> none;
                built = groupRows(*input->groups, input->scans, input->current ? *input->current : none);
            }
            takeRows(*result, std::move(built), input->previous);
            return result;
        },
        [this](std::shared_ptr<PatchResult> result) {
            if (result)
                takePatchResult(std::move(result));
        },
        "status patch");
}

// Only the pending patch's own work reaches here: a patch let go of drops its
// work's result.
void BrowserLevelPipeline::takePatchResult(std::shared_ptr<PatchResult> result)
{
    m_patch.reset();
    const auto started = std::chrono::steady_clock::now();
    const auto applied = m_appliedPatchCount;
    applyStatusPatch(std::move(result));
    if (m_appliedPatchCount != applied)
        m_lastPatchApplyTime = std::chrono::steady_clock::now() - started;
}

void BrowserLevelPipeline::applyStatusPatch(std::shared_ptr<PatchResult> result)
{
    if (m_level.isRetired()) {
        discard(std::move(result));
        return;
    }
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
    // What is left (the lists of changed rows) is freed off the main thread
    // as well; the rows and their index are the listing's now.
    discard(std::move(result));
}

void BrowserLevelPipeline::applyPatchRows(std::vector<BrowserRow> rows)
{
    m_patch.reset();
    m_patchRequest.drop();
    auto result = std::make_shared<PatchResult>();
    result->groups = m_level.structure()->sharedStructureGroups();
    takeRows(*result, std::move(rows), m_level.listing()->sharedScanRowsBase());
    applyStatusPatch(std::move(result));
}

std::int64_t BrowserLevelPipeline::unreadableFileCount() const
{
    // The sidebar's count: the files the folder walk left out. A photo whose
    // picture fails to decode is one of the folder's photos, and its own row
    // says it can't be read.
    return m_level.isRoot() ? m_level.library().leftOutFileCount() : 0;
}


} // namespace pq::ui::list
