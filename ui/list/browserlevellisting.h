// What a level lists: the rows of its last status patch with the decisions
// laid over them (the decision overlay, of the whole list or of the rows of
// changed photos only) and sorted (allRows), and what of them the list
// shows (filter, 48 single photos at most, the empty reason, the section
// title), moved or diffed into the level's BrowserRowListModel. A patch or
// a change of some photos touches only the rows it changes: they leave
// and come back where they sort now in allRows and in the rows shown, and
// the list hears of those rows only; the other rows are not copied, sorted
// or compared. The lists share their rows (SharedRows). Its level owns it
// and tells it of the changes of the store, the options and the pushed
// target.
//
// Threads: a main-thread QObject, like its level; large row lists are freed
// on a worker.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "decisions/reviewdecisionreader.h"
#include "kit/browserlistfilter.h"
#include "kit/browserrow.h"
#include "session/groupscanchanges.h"
#include "ui/common/completedpoolemptykind.h"
#include "ui/list/browserdecisionoverlay.h"
#include "ui/list/browserlevelpipeline.h"
#include "ui/list/browserrowlistmodel.h"
#include "ui/list/sharedrows.h"

namespace pq::ui::list {

class BrowserLevelModel;
class LevelStackIndex;

class BrowserLevelListing : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A level's listing is made by its level.")

    Q_PROPERTY(int allRowCount READ allRowCount NOTIFY allRowsChanged FINAL)
    Q_PROPERTY(QString sectionTitle READ sectionTitleText NOTIFY displayChanged FINAL)
    Q_PROPERTY(int singletonOverflow READ singletonOverflow NOTIFY displayChanged FINAL)
    // "", "allRanked" or "duplicatesFinished".
    Q_PROPERTY(QString completedEmptyKind READ completedEmptyKindRaw NOTIFY displayChanged FINAL)
    Q_PROPERTY(int listEpoch READ listEpoch NOTIFY listEpochChanged FINAL)

public:
    using Row = kit::BrowserRow;

    // The completed-pool check looks at pools of at most this many photos.
    static constexpr std::size_t completedPoolLimit = 400;

    // A child of the level.
    explicit BrowserLevelListing(BrowserLevelModel& level);
    ~BrowserLevelListing() override;

    const SharedRows& scanRowsBase() const { return *m_scanRowsBase; }
    // Shared with the worker of the next patch, which tells which rows it
    // changed; never changed in place.
    const std::shared_ptr<const SharedRows>& sharedScanRowsBase() const { return m_scanRowsBase; }
    const SharedRows& allRows() const { return m_allRows; }
    // Copies of allRows, for those who keep or filter them.
    std::vector<Row> allRowValues() const { return rowValues(m_allRows); }
    int allRowCount() const { return static_cast<int>(m_allRows.size()); }
    // The row of allRows with the id, or null.
    const Row* rowWithID(const std::string& id) const;
    // The rows shown: the row list's.
    const SharedRows& displayRows() const;
    const std::string& sectionTitle() const { return m_sectionTitleCache; }
    // The group rows shown and those of them whose scan has ended (a group
    // of one photo has nothing to scan): the groups the section title
    // counts, which the scan header counts too.
    struct GroupScanCount {
        std::int64_t groups = 0;
        std::int64_t finished = 0;
        bool operator==(const GroupScanCount&) const = default;
    };
    const GroupScanCount& groupScanCount() const { return m_groupScanCount; }
    int singletonOverflow() const { return static_cast<int>(m_singletonOverflowCache); }
    std::optional<ui::CompletedPoolEmptyKind::Kind> completedEmptyKind() const { return m_completedEmptyCache; }
    int listEpoch() const { return m_listEpoch; }
    // Overlays of the whole list so far, and overlays of the rows of changed
    // photos only (for tests and the bench).
    std::int64_t wholeOverlayCount() const { return m_wholeOverlayCount; }
    std::int64_t partialOverlayCount() const { return m_partialOverlayCount; }
    // The rows of many photos are judged against the decisions a slice per
    // turn of the main thread, each slice of about this many photos, and
    // shown once all are judged.
    static constexpr std::size_t defaultSlicePhotos = 4096;
    void setSlicePhotos(std::size_t photos) { m_slicePhotos = std::max<std::size_t>(photos, 1); }
    // Rows are being judged in slices; what is shown is the last overlay's.
    bool isJudging() const { return m_judging != nullptr; }

    void applyDecisionOverlay();
    // The rows shown made again from allRows, and their caches; the row list
    // diffs them by id.
    void recomputeDisplayCaches();
    // The overlay can redo only the rows a patch or a photo changes.
    bool canOverlayRows() const;
    // A status patch's rows replace scanRowsBase (then `replaced`) and are
    // overlaid: only the changed rows when the patch was diffed against the
    // rows here now.
    void applyPatch(BrowserLevelPipeline::PatchResult& result, const std::function<void()>& replaced);
    // The rows and their caches dropped (a new axis).
    void clearRows();
    // Nothing shown (a new axis, a pushed target).
    void showNothing();
    // The location titles changed: the rows retitled, and scanRowsBase when
    // given.
    void retitleRows(std::vector<Row> rows, std::optional<std::vector<Row>> base);

    // ---- Reactions the level wires.
    void navTargetDidChange();
    void listFilterDidChange();
    void showCompletedDidChange();
    void sortOrderDidChange();
    // The store's change of some photos (or of all).
    void photosDidChange(const decisions::ReviewDecisionReader::ChangedPhotos& changes);
    // The session's published plans changed: the overlay's stacks follow.
    void plansDidChange(const session::GroupScanChanges& changes);

    // ---- QML forms.
    QString sectionTitleText() const { return QString::fromStdString(m_sectionTitleCache); }
    QString completedEmptyKindRaw() const;

Q_SIGNALS:
    void allRowsChanged();
    void displayChanged();
    void listEpochChanged();

private:
    using BaseRowIndex = BrowserLevelPipeline::BaseRowIndex;
    // Where a row of scanRowsBase stands after the overlay: shown in allRows
    // (with the count it is sorted by) or left out.
    struct Placement {
        bool shown = false;
        std::int64_t recoverable = 0;
    };
    // A row the overlay looks at again: its place in scanRowsBase (-1: a row
    // that is gone), the row as it was overlaid last (for where it stands in
    // allRows; null when new) and its placement then.
    struct Touched {
        std::int64_t row = -1;
        const Row* was = nullptr;
        Placement placement;
    };

    // What the rows shown are.
    enum class Shown {
        // allRows itself (no filter, no cap).
        allRows,
        // The rows of allRows the duplicates-only filter keeps, in order.
        duplicates,
        // Anything else (the single photos capped, nothing while pushed):
        // made again from allRows on every change.
        other,
    };
    // A row of a sorted list to take out (`was`, null: none) and the row to
    // put where it sorts (`now`, null: none).
    struct Edit {
        SharedRow was;
        SharedRow now;
    };

    // Rows judged against the decisions a slice per turn: every row of
    // scanRowsBase (a whole overlay) or the rows an overlay touched.
    struct Judging {
        bool whole = true;
        // The rows judged: scanRowsBase when it began (whole), or the
        // touched rows' rows.
        std::shared_ptr<const SharedRows> base;
        SharedRows input;
        std::vector<Touched> touched;
        // The rows a patch replaced, which the touched rows' `was` points into.
        std::shared_ptr<const SharedRows> replaced;
        SharedRows results;
        std::size_t next = 0;
        kit::BrowserListFilter filter = kit::BrowserListFilter::everything;
        bool showCompleted = false;
        std::uint64_t id = 0;

        const SharedRows& rows() const { return whole ? *base : input; }
    };

    void overlay();
    // Judges the next slice of the run; true when every row is judged.
    bool judgeSlice(Judging& judging, std::size_t photoBudget);
    // Runs the judging to its end now, or in slices from the next turn.
    void startJudging(std::unique_ptr<Judging> judging);
    void scheduleSlice();
    void finishJudging(std::unique_ptr<Judging> judging);
    // The run's rows judged to the end in this turn, and taken in.
    void finishJudgingNow();
    void cancelJudging();
    // What waited for the run: a whole overlay, or the photos named meanwhile.
    void afterJudging();
    void finishWhole(const SharedRows& each);
    void finishTouched(std::vector<Touched> touched, SharedRows results);
    void resortRows();
    // The overlay of these rows only: allRows and the rows shown change
    // where they stand.
    void overlayTouched(std::vector<Touched> touched);
    // Makes the edits in a list sorted by the sort order, and names the
    // rows they touched for the row list. False, with the list unchanged,
    // when a row to take out is not where its key says.
    bool applyEdits(SharedRows& list, const std::vector<Edit>& edits, BrowserRowListModel::Changes& changes) const;
    // The work order's stacks that start or stop counting touch their rows.
    void refreshCountedGroups();
    // The rows of scanRowsBase holding the photos the store and the
    // session named since the last overlay (sorted, each once); the names
    // are taken.
    std::vector<std::uint32_t> takeChangedPhotoRows();
    // Those rows overlaid again.
    void overlayChangedPhotos();
    LevelStackIndex& stackIndex();
    BrowserDecisionOverlay::StackOverlaps stackOverlaps();
    // Frees a large row list off the main thread.
    static void discardRows(SharedRows&& rows);
    void queueOverlay();
    void queuePhotoOverlay();
    // Shows the rows with the caches: diffed against the row list by id.
    void publishDisplay(const SharedRows& rows, Shown shown);
    void displayPublished();
    // The caches of the rows shown (section title, the empty list's reason,
    // the coach) without showing them anew.
    void refreshDisplayCaches(const SharedRows& shown);
    std::optional<ui::CompletedPoolEmptyKind::Kind> computeCompletedEmptyKind(bool listIsEmpty) const;

    BrowserLevelModel& m_level;
    SharedRows m_allRows;
    std::shared_ptr<const SharedRows> m_scanRowsBase;
    // The single-photo rows of allRows.
    std::int64_t m_singleCount = 0;
    // The rows shown when they are the duplicates of allRows (what the row
    // list shows, kept here to be edited as allRows is).
    SharedRows m_shownRows;
    std::string m_sectionTitleCache;
    GroupScanCount m_groupScanCount;
    std::int64_t m_singletonOverflowCache = 0;
    std::optional<ui::CompletedPoolEmptyKind::Kind> m_completedEmptyCache;
    int m_listEpoch = 0;

    // Overlay coalescing: a whole overlay, or the rows of changed photos.
    bool m_overlayQueued = false;
    bool m_photoOverlayQueued = false;
    // Photos the store named since the last overlay.
    std::unordered_set<std::string> m_changedPhotoURIs;
    // The stacks of the session's plans, made at the first overlay and kept
    // current from its change sets; the photos of the stacks that changed
    // since the last overlay.
    std::unique_ptr<LevelStackIndex> m_stackIndex;
    std::unordered_set<std::string> m_stackTouchedURIs;
    // Per row of scanRowsBase after the last overlay; empty when none ran
    // over the rows there now.
    std::vector<Placement> m_placements;
    // Uri to the rows of scanRowsBase; null until needed.
    std::shared_ptr<const BaseRowIndex> m_baseIndex;
    Shown m_shown = Shown::other;
    // The run of judging under way, if any, and what is asked of it.
    std::unique_ptr<Judging> m_judging;
    std::uint64_t m_judgingID = 0;
    // A whole overlay asked for while a whole run went on: one more follows.
    bool m_wholeAfterJudging = false;
    // Whole runs begun again for a new patch in a row: the next one is
    // finished at once, so patches in quick succession cannot starve it.
    int m_wholeRestarts = 0;
    std::size_t m_slicePhotos = defaultSlicePhotos;
    std::int64_t m_wholeOverlayCount = 0;
    std::int64_t m_partialOverlayCount = 0;
};

} // namespace pq::ui::list
