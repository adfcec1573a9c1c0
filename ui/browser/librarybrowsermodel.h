// The model behind the library browser window: the photo sources, the scan
// session of the photo library, the sidebar outlines and selection, the
// assets of the selected scope with their cluster tree, the root groups for
// the chosen axis with their per-axis cache, the loading and progress flags
// and an error line. The window, the sidebar, the access prompt and the
// group list read and observe it.
//
// Split by topic: librarybrowsermodel.cpp (state, construction, access,
// outlines), rootregrouping.cpp (axes and partitions), visibleassets.cpp
// (reject filters, stack lookup), scopeloading.cpp (scope selection and the
// progressive load), sourcechanges.cpp (watching, applying changes,
// backfill, reactivation) and folderroots.cpp (adding and removing roots).
//
// Threads: a main-thread QObject. Owned through the shared pointer make()
// returns and destroyed on the main thread whoever lets go last. Its tasks
// hold it weakly until their body begins (startTask), then strongly; heavy
// work runs on the worker pools over copies and comes back here, where
// stale results are dropped by scope generation and axis.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include "kit/browserrow.h"
#include "kit/browsergrouping.h"
#include "kit/eventclustering.h"
#include "kit/reviewplan.h"
#include "platform/core/maintask.h"
#include "session/pelloquintsession.h"
#include "sources/contracts/albumoutlinenode.h"
#include "sources/contracts/dedupasset.h"
#include "sources/contracts/photolibraryscope.h"
#include "sources/contracts/photosourcechange.h"
#include "sources/folders/libraryfolderadding.h"
#include "ui/browser/axispartition.h"
#include "ui/browser/planstackindex.h"

namespace pq::sources {
class PhotoSourceCatalog;
class PhotoSource;
} // namespace pq::sources

namespace pq::ui::browser {

class GroupByPreferences;

// What the model uses that it does not make; the composition root hands
// each in.
struct LibraryBrowserEnvironment {
    // For the session it makes (defaults, power, clock, cloud container,
    // cloud identifier lookup, statistics). The clock also times the model.
    session::SessionEnvironment session;
    GroupByPreferences& groupBy;
    // Where the session's analysis gets its images; none: folder files
    // decoded directly.
    std::optional<session::ImageSource> imageSource = std::nullopt;
};

class LibraryBrowserModel final : public QObject,
                                  public std::enable_shared_from_this<LibraryBrowserModel>,
                                  public sources::LibraryFolderAdding {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the application")
    Q_PROPERTY(QString selectedNodeID READ selectedNodeIDText WRITE setSelectedNodeIDText NOTIFY selectedNodeIDChanged FINAL)
    Q_PROPERTY(bool isLoadingAlbums READ isLoadingAlbums NOTIFY isLoadingAlbumsChanged FINAL)
    Q_PROPERTY(bool isLoadingAssets READ isLoadingAssets NOTIFY isLoadingAssetsChanged FINAL)
    Q_PROPERTY(bool hasLoadedAssetsOnce READ hasLoadedAssetsOnce NOTIFY hasLoadedAssetsOnceChanged FINAL)
    Q_PROPERTY(bool isBuildingScopeTree READ isBuildingScopeTree NOTIFY isBuildingScopeTreeChanged FINAL)
    Q_PROPERTY(bool isExpandingScopeTree READ isExpandingScopeTree NOTIFY isExpandingScopeTreeChanged FINAL)
    Q_PROPERTY(QString errorMessage READ errorMessageText NOTIFY errorMessageChanged FINAL)
    Q_PROPERTY(QString rootRegroupAxis READ rootRegroupAxisRaw WRITE setRootRegroupAxisRaw NOTIFY rootRegroupAxisChanged FINAL)
    Q_PROPERTY(QString rootPaintedAxis READ rootPaintedAxisRaw NOTIFY rootPaintedAxisChanged FINAL)
    Q_PROPERTY(bool isPartitioningAxis READ isPartitioningAxis NOTIFY isPartitioningAxisChanged FINAL)
    Q_PROPERTY(QString partitioningAxisTitle READ partitioningAxisTitleText NOTIFY partitioningAxisTitleChanged FINAL)
    Q_PROPERTY(bool hasAnySource READ hasAnySource NOTIFY hasAnySourceChanged FINAL)
    Q_PROPERTY(QString selectedScopeTitle READ scopeTitle NOTIFY selectedScopeChanged FINAL)
    Q_PROPERTY(int rootGroupCount READ rootGroupCount NOTIFY rootBrowserGroupsChanged FINAL)

public:
    using Environment = LibraryBrowserEnvironment;
    struct AxisGroups {
        std::vector<kit::BrowserAssetGroup> groups;
        kit::BrowserRegroupAxis painted = kit::BrowserRegroupAxis::kitDefault;
    };

    static const QString photoAccessDeniedMessage;
    // Why a newly added root is missing from the outline when nothing more
    // precise is known.
    static const QString folderUnreadableReason;

    // Loads nothing and asks for nothing. Without a catalog, one with the
    // default sources is made over the environment's defaults store.
    static std::shared_ptr<LibraryBrowserModel> make(std::shared_ptr<sources::PhotoSourceCatalog> catalog,
                                                     Environment environment);
    ~LibraryBrowserModel() override;

    // ---- Constant parts.
    const std::shared_ptr<sources::PhotoSourceCatalog>& catalog() const { return m_catalog; }
    const std::shared_ptr<session::PelloquintSession>& pelloquintSession() const { return m_session; }
    GroupByPreferences& groupByPreferences() const { return m_groupBy; }

    // ---- Published state: every assignment notifies, changed or not.
    const std::vector<sources::AlbumOutlineNode>& albumOutline() const { return m_albumOutline; }
    void setAlbumOutline(std::vector<sources::AlbumOutlineNode> value);
    const std::vector<sources::AlbumOutlineNode>& folderOutline() const { return m_folderOutline; }
    void setFolderOutline(std::vector<sources::AlbumOutlineNode> value);
    const sources::DedupAssetList& assets() const { return m_assets; }
    // Also rebuilds the index by uri.
    void setAssets(sources::DedupAssetList value);
    // With the index of the same list, built elsewhere.
    void setAssets(sources::DedupAssetList value, AssetIndex index);
    const AssetIndex& assetByURI() const { return m_assetByURI; }
    const std::optional<kit::AssetClusterNode>& scopeTree() const { return m_scopeTree; }
    void setScopeTree(std::optional<kit::AssetClusterNode> value);
    using GroupList = std::vector<kit::BrowserAssetGroup>;
    const GroupList& rootBrowserGroups() const { return *m_rootBrowserGroups; }
    // The same list, shared: a level takes it without a copy. Never changed
    // in place.
    const std::shared_ptr<const GroupList>& sharedRootBrowserGroups() const { return m_rootBrowserGroups; }
    void setRootBrowserGroups(GroupList value);
    void setSharedRootBrowserGroups(std::shared_ptr<const GroupList> value);
    int rootGroupCount() const { return int(m_rootBrowserGroups->size()); }
    const sources::PhotoLibraryScope& selectedScope() const { return m_selectedScope; }
    void setSelectedScope(sources::PhotoLibraryScope value);
    const std::optional<QString>& selectedNodeID() const { return m_selectedNodeID; }
    void setSelectedNodeID(std::optional<QString> value);
    bool isLoadingAlbums() const { return m_isLoadingAlbums; }
    void setIsLoadingAlbums(bool value);
    bool isLoadingAssets() const { return m_isLoadingAssets; }
    void setIsLoadingAssets(bool value);
    bool hasLoadedAssetsOnce() const { return m_hasLoadedAssetsOnce; }
    void setHasLoadedAssetsOnce(bool value);
    bool isBuildingScopeTree() const { return m_isBuildingScopeTree; }
    void setIsBuildingScopeTree(bool value);
    bool isExpandingScopeTree() const { return m_isExpandingScopeTree; }
    void setIsExpandingScopeTree(bool value);
    const std::optional<QString>& errorMessage() const { return m_errorMessage; }
    void setErrorMessage(std::optional<QString> value);
    kit::BrowserRegroupAxis rootRegroupAxis() const { return m_rootRegroupAxis; }
    // Assigns only: no preference write, no partition (compare
    // setRootRegroupAxis).
    void assignRootRegroupAxis(kit::BrowserRegroupAxis value);
    kit::BrowserRegroupAxis rootPaintedAxis() const { return m_rootPaintedAxis; }
    void setRootPaintedAxis(kit::BrowserRegroupAxis value);
    bool isPartitioningAxis() const { return m_isPartitioningAxis; }
    void setIsPartitioningAxis(bool value);
    const std::optional<QString>& partitioningAxisTitle() const { return m_partitioningAxisTitle; }
    void setPartitioningAxisTitle(std::optional<QString> value);

    // ---- Unpublished state.
    const std::map<kit::BrowserRegroupAxis, AxisGroups>& groupsByAxis() const { return m_groupsByAxis; }
    // A scope reset or changed assets: no cached partition fits any more.
    void clearGroupsByAxis() { m_groupsByAxis.clear(); }
    std::int64_t scopeTreeGeneration() const { return m_scopeTreeGeneration; }
    // The scope's assets or tree were replaced: results of work begun
    // before are dropped.
    std::int64_t advanceScopeTreeGeneration()
    {
        m_generationScopeID = selectedScopeID();
        return ++m_scopeTreeGeneration;
    }
    // The scope key of the current generation.
    const std::string& generationScopeID() const { return m_generationScopeID; }

    // ---- Sources, access and outlines (librarybrowsermodel.cpp).
    // Asks for photo-library access; granted, loads the outlines and the
    // assets; refused, sets the error line.
    QCoro::Task<> start();
    // Re-reads every source's access, reloads the outlines and, with a
    // usable source, restores the axis and loads the assets.
    QCoro::Task<> refreshSources();
    // Fills both outlines, defaults the sidebar selection once and repairs
    // a scope whose source or folder root is gone.
    QCoro::Task<> loadAlbums();
    // The assets of the selected scope, in the source's growing batches
    // (scopeloading.cpp).
    QCoro::Task<> loadAssets();
    // The scope's sticky axis, else the default axis; assigned only.
    void restoreRegroupAxisForScope();
    // Photo access usable, a folder outline, or a stored folder root.
    bool hasAnySource() const { return computeHasAnySource(); }
    // Recomputes hasAnySource and notifies when it changed; folder adds and
    // removes call it.
    void refreshHasAnySource();
    bool isPhotoAccessUsable() const;
    // The assets of the uris, in their order; uris without an asset skipped.
    sources::DedupAssetList assetsForURIs(const std::vector<std::string>& uris) const;
    // How the session names the selected scope.
    QString scopeTitle() const;

    // ---- Scope selection and loading (scopeloading.cpp).
    // The scope of the sidebar node with that id, searched in the album
    // outline, then the folder outline.
    std::optional<sources::PhotoLibraryScope> scope(const QString& nodeID) const;
    // Makes the scope current and loads it; the same album, Recents or All
    // Photos again only re-sets it, a folder always loads again.
    QCoro::Task<> selectScope(sources::PhotoLibraryScope scope);
    // Empties the browser for a new load.
    void resetForScopeChange();
    // Forgets the folder scans, reloads the outlines, then the scope.
    QCoro::Task<> reload();
    // Publishes the list with its uri index and starts its catalog indexing.
    void publishAssets(sources::DedupAssetList assets, AssetIndex index);
    // Builds and shows the tree of a larger or changed list at utility
    // priority, then hands it to the session as a regroup.
    QCoro::Task<> republishScopeTree(sources::DedupAssetList assets, std::int64_t generation);
    // The first tree of a load is cut at this many assets; the whole list
    // follows.
    static constexpr std::size_t firstTreeLimit = 2500;
    // The pause between a reset and its load, for the empty state to draw.
    static constexpr platform::Duration scopeChangePause = std::chrono::milliseconds(16);

    // ---- Source changes (sourcechanges.cpp).
    // Watches the selected scope's source.
    void observeSourceChanges();
    // Stops the pending application and all watching.
    void cancelSourceChangeTask();
    // The window goes: loads on their way are dropped at their next step and
    // none starts again (they would reach services already gone).
    void close();
    // Merges a change and restarts the wait before it is applied.
    void enqueueSourceChange(const sources::PhotoSourceChange& change);
    // Applies merged changes: in place up to inPlaceChangeLimit entries,
    // else by reloading the scope.
    QCoro::Task<> applySourceChange(sources::PhotoSourceChange change);
    QCoro::Task<> reloadScope();
    // Reloads the outline of the selected scope's source: its counts follow
    // the change just applied.
    QCoro::Task<> refreshOutlineCounts();
    // The names photos were imported with, read off the main thread and
    // assigned here.
    QCoro::Task<> backfillOriginalFilenames(sources::DedupAssetList assets);
    // The application became active or its power state changed.
    void handleAppBecameActive();
    const sources::PhotoSourceChange& pendingSourceChange() const { return m_pendingSourceChange; }
    bool hasSourceChangeTask() const { return m_sourceChangeTask.isValid() && !m_sourceChangeTask.isFinished(); }
    bool isApplyingSourceChange() const { return m_isApplyingSourceChange; }
    static constexpr platform::Duration sourceChangeDebounce = std::chrono::milliseconds(400);
    static constexpr std::size_t inPlaceChangeLimit = 200;

    // ---- Folder roots (folderroots.cpp).
    // Adds the folder as a root; the alert to show when it was not added.
    QCoro::Task<std::optional<sources::FolderDeniedAlert>> addFolder(QString folderPath) override;
    // Forgets the root; a selected scope of it falls back to Recents or
    // another root, and the scope is loaded again.
    QCoro::Task<> removeFolder(QString rootId);

    // ---- Root regrouping (rootregrouping.cpp).
    // The user picks an axis at the root of the list.
    void setRootRegroupAxis(kit::BrowserRegroupAxis axis);
    // The root list needs the chosen axis' groups computed.
    void ensureAxisPartition();
    QCoro::Task<> partitionRootGroups(kit::BrowserRegroupAxis axis);
    QCoro::Task<> computeAxisPartition(kit::BrowserRegroupAxis axis, sources::DedupAssetList assets,
                                       std::int64_t generation, bool publish);
    QCoro::Task<> publishRootGroups(kit::AssetClusterNode tree, std::int64_t generation);
    // The automatic axis' groups made elsewhere, and the axis cache's copy.
    void applyRootGroups(std::shared_ptr<const GroupList> groups, GroupList cached);
    // The pause of a fresh partition before it reads the catalog.
    static constexpr platform::Duration freshPartitionPause = std::chrono::milliseconds(16);

    // ---- Visible assets and stack lookup (visibleassets.cpp).
    // The assets minus those already in a source's reject album or folder
    // (none hidden when the scope is that album).
    QCoro::Task<sources::DedupAssetList> visibleAssets(sources::DedupAssetList assets, sources::PhotoLibraryScope scope);
    // The duplicate stack behind a stack row: the analysed stack of exactly
    // its photos, else one made from its photos for review; none for other
    // rows or fewer than two photos present.
    std::optional<kit::DuplicateStack> duplicateStack(const kit::BrowserRow& row,
                                                      const session::PelloquintSession& session);
    std::optional<kit::DuplicateStack> duplicateStack(const kit::BrowserRow& row) { return duplicateStack(row, *m_session); }
    // The same over published snapshots of any session.
    std::optional<kit::DuplicateStack> duplicateStack(const kit::BrowserRow& row, const session::GroupScanMap& scans);
    // A stack made on the spot from the row's photos still in the scope.
    std::optional<kit::DuplicateStack> manualDuplicateStack(const kit::BrowserRow& row) const;
    static constexpr std::string_view manualStackIDPrefix = "manual:";

    // Steps of a finished partition on the main thread: drops it when the
    // generation or the axis moved on, else caches it and, with `publish`,
    // shows it. Whether it was applied.
    bool applyAxisPartition(kit::BrowserRegroupAxis axis, const AxisPartition& result, std::int64_t generation,
                            bool publish);

    // Starts `body` from the main thread's event loop; until it begins the
    // task holds the model weakly (gone or cancelled: it never runs).
    template <class Body> // (std::shared_ptr<LibraryBrowserModel>, std::stop_token) -> QCoro::Task<>
    platform::TaskHandle startTask(Body body, const char* what = "browser task")
    {
        std::weak_ptr<LibraryBrowserModel> weak = weak_from_this();
        return platform::startOnMainThread(
            [weak = std::move(weak), body = std::move(body)](std::stop_token stop) {
                return runHolding(weak, body, std::move(stop));
            },
            what);
    }

    // ---- QML forms.
    QString selectedNodeIDText() const { return m_selectedNodeID.value_or(QString()); }
    void setSelectedNodeIDText(const QString& id);
    QString errorMessageText() const { return m_errorMessage.value_or(QString()); }
    QString rootRegroupAxisRaw() const;
    void setRootRegroupAxisRaw(const QString& raw);
    QString rootPaintedAxisRaw() const;
    QString partitioningAxisTitleText() const { return m_partitioningAxisTitle.value_or(QString()); }

Q_SIGNALS:
    void albumOutlineChanged();
    void folderOutlineChanged();
    void assetsChanged();
    void scopeTreeChanged();
    void rootBrowserGroupsChanged();
    void selectedScopeChanged();
    void selectedNodeIDChanged();
    void isLoadingAlbumsChanged();
    void isLoadingAssetsChanged();
    void hasLoadedAssetsOnceChanged();
    void isBuildingScopeTreeChanged();
    void isExpandingScopeTreeChanged();
    void errorMessageChanged();
    void rootRegroupAxisChanged();
    void rootPaintedAxisChanged();
    void isPartitioningAxisChanged();
    void partitioningAxisTitleChanged();
    void hasAnySourceChanged();
    // Progress of loads and changes, for logs and the headless browser: a
    // batch as the source handed it over; a tree handed to the session
    // (first: beginScope, else regroupScope); a change applied in place or
    // by a reload.
    void assetBatchReceived(qsizetype count, bool isFinal);
    void scopeTreeHandedOver(qsizetype assetCount, bool first);
    void sourceChangeApplied(qsizetype inserted, qsizetype removed, qsizetype updated);
    void sourceChangeReloaded();

private:
    struct Passkey {};

public:
    LibraryBrowserModel(Passkey, std::shared_ptr<sources::PhotoSourceCatalog> catalog, Environment environment);

private:
    template <class Body>
    static QCoro::Task<> runHolding(std::weak_ptr<LibraryBrowserModel> weak, Body body, std::stop_token stop)
    {
        std::shared_ptr<LibraryBrowserModel> self = weak.lock();
        if (!self || stop.stop_requested())
            co_return;
        co_await body(std::move(self), std::move(stop));
    }

    static QCoro::Task<> deliverBatch(std::weak_ptr<LibraryBrowserModel> weak, sources::DedupAssetList assets,
                                      bool isFinal, sources::PhotoLibraryScope scope, std::int64_t generation);
    static QCoro::Task<> awaitSourceChange(std::weak_ptr<LibraryBrowserModel> weak, std::stop_token stop);
    QCoro::Task<> publishAssetBatch(sources::DedupAssetList assets, bool isFinal, sources::PhotoLibraryScope scope,
                                    std::int64_t generation);
    QCoro::Task<> publishFirstTree(sources::DedupAssetList assets, std::int64_t generation, bool isFinal);
    QCoro::Task<> publishScopeTree(sources::DedupAssetList assets, std::int64_t generation);
    struct BuiltTree;
    QCoro::Task<> buildAndPublishTree(sources::DedupAssetList assets, std::int64_t generation, bool first);
    QCoro::Task<> refreshCloudIdentity(sources::DedupAssetList assets, std::int64_t generation, bool isFinal);
    QCoro::Task<> refreshFolderOutline();
    void startCloudIdentityRefresh(sources::DedupAssetList assets, std::int64_t generation, bool isFinal);
    void finishLoad(const sources::DedupAssetList& visible, std::int64_t generation);
    void clearScopeContents();
    void purgeThumbnailMemory();
    QCoro::Task<> applyInPlace(sources::PhotoSourceChange change);
    QCoro::Task<> runSourceChange(sources::PhotoSourceChange change);
    void scheduleSourceChange();
    sources::PhotoSource* sourceForScope(const sources::PhotoLibraryScope& scope) const;

    sources::PhotoSource* photoSource() const;
    sources::PhotoSource* folderSource() const;
    bool computeHasAnySource() const;
    std::string selectedScopeID() const { return m_selectedScope.id().toStdString(); }
    void repairSelectedScope();

    std::shared_ptr<sources::PhotoSourceCatalog> m_catalog;
    GroupByPreferences& m_groupBy;
    platform::Clock& m_clock;
    std::shared_ptr<session::PelloquintSession> m_session;

    std::vector<sources::AlbumOutlineNode> m_albumOutline;
    std::vector<sources::AlbumOutlineNode> m_folderOutline;
    sources::DedupAssetList m_assets;
    AssetIndex m_assetByURI;
    std::optional<kit::AssetClusterNode> m_scopeTree;
    std::shared_ptr<const GroupList> m_rootBrowserGroups = std::make_shared<const GroupList>();
    sources::PhotoLibraryScope m_selectedScope = sources::PhotoLibraryScope::recents();
    std::optional<QString> m_selectedNodeID;
    bool m_isLoadingAlbums = false;
    bool m_isLoadingAssets = false;
    bool m_hasLoadedAssetsOnce = false;
    bool m_isBuildingScopeTree = false;
    bool m_isExpandingScopeTree = false;
    std::optional<QString> m_errorMessage;
    kit::BrowserRegroupAxis m_rootRegroupAxis = kit::BrowserRegroupAxis::kitDefault;
    kit::BrowserRegroupAxis m_rootPaintedAxis = kit::BrowserRegroupAxis::kitDefault;
    bool m_isPartitioningAxis = false;
    std::optional<QString> m_partitioningAxisTitle;
    // The value last announced.
    bool m_hasAnySource = false;

    std::map<kit::BrowserRegroupAxis, AxisGroups> m_groupsByAxis;
    std::int64_t m_scopeTreeGeneration = 0;
    // The scope the current generation belongs to: work started under a
    // generation stores its results under this key, never under a scope
    // selected after it began.
    std::string m_generationScopeID;
    bool m_didPublishFirstTree = false;
    bool m_holdExistingListUntilComplete = false;
    bool m_closed = false;

    sources::PhotoSourceChange m_pendingSourceChange;
    platform::TaskHandle m_sourceChangeTask;
    // One application at a time: a change arriving meanwhile waits for it.
    bool m_isApplyingSourceChange = false;

    // The plan stacks by member set of the publication last searched,
    // rebuilt on first use after each publication.
    PlanStackIndex m_stackIndex;
};

} // namespace pq::ui::browser
