// The photo sources as the session browses them: the outlines and the
// selected source, the assets of the selected scope with their cluster tree
// and root groups, an error line, and the scope-generation every load and
// change carries. It loads a scope, regroups it and applies the sources'
// changes, handing the session its groups and photos in order; the window's
// model (ui/browser) and the command line observe it and send the user's
// choices.
//
// Its parts, each in its own file, are made and owned by it, and each owns
// its own state: regrouping() (RootRegrouping: axes, partitions, the root
// groups and their per-axis cache), loader() (ScopeLoader: scope selection,
// the progressive load and its flags), sourceChanges() (SourceChangeWatcher:
// watching, applying changes, backfill, reactivation), folderRoots()
// (LibraryFolderRoots: adding and removing roots), stackLookup()
// (StackLookup) and the RejectFilter every batch passes. No part reaches its
// private state: a part reads and sets the scope through its public members,
// and what only the parts may reach (starting its tasks, the closed flag,
// the clock, the generation's scope key, the scope's source and the reject
// filter) through the host interface the scope implements privately and
// hands each at construction (scopehost.h: ScopeHost for the regrouping,
// ScopeSourcesHost for the loader and the watcher). A level of the list
// asks it for its groups (levelGroups()).
//
// Threads: a main-thread QObject. Owned through the shared pointer make()
// returns and destroyed on the main thread whoever lets go last. Its tasks,
// its parts' included, hold it weakly until their body begins (the host's
// startTask(); after the pause for startTaskAfter()), then strongly; heavy
// work runs on the worker pools over copies and comes back here, where
// stale results are dropped by scope generation and axis.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include "kit/eventclustering.h"
#include "platform/core/kepttask.h"
#include "platform/core/latestrequest.h"
#include "platform/core/maintask.h"
#include "platform/core/mainthread.h"
#include "session/pelloquintsession.h"
#include "sources/contracts/albumoutlinenode.h"
#include "sources/contracts/dedupasset.h"
#include "sources/contracts/foldersourceviews.h"
#include "sources/contracts/photolibraryscope.h"
#include "session/scope/levelgrouping.h"
#include "session/scope/libraryfolderroots.h"
#include "session/scope/rejectfilter.h"
#include "session/scope/rootregrouping.h"
#include "session/scope/scopehost.h"
#include "session/scope/scopeloader.h"
#include "session/scope/sourcechangewatcher.h"
#include "session/scope/stacklookup.h"

namespace pq::sources {
class PhotoSourceCatalog;
class PhotoSource;
} // namespace pq::sources

namespace pq::session {

class GroupByPreferences;

// What the scope uses that it does not make; the composition root hands
// each in.
struct LibraryScopeEnvironment {
    // Made over the scope's catalog (PelloquintSession::make with
    // sessionCacheSourceId()).
    std::shared_ptr<PelloquintSession> session;
    // Times the scope's pauses and retries.
    platform::Clock& clock;
    GroupByPreferences& groupBy;
    // Where the session's analysis gets its images; none: folder files
    // decoded directly.
    std::optional<ImageSource> imageSource = std::nullopt;
};

class LibraryScope : public QObject, public std::enable_shared_from_this<LibraryScope>, private ScopeSourcesHost {
    Q_OBJECT

public:
    using Environment = LibraryScopeEnvironment;
    using GroupList = RootRegrouping::GroupList;

    static const QString photoAccessDeniedMessage;

    // Loads nothing and asks for nothing. The catalog is the one the
    // environment's session was made over.
    static std::shared_ptr<LibraryScope> make(std::shared_ptr<sources::PhotoSourceCatalog> catalog,
                                              Environment environment)
    {
        return makeAs<LibraryScope>(std::move(catalog), std::move(environment));
    }
    ~LibraryScope() override;

    // ---- Constant parts.
    const std::shared_ptr<sources::PhotoSourceCatalog>& catalog() const { return m_catalog; }
    const std::shared_ptr<PelloquintSession>& pelloquintSession() const { return m_session; }
    GroupByPreferences& groupByPreferences() const { return m_groupBy; }
    RootRegrouping& regrouping() { return m_regrouping; }
    const RootRegrouping& regrouping() const { return m_regrouping; }
    ScopeLoader& loader() { return m_loader; }
    const ScopeLoader& loader() const { return m_loader; }
    SourceChangeWatcher& sourceChanges() { return m_sourceChanges; }
    const SourceChangeWatcher& sourceChanges() const { return m_sourceChanges; }
    LibraryFolderRoots& folderRoots() { return m_folderRoots; }
    StackLookup& stackLookup() { return m_stackLookup; }

    // ---- Published state: every assignment notifies, changed or not.
    const std::vector<sources::AlbumOutlineNode>& albumOutline() const { return m_albumOutline; }
    void setAlbumOutline(std::vector<sources::AlbumOutlineNode> value);
    const std::vector<sources::AlbumOutlineNode>& folderOutline() const { return m_folderOutline; }
    void setFolderOutline(std::vector<sources::AlbumOutlineNode> value);
    const sources::DedupAssetList& assets() const { return *m_assets; }
    // The same list as an immutable snapshot: work that outlives the turn
    // holds it instead of copying a library's list.
    const SharedAssetList& sharedAssets() const { return m_assets; }
    // Also rebuilds the index by uri.
    void setAssets(sources::DedupAssetList value);
    // With the index of the same list, built elsewhere.
    void setAssets(SharedAssetList value, AssetIndex index);
    const AssetIndex& assetByURI() const { return m_assetByURI; }
    const std::optional<kit::AssetClusterNode>& scopeTree() const { return m_scopeTree; }
    void setScopeTree(std::optional<kit::AssetClusterNode> value);
    const sources::PhotoLibraryScope& selectedScope() const { return m_selectedScope; }
    void setSelectedScope(sources::PhotoLibraryScope value);
    const std::optional<QString>& selectedNodeID() const { return m_selectedNodeID; }
    void setSelectedNodeID(std::optional<QString> value);
    // The user chose a source (the sidebar, the window's QML): counted, so
    // that work begun before the choice (an added folder's walk) lets it stand.
    void chooseNodeID(const QString& id);
    std::uint64_t userChoices() const { return m_userChoices; }
    bool isLoadingAlbums() const { return m_isLoadingAlbums; }
    void setIsLoadingAlbums(bool value);
    const std::optional<QString>& errorMessage() const { return m_errorMessage; }
    void setErrorMessage(std::optional<QString> value);

    // ---- Unpublished state.
    std::int64_t scopeTreeGeneration() const { return m_scopeTreeGeneration; }
    // The scope's assets or tree were replaced: results of work begun
    // before are dropped.
    std::int64_t advanceScopeTreeGeneration()
    {
        m_generationScopeID = selectedScopeID();
        return ++m_scopeTreeGeneration;
    }

    // ---- Sources, access and outlines.
    // Asks for photo-library access; granted, loads the outlines and the
    // assets; refused, sets the error line.
    QCoro::Task<> start();
    // Re-reads every source's access, reloads the outlines and, with a
    // usable source, restores the axis and loads the assets.
    QCoro::Task<> refreshSources();
    // Fills both outlines, defaults the sidebar selection once and repairs
    // a scope whose source or folder root is gone. The folder outline of a
    // load that a later one overtook is not shown: it may lack a root added
    // since, and would take the selection off it. Returns the folder outline
    // it read, shown or not (the one shown when reading failed).
    QCoro::Task<std::vector<sources::AlbumOutlineNode>> loadAlbums();
    // A re-read of the folder outline shows what it read only while this
    // ticket holds: a loadAlbums() begun after it drops it.
    platform::LatestRequest::Ticket folderOutlineRead() { return m_folderOutlineReads.current(); }
    // Re-reads the photo library's access without asking. When it became
    // usable or stopped being usable, reloads the outlines, and the assets
    // too when the scope was or becomes the library's; a folder being
    // browsed stays as it is. Returns whether the access changed.
    platform::KeptTask<bool> followPhotoAccess();
    // Photo access usable, a folder outline, or a stored folder root.
    bool hasAnySource() const { return computeHasAnySource(); }
    // Recomputes hasAnySource and notifies when it changed; folder adds and
    // removes call it.
    void refreshHasAnySource();
    bool isPhotoAccessUsable() const;
    // The photo library's source (its access, its reject destination); none
    // in a catalog without it.
    sources::PhotoSource* photoLibrary() const { return photoSource(); }
    // Where the photo library lies on disk, for the file manager; none
    // without a library.
    std::optional<QString> photoLibraryFolder() const;

    // ---- Folder roots the user adds.
    // The window's dialogs the folder source asks through; empty views when
    // the window goes.
    void setFolderViews(sources::LocalFolderSourceViews views);
    // The folders the user picks; empty when cancelled or without folders.
    QCoro::Task<QStringList> chooseFolders();
    // One by one through folderRoots(); the refusals in one alert.
    QCoro::Task<> addFolders(QStringList paths);
    // Why roots were dropped from the stored list, else why a scan refused
    // one; read once.
    std::optional<QString> takeFolderRootMessage();

    // The assets of the uris, in their order; uris without an asset skipped.
    sources::DedupAssetList assetsForURIs(const std::vector<std::string>& uris) const;
    // How the session names the selected scope.
    QString scopeTitle() const;
    // A level's groups along its axis; below the root they are announced to
    // the session for scanning as they are made (groupLevel).
    QCoro::Task<LevelGroups> levelGroups(LevelRequest request, std::stop_token stop);
    // The window goes: loads on their way are dropped at their next step and
    // none starts again (they would reach services already gone).
    void close();
    // What the rails run after a commit: the photos it moved leave the scope
    // without a reload (the session tells of them as they go); returns once
    // they have.
    platform::KeptTask<> refreshAfterCommit();

Q_SIGNALS:
    void albumOutlineChanged();
    void folderOutlineChanged();
    void assetsChanged();
    void scopeTreeChanged();
    void selectedScopeChanged();
    void selectedNodeIDChanged();
    void isLoadingAlbumsChanged();
    void errorMessageChanged();
    void hasAnySourceChanged();

protected:
    struct Passkey {};

    // The last owner may be a task frame ending on a worker; the scope, its
    // session and its sources are torn down on the main thread.
    template <class Scope>
    static std::shared_ptr<Scope> makeAs(std::shared_ptr<sources::PhotoSourceCatalog> catalog, Environment environment)
    {
        auto destroy = [](Scope* scope) {
            if (platform::isMainThread())
                delete scope;
            else
                platform::postToMainThread([scope] { delete scope; });
        };
        return std::shared_ptr<Scope>(new Scope(Passkey{}, std::move(catalog), std::move(environment)), destroy);
    }

public:
    LibraryScope(Passkey, std::shared_ptr<sources::PhotoSourceCatalog> catalog, Environment environment);

private:
    // ---- What the parts reach through their host.
    void announce(ScopeChange change) override { m_changes.announce(std::move(change)); }
    bool isClosed() const override { return m_closed; }
    platform::Clock& clock() const override { return m_clock; }
    const std::string& generationScopeID() const override { return m_generationScopeID; }
    platform::TaskHandle startScopeTask(TaskBody body, const char* what, platform::Duration pause) override;
    static QCoro::Task<> runScopeTask(std::weak_ptr<LibraryScope> weak, platform::Clock& clock,
                                      platform::Duration pause, TaskBody body, std::stop_token stop);
    sources::PhotoSource* sourceForScope(const sources::PhotoLibraryScope& scope) const override;
    sources::PhotoSource* folderSource() const override;
    const RejectFilter& rejectFilter() const override { return m_rejectFilter; }

    sources::PhotoSource* photoSource() const;
    bool computeHasAnySource() const;
    std::string selectedScopeID() const { return m_selectedScope.id().toStdString(); }
    void repairSelectedScope();

    std::shared_ptr<sources::PhotoSourceCatalog> m_catalog;
    GroupByPreferences& m_groupBy;
    platform::Clock& m_clock;
    std::shared_ptr<PelloquintSession> m_session;

    std::vector<sources::AlbumOutlineNode> m_albumOutline;
    std::vector<sources::AlbumOutlineNode> m_folderOutline;
    // Never null.
    SharedAssetList m_assets = std::make_shared<const sources::DedupAssetList>();
    AssetIndex m_assetByURI;
    std::optional<kit::AssetClusterNode> m_scopeTree;
    sources::PhotoLibraryScope m_selectedScope = sources::PhotoLibraryScope::recents();
    std::optional<QString> m_selectedNodeID;
    std::uint64_t m_userChoices = 0;
    bool m_isLoadingAlbums = false;
    std::optional<QString> m_errorMessage;
    // The value last announced.
    bool m_hasAnySource = false;
    // The folder outline reads under way; loadAlbums() drops the older ones.
    platform::LatestRequest m_folderOutlineReads;

    std::int64_t m_scopeTreeGeneration = 0;
    // The scope the current generation belongs to: work started under a
    // generation stores its results under this key, never under a scope
    // selected after it began.
    std::string m_generationScopeID;
    bool m_closed = false;
    // Where the parts announce the scope's changes; the session follows.
    ScopeChanges m_changes;

    // The parts, made after the state they read.
    RejectFilter m_rejectFilter;
    RootRegrouping m_regrouping;
    ScopeLoader m_loader;
    SourceChangeWatcher m_sourceChanges;
    LibraryFolderRoots m_folderRoots;
    StackLookup m_stackLookup;
};

} // namespace pq::session
