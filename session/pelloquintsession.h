// The coordinator of one photo source's scanning and analysis: the queue of
// groups to scan, their published snapshots, the review decisions, the dedup
// result cache and the library catalog of the source, the power budget and
// the last commit of rejects. Every screen observes it.
//
// Threads: the session lives on the main thread; every property is read and
// written there and every operation runs there. It is owned through the
// shared pointer make() returns; when the last owner lets go on another
// thread, it is destroyed on the main thread. Its tasks hold it weakly until
// their body begins (startTask), never by a raw pointer across a suspension.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include "decisions/photoscloudidentitysnapshot.h"
#include "kit/browsergrouping.h"
#include "kit/reviewplan.h"
#include "platform/core/clock.h"
#include "platform/core/maintask.h"
#include "session/groupscansnapshot.h"
#include "session/imagesource.h"
#include "session/powerbudget.h"
#include "session/scanpowerpreference.h"
#include "sources/contracts/photoscommitresult.h"
#include "storage/dedup/dedupcacheenvelope.h"

namespace pq::platform {
class DefaultsStore;
class PowerMonitor;
} // namespace pq::platform

namespace pq::sources {
class PhotoSourceCatalog;
} // namespace pq::sources

namespace pq::storage {
class LibrarySQLiteStore;
class DualDedupResultStore;
class UbiquitousCacheMonitor;
} // namespace pq::storage

namespace pq::stats {
class CleanupStatsStore;
class DeletedPersonStatsStore;
} // namespace pq::stats

namespace pq::decisions {
class ReviewDecisionStore;
class ReviewDecisionPersistence;
} // namespace pq::decisions

namespace pq::session {

using GroupScanMap = std::unordered_map<std::string, GroupScanSnapshot>;

// What the session uses of the platform; tests pass their own.
struct SessionEnvironment {
    // DefaultsStore::standard() when none.
    platform::DefaultsStore* defaults = nullptr;
    // A SystemPowerMonitor of the session's own when none.
    platform::PowerMonitor* power = nullptr;
    // Clock::system() when none.
    platform::Clock* clock = nullptr;
    // The application's shared monitor of the cloud container when none.
    storage::UbiquitousCacheMonitor* containerMonitor = nullptr;
    // The photo library's local-to-cloud identifier call; none: no photo
    // has a cloud identifier (folder photos, or no library).
    decisions::PhotosCloudIdentitySnapshot::CloudIdentifierLookup cloudIdentifierLookup;
};

class PelloquintSession final : public QObject, public std::enable_shared_from_this<PelloquintSession> {
    Q_OBJECT
    Q_PROPERTY(pq::session::PelloquintSession::Phase phase READ phase NOTIFY phaseChanged FINAL)
    Q_PROPERTY(std::optional<pq::kit::ReviewPlan> plan READ plan NOTIFY planChanged FINAL)
    Q_PROPERTY(qint64 analyzedCount READ analyzedCount NOTIFY analyzedCountChanged FINAL)
    Q_PROPERTY(QString scopeTitle READ scopeTitle NOTIFY scopeTitleChanged FINAL)
    Q_PROPERTY(std::optional<pq::destinations::PhotosCommitResult> lastCommit READ lastCommit NOTIFY lastCommitChanged FINAL)
    Q_PROPERTY(bool isCommitting READ isCommitting NOTIFY isCommittingChanged FINAL)
    Q_PROPERTY(std::optional<QString> commitError READ commitError NOTIFY commitErrorChanged FINAL)
    Q_PROPERTY(pq::session::GroupScanMap groupScans READ groupScans NOTIFY groupScansChanged FINAL)
    Q_PROPERTY(qint64 scanFinishedCount READ scanFinishedCount NOTIFY scanFinishedCountChanged FINAL)
    Q_PROPERTY(qint64 scanTotalCount READ scanTotalCount NOTIFY scanTotalCountChanged FINAL)
    Q_PROPERTY(bool isScanning READ isScanning NOTIFY isScanningChanged FINAL)
    Q_PROPERTY(bool isIntentScanning READ isIntentScanning NOTIFY isIntentScanningChanged FINAL)
    Q_PROPERTY(std::optional<QString> intentScanGroupID READ intentScanGroupID NOTIFY intentScanGroupIDChanged FINAL)
    Q_PROPERTY(std::optional<QString> intentScanTitle READ intentScanTitle NOTIFY intentScanTitleChanged FINAL)
    Q_PROPERTY(std::optional<pq::session::PelloquintSession::LeafScanProgress> leafScanProgress READ leafScanProgress NOTIFY leafScanProgressChanged FINAL)
    Q_PROPERTY(bool isPaused READ isPaused NOTIFY isPausedChanged FINAL)
    Q_PROPERTY(bool canResumeBackgroundScan READ canResumeBackgroundScan NOTIFY canResumeBackgroundScanChanged FINAL)
    Q_PROPERTY(qint64 groupsWithStacksCount READ groupsWithStacksCount NOTIFY groupsWithStacksCountChanged FINAL)
    Q_PROPERTY(qint64 startupPrefixTerminalCount READ startupPrefixTerminalCount NOTIFY startupPrefixTerminalCountChanged FINAL)
    Q_PROPERTY(pq::session::PowerBudget powerBudget READ powerBudget NOTIFY powerBudgetChanged FINAL)
    Q_PROPERTY(qint64 cacheHydratedCount READ cacheHydratedCount NOTIFY cacheHydratedCountChanged FINAL)
    Q_PROPERTY(pq::session::ScanPowerPreference scanPowerPreference READ scanPowerPreference NOTIFY scanPowerPreferenceChanged FINAL)

public:
    // State of the active group, or of the session as a whole.
    class Phase {
    public:
        // In declared order.
        enum class Kind { analyzing, failed, idle, grouping, ready };

        Phase() = default; // idle
        static Phase analyzing(std::int64_t done, std::int64_t total);
        static Phase failed(QString message);
        static Phase idle() { return Phase(Kind::idle); }
        static Phase grouping() { return Phase(Kind::grouping); }
        static Phase ready() { return Phase(Kind::ready); }

        Kind kind() const { return m_kind; }
        std::int64_t done() const { return m_done; }
        std::int64_t total() const { return m_total; }
        const QString& message() const { return m_message; }

        bool operator==(const Phase&) const = default;

    private:
        explicit Phase(Kind kind) : m_kind(kind) {}

        Kind m_kind = Kind::idle;
        std::int64_t m_done = 0;
        std::int64_t m_total = 0;
        QString m_message;
    };

    // Live progress of the group being analysed.
    struct LeafScanProgress {
        QString groupID;
        QString title;
        std::int64_t done = 0;
        std::int64_t total = 0;
        // The images are analysed and the stacks are being built.
        bool isFindingStacks = false;
        bool operator==(const LeafScanProgress&) const = default;
    };

    using Environment = SessionEnvironment;

    // Never fails: a store that cannot be made stays absent for the life of
    // the session.
    static std::shared_ptr<PelloquintSession> make(QString cacheSourceId,
                                                   std::shared_ptr<sources::PhotoSourceCatalog> photoSourceCatalog,
                                                   Environment environment = {});
    ~PelloquintSession() override;

    // ---- Published properties: each assignment notifies, changed or not.
    const Phase& phase() const { return m_phase; }
    void setPhase(Phase value);
    const std::optional<kit::ReviewPlan>& plan() const { return m_plan; }
    void setPlan(std::optional<kit::ReviewPlan> value);
    qint64 analyzedCount() const { return m_analyzedCount; }
    void setAnalyzedCount(qint64 value);
    const QString& scopeTitle() const { return m_scopeTitle; }
    void setScopeTitle(QString value);
    const std::optional<destinations::PhotosCommitResult>& lastCommit() const { return m_lastCommit; }
    void setLastCommit(std::optional<destinations::PhotosCommitResult> value);
    bool isCommitting() const { return m_isCommitting; }
    void setIsCommitting(bool value);
    const std::optional<QString>& commitError() const { return m_commitError; }
    void setCommitError(std::optional<QString> value);
    const GroupScanMap& groupScans() const { return m_groupScans; }
    void setGroupScans(GroupScanMap value);
    qint64 scanFinishedCount() const { return m_scanFinishedCount; }
    void setScanFinishedCount(qint64 value);
    qint64 scanTotalCount() const { return m_scanTotalCount; }
    void setScanTotalCount(qint64 value);
    bool isScanning() const { return m_isScanning; }
    void setIsScanning(bool value);
    bool isIntentScanning() const { return m_isIntentScanning; }
    void setIsIntentScanning(bool value);
    const std::optional<QString>& intentScanGroupID() const { return m_intentScanGroupID; }
    void setIntentScanGroupID(std::optional<QString> value);
    const std::optional<QString>& intentScanTitle() const { return m_intentScanTitle; }
    void setIntentScanTitle(std::optional<QString> value);
    const std::optional<LeafScanProgress>& leafScanProgress() const { return m_leafScanProgress; }
    void setLeafScanProgress(std::optional<LeafScanProgress> value);
    bool isPaused() const { return m_isPaused; }
    void setIsPaused(bool value);
    bool canResumeBackgroundScan() const { return m_canResumeBackgroundScan; }
    void setCanResumeBackgroundScan(bool value);
    qint64 groupsWithStacksCount() const { return m_groupsWithStacksCount; }
    void setGroupsWithStacksCount(qint64 value);
    qint64 startupPrefixTerminalCount() const { return m_startupPrefixTerminalCount; }
    void setStartupPrefixTerminalCount(qint64 value);
    PowerBudget powerBudget() const { return m_powerBudget; }
    void setPowerBudget(PowerBudget value);
    qint64 cacheHydratedCount() const { return m_cacheHydratedCount; }
    void setCacheHydratedCount(qint64 value);
    ScanPowerPreference scanPowerPreference() const { return m_scanPowerPreference; }

    // ---- Power.
    // The budget for the present preference and power state; only computes.
    PowerBudget currentPowerBudget() const;
    // Stores and persists a different preference and recomputes the budget;
    // the present value changes nothing.
    void setScanPowerPreference(ScanPowerPreference preference);
    // The monitor whose change signal tells the owner to recompute the budget.
    platform::PowerMonitor& powerMonitor() const { return *m_power; }

    // ---- Review decisions on disk.
    // Once the browser has loaded the photos: their cloud identifiers are
    // asked for, and the first call loads the persisted decisions.
    QCoro::Task<> hydrateDecisions(sources::DedupAssetList assets);
    // Another machine changed the decisions file, or the application is
    // active again: loads and merges, with the photos of the last hydration.
    // Nothing before the first hydration.
    QCoro::Task<> reloadDecisions();
    // The application leaves the foreground, or a commit finished: the
    // decisions are written now.
    void flushDecisions();
    // Quitting: returns once the decisions are written.
    void finishDecisionsBeforeExit();

    // ---- What construction made.
    const QString& cacheSourceId() const { return m_cacheSourceId; }
    const std::shared_ptr<sources::PhotoSourceCatalog>& photoSourceCatalog() const { return m_photoSourceCatalog; }
    storage::LibrarySQLiteStore* catalogStore() const { return m_catalogStore.get(); }
    storage::DualDedupResultStore* resultStore() const { return m_resultStore.get(); }
    decisions::ReviewDecisionStore* decisions() const { return m_decisions.get(); }
    // Loads and saves the decisions; absent with the decision store.
    decisions::ReviewDecisionPersistence* decisionPersistence() const { return m_decisionPersistence.get(); }
    bool cacheStoreAvailable() const { return m_cacheStoreAvailable; }
    bool didStartDualMonitor() const { return m_didStartDualMonitor; }
    storage::UbiquitousCacheMonitor& containerMonitor() const { return *m_containerMonitor; }
    const GroupScanMap& scanStorage() const { return m_scanStorage; }
    std::int64_t scanGeneration() const { return m_scanGeneration; }
    platform::Clock& clock() const { return *m_clock; }

    // Starts `body` from the main thread's event loop with the session held
    // strongly for as long as the body runs. Until the body begins the task
    // holds the session weakly: when the session is gone by then, or the task
    // was cancelled, the body never runs.
    template <class Body> // (std::shared_ptr<PelloquintSession>, std::stop_token) -> QCoro::Task<>
    platform::TaskHandle startTask(Body body, const char* what = "session task")
    {
        std::weak_ptr<PelloquintSession> weak = weak_from_this();
        return platform::startOnMainThread(
            [weak = std::move(weak), body = std::move(body)](std::stop_token stop) {
                return runHolding(weak, body, std::move(stop));
            },
            what);
    }

    // ---- Scan queue (main thread).
    // One queued group.
    struct GroupWorkItem {
        std::string id;
        sources::DedupAssetList assets;
        QString title;
        kit::Date start;
        kit::Date end;
    };

    // Leaves of at least two photos, newest end date first, ties in tree order.
    static std::vector<const kit::AssetClusterNode*> scannableLeaves(const kit::AssetClusterNode& tree);
    // A newly loaded scope: drops the old queue and starts the background scan.
    void beginScope(const kit::AssetClusterNode& tree, QString title, std::optional<std::string> cacheScopeHint);
    // The same scope grouped anew: finished groups keep their results.
    void regroupScope(const kit::AssetClusterNode& tree, QString title, std::optional<std::string> cacheScopeHint);
    void resetScan();
    void cancelIntentScan(bool requeue);
    // The group list's Stop.
    void pauseBackgroundScan();
    // The group list's Continue: lifts the startup cap and scans on.
    void continueBackgroundScan();
    void markPendingGroupsDeferred(std::int64_t generation);
    void publishGroupScansThrottled(bool force);
    void recomputeScanFlags();
    void updateIdlePhase();
    void startBackgroundScanTask(std::int64_t generation, bool hydrateFirst);
    void buildWorkItems(const std::vector<const kit::AssetClusterNode*>& leaves, bool merge);
    void updateScanCounters();
    const std::vector<std::string>& workOrder() const { return m_workOrder; }
    const std::unordered_map<std::string, GroupWorkItem>& workByID() const { return m_workByID; }
    bool ignoresStartupCap() const { return m_ignoreStartupCap; }
    const std::optional<std::string>& cacheScopeHint() const { return m_cacheScopeHint; }
    const std::optional<std::string>& activeGroupID() const { return m_activeGroupID; }
    // The running background scan task, if any.
    const platform::TaskHandle* scanTask() const { return m_scanTask ? &*m_scanTask : nullptr; }
    void setActiveGroupID(std::optional<std::string> id) { m_activeGroupID = std::move(id); }

    // ---- Groups the browser shows (main thread; scanregistration.cpp).
    // One group handed over by the browser: the same five values as a work item.
    using ScanGroupRegistration = GroupWorkItem;
    // Replaces the queue by the browser's groups, in the order shown; finished
    // groups keep their results, and the background scan is started,
    // restarted, stopped or left paused.
    void setScanGroups(std::vector<ScanGroupRegistration> groups, QString title,
                       std::optional<std::string> cacheScopeHint);
    // Appends one group the list shows to the queue; never starts a scan.
    void enqueueScanGroup(std::string id, sources::DedupAssetList assets, QString title);
    // Whether the background scan would take the group up by itself.
    bool isAutoScannable(const std::string& id) const;

    // ---- Scans the user asks for (main thread; intentscan.cpp).
    // Opening or analysing a group now (rescan false), or its rescan action.
    void requestIntentScan(const std::string& groupID, bool rescan);
    // The user opens a group: it and the queued groups it contains move to
    // the front and are analysed now, one after the other.
    void prioritizeGroup(const std::vector<std::string>& memberURIs, std::optional<std::string> groupID);
    // The next pending group of the user's list, when `generation` is current
    // and no intent scan runs.
    void resumePriorityScan(std::int64_t generation);
    struct ScanCounts {
        std::int64_t done = 0;
        std::int64_t total = 0;
        bool operator==(const ScanCounts&) const = default;
    };
    struct BackgroundAnalysis {
        QString title;
        std::int64_t done = 0;
        std::int64_t total = 0;
        bool operator==(const BackgroundAnalysis&) const = default;
    };
    // The intent group's counts while it is being analysed.
    std::optional<ScanCounts> intentScanProgress() const;
    // The first queued group being analysed, whoever analyses it.
    std::optional<BackgroundAnalysis> activeBackgroundAnalysis() const;
    // The working snapshot of a group, else its published one.
    std::optional<GroupScanSnapshot> scanSnapshot(const std::string& groupID) const;
    const std::vector<std::string>& userPriorityIDs() const { return m_userPriorityIDs; }
    // The running intent scan task, if any.
    const platform::TaskHandle* intentTask() const { return m_intentTask ? &*m_intentTask : nullptr; }

    // ---- Background scan (main thread).
    // Finished groups among the first backgroundScanStartupCap of the queue.
    std::int64_t terminalCountInStartupPrefix() const;
    // `loopSerial` is the serial its start took: a loop that has been replaced
    // by a newer one leaves the flags alone.
    QCoro::Task<> runBackgroundScan(std::int64_t generation, std::stop_token stop, std::uint64_t loopSerial);
    // Restores pending groups from the dedup cache, else from the catalog's
    // stacks; only for `generation`.
    QCoro::Task<> hydrateFromCacheIfNeeded(std::int64_t generation);

    // ---- Dedup cache front (main thread; dedupcachefront.cpp).
    // Reads the stored envelope once (again with `force`, merging it into the
    // one in memory); a foreign or unreadable one is replaced by a fresh one.
    QCoro::Task<> loadCacheEnvelopeIfNeeded(bool force = false);
    // A group just analysed: into the envelope, saved after the debounce,
    // and its stacks into the catalog.
    void recordGroupInCache(const std::string& groupID);
    void scheduleCacheSave();
    QCoro::Task<> saveCacheNow();
    // The cloud copies attached and the decisions given the cloud identity.
    QCoro::Task<> attachCloud(sources::DedupAssetList assets);
    // Another machine changed the mirrored files: decisions and cache are
    // read again and the groups restored. None: the last attach's assets.
    QCoro::Task<> reloadFromRemote(std::optional<sources::DedupAssetList> assets = std::nullopt);
    // Mirrors the active group's snapshot into `plan` and `phase`.
    void applyPlan(const GroupScanSnapshot& snapshot);
    const std::optional<storage::DedupCacheEnvelope>& cacheEnvelope() const { return m_cacheEnvelope; }
    bool cacheLoaded() const { return m_cacheLoaded; }
    const platform::TaskHandle* cacheSaveTask() const { return m_cacheSaveTask ? &*m_cacheSaveTask : nullptr; }
    const decisions::PhotosCloudIdentitySnapshot& cloudIdentity() const { return m_cloudIdentity; }
    void setCloudIdentity(decisions::PhotosCloudIdentitySnapshot identity) { m_cloudIdentity = std::move(identity); }

    // ---- Commit of staged rejects (main thread; commit.cpp).
    // The statistics stores a commit records into; the shared ones when unset.
    struct CommitServices {
        stats::CleanupStatsStore* cleanupStats = nullptr;
        stats::DeletedPersonStatsStore* deletedPersons = nullptr;
    };
    void setCommitServices(CommitServices services) { m_commitServices = services; }
    // The staged rejects (the decision store's pending ones when none are
    // given), source by source through each reject destination. A call while
    // a commit runs is refused: nothing happens and nothing is returned.
    QCoro::Task<std::optional<destinations::PhotosCommitResult>>
    commitRejects(std::optional<sources::DedupAssetList> assets = std::nullopt);
    // Drops the committed photos from the cache, the groups and the queue;
    // every group that held one is analysed again.
    QCoro::Task<> pruneCommittedAssets(std::vector<std::string> uris);
    // Keyed by type id, input order kept; a photo listed twice counts once.
    static std::map<std::string, sources::DedupAssetList> groupRejectsBySource(const sources::DedupAssetList& assets);

    // ---- Group analysis (main thread).
    // Brings every photo of the group to a current record, builds its plan
    // and publishes progress and result; ends early when `stop` is requested
    // or the generation is outdated.
    QCoro::Task<> analyzeGroup(GroupWorkItem item, std::int64_t generation, std::stop_token stop = {});
    // Where the analysis gets its images; folder files decoded by default.
    void setImageSource(ImageSource source) { m_imageSource = std::move(source); }
    const ImageSource& imageSource() const { return m_imageSource; }
    // Hands the leaf progress of a finished or interrupted group on to another
    // group being analysed, or clears it (intentscan.cpp).
    void clearLeafProgress(const std::string& groupID);
    // Groups whose last analysis passed over a photo that gave no image: not
    // final for the caches, so a later scan tries the photo again.
    bool hasMissingImages(const std::string& groupID) const { return m_groupsMissingImages.count(groupID) > 0; }
    std::int64_t groupsSinceImagePurge() const { return m_groupsSinceImagePurge; }

    // ---- Catalog front (main thread; without a catalog each does nothing).
    // Attaches stored records to the photos without a current one, then
    // keeps the live ratings.
    QCoro::Task<> loadImageInfo(sources::DedupAssetList assets);
    QCoro::Task<> syncLiveDecisions(sources::DedupAssetList assets);
    QCoro::Task<> indexAssets(sources::DedupAssetList assets);
    QCoro::Task<> saveAxisGroups(std::string parentKey, kit::BrowserRegroupAxis axis,
                                 std::vector<kit::BrowserAssetGroup> groups);
    QCoro::Task<std::vector<kit::BrowserAssetGroup>> loadAxisGroups(std::string parentKey, kit::BrowserRegroupAxis axis);
    QCoro::Task<> rebuildAxisIndex(sources::DedupAssetList assets, std::string parentKey);
    QCoro::Task<> removeAssetsFromCatalog(std::vector<std::string> uris);
    QCoro::Task<std::optional<kit::ReviewPlan>> loadCatalogStacks(sources::DedupAssetList assets);
    QCoro::Task<> persistStacks(GroupScanSnapshot snapshot);

Q_SIGNALS:
    void phaseChanged();
    void planChanged();
    void analyzedCountChanged();
    void scopeTitleChanged();
    void lastCommitChanged();
    void isCommittingChanged();
    void commitErrorChanged();
    void groupScansChanged();
    void scanFinishedCountChanged();
    void scanTotalCountChanged();
    void isScanningChanged();
    void isIntentScanningChanged();
    void intentScanGroupIDChanged();
    void intentScanTitleChanged();
    void leafScanProgressChanged();
    void isPausedChanged();
    void canResumeBackgroundScanChanged();
    void groupsWithStacksCountChanged();
    void startupPrefixTerminalCountChanged();
    void powerBudgetChanged();
    void cacheHydratedCountChanged();
    void scanPowerPreferenceChanged();

private:
    struct Passkey {};

public:
    PelloquintSession(Passkey, QString cacheSourceId, std::shared_ptr<sources::PhotoSourceCatalog> photoSourceCatalog,
                      Environment environment);

private:
    template <class Body>
    static QCoro::Task<> runHolding(std::weak_ptr<PelloquintSession> weak, Body body, std::stop_token stop)
    {
        std::shared_ptr<PelloquintSession> self = weak.lock();
        if (!self || stop.stop_requested())
            co_return;
        co_await body(std::move(self), std::move(stop));
    }

    void setScanPowerPreferenceValue(ScanPowerPreference value);
    // The working snapshot of a group, else its published one, else null.
    const GroupScanSnapshot* workingSnapshot(const std::string& id) const;
    // The loop's exits; each leaves the flags alone when a newer loop runs.
    void takeCapExit(std::int64_t generation, std::uint64_t loopSerial);
    void takeCancelExit(std::int64_t generation, std::uint64_t loopSerial);
    void makeStores();
    // A request's intent scan: the start delay, a rescan's stack deletion,
    // the analysis and the hand-over to the user's next group.
    struct IntentRequest {
        GroupWorkItem item;
        std::set<std::string> uris;
        bool rescan = false;
        std::int64_t generation = 0;
        std::uint64_t serial = 0;
    };
    static QCoro::Task<> runIntentScan(std::shared_ptr<PelloquintSession> self, std::stop_token stop,
                                       IntentRequest request);
    // The snapshot of a new or re-registered group: deferred, no plan.
    // The group's snapshot in that phase, with the item's title, dates and photos.
    static GroupScanSnapshot snapshotOf(const GroupWorkItem& item, GroupScanPhase phase,
                                        std::optional<kit::ReviewPlan> plan = std::nullopt);
    void startHydrationFollowUp(std::int64_t generation, bool thenCount);
    void startDualMonitorIfNeeded();
    void installRemoteChangeHandler();

    // Published, in declaration order.
    Phase m_phase;
    std::optional<kit::ReviewPlan> m_plan;
    qint64 m_analyzedCount = 0;
    QString m_scopeTitle;
    std::optional<destinations::PhotosCommitResult> m_lastCommit;
    bool m_isCommitting = false;
    std::optional<QString> m_commitError;
    GroupScanMap m_groupScans;
    GroupScanMap m_scanStorage;
    qint64 m_scanFinishedCount = 0;
    qint64 m_scanTotalCount = 0;
    bool m_isScanning = false;
    bool m_isIntentScanning = false;
    std::optional<QString> m_intentScanGroupID;
    std::optional<QString> m_intentScanTitle;
    std::optional<LeafScanProgress> m_leafScanProgress;
    bool m_isPaused = false;
    bool m_canResumeBackgroundScan = false;
    qint64 m_groupsWithStacksCount = 0;
    qint64 m_startupPrefixTerminalCount = 0;
    PowerBudget m_powerBudget = PowerBudget::unlimited;
    qint64 m_cacheHydratedCount = 0;
    ScanPowerPreference m_scanPowerPreference = ScanPowerPreference::conserveBattery;

    // The platform.
    platform::DefaultsStore* m_defaults = nullptr;
    std::unique_ptr<platform::PowerMonitor> m_ownPower;
    platform::PowerMonitor* m_power = nullptr;
    platform::Clock* m_clock = nullptr;
    storage::UbiquitousCacheMonitor* m_containerMonitor = nullptr;

    // Not published.
    // Owned, never replaced; absent until the decision store is built.
    std::shared_ptr<decisions::ReviewDecisionStore> m_decisions;
    std::shared_ptr<decisions::ReviewDecisionPersistence> m_decisionPersistence;
    decisions::PhotosCloudIdentitySnapshot::CloudIdentifierLookup m_cloudIdentifierLookup;
    std::optional<platform::TaskHandle> m_scanTask;
    std::optional<platform::TaskHandle> m_intentTask;
    std::int64_t m_scanGeneration = 0;
    std::optional<std::string> m_activeGroupID;
    bool m_ignoreStartupCap = false;
    std::vector<std::string> m_userPriorityIDs;
    std::optional<platform::Instant> m_lastUIPublish;
    static constexpr platform::Duration uiPublishMinInterval = std::chrono::milliseconds(750);
    std::optional<platform::Instant> m_lastLeafProgressPublish;
    static constexpr platform::Duration leafProgressMinInterval = std::chrono::milliseconds(200);
    std::int64_t m_groupsSinceImagePurge = 0;
    static constexpr std::int64_t imagePurgeEveryNGroups = 3;
    const QString m_cacheSourceId;
    std::shared_ptr<storage::DualDedupResultStore> m_resultStore;
    std::optional<storage::DedupCacheEnvelope> m_cacheEnvelope;
    bool m_cacheLoaded = false;
    std::optional<std::string> m_cacheScopeHint;
    std::optional<platform::TaskHandle> m_cacheSaveTask;
    static constexpr platform::Duration cacheSaveDebounce = std::chrono::milliseconds(500);
    decisions::PhotosCloudIdentitySnapshot m_cloudIdentity = decisions::PhotosCloudIdentitySnapshot::empty();
    sources::DedupAssetList m_lastHydrateAssets;
    bool m_didStartDualMonitor = false;
    std::unique_ptr<storage::LibrarySQLiteStore> m_catalogStore;
    const std::shared_ptr<sources::PhotoSourceCatalog> m_photoSourceCatalog;
    bool m_cacheStoreAvailable = false;
    std::unordered_map<std::string, GroupWorkItem> m_workByID;
    std::vector<std::string> m_workOrder;
    std::unordered_map<std::string, platform::Instant> m_lastIntentScanStarted;
    static constexpr platform::Duration rescanGuard = std::chrono::milliseconds(800);
    static constexpr platform::Duration intentStartDelay = std::chrono::milliseconds(16);
    // Each intent scan takes the next serial: only the latest one clears the
    // intent state at its end, even when an older one was for the same group.
    std::uint64_t m_intentSerial = 0;
    // Each loop start takes the next serial; a loop winding down after Stop
    // leaves the flags to the loop that replaced it.
    std::uint64_t m_loopSerial = 0;
    // The group the loop of that serial is analysing: a loop replaced by a
    // newer one stops without finishing it, so the group is handed back.
    std::optional<std::pair<std::uint64_t, std::string>> m_loopGroup;
    ImageSource m_imageSource = ImageSource::folderFiles();
    std::unordered_set<std::string> m_groupsMissingImages;
    CommitServices m_commitServices;
};

} // namespace pq::session

Q_DECLARE_METATYPE(pq::session::PelloquintSession::Phase)
Q_DECLARE_METATYPE(pq::session::PelloquintSession::LeafScanProgress)
