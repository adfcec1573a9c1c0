// The rows of a level: the status patch (debounced on the clock, built on
// the user-initiated pool from values taken when it is scheduled), the
// decision overlay and sort, and the display caches the list pane shows.
#include "ui/list/browserlevelmodel.h"
#include "ui/list/browserlevelmodelpatch.h"

#include <algorithm>
#include <atomic>
#include <unordered_set>

#include <QPointer>

#include "decisions/reviewdecisionstore.h"
#include "kit/dedupableasset.h"
#include "platform/core/executors.h"
#include "platform/core/mainthread.h"
#include "platform/core/defaultsstore.h"
#include "session/pelloquintsession.h"
#include "ui/common/firstrunhelp.h"
#include "ui/common/helpstate.h"
#include "ui/list/browserlevelmodelsource.h"
#include "ui/list/browserrowcell.h"
#include "ui/list/browserrows.h"
#include "ui/list/coversize.h"
#include "ui/list/levelstackindex.h"

namespace pq::ui::list {

using kit::BrowserListFilter;
using kit::BrowserRow;

namespace {

// What a row of allRows is sorted by, as sortRows() orders them.
struct RowKey {
    // The start date leads the oldest-first order and breaks ties in end date in the newest-first
    // one.
    kit::Date start;
    kit::Date end;
    // Compared in newest-first order only; sorting oldest first ignores it, so a changed count
    // does not move a row there.
    std::int64_t recoverable = 0;
    // Borrowed from the row or string the key was made from, which must stay alive and in place
    // while the key is in use.
    const std::string* id = nullptr;
};

RowKey keyOf(const BrowserRow& row)
{
    return {row.startDate, row.endDate, row.recoverableCount, &row.id};
}

// Strict order of two keys. Oldest first goes by start, then end, both ascending; newest first
// goes by end, start and recoverable count, all descending. Two rows with equal dates and counts 9
// and 4 put the 9 first when newest is first, but fall straight through to the ids when oldest is
// first.
bool before(const RowKey& a, const RowKey& b, bool oldestFirst)
{
    if (oldestFirst) {
        if (a.start != b.start)
            return a.start < b.start;
        if (a.end != b.end)
            return a.end < b.end;
    } else {
        if (a.end != b.end)
            return a.end > b.end;
        if (a.start != b.start)
            return a.start > b.start;
        if (a.recoverable != b.recoverable)
            return a.recoverable > b.recoverable;
    }
    // The id settles what dates and count leave equal, which is what lets positionOf() land on one
    // particular row.
    return kit::AssetCulling::compareUris(*a.id, *b.id) < 0;
}

// The place of the row with that key in rows sorted as sortRows() sorts
// them; -1 when no row there has its id.
int positionOf(const std::vector<BrowserRow>& rows, const RowKey& key, bool oldestFirst)
{
    // A binary search, so oldestFirst must be the order the rows were last sorted in.
    const auto at = std::lower_bound(rows.begin(), rows.end(), key, [&](const BrowserRow& row, const RowKey& wanted) {
        return before(keyOf(row), wanted, oldestFirst);
    });
    // lower_bound gives the first row not before the key, so the id still has to be checked. A key
    // with outdated dates or an outdated count normally fails here too, even if a row with that id
    // stands elsewhere.
    if (at == rows.end() || at->id != *key.id)
        return -1;
    return int(at - rows.begin());
}

} // namespace

// Maps each member uri to the rows that list it. The first such row goes into first and further
// ones into more, so the common case of one row per photo needs a single lookup. It also records
// whether all row ids differ, which diffing and partial overlays depend on.
std::shared_ptr<const BrowserLevelModel::BaseRowIndex> BrowserLevelModel::BaseRowIndex::of(
    const std::vector<BrowserRow>& rows)
{
    auto index = std::make_shared<BaseRowIndex>();
    std::size_t uris = 0;
    for (const BrowserRow& row : rows)
        uris += row.memberAssetURIs.size();
    // The sum of member counts is an upper bound on the distinct uris, so the map does not rehash
    // while it fills.
    index->first.reserve(uris);
    std::unordered_set<std::string_view> ids;
    ids.reserve(rows.size());
    for (std::uint32_t i = 0; i < rows.size(); ++i) {
        // One repeated id makes uniqueIDs false, and no later row can turn it back.
        index->uniqueIDs = ids.insert(rows[i].id).second && index->uniqueIDs;
        for (const std::string& uri : rows[i].memberAssetURIs) {
            const auto [at, fresh] = index->first.try_emplace(uri, i);
            // A uri listed twice in its first row is not recorded again. With a uri in rows 2 and
            // 5, first holds 2 and more holds 5.
            if (!fresh && at->second != i)
                index->more.emplace(uri, i);
        }
    }
    return index;
}

// Appends to out without clearing it, so a caller can collect the rows of several uris; the same
// row may then appear more than once. An unknown uri adds nothing.
void BrowserLevelModel::BaseRowIndex::rowsOf(const std::string& uri, std::vector<std::uint32_t>& out) const
{
    const auto found = first.find(uri);
    if (found == first.end())
        return;
    out.push_back(found->second);
    const auto [begin, end] = more.equal_range(uri);
    for (auto it = begin; it != end; ++it)
        out.push_back(it->second);
}

// Replaces whatever patch is pending with a new one that holds its own copy of the inputs.
// Repeated calls without immediate restart the delay, so a burst of changes ends in one patch
// built from the values of the last call.
void BrowserLevelModel::scheduleStatusPatch(bool immediate)
{
    if (m_retired)
        return;
    m_patch.reset();
    // The new number makes every earlier patch stale: startPatchWork() and applyStatusPatch() both
    // turn away a generation that is not the current one.
    const std::int64_t generation = ++m_statusPatchGeneration;
    auto patch = std::make_unique<PendingPatch>();
    patch->generation = generation;
    // Kept so that workOrderMayHaveChanged() can tell whether the order differs from the one last
    // patched with. A leaf pool does not use the order and gets an empty one.
    if (!m_isLeafPool)
        m_patchOrder = m_session->workOrder();
    // The last value is a forecast made now: if the level cannot overlay single rows, the worker
    // also prepares a copy of the rows for a whole overlay, which spares the main thread that
    // copy.
    patch->input = std::make_shared<PatchInput>(PatchInput{m_isLeafPool, m_leafGroupID, m_pool, m_structureGroups,
                                                           m_session->groupScans(), m_scanRowsBase,
                                                           m_isLeafPool ? std::vector<std::string>() : m_patchOrder,
                                                           !m_scanRowsBase || !canOverlayRows()});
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
    // startPatchWork() looks for its generation in m_patch. The queued call cannot run before this
    // function returns, so storing the patch last is early enough.
    m_patch = std::move(patch);
}

// Schedules a patch only if the work order differs from the one the last patch took. A pending
// patch without a timer was an immediate one and is replaced by an immediate one; with a timer, or
// with nothing pending, the new patch waits out the delay.
void BrowserLevelModel::workOrderMayHaveChanged()
{
    if (m_retired || m_isLeafPool || m_navTarget || m_session->workOrder() == m_patchOrder)
        return;
    // A patch on its way keeps its timing; otherwise one comes as the
    // counts' would.
    scheduleStatusPatch(m_patch && !m_patch->timer);
}

// Starts the background work of the pending patch. A queued call or timer that belongs to a
// replaced patch finds another generation, or no patch, and does nothing.
void BrowserLevelModel::startPatchWork(std::int64_t generation)
{
    if (!m_patch || m_patch->generation != generation)
        return;
    // The worker gets shared pointers to the input and the flag, not the model, so it stays valid
    // if the patch is replaced or the level goes away while it runs.
    std::shared_ptr<PatchInput> input = m_patch->input;
    std::shared_ptr<std::atomic<bool>> cancelled = m_patch->cancelled;
    // The result travels by pointer: a future hands its value out by copy.
    auto work = platform::runDetached(
        platform::TaskPriority::userInitiated, [input, cancelled]() -> std::shared_ptr<PatchResult> {
            // The flag is read here and again on the main thread before delivery. Work already
            // under way is not interrupted; its result is dropped at the second check.
            if (cancelled->load())
                return nullptr;
            auto result = std::make_shared<PatchResult>();
            result->groups = input->groups;
            std::vector<BrowserRow> rows;
            if (input->isLeafPool) {
                // Stored id, else the pool's own.
                const std::string id = input->leafGroupID.empty() ? session::GroupScanSnapshot::groupID(*input->pool)
                                                                  : input->leafGroupID;
                // A group without a scan is passed on as a null snapshot, both for its rows and
                // for its status.
                const auto found = input->scans.find(id);
                const session::GroupScanSnapshot* snapshot = found == input->scans.end() ? nullptr : &found->second;
                rows = rowsInsideGroup(id, *input->pool, snapshot, scanStatus(snapshot));
            } else if (!input->groups->empty()) {
                // With no groups the rows stay empty. At the root, applyStatusPatch() may then
                // adopt the library's groups instead of showing an empty list.
                rows = groupRows(*input->groups, input->scans, input->current);
            }
            // What this patch changes against the level's rows, by id: the
            // main thread then overlays those rows only.
            result->index = BaseRowIndex::of(rows);
            const auto& previous = input->previous;
            if (previous && result->index->uniqueIDs) {
                // The keys are views into the ids of the previous rows, which the input keeps
                // alive for the whole of the work.
                std::unordered_map<std::string_view, std::uint32_t> before;
                before.reserve(previous->size());
                bool unique = true;
                // A repeated id ends the loop early. Without unique ids on both sides rows cannot
                // be paired, so result->previous stays unset and the main thread overlays
                // everything.
                for (std::uint32_t i = 0; i < previous->size() && unique; ++i)
                    unique = before.emplace((*previous)[i].id, i).second;
                if (unique) {
                    result->previous = previous;
                    // Previous rows a, b, c against new rows a, an altered c and d give
                    // previousIndex 0, 2, -1, changed 1, 2 and gone 1. The indices in changed
                    // refer to the new rows, those in gone to the previous ones.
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
                        // Only the content counts. A row that merely moved within the base is not
                        // a change, since the rows shown are sorted separately.
                        if (!(rows[i] == (*previous)[found->second]))
                            result->changed.push_back(i);
                    }
                    for (std::uint32_t i = 0; i < previous->size(); ++i)
                        if (!kept[i])
                            result->gone.push_back(i);
                }
            }
            // The overlay moves out of the rows it is given, while result->rows is shared and
            // const, so it needs a copy of its own. The copy must be made before rows is moved
            // from below.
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
    QPointer<BrowserLevelModel> self(this);
    // This continuation may run off the main thread, so it only passes self along; the pointer is
    // tested and used inside the posted work.
    work.then([self, generation, cancelled](std::shared_ptr<PatchResult> result) {
        platform::postToMainThread([self, generation, cancelled, result = std::move(result)]() mutable {
            // A null result means the work was cancelled before it began.
            if (!self || !result || cancelled->load())
                return;
            self->takePatchResult(generation, std::move(result));
        });
    });
}

// Main-thread entry for a finished patch. It clears the pending patch only if that is the one
// which finished; a newer one scheduled meanwhile stays.
void BrowserLevelModel::takePatchResult(std::int64_t generation, std::shared_ptr<PatchResult> result)
{
    if (m_patch && m_patch->generation == generation)
        m_patch.reset();
    const auto started = std::chrono::steady_clock::now();
    // The count rises only when rows are really replaced, so a stale result, or a root that adopts
    // groups instead, leaves the last measured time alone.
    const auto applied = m_appliedPatchCount;
    // Set before the rows are applied, because the section title worked out during that step
    // includes this number.
    m_unreadablePhotos = result->unreadablePhotos;
    applyStatusPatch(generation, std::move(result));
    if (m_appliedPatchCount != applied)
        m_lastPatchApplyTime = std::chrono::steady_clock::now() - started;
}

// Makes the result the level's new base rows, then brings allRows up to date, either by overlaying
// just the touched rows or by a whole overlay.
void BrowserLevelModel::applyStatusPatch(std::int64_t generation, std::shared_ptr<PatchResult> result)
{
    if (generation != m_statusPatchGeneration || m_retired)
        return;
    const BrowserLevelSource& library = *m_env.library;
    const bool noGroups = !result->groups || result->groups->empty();
    // An empty result at the root is not shown while the library already has groups for the same
    // axis that are not stale; the level takes those over and this patch is not counted as
    // applied.
    if (m_inputs.isRoot && result->rows->empty() && noGroups && m_regroupAxis == library.rootRegroupAxis()
        && !library.rootBrowserGroups().empty() && !m_rootGroupsStale) {
        adoptRootGroups(library.sharedRootBrowserGroups());
        return;
    }
    setWaitingForFirstRows(false);
    setIsBuildingStructure(false);
    // Only the rows that changed are overlaid again when the overlay knows
    // where the rows they replace stand.
    const bool partial = result->previous && result->previous == m_scanRowsBase && canOverlayRows();
    // The old rows are held until the end of the function because the touched entries point into
    // them.
    std::shared_ptr<const std::vector<BrowserRow>> replaced = std::exchange(m_scanRowsBase, result->rows);
    std::shared_ptr<const BaseRowIndex> replacedIndex = std::exchange(m_baseIndex, result->index);
    ++m_appliedPatchCount;
    // Listeners already see the new base rows here, while allRows still holds the old overlay.
    Q_EMIT statusPatchApplied();
    if (!partial) {
        m_placements.clear();
        overlay(std::move(result->overlayInput));
    } else {
        const std::vector<BrowserRow>& before = *replaced;
        // Placements are indexed by base row, so they have to be carried over to the new indices.
        // With previousIndex 0, 2, -1 the new list takes old entries 0 and 2 and an empty one for
        // the new row.
        std::vector<Placement> placed = std::move(m_placements);
        m_placements.assign(m_scanRowsBase->size(), Placement{});
        for (std::size_t i = 0; i < m_placements.size(); ++i)
            if (result->previousIndex[i] >= 0)
                m_placements[i] = placed[std::size_t(result->previousIndex[i])];
        std::vector<Touched> touched;
        // Row -1 stands for a row with no successor. One that was not shown has nothing to be
        // taken out of allRows and is skipped.
        for (const std::uint32_t gone : result->gone)
            if (placed[gone].shown)
                touched.push_back({-1, &before[gone], placed[gone]});
        std::vector<bool> taken(m_scanRowsBase->size(), false);
        for (const std::uint32_t row : result->changed) {
            const std::int32_t was = result->previousIndex[row];
            touched.push_back({std::int64_t(row), was >= 0 ? &before[std::size_t(was)] : nullptr,
                               was >= 0 ? placed[std::size_t(was)] : Placement{}});
            // A row must be touched once at most: a second entry would carry the same old
            // placement and could remove or insert the row twice.
            taken[row] = true;
        }
        // Photos named since the last overlay go along.
        for (const std::uint32_t row : takeChangedPhotoRows())
            if (!taken[row])
                touched.push_back({std::int64_t(row), &(*m_scanRowsBase)[row], m_placements[row]});
        overlayTouched(std::move(touched));
    }
    // What is replaced is freed off the main thread (a hundred thousand
    // uris take the main thread milliseconds to free); the future that
    // brought the result keeps only the rows, which the level holds.
    result->previous.reset();
    // Runs after the overlay, which still reads the old rows through its pointers. The task body
    // is empty; the captured values are freed along with it.
    platform::runDetached(platform::TaskPriority::utility,
                          [rows = std::move(replaced), index = std::move(replacedIndex),
                           input = std::move(result->overlayInput), changed = std::move(result->changed),
                           gone = std::move(result->gone), previous = std::move(result->previousIndex)] {});
    result->index.reset();
}

// Takes over the rows and leaves the caller nothing to free. Fewer than 64 are freed on the spot,
// where a task would not pay; more are moved into an empty background task.
void BrowserLevelModel::discardRows(std::vector<BrowserRow>&& rows)
{
    // Freeing a hundred thousand uris costs the main thread a millisecond.
    if (rows.size() < 64) {
        rows.clear();
        return;
    }
    platform::runDetached(platform::TaskPriority::utility, [doomed = std::move(rows)] {});
}

// Puts given rows through the same path as a finished patch, without background work. The new
// generation makes running work stale. No previous rows are set, so this ends in a whole overlay.
void BrowserLevelModel::applyPatchRows(std::vector<BrowserRow> rows)
{
    m_patch.reset();
    const std::int64_t generation = ++m_statusPatchGeneration;
    auto result = std::make_shared<PatchResult>();
    result->groups = m_structureGroups;
    result->index = BaseRowIndex::of(rows);
    result->rows = std::make_shared<const std::vector<BrowserRow>>(std::move(rows));
    applyStatusPatch(generation, std::move(result));
}

// Built on first use and kept. The counted groups are set again on every call, so the index
// follows the session's current work order.
LevelStackIndex& BrowserLevelModel::stackIndex()
{
    if (!m_stackIndex) {
        m_stackIndex = std::make_unique<LevelStackIndex>();
        m_stackIndex->reset(m_session->groupScans());
        // A fresh index is built from all current scans, so touches noted before it existed have
        // nothing left to say.
        m_stackTouchedURIs.clear();
    }
    m_stackIndex->setCountedGroups(m_session->workOrder());
    return *m_stackIndex;
}

// The returned function refers to the index and the store without owning them; it is meant for use
// within one overlay pass, while both stand. Whether a stack is decided is looked up at each
// visit, not stored.
BrowserDecisionOverlay::StackOverlaps BrowserLevelModel::stackOverlaps()
{
    LevelStackIndex& index = stackIndex();
    const decisions::ReviewDecisionStore& store = decisions();
    return [&index, &store](const std::vector<std::string>& uris, const BrowserDecisionOverlay::StackVisit& visit) {
        index.visitOverlaps(uris, [&](const LevelStackIndex::Stack& stack, std::size_t shared) {
            visit(stack.uris.size(), shared, stack.recoverable,
                  BrowserDecisionOverlay::isPlanStackDecided(stack.memberURIs, store));
        });
    };
}

// True when single rows can be replaced: ids are unique, there is one placement for each base row,
// and any stack index counts the groups of the present work order. Otherwise callers fall back to
// a whole overlay. There must be a base whenever there is an index, as the size check reads it.
bool BrowserLevelModel::canOverlayRows() const
{
    // Stacks that start or stop counting change rows no photo change names.
    return m_baseIndex && m_baseIndex->uniqueIDs && m_placements.size() == m_scanRowsBase->size()
        && (!m_stackIndex || m_stackIndex->countsGroups(m_session->workOrder()));
}

void BrowserLevelModel::applyDecisionOverlay()
{
    overlay(std::nullopt);
}

// Rebuilds allRows and every placement from the base rows. The input, if given, must be a copy of
// the base in the same order, because placements are stored by that index; without one the base is
// copied here.
void BrowserLevelModel::overlay(std::optional<std::vector<BrowserRow>> input)
{
    if (m_retired)
        return;
    ++m_wholeOverlayCount;
    // Whatever was waiting is covered.
    m_changedPhotoURIs.clear();
    m_stackTouchedURIs.clear();
    const BrowserListFilter filter = m_env.options ? m_env.options->listFilter() : ListOptions::defaultListFilter;
    const bool showCompleted = m_env.options && m_env.options->showCompleted();
    const bool oldestFirst = m_env.options && m_env.options->sortOldestFirst();
    std::vector<BrowserRow> rows = input ? std::move(*input) : *m_scanRowsBase;
    // One entry per base row, not shown by default, so rows the overlay drops need no further
    // step.
    std::vector<Placement> placements(rows.size());
    std::vector<BrowserRow> kept;
    // When everything or completed rows are to be shown, decisions hide nothing and the rows pass
    // through unchanged.
    if (filter != BrowserListFilter::everything && !showCompleted) {
        // The result lines up with the input by index, and an empty entry means the row is hidden.
        std::vector<std::optional<BrowserRow>> each = BrowserDecisionOverlay::overlayEach(
            std::move(rows), stackOverlaps(), [this](const std::string& uri) { return isAssetRanked(uri); },
            [this](const std::string& uri) { return isKnownAsset(uri); }, filter != BrowserListFilter::duplicatesOnly,
            decisions());
        kept.reserve(each.size());
        for (std::size_t i = 0; i < each.size(); ++i) {
            if (!each[i])
                continue;
            // The count after the overlay is stored, because allRows is sorted by it. If decisions
            // bring a row from 12 down to 5, positionOf() has to search with 5 to find it again.
            placements[i] = {true, each[i]->recoverableCount};
            kept.push_back(std::move(*each[i]));
        }
        discardRows(std::move(rows));
    } else {
        for (std::size_t i = 0; i < rows.size(); ++i)
            placements[i] = {true, rows[i].recoverableCount};
        kept = std::move(rows);
    }
    m_placements = std::move(placements);
    if (!m_baseIndex)
        m_baseIndex = BaseRowIndex::of(*m_scanRowsBase);
    // The swap leaves the old list in kept, where discardRows() can free it off the main thread.
    std::swap(m_allRows, kept);
    discardRows(std::move(kept));
    m_allRows = sortRows(std::move(m_allRows), oldestFirst);
    Q_EMIT allRowsChanged();
    // allRows is current at once; the display caches go through whenNothingPushed(), separately
    // from it.
    whenNothingPushed([this] { recomputeDisplayCaches(); });
}

// Empties the two sets of waiting uris and returns the base rows they concern, in ascending order
// without repeats.
std::vector<std::uint32_t> BrowserLevelModel::takeChangedPhotoRows()
{
    std::vector<std::uint32_t> rows;
    if (m_changedPhotoURIs.empty() && m_stackTouchedURIs.empty())
        return rows;
    // Both sets are collected and cleared before stackIndex() is called, since building the index
    // clears m_stackTouchedURIs.
    std::unordered_set<std::string> uris = std::move(m_changedPhotoURIs);
    uris.insert(m_stackTouchedURIs.begin(), m_stackTouchedURIs.end());
    m_changedPhotoURIs.clear();
    m_stackTouchedURIs.clear();
    // A decision on a photo may decide its stacks, which concern the rows
    // of their other photos as well.
    stackIndex().addStackMates(uris);
    for (const std::string& uri : uris)
        m_baseIndex->rowsOf(uri, rows);
    // A row with several changed photos is found once for each: 7, 3, 7 becomes 3, 7.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

// Brings allRows up to date after decisions or stack changes on single photos. The base rows stay
// as they are, so each touched row's old and new base version are the same.
void BrowserLevelModel::overlayChangedPhotos()
{
    if (m_retired)
        return;
    if (!canOverlayRows()) {
        overlay(std::nullopt);
        return;
    }
    std::vector<Touched> touched;
    for (const std::uint32_t row : takeChangedPhotoRows())
        touched.push_back({std::int64_t(row), &(*m_scanRowsBase)[row], m_placements[row]});
    overlayTouched(std::move(touched));
}

// Overlays only the given rows and works the results into the sorted allRows. Each entry has the
// new base index or -1 for a row that is gone, the old base row or null for a new one, and the old
// placement. The placements must already match the current base.
void BrowserLevelModel::overlayTouched(std::vector<Touched> touched)
{
    if (m_retired)
        return;
    if (touched.empty()) {
        // No row changed; what the caches read besides the rows may have.
        if (!m_navTarget) {
            refreshDisplayCaches(displayRows());
            displayPublished();
        }
        return;
    }
    ++m_partialOverlayCount;
    const BrowserListFilter filter = m_env.options ? m_env.options->listFilter() : ListOptions::defaultListFilter;
    const bool showCompleted = m_env.options && m_env.options->showCompleted();
    const bool oldestFirst = m_env.options && m_env.options->sortOldestFirst();
    const std::vector<BrowserRow>& base = *m_scanRowsBase;

    std::vector<BrowserRow> input;
    // Rows that are gone add no input, so results has fewer entries than touched; the counter next
    // below keeps the two in step.
    for (const Touched& t : touched)
        if (t.row >= 0)
            input.push_back(base[std::size_t(t.row)]);
    std::vector<std::optional<BrowserRow>> results;
    if (filter != BrowserListFilter::everything && !showCompleted) {
        results = BrowserDecisionOverlay::overlayEach(
            std::move(input), stackOverlaps(), [this](const std::string& uri) { return isAssetRanked(uri); },
            [this](const std::string& uri) { return isKnownAsset(uri); }, filter != BrowserListFilter::duplicatesOnly,
            decisions());
    } else {
        for (BrowserRow& row : input)
            results.emplace_back(std::move(row));
    }

    // Rows that keep their place are replaced there; the others leave, and
    // come back where they sort now.
    const auto sameKey = [oldestFirst](const RowKey& a, const RowKey& b) {
        return a.start == b.start && a.end == b.end && *a.id == *b.id
            && (oldestFirst || a.recoverable == b.recoverable);
    };
    // Positions drive the merge and ids go to the list model. Only the positions are sorted later,
    // so after that the two lists no longer correspond.
    std::vector<int> removedAt;
    std::vector<std::string> removedIDs;
    std::vector<BrowserRow> inserted;
    // What the rows replaced in place sort by, to find them after the merge.
    struct Kept {
        kit::Date start;
        kit::Date end;
        std::int64_t recoverable = 0;
        std::string id;
    };
    std::vector<Kept> updated;
    std::size_t next = 0;
    for (const Touched& t : touched) {
        std::optional<BrowserRow> now;
        // Stays empty both for a row that is gone and for one the overlay hides, so either leaves
        // the list the same way.
        if (t.row >= 0)
            now = std::move(results[next++]);
        int at = -1;
        RowKey was;
        if (t.placement.shown) {
            // Dates and id come from the old base row, the count from the placement, as the
            // overlay may have changed it. A shown placement implies an old row, so t.was is set
            // here.
            was = keyOf(*t.was);
            was.recoverable = t.placement.recoverable;
            // The binary search stays valid throughout the loop: replacements in place keep their
            // sort key, and removals and insertions wait until after it.
            at = positionOf(m_allRows, was, oldestFirst);
            // Leaving halfway is harmless, because the whole overlay rebuilds both allRows and the
            // placements from the base.
            if (at < 0) {
                // The rows shown are not what the placements say: start over.
                overlay(std::nullopt);
                return;
            }
        }
        if (t.row >= 0)
            m_placements[std::size_t(t.row)] = now ? Placement{true, now->recoverableCount} : Placement{};
        if (at >= 0 && now && sameKey(was, keyOf(*now))) {
            updated.push_back({now->startDate, now->endDate, now->recoverableCount, now->id});
            m_allRows[std::size_t(at)] = std::move(*now);
            continue;
        }
        // A shown row whose key changed is both removed and inserted; one now hidden is only
        // removed, one newly shown only inserted, and one hidden before and after does neither.
        if (at >= 0) {
            removedAt.push_back(at);
            removedIDs.push_back(t.was->id);
        }
        if (now)
            inserted.push_back(std::move(*now));
    }

    BrowserRowListModel::Changes changes;
    // One pass over allRows drops the removed rows and merges in the new ones, instead of shifting
    // the vector for each. Removing index 1 from a, b, c and inserting x, which sorts before c,
    // gives a, x, c and a recorded insertion at 1.
    if (!removedAt.empty() || !inserted.empty()) {
        std::sort(removedAt.begin(), removedAt.end());
        std::sort(inserted.begin(), inserted.end(), [&](const BrowserRow& a, const BrowserRow& b) {
            return before(keyOf(a), keyOf(b), oldestFirst);
        });
        std::vector<BrowserRow> merged;
        merged.reserve(m_allRows.size() - removedAt.size() + inserted.size());
        std::size_t nextRemoved = 0;
        std::size_t nextInserted = 0;
        const auto insert = [&] {
            // Recorded before the push, so it is the row's position in the finished list.
            changes.inserted.push_back(int(merged.size()));
            merged.push_back(std::move(inserted[nextInserted++]));
        };
        for (std::size_t j = 0; j < m_allRows.size(); ++j) {
            // Removed rows are skipped before any comparison; an insertion due at that point waits
            // for the next surviving row or the loop after this one.
            if (nextRemoved < removedAt.size() && std::size_t(removedAt[nextRemoved]) == j) {
                ++nextRemoved;
                continue;
            }
            while (nextInserted < inserted.size()
                   && before(keyOf(inserted[nextInserted]), keyOf(m_allRows[j]), oldestFirst))
                insert();
            merged.push_back(std::move(m_allRows[j]));
        }
        while (nextInserted < inserted.size())
            insert();
        m_allRows = std::move(merged);
    }
    Q_EMIT allRowsChanged();

    // Behind a pushed row allRows is kept current, but the row list and the display caches are
    // left alone.
    if (m_navTarget)
        return;
    const auto singles = std::count_if(m_allRows.begin(), m_allRows.end(),
                                       [](const BrowserRow& row) { return row.kind == BrowserRow::Kind::singleton; });
    // Changes by position make sense only if the list shows allRows before and after. With the
    // duplicates filter, or more singles than the cap allows, the shown rows are a different list
    // and are worked out afresh.
    if (!m_displayIsAllRows || filter == BrowserListFilter::duplicatesOnly || singles > BrowserRowCell::singletonLimit) {
        recomputeDisplayCaches();
        return;
    }
    // The rows shown are allRows: the list hears of the touched rows only.
    changes.removed = std::move(removedIDs);
    // Looked up after the merge, as insertions and removals may have shifted the rows replaced in
    // place. The positions given to the list model are those in the new allRows.
    for (const Kept& kept : updated) {
        const int at = positionOf(m_allRows, RowKey{kept.start, kept.end, kept.recoverable, &kept.id}, oldestFirst);
        if (at >= 0)
            changes.updated.push_back(at);
    }
    // The check above has ruled out more singles than the limit, so nothing is left over.
    m_singletonOverflowCache = 0;
    m_rowsModel->applyChanges(m_allRows, changes);
    refreshDisplayCaches(m_allRows);
    displayPublished();
}

// Sorts the same rows anew after a change of order. Placements hold no positions and stay valid.
// The epoch has to rise before the caches are recomputed, because publishDisplay() passes it on
// with the rows.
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
        // Counts the single rows the cap leaves out: three more than the limit gives 3, and at or
        // below the limit it is 0.
        m_singletonOverflowCache =
            duplicatesOnly ? 0 : std::max<std::int64_t>(singles - BrowserRowCell::singletonLimit, 0);
        if (duplicatesOnly || singles > BrowserRowCell::singletonLimit) {
            shown = BrowserRowCell::capSingletons(kit::BrowserRowFilter::rows(m_allRows, duplicatesOnly),
                                                  BrowserRowCell::singletonLimit);
        }
    }
    const std::vector<BrowserRow>& rows = shown ? *shown : m_allRows;
    // Worked out before the title, which stays empty when a completed message takes the list's
    // place.
    m_completedEmptyCache = computeCompletedEmptyKind(rows.empty());
    m_sectionTitleCache = m_completedEmptyCache
                              ? std::string()
                              : BrowserRowCell::sectionTitle(rows, std::int64_t(m_pool->size()), unreadableFileCount());
    // This overload takes the rows over, so the reference rows must not be read after it.
    if (shown)
        publishDisplay(std::move(*shown));
    else
        publishDisplay(m_allRows);
    refreshStackCoachVisibility();
}

// Renews the title, the completed message and the coach for rows already in the list model.
// Callers follow it with displayPublished(); the singleton overflow is theirs to set.
void BrowserLevelModel::refreshDisplayCaches(const std::vector<BrowserRow>& shown)
{
    m_completedEmptyCache = computeCompletedEmptyKind(shown.empty());
    m_sectionTitleCache = m_completedEmptyCache
                              ? std::string()
                              : BrowserRowCell::sectionTitle(shown, std::int64_t(m_pool->size()), unreadableFileCount());
    refreshStackCoachVisibility();
}

std::int64_t BrowserLevelModel::unreadableFileCount() const
{
    // The photos that do not decode, and at the root the files the folder
    // walk left out.
    return m_unreadablePhotos + (m_inputs.isRoot ? m_env.library->leftOutFileCount() : 0);
}

// For a filtered or capped list. Marking it as different from allRows makes the next partial
// overlay recompute the display in full.
void BrowserLevelModel::publishDisplay(std::vector<BrowserRow>&& rows)
{
    m_displayIsAllRows = false;
    m_rowsModel->setRows(std::move(rows), m_listEpoch);
    displayPublished();
}

void BrowserLevelModel::publishDisplay(const std::vector<BrowserRow>& rows)
{
    // Compares addresses, not contents: only allRows itself allows later changes to be passed on
    // row by row.
    m_displayIsAllRows = &rows == &m_allRows;
    m_rowsModel->setRows(rows, m_listEpoch);
    displayPublished();
}

void BrowserLevelModel::displayPublished()
{
    Q_EMIT displayChanged();
    updateCoverSize();
    updateShowsEmptyProgress();
}

// Says which completed message an empty list deserves, or none. Hidden rows are proof enough by
// themselves; without base rows the photos of a small pool are checked one by one.
std::optional<ui::CompletedPoolEmptyKind::Kind> BrowserLevelModel::computeCompletedEmptyKind(bool listIsEmpty) const
{
    using Kind = ui::CompletedPoolEmptyKind::Kind;
    if (m_navTarget)
        return std::nullopt;
    // While scanning, loading or building goes on, an empty list does not yet mean the work is
    // done.
    if (!listIsEmpty || showsEmptyProgress())
        return std::nullopt;
    if (m_pool->empty())
        return std::nullopt;
    const BrowserListFilter filter = m_env.options ? m_env.options->listFilter() : ListOptions::defaultListFilter;
    if (filter == BrowserListFilter::everything || (m_env.options && m_env.options->showCompleted()))
        return std::nullopt;
    // There are base rows but the overlay hid them all, so they are finished. Which message
    // applies depends on the filter.
    if (!m_scanRowsBase->empty() && m_allRows.empty())
        return filter == BrowserListFilter::duplicatesOnly ? Kind::DuplicatesFinished : Kind::AllRanked;
    if (filter == BrowserListFilter::duplicatesOnly)
        return std::nullopt;
    // Keeps the walk over every photo below from running on a large pool on the main thread.
    if (m_pool->size() > completedPoolLimit)
        return std::nullopt;
    const auto& live = decisions().liveAssetDecisions();
    // One tombstoned or unranked photo is enough to withhold the message.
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
           || library.isBuildingScopeTree() || library.isExpandingScopeTree() || m_session->scan().isScanning()
           || m_session->scan().isIntentScanning();
}

// A tombstone overrides everything else. Otherwise a stored decision counts, as does a hidden
// photo or one with its favorite value set, even if that value is false. A photo the library does
// not know, or one without image info, is judged by the decision alone.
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

// Depends on the number of rows shown as well as the zoom, which is why displayPublished() updates
// the size after each change of the list.
int BrowserLevelModel::coverSize() const
{
    const double zoom = m_env.options ? m_env.options->listZoom() : ListOptions::defaultListZoom;
    return static_cast<int>(coverDecodePixels(zoom, displayRows().size()));
}

// The coach can appear only at the root with nothing pushed. There it depends on a stack among the
// shown rows, the state of the help mode and what the help defaults hold.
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
    setShowStackCoach(ui::shouldShowStackCoach(true, stackShown, whatsThis, *m_env.helpDefaults));
}

} // namespace pq::ui::list
