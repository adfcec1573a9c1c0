// One drill-down level of the group list: given a pool of photos (the
// selected scope at the root, the members of an opened group below it) it
// splits the pool into groups along an axis, hands the groups of a level
// that cannot be drilled further to the session, and keeps the rows it
// shows current as the session analyses groups and the user rates photos.
//
// Stages, each kept here: the structure (groups, leaf pool) built on the
// user-initiated pool and applied for the current structure generation;
// the status patch (rows from the groups and the session's published
// snapshots, debounced by 80 ms on the clock, built on a worker); the
// decision overlay and sort (allRows); the display (filter, 48 single
// photos at most, the empty reason, the section title) shown through
// rows(), a BrowserRowListModel.
//
// Opening a row pushes a target: the level then owns its destination, a
// child level (childLevel) or the review hand-off (reviewHandOff), and
// shows nothing itself until it is popped, when it re-applies the overlay
// and the display and patches at once.
//
// Split by topic: browserlevelmodel.cpp (inputs, state, reactions),
// browserlevelmodelstructure.cpp (structure tasks, place titles),
// browserlevelmodelpipeline.cpp (patch, overlay, display),
// browserlevelmodelactivation.cpp (activation, push, destinations, the
// review's functions). What the screen shows beside the rows (the chrome,
// the coach, the empty list's progress, the covers' size) is its display, a
// BrowserLevelDisplay.
//
// Threads: a main-thread QObject; all state is read and written there.
// Workers get values (the pool, the groups, the session's published map)
// and give rows or groups back; stale results are dropped by generation.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "kit/browserlistfilter.h"
#include "kit/browserrow.h"
#include "kit/browsergrouping.h"
#include "kit/reviewplan.h"
#include "platform/core/clock.h"
#include "platform/core/maintask.h"
#include "session/groupscanmap.h"
#include "sources/contracts/dedupasset.h"
#include "ui/common/completedpoolemptykind.h"
#include "ui/list/browserdecisionoverlay.h"
#include "ui/list/browsernavtarget.h"
#include "ui/list/browserrowlistmodel.h"
#include "ui/list/listoptions.h"
#include "ui/review/reviewhandoff.h"
#include "ui/review/reviewservices.h"
#include "ui/review/stackqueueitem.h"

namespace pq::platform {
class DefaultsStore;
class NotificationCenter;
class ClockTimer;
} // namespace pq::platform

namespace pq::session {
class PelloquintSession;
}

namespace pq::decisions {
class ReviewDecisionStore;
}

namespace pq::storage {
class PlaceNameCache;
}

namespace pq::ui {
class HelpState;
}

namespace pq::ui::browser {
class PlanStackIndex;
}

namespace pq::ui::list {

class BrowserLevelDisplay;
class BrowserLevelSource;
class LevelStackIndex;

// What every level of one list shares; the composition root makes it and
// keeps every part alive longer than the levels.
struct BrowserLevelEnvironment {
    BrowserLevelSource* library = nullptr;
    ListOptions* options = nullptr;
    // Times the status patch; the system clock when null.
    platform::Clock* clock = nullptr;
    // The first-run help's store (the stack coach); required.
    platform::DefaultsStore* helpDefaults = nullptr;
    // The What's-This mode; none: off. Its "FirstRunHelpDidChange" comes
    // from its notification centre, where the stack coach's dismissal is
    // posted (none: not posted).
    ui::HelpState* help = nullptr;
    // Names places for the location axes; none: no names are asked for.
    storage::PlaceNameCache* placeNames = nullptr;
    // Empties the thumbnail memory cache (a change of the list filter).
    std::function<void()> purgeThumbnailMemory;
    // Handed to the review; none: the session's own.
    std::optional<review::ReviewServices> reviewServices;
};

class BrowserLevelModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A level is made by the window or by its parent level.")
    Q_MOC_INCLUDE("ui/list/browserleveldisplay.h")

    // Inputs.
    Q_PROPERTY(QString title READ titleText CONSTANT FINAL)
    Q_PROPERTY(bool isRoot READ isRoot CONSTANT FINAL)
    Q_PROPERTY(QString pathKey READ pathKeyText CONSTANT FINAL)
    Q_PROPERTY(int poolCount READ poolCount NOTIFY poolChanged FINAL)
    Q_PROPERTY(pq::ui::list::ListOptions* options READ options CONSTANT FINAL)
    // Structure. Axes as raw values ("kitDefault", "year", …).
    Q_PROPERTY(QString regroupAxis READ regroupAxisRaw WRITE setRegroupAxisRaw NOTIFY regroupAxisChanged FINAL)
    Q_PROPERTY(QString paintedAxis READ paintedAxisRaw NOTIFY paintedAxisChanged FINAL)
    Q_PROPERTY(bool allowsCascade READ allowsCascade NOTIFY allowsCascadeChanged FINAL)
    Q_PROPERTY(bool isLeafPool READ isLeafPool NOTIFY structureChanged FINAL)
    Q_PROPERTY(QString leafGroupID READ leafGroupIDText NOTIFY structureChanged FINAL)
    Q_PROPERTY(int structureGroupCount READ structureGroupCount NOTIFY structureChanged FINAL)
    Q_PROPERTY(bool isBuildingStructure READ isBuildingStructure NOTIFY isBuildingStructureChanged FINAL)
    Q_PROPERTY(bool waitingForFirstRows READ waitingForFirstRows NOTIFY waitingForFirstRowsChanged FINAL)
    // Display.
    Q_PROPERTY(pq::ui::list::BrowserRowListModel* rows READ rowsModel CONSTANT FINAL)
    Q_PROPERTY(pq::ui::list::BrowserLevelDisplay* display READ display CONSTANT FINAL)
    Q_PROPERTY(int allRowCount READ allRowCount NOTIFY allRowsChanged FINAL)
    Q_PROPERTY(QString sectionTitle READ sectionTitleText NOTIFY displayChanged FINAL)
    Q_PROPERTY(int singletonOverflow READ singletonOverflow NOTIFY displayChanged FINAL)
    // "", "allRanked" or "duplicatesFinished".
    Q_PROPERTY(QString completedEmptyKind READ completedEmptyKindRaw NOTIFY displayChanged FINAL)
    Q_PROPERTY(int listEpoch READ listEpoch NOTIFY listEpochChanged FINAL)
    // Navigation: the pushed target and the destination the level owns.
    Q_PROPERTY(bool isPushed READ isPushed NOTIFY navTargetChanged FINAL)
    // "", "group" or "stack".
    Q_PROPERTY(QString navTargetKind READ navTargetKind NOTIFY navTargetChanged FINAL)
    Q_PROPERTY(QString navTargetIdentity READ navTargetIdentity NOTIFY navTargetChanged FINAL)
    Q_PROPERTY(pq::ui::list::BrowserLevelModel* childLevel READ childLevel NOTIFY navTargetChanged FINAL)
    Q_PROPERTY(pq::ui::review::ReviewHandOff* reviewHandOff READ reviewHandOff NOTIFY navTargetChanged FINAL)
    Q_PROPERTY(QString lastPushedRowID READ lastPushedRowIDText NOTIFY lastPushedRowIDChanged FINAL)
    // The level that pushed this one; null at the root.
    Q_PROPERTY(pq::ui::list::BrowserLevelModel* parentLevel READ parentLevel CONSTANT FINAL)

public:
    using Environment = BrowserLevelEnvironment;
    using Row = kit::BrowserRow;

    // The inputs of a level (the root: the scope's photos, its title, root
    // true, nothing else).
    struct Inputs {
        sources::DedupAssetList poolAssets;
        std::string title;
        bool isRoot = false;
        std::optional<kit::BrowserRegroupAxis> initialAxis;
        std::optional<std::string> pathKey;
        std::vector<review::StackQueueContinuationGroup> inheritedContinuation;
        // Starts cascading (a child pushed with childAllowsCascade).
        bool allowsCascade = false;
    };

    // The status patch's debounce.
    static constexpr platform::Duration statusPatchDelay = std::chrono::milliseconds(80);
    // The completed-pool check looks at pools of at most this many photos.
    static constexpr std::size_t completedPoolLimit = 400;

    // The root level of the selected scope: its photos are the library's,
    // its axis the library's root axis, cascading on.
    static std::unique_ptr<BrowserLevelModel> makeRoot(Environment environment, std::string title,
                                                       QObject* parent = nullptr);
    // A level; parentLevel is the one that pushed it (its back action).
    BrowserLevelModel(Environment environment, Inputs inputs, BrowserLevelModel* parentLevel = nullptr,
                      QObject* parent = nullptr);
    ~BrowserLevelModel() override;

    // ---- Inputs.
    const Environment& environment() const { return m_env; }
    const sources::DedupAssetList& poolAssets() const { return *m_pool; }
    const std::shared_ptr<const sources::DedupAssetList>& sharedPoolAssets() const { return m_pool; }
    // The root follows the library's photos; below it, the pool keeps the
    // opened group's photos that the library still has.
    void setPoolAssets(sources::DedupAssetList assets);
    void dropPhotosGoneFromLibrary();
    int poolCount() const { return static_cast<int>(m_pool->size()); }
    const std::string& title() const { return m_inputs.title; }
    bool isRoot() const { return m_inputs.isRoot; }
    const std::optional<std::string>& pathKey() const { return m_inputs.pathKey; }
    const std::vector<review::StackQueueContinuationGroup>& inheritedContinuation() const
    {
        return m_inputs.inheritedContinuation;
    }
    ListOptions* options() const { return m_env.options; }
    BrowserLevelSource& library() const { return *m_env.library; }
    const std::shared_ptr<session::PelloquintSession>& session() const { return m_session; }
    decisions::ReviewDecisionStore& decisions() const;
    BrowserLevelModel* parentLevel() const { return m_parentLevel; }

    // ---- Structure.
    kit::BrowserRegroupAxis regroupAxis() const { return m_regroupAxis; }
    // The user picks an axis (axisDidChange on a change).
    void setRegroupAxis(kit::BrowserRegroupAxis axis);
    kit::BrowserRegroupAxis paintedAxis() const { return m_paintedAxis; }
    bool allowsCascade() const { return m_allowsCascade; }
    const std::vector<kit::BrowserAssetGroup>& structureGroups() const { return *m_structureGroups; }
    int structureGroupCount() const { return static_cast<int>(m_structureGroups->size()); }
    bool isLeafPool() const { return m_isLeafPool; }
    const std::string& leafGroupID() const { return m_leafGroupID; }
    bool isBuildingStructure() const { return m_isBuildingStructure; }
    bool waitingForFirstRows() const { return m_waitingForFirstRows; }
    std::int64_t structureGeneration() const { return m_structureGeneration; }
    // "first|last|count|axis|title|rootGroups" with "∅" for an empty pool.
    std::string structureTaskID() const;
    // "first|last|count|axis".
    std::string placeNamesTaskID() const;

    // ---- Rows.
    const std::vector<Row>& scanRowsBase() const { return *m_scanRowsBase; }
    const std::vector<Row>& allRows() const { return m_allRows; }
    int allRowCount() const { return static_cast<int>(m_allRows.size()); }
    // The rows shown: the row list's (one copy, not two).
    const std::vector<Row>& displayRows() const { return m_rowsModel->rows(); }
    const std::string& sectionTitle() const { return m_sectionTitleCache; }
    int singletonOverflow() const { return static_cast<int>(m_singletonOverflowCache); }
    std::optional<ui::CompletedPoolEmptyKind::Kind> completedEmptyKind() const { return m_completedEmptyCache; }
    int listEpoch() const { return m_listEpoch; }
    std::int64_t statusPatchGeneration() const { return m_statusPatchGeneration; }
    // Patches applied so far (for tests and the bench).
    std::int64_t appliedPatchCount() const { return m_appliedPatchCount; }
    // Overlays of the whole list so far, and overlays of the rows of changed
    // photos only (for tests and the bench).
    std::int64_t wholeOverlayCount() const { return m_wholeOverlayCount; }
    std::int64_t partialOverlayCount() const { return m_partialOverlayCount; }
    // Main-thread time of the last applied patch, from the worker's result to
    // the rows shown (the bench reads it).
    std::chrono::nanoseconds lastPatchApplyTime() const { return m_lastPatchApplyTime; }
    bool isStatusPatchPending() const { return m_patch != nullptr; }
    BrowserRowListModel* rowsModel() const { return m_rowsModel; }
    BrowserLevelDisplay* display() const { return m_display; }

    // ---- The pipeline.
    // Applies rows as a status patch built from the current groups would
    // (the bench and tests feed rows made elsewhere).
    void applyPatchRows(std::vector<Row> rows);
    // Replaces a pending patch: after 80 ms, or at the next turn of the
    // event loop when immediate; the rows are built on a worker.
    void scheduleStatusPatch(bool immediate);
    void applyDecisionOverlay();
    void resortRows();
    void recomputeDisplayCaches();
    std::optional<ui::CompletedPoolEmptyKind::Kind> computeCompletedEmptyKind(bool listIsEmpty) const;
    Q_INVOKABLE bool isAssetRanked(const QString& uri) const { return isAssetRanked(uri.toStdString()); }
    bool isAssetRanked(const std::string& uri) const;
    Q_INVOKABLE bool isKnownAsset(const QString& uri) const { return isKnownAsset(uri.toStdString()); }
    bool isKnownAsset(const std::string& uri) const;
    // Reactions of the level, also called by its view.
    Q_INVOKABLE void levelDidAppear();

    // ---- Activation and hand-off.
    // The keyboard's activate command on a row of the list.
    void activate(const Row& row);
    Q_INVOKABLE void activateRowID(const QString& rowID);
    void activateGroup(const Row& group, bool analyzeNow, bool treatAsAnalyze);
    // A click on a group row's button: analyse now when pending (2 or more
    // photos), treat as analyse in a leaf level or for a row of the whole pool.
    Q_INVOKABLE void activateGroupRowID(const QString& rowID);
    // A click on a stack or single-photo row: pushes its stack directly.
    Q_INVOKABLE void openStackRowID(const QString& rowID);
    bool rowSpansWholePool(const Row& row) const;
    Q_INVOKABLE bool rowSpansWholePool(const QString& rowID) const;
    // Opening the group analyses it rather than drilling in (the subtitle's
    // wording).
    Q_INVOKABLE bool treatsGroupActivationAsAnalyze(const QString& rowID) const;
    void push(const BrowserNavTarget& target);
    // Pops whatever is pushed (the review's end, a child's back action).
    Q_INVOKABLE void finishReviewQueue();
    const std::optional<BrowserNavTarget>& navTarget() const { return m_navTarget; }
    bool isPushed() const { return m_navTarget.has_value(); }
    QString navTargetKind() const;
    QString navTargetIdentity() const;
    BrowserLevelModel* childLevel() const { return m_childLevel; }
    review::ReviewHandOff* reviewHandOff() const { return m_reviewHandOff; }
    const std::optional<std::string>& lastPushedRowID() const { return m_lastPushedRowID; }
    std::vector<review::StackQueueContinuationGroup> continuationGroups(const std::string& afterRowID) const;
    std::vector<review::StackQueueItem> continuationItems(const review::StackQueueContinuationGroup& group) const;
    bool isStackItemDecided(const review::StackQueueItem& item) const;
    std::optional<kit::DuplicateStack> resolveStack(const review::StackQueueItem& item) const;
    std::optional<std::string> groupID(const Row& row) const;
    Q_INVOKABLE QString groupIDForRowID(const QString& rowID) const;
    void rescanGroup(const Row& row, const std::string& groupID);
    // The analyse action of a pending group row and the rescan action.
    Q_INVOKABLE void rescanRowID(const QString& rowID);
    // The row of allRows with the id, or null.
    const Row* rowWithID(const std::string& id) const;

    // ---- Place titles.
    // Retitles the location groups and their rows from the names the
    // place-name cache knows now; only titles change.
    void applyPlaceTitles();

    // ---- QML forms.
    QString titleText() const { return QString::fromStdString(m_inputs.title); }
    QString pathKeyText() const { return QString::fromStdString(m_inputs.pathKey.value_or(std::string())); }
    QString regroupAxisRaw() const;
    void setRegroupAxisRaw(const QString& raw);
    QString paintedAxisRaw() const;
    QString leafGroupIDText() const { return QString::fromStdString(m_leafGroupID); }
    QString sectionTitleText() const { return QString::fromStdString(m_sectionTitleCache); }
    QString completedEmptyKindRaw() const;
    QString lastPushedRowIDText() const { return QString::fromStdString(m_lastPushedRowID.value_or(std::string())); }

Q_SIGNALS:
    void poolChanged();
    void regroupAxisChanged();
    void paintedAxisChanged();
    void allowsCascadeChanged();
    void structureChanged();
    void isBuildingStructureChanged();
    void waitingForFirstRowsChanged();
    void allRowsChanged();
    void displayChanged();
    void listEpochChanged();
    void navTargetChanged();
    void lastPushedRowIDChanged();
    // A status patch reached the rows (scanRowsBase replaced).
    void statusPatchApplied();

private:
    struct PendingPatch;
    struct PatchInput;
    struct PatchResult;
    struct BaseRowIndex;
    // Where a row of scanRowsBase stands after the overlay: shown in allRows
    // (with the count it is sorted by) or left out.
    struct Placement {
        bool shown = false;
        std::int64_t recoverable = 0;
    };

    // Wiring (browserlevelmodel.cpp).
    void connectSources();
    void whenNothingPushed(const std::function<void()>& update);
    void axisDidChange();
    void rootGroupsDidChange();
    void scanProgressDidChange();
    // The groups the session scans changed (the axis chosen again): which
    // snapshots add up changes, and no count tells of it.
    void workOrderMayHaveChanged();
    void navTargetDidChange();
    void listFilterDidChange();
    void showCompletedDidChange();
    void sortOrderDidChange();
    void storeDidChange();
    // The store's change of some photos (or of all).
    void photosDidChange(const decisions::ReviewDecisionStore::ChangedPhotos& changes);
    void setNavTarget(std::optional<BrowserNavTarget> target);
    // A destination that is closed: its tasks and reactions stop at once,
    // the object goes at the next turn of the event loop.
    void retire();
    void makeDestination();
    void dropDestination();
    void setIsBuildingStructure(bool value);
    void setWaitingForFirstRows(bool value);
    void setPaintedAxis(kit::BrowserRegroupAxis axis);
    void setAllowsCascade(bool value);

    // Structure (browserlevelmodelstructure.cpp).
    void restartTasksIfNeeded();
    QCoro::Task<> runStructureTask(std::stop_token stop);
    QCoro::Task<> rebuildStructure();
    QCoro::Task<> resolvePlaceNamesIfNeeded(std::stop_token stop);
    void adoptRootGroups(std::shared_ptr<const std::vector<kit::BrowserAssetGroup>> groups);
    struct Partition;
    void applyPartition(Partition partition);
    void applyLeafStructure(kit::BrowserAssetGroup group, std::string poolGroupID);
    void setStructureGroups(std::vector<kit::BrowserAssetGroup> groups);
    void startRegroup(std::int64_t generation);
    void endBuildingForEmptyRoot();
    void resolveGroupTitles();
    void ensureAxisPartition();

    // Pipeline (browserlevelmodelpipeline.cpp).
    void startPatchWork(std::int64_t generation);
    // `overlayInput`: a copy of the rows the overlay may consume (made on
    // the worker); none: the overlay copies scanRowsBase.
    void takePatchResult(std::int64_t generation, std::shared_ptr<PatchResult> result);
    void applyStatusPatch(std::int64_t generation, std::shared_ptr<PatchResult> result);
    void overlay(std::optional<std::vector<Row>> input);
    // A row the overlay looks at again: its place in scanRowsBase (-1: a row
    // that is gone), the row as it was overlaid last (for where it stands in
    // allRows; null when new) and its placement then.
    struct Touched {
        std::int64_t row = -1;
        const Row* was = nullptr;
        Placement placement;
    };
    // The overlay of these rows only: allRows and the rows shown change
    // where they stand.
    void overlayTouched(std::vector<Touched> touched);
    // The rows of scanRowsBase holding the photos the store and the
    // session named since the last overlay (sorted, each once); the names
    // are taken.
    std::vector<std::uint32_t> takeChangedPhotoRows();
    // Those rows overlaid again.
    void overlayChangedPhotos();
    bool canOverlayRows() const;
    LevelStackIndex& stackIndex();
    BrowserDecisionOverlay::StackOverlaps stackOverlaps();
    // Frees a large row list off the main thread.
    static void discardRows(std::vector<Row>&& rows);
    void queueOverlay();
    void queuePhotoOverlay();
    // Shows the rows with the caches: moved into the row list, or diffed
    // against it in place.
    void publishDisplay(std::vector<Row>&& rows);
    void publishDisplay(const std::vector<Row>& rows);
    void displayPublished();
    // The caches of the rows shown (section title, the empty list's reason,
    // the coach) without showing them anew.
    void refreshDisplayCaches(const std::vector<Row>& shown);
    std::int64_t unreadableFileCount() const;

    Environment m_env;
    Inputs m_inputs;
    // The pool, shared with the workers (m_inputs.poolAssets stays empty).
    std::shared_ptr<const sources::DedupAssetList> m_pool;
    QPointer<BrowserLevelModel> m_parentLevel;
    std::shared_ptr<session::PelloquintSession> m_session;
    platform::Clock* m_clock;

    // View state, in the order of the level's description.
    kit::BrowserRegroupAxis m_regroupAxis = kit::BrowserRegroupAxis::kitDefault;
    bool m_allowsCascade = false;
    kit::BrowserRegroupAxis m_paintedAxis = kit::BrowserRegroupAxis::kitDefault;
    // Shared with the workers of the patch: never changed in place.
    std::shared_ptr<const std::vector<kit::BrowserAssetGroup>> m_structureGroups;
    // The bucket of each group below the root whose id is its photos' id.
    std::unordered_map<std::string, std::string> m_bucketKeys;
    bool m_isLeafPool = false;
    std::string m_leafGroupID;
    std::vector<Row> m_allRows;
    // Shared with the worker of the next patch, which tells which rows it
    // changed; never changed in place.
    std::shared_ptr<const std::vector<Row>> m_scanRowsBase;
    bool m_isBuildingStructure = false;
    bool m_waitingForFirstRows = false;
    std::int64_t m_structureGeneration = 0;
    std::optional<BrowserNavTarget> m_navTarget;
    std::optional<std::string> m_lastPushedRowID;
    std::int64_t m_statusPatchGeneration = 0;
    std::unique_ptr<PendingPatch> m_patch;
    // The session's work order the last scheduled patch was made with.
    std::vector<std::string> m_patchOrder;
    std::string m_sectionTitleCache;
    std::int64_t m_singletonOverflowCache = 0;
    std::optional<ui::CompletedPoolEmptyKind::Kind> m_completedEmptyCache;
    int m_listEpoch = 0;

    // Tasks keyed by identity.
    std::string m_structureTaskID;
    std::string m_placeNamesTaskID;
    platform::TaskHandle m_structureTask;
    platform::TaskHandle m_placeNamesTask;
    platform::TaskHandle m_titleTask;
    bool m_titleTaskTrailing = false;

    // The destination of the pushed target (children of this object).
    BrowserLevelModel* m_childLevel = nullptr;
    review::ReviewHandOff* m_reviewHandOff = nullptr;
    // Raised by every push and pop: the second half of a re-push runs only
    // while it is unchanged.
    std::uint64_t m_pushToken = 0;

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
    // The rows shown are allRows itself (no filter, no cap, nothing pushed).
    bool m_displayIsAllRows = false;
    std::int64_t m_wholeOverlayCount = 0;
    std::int64_t m_partialOverlayCount = 0;

    // Stacks of the published plans by member set, for resolveStack.
    std::unique_ptr<ui::browser::PlanStackIndex> m_planStacks;
    bool m_retired = false;
    // At the root after an axis change: the library's groups are still the
    // old axis' until it publishes again.
    bool m_rootGroupsStale = false;
    std::vector<QMetaObject::Connection> m_connections;

    std::int64_t m_appliedPatchCount = 0;
    // Photos of the pool that do not decode, as the last patch counted them.
    std::int64_t m_unreadablePhotos = 0;
    std::chrono::nanoseconds m_lastPatchApplyTime{0};
    BrowserRowListModel* m_rowsModel = nullptr;
    // A child of this object.
    BrowserLevelDisplay* m_display = nullptr;
};

} // namespace pq::ui::list
