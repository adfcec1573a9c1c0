// The rows of a level: the status patch's rows taken in, the decision
// overlay and sort, and the display caches the list pane shows (the rest of
// what it shows is the display's, BrowserLevelDisplay).
#include "ui/list/browserlevellisting.h"

#include <algorithm>
#include <atomic>
#include <unordered_set>

#include <QPointer>

#include "decisions/reviewdecisionstore.h"
#include "kit/dedupableasset.h"
#include "platform/core/executors.h"
#include "platform/core/mainthread.h"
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

BrowserLevelListing::GroupScanCount countGroups(const std::vector<BrowserRow>& rows)
{
    BrowserLevelListing::GroupScanCount count;
    for (const BrowserRow& row : rows) {
        if (row.kind != BrowserRow::Kind::group)
            continue;
        ++count.groups;
        if (!row.isPendingScan)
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
int positionOf(const std::vector<BrowserRow>& rows, const RowKey& key, bool oldestFirst)
{
    const auto at = std::lower_bound(rows.begin(), rows.end(), key, [&](const BrowserRow& row, const RowKey& wanted) {
        return before(keyOf(row), wanted, oldestFirst);
    });
    if (at == rows.end() || at->id != *key.id)
        return -1;
    return int(at - rows.begin());
}

} // namespace

BrowserLevelListing::BrowserLevelListing(BrowserLevelModel& level)
    : QObject(&level)
    , m_level(level)
    , m_scanRowsBase(std::make_shared<const std::vector<BrowserRow>>())
{
}

BrowserLevelListing::~BrowserLevelListing() = default;

const BrowserRow* BrowserLevelListing::rowWithID(const std::string& id) const
{
    const auto it = std::find_if(m_allRows.begin(), m_allRows.end(), [&](const BrowserRow& row) { return row.id == id; });
    return it == m_allRows.end() ? nullptr : &*it;
}

const std::vector<BrowserRow>& BrowserLevelListing::displayRows() const
{
    return m_level.rowsModel()->rows();
}

void BrowserLevelListing::applyPatch(BrowserLevelPipeline::PatchResult& result, const std::function<void()>& replaced)
{
    // Only the rows that changed are overlaid again when the overlay knows
    // where the rows they replace stand.
    const bool partial = result.previous && result.previous == m_scanRowsBase && canOverlayRows();
    std::shared_ptr<const std::vector<BrowserRow>> replacedRows = std::exchange(m_scanRowsBase, result.rows);
    std::shared_ptr<const BaseRowIndex> replacedIndex = std::exchange(m_baseIndex, result.index);
    replaced();
    if (!partial) {
        m_placements.clear();
        overlay(std::move(result.overlayInput));
    } else {
        const std::vector<BrowserRow>& before = *replacedRows;
        std::vector<Placement> placed = std::move(m_placements);
        m_placements.assign(m_scanRowsBase->size(), Placement{});
        for (std::size_t i = 0; i < m_placements.size(); ++i)
            if (result.previousIndex[i] >= 0)
                m_placements[i] = placed[std::size_t(result.previousIndex[i])];
        std::vector<Touched> touched;
        for (const std::uint32_t gone : result.gone)
            if (placed[gone].shown)
                touched.push_back({-1, &before[gone], placed[gone]});
        std::vector<bool> taken(m_scanRowsBase->size(), false);
        for (const std::uint32_t row : result.changed) {
            const std::int32_t was = result.previousIndex[row];
            touched.push_back({std::int64_t(row), was >= 0 ? &before[std::size_t(was)] : nullptr,
                               was >= 0 ? placed[std::size_t(was)] : Placement{}});
            taken[row] = true;
        }
        // Photos named since the last overlay go along.
        for (const std::uint32_t row : takeChangedPhotoRows())
            if (!taken[row])
                touched.push_back({std::int64_t(row), &(*m_scanRowsBase)[row], m_placements[row]});
        overlayTouched(std::move(touched));
    }
    // What is replaced is freed off the main thread (a hundred thousand
    // uris take the main thread milliseconds to free).
    result.previous.reset();
    platform::runDetached(platform::TaskPriority::utility,
                          [rows = std::move(replacedRows), index = std::move(replacedIndex)] {});
}

void BrowserLevelListing::clearRows()
{
    m_scanRowsBase = std::make_shared<const std::vector<BrowserRow>>();
    m_placements.clear();
    m_baseIndex.reset();
    m_allRows.clear();
    Q_EMIT allRowsChanged();
    m_sectionTitleCache.clear();
    m_singletonOverflowCache = 0;
    m_completedEmptyCache.reset();
}

void BrowserLevelListing::showNothing()
{
    publishDisplay({});
}

void BrowserLevelListing::retitleRows(std::vector<BrowserRow> rows, std::optional<std::vector<BrowserRow>> base)
{
    if (base)
        m_scanRowsBase = std::make_shared<const std::vector<BrowserRow>>(std::move(*base));
    m_allRows = std::move(rows);
    Q_EMIT allRowsChanged();
}

// ---- Reactions.

void BrowserLevelListing::navTargetDidChange()
{
    if (m_level.activation()->isPushed()) {
        m_singletonOverflowCache = 0;
        m_level.display()->setShowStackCoach(false);
        publishDisplay({});
        return;
    }
    applyDecisionOverlay();
    recomputeDisplayCaches();
    m_level.pipeline()->scheduleStatusPatch(true);
}

void BrowserLevelListing::listFilterDidChange()
{
    m_level.whenNothingPushed([this] {
        if (m_level.environment().purgeThumbnailMemory)
            m_level.environment().purgeThumbnailMemory();
        applyDecisionOverlay();
        recomputeDisplayCaches();
    });
}

void BrowserLevelListing::showCompletedDidChange()
{
    m_level.whenNothingPushed([this] {
        applyDecisionOverlay();
        recomputeDisplayCaches();
    });
}

void BrowserLevelListing::sortOrderDidChange()
{
    m_level.whenNothingPushed([this] { resortRows(); });
}

void BrowserLevelListing::photosDidChange(const decisions::ReviewDecisionStore::ChangedPhotos& changes)
{
    if (changes.all) {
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

void BrowserLevelListing::discardRows(std::vector<BrowserRow>&& rows)
{
    // Freeing a hundred thousand uris costs the main thread a millisecond.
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
    m_stackIndex->setCountedGroups(m_level.session()->workOrder());
    return *m_stackIndex;
}

BrowserDecisionOverlay::StackOverlaps BrowserLevelListing::stackOverlaps()
{
    LevelStackIndex& index = stackIndex();
    const decisions::ReviewDecisionStore& store = m_level.decisions();
    return [&index, &store](const std::vector<std::string>& uris, const BrowserDecisionOverlay::StackVisit& visit) {
        index.visitOverlaps(uris, [&](const LevelStackIndex::Stack& stack, std::size_t shared) {
            visit(stack.uris.size(), shared, stack.recoverable,
                  BrowserDecisionOverlay::isPlanStackDecided(stack.memberURIs, store));
        });
    };
}

bool BrowserLevelListing::canOverlayRows() const
{
    // Stacks that start or stop counting change rows no photo change names.
    return m_baseIndex && m_baseIndex->uniqueIDs && m_placements.size() == m_scanRowsBase->size()
        && (!m_stackIndex || m_stackIndex->countsGroups(m_level.session()->workOrder()));
}

void BrowserLevelListing::applyDecisionOverlay()
{
    overlay(std::nullopt);
}

void BrowserLevelListing::overlay(std::optional<std::vector<BrowserRow>> input)
{
    if (m_level.isRetired())
        return;
    ++m_wholeOverlayCount;
    // Whatever was waiting is covered.
    m_changedPhotoURIs.clear();
    m_stackTouchedURIs.clear();
    const BrowserListFilter filter = listFilterOf(m_level.options());
    const bool showCompleted = m_level.options() && m_level.options()->showCompleted();
    const bool oldestFirst = m_level.options() && m_level.options()->sortOldestFirst();
    std::vector<BrowserRow> rows = input ? std::move(*input) : *m_scanRowsBase;
    std::vector<Placement> placements(rows.size());
    std::vector<BrowserRow> kept;
    if (filter != BrowserListFilter::everything && !showCompleted) {
        std::vector<std::optional<BrowserRow>> each = BrowserDecisionOverlay::overlayEach(
            std::move(rows), stackOverlaps(), [this](const std::string& uri) { return m_level.isAssetRanked(uri); },
            [this](const std::string& uri) { return m_level.isKnownAsset(uri); },
            filter != BrowserListFilter::duplicatesOnly, m_level.decisions());
        kept.reserve(each.size());
        for (std::size_t i = 0; i < each.size(); ++i) {
            if (!each[i])
                continue;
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
    std::swap(m_allRows, kept);
    discardRows(std::move(kept));
    m_allRows = sortRows(std::move(m_allRows), oldestFirst);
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
    if (m_level.isRetired())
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
    const BrowserListFilter filter = listFilterOf(m_level.options());
    const bool showCompleted = m_level.options() && m_level.options()->showCompleted();
    const bool oldestFirst = m_level.options() && m_level.options()->sortOldestFirst();
    const std::vector<BrowserRow>& base = *m_scanRowsBase;

    std::vector<BrowserRow> input;
    for (const Touched& t : touched)
        if (t.row >= 0)
            input.push_back(base[std::size_t(t.row)]);
    std::vector<std::optional<BrowserRow>> results;
    if (filter != BrowserListFilter::everything && !showCompleted) {
        results = BrowserDecisionOverlay::overlayEach(
            std::move(input), stackOverlaps(), [this](const std::string& uri) { return m_level.isAssetRanked(uri); },
            [this](const std::string& uri) { return m_level.isKnownAsset(uri); },
            filter != BrowserListFilter::duplicatesOnly, m_level.decisions());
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
        if (t.row >= 0)
            now = std::move(results[next++]);
        int at = -1;
        RowKey was;
        if (t.placement.shown) {
            was = keyOf(*t.was);
            was.recoverable = t.placement.recoverable;
            at = positionOf(m_allRows, was, oldestFirst);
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
        if (at >= 0) {
            removedAt.push_back(at);
            removedIDs.push_back(t.was->id);
        }
        if (now)
            inserted.push_back(std::move(*now));
    }

    BrowserRowListModel::Changes changes;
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
            changes.inserted.push_back(int(merged.size()));
            merged.push_back(std::move(inserted[nextInserted++]));
        };
        for (std::size_t j = 0; j < m_allRows.size(); ++j) {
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

    if (m_level.activation()->isPushed())
        return;
    const auto singles = std::count_if(m_allRows.begin(), m_allRows.end(),
                                       [](const BrowserRow& row) { return row.kind == BrowserRow::Kind::singleton; });
    if (!m_displayIsAllRows || filter == BrowserListFilter::duplicatesOnly || singles > BrowserRowCell::singletonLimit) {
        recomputeDisplayCaches();
        return;
    }
    // The rows shown are allRows: the list hears of the touched rows only.
    changes.removed = std::move(removedIDs);
    for (const Kept& kept : updated) {
        const int at = positionOf(m_allRows, RowKey{kept.start, kept.end, kept.recoverable, &kept.id}, oldestFirst);
        if (at >= 0)
            changes.updated.push_back(at);
    }
    m_singletonOverflowCache = 0;
    m_level.rowsModel()->applyChanges(m_allRows, changes);
    refreshDisplayCaches(m_allRows);
    displayPublished();
}

void BrowserLevelListing::resortRows()
{
    const bool oldestFirst = m_level.options() && m_level.options()->sortOldestFirst();
    m_allRows = sortRows(std::move(m_allRows), oldestFirst);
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
    const auto isSingle = [](const BrowserRow& row) { return row.kind == BrowserRow::Kind::singleton; };
    // Nothing is laid out behind a pushed row. Otherwise the rows shown are
    // allRows itself unless the filter or the cap changes them: the row
    // list then diffs against allRows without a copy.
    std::optional<std::vector<BrowserRow>> shown;
    if (m_level.activation()->isPushed()) {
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
    m_sectionTitleCache = m_completedEmptyCache
                              ? std::string()
                              : BrowserRowCell::sectionTitle(rows, std::int64_t(m_level.poolAssets().size()),
                                                             m_level.pipeline()->unreadableFileCount());
    m_groupScanCount = m_completedEmptyCache ? GroupScanCount{} : countGroups(rows);
    if (shown)
        publishDisplay(std::move(*shown));
    else
        publishDisplay(m_allRows);
    m_level.display()->refreshStackCoachVisibility();
}

void BrowserLevelListing::refreshDisplayCaches(const std::vector<BrowserRow>& shown)
{
    m_completedEmptyCache = computeCompletedEmptyKind(shown.empty());
    m_sectionTitleCache = m_completedEmptyCache
                              ? std::string()
                              : BrowserRowCell::sectionTitle(shown, std::int64_t(m_level.poolAssets().size()),
                                                             m_level.pipeline()->unreadableFileCount());
    m_groupScanCount = m_completedEmptyCache ? GroupScanCount{} : countGroups(shown);
    m_level.display()->refreshStackCoachVisibility();
}

void BrowserLevelListing::publishDisplay(std::vector<BrowserRow>&& rows)
{
    m_displayIsAllRows = false;
    m_level.rowsModel()->setRows(std::move(rows), m_listEpoch);
    displayPublished();
}

void BrowserLevelListing::publishDisplay(const std::vector<BrowserRow>& rows)
{
    m_displayIsAllRows = &rows == &m_allRows;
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
