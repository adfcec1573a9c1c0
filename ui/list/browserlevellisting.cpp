// The rows of a level: the status patch's rows taken in, the decision
// overlay and sort, and the display caches the list pane shows (the rest of
// what it shows is the display's, BrowserLevelDisplay).
#include "ui/list/browserlevellisting.h"

#include <algorithm>
#include <atomic>
#include <iterator>
#include <unordered_set>

#include <QPointer>

#include "decisions/reviewdecisionreader.h"
#include "kit/dedupableasset.h"
#include "platform/core/executors.h"
#include "platform/core/mainthread.h"
#include "platform/core/worknames.h"
#include "session/pelloquintsession.h"
#include "ui/list/browserlevelactivation.h"
#include "ui/list/browserleveldisplay.h"
#include "ui/list/browserlevelmodel.h"
#include "ui/list/browserrowcell.h"
#include "ui/list/browserrows.h"
#include "ui/list/levelstackindex.h"

namespace pq::ui::list {

using kit::BrowserListFilter;
using kit::BrowserRow;

namespace {

BrowserLevelListing::GroupScanCount countGroups(const SharedRows& rows)
{
    BrowserLevelListing::GroupScanCount count;
    for (const SharedRow& row : rows) {
        if (row->kind != BrowserRow::Kind::group)
            continue;
        ++count.groups;
        if (!row->isPendingScan)
            ++count.finished;
    }
    return count;
}

// What a row of allRows is sorted by, as sortRows() orders them.
struct RowKey {
    kit::Date start;
    kit::Date end;
    std::int64_t recoverable = 0;
    const std::string* id = nullptr;
};

BrowserListFilter listFilterOf(const ListOptions* options)
{
    return options ? options->listFilter() : ListOptions::defaultListFilter;
}

RowKey keyOf(const BrowserRow& row)
{
    return {row.startDate, row.endDate, row.recoverableCount, &row.id};
}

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
    return kit::AssetCulling::compareUris(*a.id, *b.id) < 0;
}

// The place of the row with that key in rows sorted as sortRows() sorts
// them; -1 when no row there has its id.
int positionOf(const SharedRows& rows, const RowKey& key, bool oldestFirst)
{
    const auto at = std::lower_bound(rows.begin(), rows.end(), key, [&](const SharedRow& row, const RowKey& wanted) {
        return before(keyOf(*row), wanted, oldestFirst);
    });
    if (at == rows.end() || (*at)->id != *key.id)
        return -1;
    return int(at - rows.begin());
}

bool sameKey(const RowKey& a, const RowKey& b, bool oldestFirst)
{
    return a.start == b.start && a.end == b.end && *a.id == *b.id && (oldestFirst || a.recoverable == b.recoverable);
}

bool isSingle(const SharedRow& row)
{
    return row && row->kind == BrowserRow::Kind::singleton;
}

// The rows the duplicates-only filter keeps (kit::BrowserRowFilter): group
// rows still waiting for their scan, and group and stack rows holding
// duplicates that are not left to manual review.
bool keptByDuplicatesOnly(const BrowserRow& row)
{
    if (row.kind == BrowserRow::Kind::singleton)
        return false;
    if (row.kind == BrowserRow::Kind::group && row.isPendingScan)
        return true;
    return !row.offersManualReview && row.isDuplicateContent;
}

SharedRows duplicatesOf(const SharedRows& rows)
{
    SharedRows kept;
    for (const SharedRow& row : rows)
        if (keptByDuplicatesOnly(*row))
            kept.push_back(row);
    return kept;
}

// As BrowserRowCell::capSingletons: past the limit, every other row in its
// order, then the first `limit` single photos.
SharedRows capSingletons(const SharedRows& rows, int limit)
{
    SharedRows out;
    for (const SharedRow& row : rows)
        if (!isSingle(row))
            out.push_back(row);
    int taken = 0;
    for (const SharedRow& row : rows) {
        if (taken == limit)
            break;
        if (isSingle(row)) {
            out.push_back(row);
            ++taken;
        }
    }
    return out;
}

void sortShared(SharedRows& rows, bool oldestFirst)
{
    std::stable_sort(rows.begin(), rows.end(), [oldestFirst](const SharedRow& a, const SharedRow& b) {
        return before(keyOf(*a), keyOf(*b), oldestFirst);
    });
}

} // namespace

BrowserLevelListing::BrowserLevelListing(BrowserLevelModel& level)
    : QObject(&level)
    , m_level(level)
    , m_scanRowsBase(std::make_shared<const SharedRows>())
{
}

BrowserLevelListing::~BrowserLevelListing() = default;

const BrowserRow* BrowserLevelListing::rowWithID(const std::string& id) const
{
    const auto it = std::find_if(m_allRows.begin(), m_allRows.end(), [&](const SharedRow& row) { return row->id == id; });
    return it == m_allRows.end() ? nullptr : it->get();
}

const SharedRows& BrowserLevelListing::displayRows() const
{
    return m_level.rowsModel()->rows();
}

void BrowserLevelListing::applyPatch(BrowserLevelPipeline::PatchResult& result, const std::function<void()>& replaced)
{
    // A whole run over the rows replaced begins again over the new ones (a
    // few times in a row at most); a run of touched rows ends first, so the
    // placements say where the rows stand.
    bool restart = false;
    if (m_judging) {
        if (m_judging->whole && m_wholeRestarts < 2) {
            cancelJudging();
            ++m_wholeRestarts;
            restart = true;
        } else {
            finishJudgingNow();
        }
    }
    // Only the rows that changed are overlaid again when the overlay knows
    // where the rows they replace stand.
    const bool partial = !restart && result.previous && result.previous == m_scanRowsBase && canOverlayRows();
    std::shared_ptr<const SharedRows> replacedRows = std::exchange(m_scanRowsBase, result.rows);
    std::shared_ptr<const BaseRowIndex> replacedIndex = std::exchange(m_baseIndex, result.index);
    replaced();
    if (!partial) {
        m_placements.clear();
        overlay();
    } else {
        const SharedRows& before = *replacedRows;
        std::vector<Placement> placed = std::move(m_placements);
        m_placements.assign(m_scanRowsBase->size(), Placement{});
        for (std::size_t i = 0; i < m_placements.size(); ++i)
            if (result.previousIndex[i] >= 0)
                m_placements[i] = placed[std::size_t(result.previousIndex[i])];
        std::vector<Touched> touched;
        for (const std::uint32_t gone : result.gone)
            if (placed[gone].shown)
                touched.push_back({-1, before[gone].get(), placed[gone]});
        std::vector<bool> taken(m_scanRowsBase->size(), false);
        for (const std::uint32_t row : result.changed) {
            const std::int32_t was = result.previousIndex[row];
            touched.push_back({std::int64_t(row), was >= 0 ? before[std::size_t(was)].get() : nullptr,
                               was >= 0 ? placed[std::size_t(was)] : Placement{}});
            taken[row] = true;
        }
        // Photos named since the last overlay, and the stacks that start or
        // stop counting with the work order, go along.
        refreshCountedGroups();
        for (const std::uint32_t row : takeChangedPhotoRows())
            if (!taken[row])
                touched.push_back({std::int64_t(row), (*m_scanRowsBase)[row].get(), m_placements[row]});
        overlayTouched(std::move(touched));
        // A run still judging the touched rows keeps what they were.
        if (m_judging)
            m_judging->replaced = replacedRows;
    }
    // What is replaced is freed off the main thread (a hundred thousand
    // uris take the main thread milliseconds to free).
    result.previous.reset();
    platform::runDetached(platform::TaskPriority::utility,
                          [rows = std::move(replacedRows), index = std::move(replacedIndex)] {});
}

void BrowserLevelListing::clearRows()
{
    cancelJudging();
    m_wholeAfterJudging = false;
    m_scanRowsBase = std::make_shared<const SharedRows>();
    m_placements.clear();
    m_baseIndex.reset();
    discardRows(std::move(m_allRows));
    m_allRows.clear();
    m_singleCount = 0;
    Q_EMIT allRowsChanged();
    m_sectionTitleCache.clear();
    m_singletonOverflowCache = 0;
    m_completedEmptyCache.reset();
}

void BrowserLevelListing::showNothing()
{
    publishDisplay({}, Shown::other);
}

void BrowserLevelListing::retitleRows(std::vector<BrowserRow> rows, std::optional<std::vector<BrowserRow>> base)
{
    // A run's rows would come back with the old titles: the rows are
    // overlaid anew instead.
    if (m_judging) {
        cancelJudging();
        queueOverlay();
    }
    if (base)
        m_scanRowsBase = std::make_shared<const SharedRows>(shareRows(std::move(*base)));
    discardRows(std::move(m_allRows));
    m_allRows = shareRows(std::move(rows));
    m_singleCount = std::count_if(m_allRows.begin(), m_allRows.end(), isSingle);
    Q_EMIT allRowsChanged();
}

// ---- Reactions.

void BrowserLevelListing::navTargetDidChange()
{
    if (m_level.activation()->isPushed()) {
        m_singletonOverflowCache = 0;
        m_level.display()->setShowStackCoach(false);
        publishDisplay({}, Shown::other);
        return;
    }
    // The overlay shows its rows.
    applyDecisionOverlay();
    m_level.pipeline()->scheduleStatusPatch(true);
}

void BrowserLevelListing::listFilterDidChange()
{
    m_level.whenNothingPushed([this] {
        if (m_level.environment().purgeThumbnailMemory)
            m_level.environment().purgeThumbnailMemory();
        applyDecisionOverlay();
    });
}

void BrowserLevelListing::showCompletedDidChange()
{
    m_level.whenNothingPushed([this] { applyDecisionOverlay(); });
}

void BrowserLevelListing::sortOrderDidChange()
{
    m_level.whenNothingPushed([this] { resortRows(); });
}

void BrowserLevelListing::photosDidChange(const decisions::ReviewDecisionReader::ChangedPhotos& changes)
{
    // More photos than a slice (a library's decisions taken in at once) are
    // overlaid whole, a slice per turn: noting their names and judging
    // their rows would each take a turn proportional to them.
    if (changes.all || changes.uris.size() > m_slicePhotos) {
        queueOverlay();
        return;
    }
    m_changedPhotoURIs.insert(changes.uris.begin(), changes.uris.end());
    queuePhotoOverlay();
}

void BrowserLevelListing::plansDidChange(const session::GroupScanChanges& changes)
{
    if (m_stackIndex)
        m_stackIndex->apply(changes, &m_stackTouchedURIs);
}

void BrowserLevelListing::queuePhotoOverlay()
{
    // At most one per turn; a whole overlay queued covers it.
    if (m_photoOverlayQueued || m_overlayQueued)
        return;
    m_photoOverlayQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_photoOverlayQueued = false;
            if (!m_level.isRetired() && !m_overlayQueued)
                m_level.whenNothingPushed([this] { overlayChangedPhotos(); });
        },
        Qt::QueuedConnection);
}

void BrowserLevelListing::queueOverlay()
{
    // The store's four signals of one change arrive together: one overlay.
    if (m_overlayQueued)
        return;
    m_overlayQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_overlayQueued = false;
            if (!m_level.isRetired())
                m_level.whenNothingPushed([this] { applyDecisionOverlay(); });
        },
        Qt::QueuedConnection);
}

QString BrowserLevelListing::completedEmptyKindRaw() const
{
    if (!m_completedEmptyCache)
        return {};
    return *m_completedEmptyCache == ui::CompletedPoolEmptyKind::AllRanked ? QStringLiteral("allRanked")
                                                                           : QStringLiteral("duplicatesFinished");
}

void BrowserLevelListing::discardRows(SharedRows&& rows)
{
    // Letting go of a hundred thousand rows costs the main thread a
    // millisecond.
    if (rows.size() < 64) {
        rows.clear();
        return;
    }
    platform::runDetached(platform::TaskPriority::utility, [doomed = std::move(rows)] {});
}

LevelStackIndex& BrowserLevelListing::stackIndex()
{
    if (!m_stackIndex) {
        m_stackIndex = std::make_unique<LevelStackIndex>();
        m_stackIndex->reset(m_level.session()->groupScans());
        m_stackTouchedURIs.clear();
    }
    m_stackIndex->setCountedGroups(m_level.pipeline()->currentOrder());
    return *m_stackIndex;
}

void BrowserLevelListing::refreshCountedGroups()
{
    if (m_stackIndex)
        m_stackIndex->setCountedGroups(m_level.pipeline()->currentOrder(), &m_stackTouchedURIs);
}

BrowserDecisionOverlay::StackOverlaps BrowserLevelListing::stackOverlaps()
{
    LevelStackIndex& index = stackIndex();
    const decisions::ReviewDecisionReader& store = m_level.decisions();
    return [&index, &store](const std::vector<std::string>& uris, const BrowserDecisionOverlay::StackVisit& visit) {
        index.visitOverlaps(uris, [&](const LevelStackIndex::Stack& stack, std::size_t shared) {
            visit(stack.uris.size(), shared, stack.recoverable,
                  BrowserDecisionOverlay::isPlanStackDecided(stack.memberURIs, store));
        });
    };
}

bool BrowserLevelListing::canOverlayRows() const
{
    // The stacks that start or stop counting with the work order are
    // overlaid with the rows of their photos (refreshCountedGroups).
    return m_baseIndex && m_baseIndex->uniqueIDs && m_placements.size() == m_scanRowsBase->size();
}

void BrowserLevelListing::applyDecisionOverlay()
{
    overlay();
}

void BrowserLevelListing::overlay()
{
    if (m_level.isRetired())
        return;
    const BrowserListFilter filter = listFilterOf(m_level.options());
    const bool showCompleted = m_level.options() && m_level.options()->showCompleted();
    if (m_judging && m_judging->whole && m_judging->base == m_scanRowsBase && m_judging->filter == filter
        && m_judging->showCompleted == showCompleted) {
        // The run under way is shown first, then judged again: begun anew
        // on every change, a run over a large library might never end.
        m_wholeAfterJudging = true;
        return;
    }
    cancelJudging();
    m_wholeAfterJudging = false;
    ++m_wholeOverlayCount;
    // Whatever was waiting is covered.
    m_changedPhotoURIs.clear();
    m_stackTouchedURIs.clear();
    auto judging = std::make_unique<Judging>();
    judging->whole = true;
    judging->base = m_scanRowsBase;
    judging->filter = filter;
    judging->showCompleted = showCompleted;
    startJudging(std::move(judging));
}

bool BrowserLevelListing::judgeSlice(Judging& judging, std::size_t photoBudget)
{
    const SharedRows& rows = judging.rows();
    if (judging.filter == BrowserListFilter::everything || judging.showCompleted) {
        // Nothing to judge: every row stays as it is.
        judging.results.insert(judging.results.end(), rows.begin() + std::ptrdiff_t(judging.next), rows.end());
        judging.next = rows.size();
        return true;
    }
    std::size_t end = judging.next;
    std::size_t photos = 0;
    while (end < rows.size() && (end == judging.next || photos < photoBudget)) {
        photos += std::max<std::size_t>(rows[end]->memberAssetURIs.size(), 1);
        ++end;
    }
    // Stacks that start or stop counting between slices touch rows judged
    // already: those are overlaid again once the run ends.
    if (judging.next > 0)
        refreshCountedGroups();
    const SharedRows slice(rows.begin() + std::ptrdiff_t(judging.next), rows.begin() + std::ptrdiff_t(end));
    SharedRows judged = BrowserDecisionOverlay::overlayShared(
        slice, stackOverlaps(), [this](const std::string& uri) { return m_level.isAssetRanked(uri); },
        [this](const std::string& uri) { return m_level.isKnownAsset(uri); },
        judging.filter != BrowserListFilter::duplicatesOnly, m_level.decisions());
    if (judging.results.empty())
        judging.results.reserve(rows.size());
    std::move(judged.begin(), judged.end(), std::back_inserter(judging.results));
    judging.next = end;
    return judging.next == rows.size();
}

void BrowserLevelListing::startJudging(std::unique_ptr<Judging> judging)
{
    judging->id = ++m_judgingID;
    // A short list is judged and shown in this turn, as it always was.
    if (judgeSlice(*judging, m_slicePhotos)) {
        finishJudging(std::move(judging));
        return;
    }
    m_judging = std::move(judging);
    scheduleSlice();
}

void BrowserLevelListing::scheduleSlice()
{
    QMetaObject::invokeMethod(
        this,
        [this, id = m_judging->id] {
            if (!m_judging || m_judging->id != id)
                return;
            platform::nameWork("list overlay");
            if (m_level.isRetired()) {
                cancelJudging();
                return;
            }
            if (!judgeSlice(*m_judging, m_slicePhotos)) {
                scheduleSlice();
                return;
            }
            finishJudging(std::move(m_judging));
        },
        Qt::QueuedConnection);
}

void BrowserLevelListing::finishJudgingNow()
{
    if (!m_judging)
        return;
    while (!judgeSlice(*m_judging, m_slicePhotos)) {
    }
    finishJudging(std::move(m_judging));
}

void BrowserLevelListing::cancelJudging()
{
    if (!m_judging)
        return;
    // Rows the touched run would have overlaid again wait for a whole
    // overlay instead.
    const bool touched = !m_judging->whole;
    std::unique_ptr<Judging> dropped = std::move(m_judging);
    discardRows(std::move(dropped->results));
    if (touched)
        m_wholeAfterJudging = true;
}

void BrowserLevelListing::finishJudging(std::unique_ptr<Judging> judging)
{
    m_judging.reset();
    if (judging->whole) {
        m_wholeRestarts = 0;
        finishWhole(judging->results);
        discardRows(std::move(judging->results));
    } else {
        finishTouched(std::move(judging->touched), std::move(judging->results));
    }
    discardRows(std::move(judging->input));
    afterJudging();
}

void BrowserLevelListing::afterJudging()
{
    if (m_judging || m_level.isRetired())
        return;
    if (std::exchange(m_wholeAfterJudging, false)) {
        queueOverlay();
        return;
    }
    if (!m_changedPhotoURIs.empty() || !m_stackTouchedURIs.empty())
        queuePhotoOverlay();
}

void BrowserLevelListing::finishWhole(const SharedRows& each)
{
    const bool oldestFirst = m_level.options() && m_level.options()->sortOldestFirst();
    std::vector<Placement> placements(each.size());
    SharedRows kept;
    kept.reserve(each.size());
    for (std::size_t i = 0; i < each.size(); ++i) {
        if (!each[i])
            continue;
        placements[i] = {true, each[i]->recoverableCount};
        kept.push_back(each[i]);
    }
    m_placements = std::move(placements);
    if (!m_baseIndex)
        m_baseIndex = BaseRowIndex::of(*m_scanRowsBase);
    sortShared(kept, oldestFirst);
    std::swap(m_allRows, kept);
    discardRows(std::move(kept));
    m_singleCount = std::count_if(m_allRows.begin(), m_allRows.end(), isSingle);
    Q_EMIT allRowsChanged();
    m_level.whenNothingPushed([this] { recomputeDisplayCaches(); });
}

std::vector<std::uint32_t> BrowserLevelListing::takeChangedPhotoRows()
{
    std::vector<std::uint32_t> rows;
    if (m_changedPhotoURIs.empty() && m_stackTouchedURIs.empty())
        return rows;
    std::unordered_set<std::string> uris = std::move(m_changedPhotoURIs);
    uris.insert(m_stackTouchedURIs.begin(), m_stackTouchedURIs.end());
    m_changedPhotoURIs.clear();
    m_stackTouchedURIs.clear();
    // A decision on a photo may decide its stacks, which concern the rows
    // of their other photos as well.
    stackIndex().addStackMates(uris);
    for (const std::string& uri : uris)
        m_baseIndex->rowsOf(uri, rows);
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

void BrowserLevelListing::overlayChangedPhotos()
{
    // The names wait for the run under way: its end overlays them.
    if (m_level.isRetired() || m_judging)
        return;
    if (!canOverlayRows()) {
        overlay();
        return;
    }
    refreshCountedGroups();
    std::vector<Touched> touched;
    for (const std::uint32_t row : takeChangedPhotoRows())
        touched.push_back({std::int64_t(row), (*m_scanRowsBase)[row].get(), m_placements[row]});
    overlayTouched(std::move(touched));
}

bool BrowserLevelListing::applyEdits(SharedRows& list, const std::vector<Edit>& edits,
                                     BrowserRowListModel::Changes& changes) const
{
    const bool oldestFirst = m_level.options() && m_level.options()->sortOldestFirst();
    // Where the rows to take out stand, found before anything moves.
    std::vector<int> removedAt;
    std::vector<std::pair<int, SharedRow>> replaced;
    SharedRows inserted;
    for (const Edit& edit : edits) {
        int at = -1;
        if (edit.was) {
            at = positionOf(list, keyOf(*edit.was), oldestFirst);
            if (at < 0 || list[std::size_t(at)] != edit.was)
                return false;
        }
        if (edit.was && edit.now && sameKey(keyOf(*edit.was), keyOf(*edit.now), oldestFirst)) {
            replaced.emplace_back(at, edit.now);
            continue;
        }
        if (edit.was)
            removedAt.push_back(at);
        if (edit.now)
            inserted.push_back(edit.now);
    }
    std::sort(removedAt.begin(), removedAt.end());
    if (std::adjacent_find(removedAt.begin(), removedAt.end()) != removedAt.end())
        return false;
    std::sort(replaced.begin(), replaced.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [at, row] : replaced)
        list[std::size_t(at)] = row;
    changes.removed = removedAt;
    if (removedAt.empty() && inserted.empty()) {
        for (const auto& [at, row] : replaced)
            changes.updated.push_back(at);
        return true;
    }
    // The rows that stay keep their order; the others come in where they
    // sort, in one pass over the list's pointers.
    std::stable_sort(inserted.begin(), inserted.end(), [&](const SharedRow& a, const SharedRow& b) {
        return before(keyOf(*a), keyOf(*b), oldestFirst);
    });
    SharedRows merged;
    merged.reserve(list.size() - removedAt.size() + inserted.size());
    std::size_t nextRemoved = 0;
    std::size_t nextInserted = 0;
    std::size_t nextReplaced = 0;
    const auto insert = [&] {
        changes.inserted.push_back(int(merged.size()));
        merged.push_back(std::move(inserted[nextInserted++]));
    };
    for (std::size_t j = 0; j < list.size(); ++j) {
        if (nextRemoved < removedAt.size() && std::size_t(removedAt[nextRemoved]) == j) {
            ++nextRemoved;
            continue;
        }
        while (nextInserted < inserted.size() && before(keyOf(*inserted[nextInserted]), keyOf(*list[j]), oldestFirst))
            insert();
        if (nextReplaced < replaced.size() && std::size_t(replaced[nextReplaced].first) == j) {
            changes.updated.push_back(int(merged.size()));
            ++nextReplaced;
        }
        merged.push_back(std::move(list[j]));
    }
    while (nextInserted < inserted.size())
        insert();
    list = std::move(merged);
    return true;
}

void BrowserLevelListing::overlayTouched(std::vector<Touched> touched)
{
    if (m_level.isRetired())
        return;
    if (touched.empty()) {
        // No row changed; what the caches read besides the rows may have.
        if (!m_level.activation()->isPushed()) {
            refreshDisplayCaches(displayRows());
            displayPublished();
        }
        return;
    }
    ++m_partialOverlayCount;
    const SharedRows& base = *m_scanRowsBase;
    auto judging = std::make_unique<Judging>();
    judging->whole = false;
    judging->base = m_scanRowsBase;
    for (const Touched& t : touched)
        if (t.row >= 0)
            judging->input.push_back(base[std::size_t(t.row)]);
    judging->touched = std::move(touched);
    judging->filter = listFilterOf(m_level.options());
    judging->showCompleted = m_level.options() && m_level.options()->showCompleted();
    startJudging(std::move(judging));
}

void BrowserLevelListing::finishTouched(std::vector<Touched> touched, SharedRows results)
{
    if (m_level.isRetired())
        return;
    const BrowserListFilter filter = listFilterOf(m_level.options());
    const bool oldestFirst = m_level.options() && m_level.options()->sortOldestFirst();

    // Each touched row leaves allRows as it was placed there and comes back
    // as it stands now.
    std::vector<Edit> edits;
    edits.reserve(touched.size());
    std::size_t next = 0;
    for (const Touched& t : touched) {
        SharedRow now;
        if (t.row >= 0)
            now = std::move(results[next++]);
        SharedRow was;
        if (t.placement.shown) {
            RowKey key = keyOf(*t.was);
            key.recoverable = t.placement.recoverable;
            const int at = positionOf(m_allRows, key, oldestFirst);
            if (at < 0) {
                // The rows shown are not what the placements say: start over.
                overlay();
                return;
            }
            was = m_allRows[std::size_t(at)];
        }
        if (t.row >= 0)
            m_placements[std::size_t(t.row)] = now ? Placement{true, now->recoverableCount} : Placement{};
        if (!was && !now)
            continue;
        edits.push_back({std::move(was), std::move(now)});
    }
    BrowserRowListModel::Changes changes;
    if (!applyEdits(m_allRows, edits, changes)) {
        overlay();
        return;
    }
    for (const Edit& edit : edits)
        m_singleCount += (isSingle(edit.now) ? 1 : 0) - (isSingle(edit.was) ? 1 : 0);
    Q_EMIT allRowsChanged();

    if (m_level.activation()->isPushed())
        return;
    const bool capped = m_singleCount > BrowserRowCell::singletonLimit;
    if (m_shown == Shown::allRows && filter != BrowserListFilter::duplicatesOnly && !capped) {
        // The rows shown are allRows: the list hears of the touched rows only.
        m_singletonOverflowCache = 0;
        m_level.rowsModel()->applyChanges(m_allRows, changes);
        refreshDisplayCaches(m_allRows);
        displayPublished();
        return;
    }
    if (m_shown == Shown::duplicates && filter == BrowserListFilter::duplicatesOnly) {
        // The rows shown are the duplicates of allRows, in its order: the
        // same edits, of the rows the filter keeps.
        std::vector<Edit> shownEdits;
        for (const Edit& edit : edits) {
            Edit shown{edit.was && keptByDuplicatesOnly(*edit.was) ? edit.was : nullptr,
                       edit.now && keptByDuplicatesOnly(*edit.now) ? edit.now : nullptr};
            if (shown.was || shown.now)
                shownEdits.push_back(std::move(shown));
        }
        BrowserRowListModel::Changes shownChanges;
        if (applyEdits(m_shownRows, shownEdits, shownChanges)) {
            m_singletonOverflowCache = 0;
            m_level.rowsModel()->applyChanges(m_shownRows, shownChanges);
            refreshDisplayCaches(m_shownRows);
            displayPublished();
            return;
        }
    }
    recomputeDisplayCaches();
}

void BrowserLevelListing::resortRows()
{
    const bool oldestFirst = m_level.options() && m_level.options()->sortOldestFirst();
    sortShared(m_allRows, oldestFirst);
    Q_EMIT allRowsChanged();
    ++m_listEpoch;
    Q_EMIT listEpochChanged();
    recomputeDisplayCaches();
}

void BrowserLevelListing::recomputeDisplayCaches()
{
    if (m_level.isRetired())
        return;
    const BrowserListFilter filter = listFilterOf(m_level.options());
    const bool duplicatesOnly = filter == BrowserListFilter::duplicatesOnly;
    // Nothing is laid out behind a pushed row. Otherwise the rows shown are
    // allRows itself unless the filter or the cap changes them.
    Shown shown = Shown::allRows;
    SharedRows rows;
    if (m_level.activation()->isPushed()) {
        m_singletonOverflowCache = 0;
        shown = Shown::other;
    } else {
        m_singletonOverflowCache =
            duplicatesOnly ? 0 : std::max<std::int64_t>(m_singleCount - BrowserRowCell::singletonLimit, 0);
        if (duplicatesOnly) {
            rows = duplicatesOf(m_allRows);
            shown = Shown::duplicates;
        } else if (m_singleCount > BrowserRowCell::singletonLimit) {
            rows = capSingletons(m_allRows, BrowserRowCell::singletonLimit);
            shown = Shown::other;
        }
    }
    const SharedRows& list = shown == Shown::allRows ? m_allRows : rows;
    m_completedEmptyCache = computeCompletedEmptyKind(list.empty());
    m_sectionTitleCache = m_completedEmptyCache
                              ? std::string()
                              : BrowserRowCell::sectionTitle(list, std::int64_t(m_level.poolAssets().size()),
                                                             m_level.pipeline()->unreadableFileCount());
    m_groupScanCount = m_completedEmptyCache ? GroupScanCount{} : countGroups(list);
    publishDisplay(list, shown);
    if (shown == Shown::duplicates)
        m_shownRows = std::move(rows);
    m_level.display()->refreshStackCoachVisibility();
}

void BrowserLevelListing::refreshDisplayCaches(const SharedRows& shown)
{
    m_completedEmptyCache = computeCompletedEmptyKind(shown.empty());
    m_sectionTitleCache = m_completedEmptyCache
                              ? std::string()
                              : BrowserRowCell::sectionTitle(shown, std::int64_t(m_level.poolAssets().size()),
                                                             m_level.pipeline()->unreadableFileCount());
    m_groupScanCount = m_completedEmptyCache ? GroupScanCount{} : countGroups(shown);
    m_level.display()->refreshStackCoachVisibility();
}

void BrowserLevelListing::publishDisplay(const SharedRows& rows, Shown shown)
{
    m_shown = shown;
    if (shown != Shown::duplicates)
        discardRows(std::move(m_shownRows));
    m_shownRows.clear();
    m_level.rowsModel()->setRows(rows, m_listEpoch);
    displayPublished();
}

void BrowserLevelListing::displayPublished()
{
    Q_EMIT displayChanged();
    m_level.display()->updateCoverSize();
    m_level.display()->updateShowsEmptyProgress();
}

std::optional<ui::CompletedPoolEmptyKind::Kind> BrowserLevelListing::computeCompletedEmptyKind(bool listIsEmpty) const
{
    using Kind = ui::CompletedPoolEmptyKind::Kind;
    if (m_level.activation()->isPushed())
        return std::nullopt;
    if (!listIsEmpty || m_level.display()->showsEmptyProgress())
        return std::nullopt;
    if (m_level.poolAssets().empty())
        return std::nullopt;
    const BrowserListFilter filter = listFilterOf(m_level.options());
    if (filter == BrowserListFilter::everything || (m_level.options() && m_level.options()->showCompleted()))
        return std::nullopt;
    if (!m_scanRowsBase->empty() && m_allRows.empty())
        return filter == BrowserListFilter::duplicatesOnly ? Kind::DuplicatesFinished : Kind::AllRanked;
    if (filter == BrowserListFilter::duplicatesOnly)
        return std::nullopt;
    if (m_level.poolAssets().size() > completedPoolLimit)
        return std::nullopt;
    const auto& live = m_level.decisions().liveAssetDecisions();
    for (const sources::DedupAssetRef& asset : m_level.poolAssets()) {
        const auto it = live.find(asset->uri());
        if (it != live.end() && it->second.tombstone)
            return std::nullopt;
        if (!m_level.isAssetRanked(asset->uri()))
            return std::nullopt;
    }
    return Kind::AllRanked;
}

} // namespace pq::ui::list
