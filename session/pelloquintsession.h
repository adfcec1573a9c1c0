// The coordinator of one photo source's scanning and analysis: the one
// object every screen holds and observes. It composes the parts and keeps
// the published properties and operations the screens use:
//
//   ScanQueue          the order, work items and snapshots of the groups
//   ScanRunner         when to scan: background loop, intent scans, Stop,
//                      Continue, generations; the scan flags and leaf progress
//   ScanFront          the scan as the screens see it: counters, flags,
//                      power preference and budget, and the list's controls
//   CatalogFront       the source's library catalog (catalog())
//   DedupCacheFront    the source's dedup result cache (dedupCache())
//   DecisionFront      the review decisions, their files and the photos'
//                      cloud identity (decisions())
//   CommitCoordinator  the commit of staged rejects and its outcome (commits())
//
// The screens use the parts directly. The session keeps itself: the scopes
// and the queue, the group analysis, the restore of groups from the caches,
// and the publication of the groups' snapshots.
//
// Publication: `groupScans` is a GroupScanMap, a shared immutable value made
// once per publication (copying it is one pointer copy). Each publication
// sends `groupScansChanged()` and then `groupScanSnapshotsChanged(changes)`,
// which names exactly the groups whose snapshot was stored anew or dropped
// since the publication before: a list binds to it and updates those rows
// without copying or comparing the whole map.
//
// Threads: the session lives on the main thread; every property is read and
// written there and every operation runs there. It is owned through the
// shared pointer make() returns; when the last owner lets go on another
// thread, it is destroyed on the main thread. Its tasks hold it weakly until
// their body begins (startTask), never by a raw pointer across a suspension.
// The parts' operations the screens await directly (the catalog's, the dedup
// cache's load and save, the decisions' hydration and reload) hold it while
// they run, as the session's own operations do.
#pragma once

#include <cstdint>
#include <functional>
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
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include "decisions/photoscloudidentitysnapshot.h"
#include "kit/browsergrouping.h"
#include "kit/reviewplan.h"
#include "platform/core/apppaths.h"
#include "platform/core/clock.h"
#include "platform/core/kepttask.h"
#include "platform/core/maintask.h"
#include "session/commit.h"
#include "session/commitcoordinator.h"
#include "session/decisionfront.h"
#include "session/groupscanchanges.h"
#include "session/groupscanmap.h"
#include "session/groupscansnapshot.h"
#include "session/groupworkitem.h"
#include "session/imagesource.h"
#include "session/leafscanprogress.h"
#include "session/powerbudget.h"
#include "session/scanfront.h"
#include "session/scanorder.h"
#include "session/scanpowerpreference.h"
#include "session/scanqueue.h"
#include "session/scanrunner.h"
#include "session/scopechange.h"
#include "session/sessionphase.h"
#include "sources/contracts/photoscommitresult.h"
#include "storage/dedup/dedupcacheenvelope.h"

namespace pq::platform {
class DefaultsStore;
class PowerMonitor;
} // namespace pq::platform

namespace pq::sources {
class FolderMetadataMemo;
class PhotoSourceCatalog;
} // namespace pq::sources

namespace pq::storage {
class LibrarySQLiteStore;
class DualDedupResultStore;
class StoreProblems;
class UbiquitousCacheMonitor;
} // namespace pq::storage

namespace pq::session {

class CatalogFront;
class DedupCacheFront;

// Everything the session uses that it does not make: the composition root
// (the application, the command-line tool, a test) hands each in.
struct SessionEnvironment {
    platform::DefaultsStore& defaults;
    platform::PowerMonitor& power;
    platform::Clock& clock;
    // The monitor of the cloud container; the session starts it and answers
    // its remote changes. Its synced folder is where the session's stores
    // keep their synced copies.
    storage::UbiquitousCacheMonitor& containerMonitor;
    // Where the stores' failures are told; none: nowhere the user sees.
    storage::StoreProblems* problems = nullptr;
    // Where the stores keep their files: the decisions, the dedup cache and
    // the catalog below "Cache/<source id>" of its root, and the store lock.
    // Empty: no store is made and the session works in memory.
    platform::StoreFolders folders = {};
    // The memo the folder sources read file metadata through; the catalog
    // loads what it stored into it and stores what it learns. Never null.
    std::shared_ptr<sources::FolderMetadataMemo> folderMetadata;
    // The photo library's local-to-cloud identifier call; none: no photo
    // has a cloud identifier (folder photos, or no library).
    decisions::PhotosCloudIdentitySnapshot::CloudIdentifierLookup cloudIdentifierLookup = {};
    // Where commits are recorded.
    CommitStatistics statistics = {};
    // The title of what the session scans when no library scope owns it
    // (the command line's folder); a scope that follows the session names
    // its own (followScope).
    QString scopeTitle = {};
};

class PelloquintSession final : public QObject,
                                public std::enable_shared_from_this<PelloquintSession>,
                                private ScanRunner::Host,
                                private CommitCoordinator::Host,
                                private DecisionFront::Host {
    Q_OBJECT
    Q_PROPERTY(pq::session::SessionPhase phase READ phase NOTIFY phaseChanged FINAL)
    Q_PROPERTY(QString scopeTitle READ scopeTitle NOTIFY scopeTitleChanged FINAL)
    Q_PROPERTY(pq::session::GroupScanMap groupScans READ groupScans NOTIFY groupScansChanged FINAL)

public:
    using Phase = SessionPhase;
    using LeafScanProgress = session::LeafScanProgress;
    using Environment = SessionEnvironment;
    using GroupWorkItem = session::GroupWorkItem;
    // One group handed over by the browser: the same five values as a work item.
    using ScanGroupRegistration = GroupWorkItem;
    using ScanCounts = ScanFront::ScanCounts;
    using BackgroundAnalysis = ScanFront::BackgroundAnalysis;

    // Never fails: a store that cannot be made stays absent for the life of
    // the session.
    static std::shared_ptr<PelloquintSession> make(QString cacheSourceId,
                                                   std::shared_ptr<sources::PhotoSourceCatalog> photoSourceCatalog,
                                                   Environment environment);
    ~PelloquintSession() override;

    // ---- Published properties: each assignment notifies, changed or not.
    // Ready while some published group has stacks, else idle.
    const Phase& phase() const { return m_phase; }
    // Read from its one owner: the library scope that loads the photos,
    // while it lives, else what made the session named it. Announced with
    // each new scope, regroup and registration of groups.
    QString scopeTitle() const;
    const GroupScanMap& groupScans() const { return m_queue.published(); }

    // ---- The parts. The runner's generation, tasks and priorities and the
    // queue's work items are for the screens' and tests' finer reading.
    const ScanQueue& queue() const { return m_queue; }
    ScanRunner& runner() const { return *m_runner; }
    // The catalog's operations (without a catalog each does nothing) and its
    // store.
    CatalogFront& catalog() const { return *m_catalog; }
    // The dedup cache's envelope, load, save, scope hint and store.
    DedupCacheFront& dedupCache() const { return *m_cache; }
    // The decision store, its files and the photos' cloud identity.
    DecisionFront& decisions() const { return *m_decisionFront; }
    // The commit of staged rejects and its outcome (lastCommit,
    // isCommitting, commitError).
    CommitCoordinator& commits() const { return *m_commits; }
    // The scan's counters, flags, power budget and controls.
    ScanFront& scan() const { return *m_scan; }

    // ---- The scope's one owner.
    // The library scope that loads what this session scans, for as long as
    // `owner` lives: the session reads its title from `title`, and photos a
    // commit moved (photosLeft) leave the queue when the scope announces
    // them gone, not before.
    void followScope(const QObject& owner, std::function<QString()> title);
    // The same, and every change the scope announces on `changes` reaches
    // the queue and the catalog from that one announcement: the photos that
    // left go out of the groups and the catalog, a new scope, regroup or
    // partition replaces the queue's groups (the partition is stored as the
    // catalog's axis groups), a level's groups join the queue, and the
    // photos that joined are read from the catalog and filed under the
    // scope's axis groups.
    void followScope(const QObject& owner, ScopeChanges& changes, std::function<QString()> title);

    // ---- What construction made.
    const QString& cacheSourceId() const { return m_cacheSourceId; }
    const std::shared_ptr<sources::PhotoSourceCatalog>& photoSourceCatalog() const { return m_photoSourceCatalog; }
    // The environment's store, for the screens over this session.
    platform::DefaultsStore& defaults() const { return *m_defaults; }
    storage::UbiquitousCacheMonitor& containerMonitor() const { return *m_containerMonitor; }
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

    // ---- Scopes and the queue (main thread).
    // The groups a scope's tree gives the queue: its leaves of two or more
    // photos, newest first. Pure: made on any thread, so that a large scope's
    // groups are ready before the main thread takes them.
    static std::vector<GroupWorkItem> scopeWorkItems(const kit::AssetClusterNode& tree);
    // The same as an order, with the snapshots of the groups new to `known`
    // (the published scans; empty for a new scope) made ahead, so that the
    // queue only moves them in. Pure, any thread.
    static ScanOrder scopeOrder(const kit::AssetClusterNode& tree, const GroupScanMap& known);
    // A newly loaded scope: drops the old queue and starts the background scan.
    void beginScope(const kit::AssetClusterNode& tree, std::optional<std::string> cacheScopeHint);
    void beginScope(std::vector<GroupWorkItem> items, std::optional<std::string> cacheScopeHint);
    void beginScope(ScanOrder order, std::optional<std::string> cacheScopeHint);
    // The same scope grouped anew: finished groups keep their results.
    void regroupScope(const kit::AssetClusterNode& tree, std::optional<std::string> cacheScopeHint);
    void regroupScope(std::vector<GroupWorkItem> items, std::optional<std::string> cacheScopeHint);
    void regroupScope(ScanOrder order, std::optional<std::string> cacheScopeHint);
    void resetScan();
    // Whether the plans of groups that lost photos are still being made:
    // a program that reports those groups waits for them.
    bool isReplanning() const;
    // Photos that joined the scope (back in the folder, or new within a
    // burst's time) once their stored analysis is read: each waiting group
    // that holds one is planned again from its photos' records at once, as
    // a group that lost photos is; a group with a photo not analysed yet
    // waits for the scan.
    void replanGroupsHolding(const std::vector<std::string>& uris);
    // Replaces the queue by the browser's groups, in the order shown;
    // finished groups keep their results, and the background scan is
    // started, restarted, stopped or left paused.
    void setScanGroups(std::vector<ScanGroupRegistration> groups, std::optional<std::string> cacheScopeHint);
    // Appends one group the list shows to the queue; never starts a scan.
    // `bucketKey`: the group's bucket when its id is not one (see
    // GroupWorkItem).
    void enqueueScanGroup(std::string id, sources::DedupAssetList assets, QString title,
                          std::optional<std::string> bucketKey = std::nullopt);
    // Photos gone from the scope (from the source, or moved by a commit):
    // every group that held one goes back to deferred without them; a group
    // whose other photos are all analysed is planned again from their
    // records at once. Announced gone (photosGone).
    void dropRemovedAssets(const std::vector<std::string>& uris);
    // Files a screen found gone before the source's watch told of them:
    // they leave the groups and every view as a commit's photos do.
    void dropGoneFiles(const std::unordered_set<std::string>& uris) { dropFromGroups(uris); }
    const GroupScanStorage& scanStorage() const { return m_queue.snapshots(); }
    const std::vector<std::string>& workOrder() const { return m_queue.order(); }
    std::shared_ptr<const std::vector<std::string>> sharedWorkOrder() const { return m_queue.sharedOrder(); }

    // The working snapshot of a group, else its published one.
    std::optional<GroupScanSnapshot> scanSnapshot(const std::string& groupID) const;

    // ---- Group analysis (main thread).
    // Brings every photo of the group to a current record, builds its plan
    // and publishes progress and result; ends early when `stop` is requested
    // or the generation is outdated.
    QCoro::Task<> analyzeGroup(GroupWorkItem item, std::int64_t generation, std::stop_token stop = {}) override;
    // Where the analysis gets its images; folder files decoded by default.
    void setImageSource(ImageSource source) { m_imageSource = std::move(source); }
    const ImageSource& imageSource() const { return m_imageSource; }
    // Groups whose last analysis passed over a photo that gave no image: not
    // final for the caches, so a later scan tries the photo again.
    bool hasMissingImages(const std::string& groupID) const { return m_groupsMissingImages.count(groupID) > 0; }
    std::int64_t groupsSinceImagePurge() const { return m_groupsSinceImagePurge; }

    // ---- The caches and the decisions together (main thread).
    // Restores pending groups from the dedup cache, else from the catalog's
    // stacks; only for `generation`.
    platform::KeptTask<> hydrateFromCacheIfNeeded(std::int64_t generation);
    // The cloud copies attached and the decisions given the cloud identity.
    QCoro::Task<> attachCloud(sources::DedupAssetList assets);
    platform::KeptTask<> attachCloud(std::shared_ptr<const sources::DedupAssetList> assets);
    // The loading order after a scope's photos are listed: the library
    // photos' cloud identities asked off the main thread (an error gives
    // none), taken when `stillCurrent` (none: always) still holds, then the
    // cloud attached. False when the scope went meanwhile.
    QCoro::Task<bool> refreshCloudIdentity(sources::DedupAssetList assets,
                                           std::function<bool()> stillCurrent = {});
    // The same over a shared list, which is not copied.
    platform::KeptTask<bool> refreshCloudIdentity(std::shared_ptr<const sources::DedupAssetList> assets,
                                                  std::function<bool()> stillCurrent = {});
    // Once the scope's photos are final: the cloud attached again (for what
    // was learned of them meanwhile), then their image info loaded from the
    // catalog.
    platform::KeptTask<> settleScope(std::shared_ptr<const sources::DedupAssetList> assets);
    // Another machine changed the mirrored files: decisions and cache are
    // read again and the groups restored. None: the last attach's assets.
    platform::KeptTask<> reloadFromRemote(std::shared_ptr<const sources::DedupAssetList> assets = nullptr);

Q_SIGNALS:
    void phaseChanged();
    void scopeTitleChanged();
    // Every publication of the groups' snapshots, then the groups it changed.
    void groupScansChanged();
    void groupScanSnapshotsChanged(const pq::session::GroupScanChanges& changes);
    // Photos a commit took from where they were: the commit the screens
    // started, or one cut short that the next start found done. They leave
    // the groups, with the scope's while one follows the session; whoever
    // shows them lets them go too.
    void photosLeft(const std::vector<std::string>& uris);
    // Photos gone from the groups by any way (a commit here or elsewhere, a
    // file moved or deleted outside): a screen that still shows them, the
    // review's open stack among them, lets them go in the same turn.
    void photosGone(const std::vector<std::string>& uris);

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

    // ScanRunner::Host.
    platform::TaskHandle startHeldTask(HeldTask body, const char* what) override;
    QCoro::Task<> hydrate(std::int64_t generation) override { return hydrateFromCacheIfNeeded(generation); }
    void forgetCachedGroup(const std::string& groupID) override;
    QCoro::Task<> deleteStoredStacks(std::set<std::string> uris) override;
    PowerBudget refreshPowerBudget() override;
    void publishGroupScans() override;
    void updateScanCounters() override;
    void updateIdlePhase() override;
    // CommitCoordinator::Host.
    void dropFromGroups(const std::unordered_set<std::string>& uris) override;
    // The photos leave every group of the queue; the groups they left are
    // planned again from what is known of their other photos. Announces
    // nothing: whoever calls it tells the screens (photosGone) once.
    void removeFromGroups(const std::unordered_set<std::string>& uris);
    // A change the followed scope announced (followScope).
    void takeScopeChange(ScopeChange change);
    // The catalog's part of it, in tasks of its own; takes its axis groups.
    void storeScopeChange(ScopeChange& change);
    // One group for the queue, never a scan started.
    void enqueueWorkItem(GroupWorkItem item);
    // The pruned groups whose photos are all analysed get their plans again.
    void replanPrunedGroups(const std::vector<std::string>& ids);
    // Into the catalog: its stacks then stand for the photos again.
    void persistPlanOf(const GroupScanSnapshot& snapshot);
    // Whether a photo of the group was in a stack that lost a member and
    // has not been planned since: the catalog holds no stack for it.
    bool holdsUnstacked(const sources::DedupAssetList& assets) const;
    const storage::CloudIdentifierMap& cloudTokenByLocal() const override
    {
        return m_decisionFront->cloudIdentity().cloudTokenByLocal;
    }
    // CommitCoordinator::Host and DecisionFront::Host.
    std::shared_ptr<const void> keepAlive() override { return shared_from_this(); }
    // DecisionFront::Host.
    QCoro::Task<> settleInterruptedCommit() override;

    // Publication: every change of the queue since the last one, announced.
    void announce(GroupScanChanges changes);
    // Throttled to every 0.75 s unless `force` (the analysis' progress).
    void publishGroupScansThrottled(bool force);
    // A new queue: published at once (the throttle left alone), its length,
    // the counters and the flags.
    void publishQueue();
    // publishQueue() in a turn of its own, soon; once however often asked.
    void publishQueueSoon();
    void connectParts();
    void installRemoteChangeHandler();

    // The analysis of one group, in parts.
    struct GroupRun;
    // analyzeGroup's body, which keeps the session until it ends.
    platform::KeptTask<> runGroup(GroupWorkItem item, std::int64_t generation, std::stop_token stop);
    QCoro::Task<bool> analyzePhotos(GroupRun& run);
    QCoro::Task<> finishGroup(GroupRun& run);
    // A finished group: into the cache, its stacks into the catalog.
    void recordGroupInCache(const std::string& groupID);

    // Published values kept here.
    void setPhase(Phase value);
    Phase m_phase;
    // The scope's owner while it lives: its title, else the one named.
    QPointer<const QObject> m_scopeOwner;
    std::function<QString()> m_scopeTitleOf;
    QString m_namedScopeTitle;

    // The environment.
    platform::DefaultsStore* m_defaults;
    platform::PowerMonitor* m_power;
    platform::Clock* m_clock;
    storage::UbiquitousCacheMonitor* m_containerMonitor;

    const QString m_cacheSourceId;
    const std::shared_ptr<sources::PhotoSourceCatalog> m_photoSourceCatalog;
    // Owned, never replaced; made before the parts that use its store and
    // gone after them.
    std::unique_ptr<DecisionFront> m_decisionFront;

    // The parts.
    ScanQueue m_queue;
    std::unique_ptr<ScanRunner> m_runner;
    std::unique_ptr<ScanFront> m_scan;
    std::unique_ptr<CatalogFront> m_catalog;
    std::unique_ptr<DedupCacheFront> m_cache;
    std::unique_ptr<CommitCoordinator> m_commits;

    // Photos whose stack lost a member, until a plan of theirs is stored.
    std::unordered_set<std::string> m_unstacked;
    // Plans of pruned groups still being made.
    std::vector<platform::TaskHandle> m_replans;

    // The analysis.
    ImageSource m_imageSource = ImageSource::folderFiles();
    std::unordered_set<std::string> m_groupsMissingImages;
    std::int64_t m_groupsSinceImagePurge = 0;
    bool m_queuePublishPosted = false;
    static constexpr std::int64_t imagePurgeEveryNGroups = 3;
};

} // namespace pq::session

Q_DECLARE_METATYPE(pq::session::GroupScanChanges)
