// Scope selection and loading of the library browser: the sidebar node's
// scope, the reset every scope change starts with, the full reload, and the
// progressive load: the source's cumulative batches are filtered, clustered
// (the first tree cut at firstTreeLimit at user-initiated priority, larger
// ones at utility), shown and handed to the session, and the cloud
// identities and catalog records follow. Every step carries the load's
// generation and stops when a newer load began.
//
// It reads and sets the scope through its public members, and starts its
// tasks, reads the closed flag, the clock, the generation's scope key, the
// scope's source and the reject filter through the ScopeSourcesHost the
// scope hands it.
//
// Threads: a main-thread QObject owned by the model, which it never
// outlives; its tasks are started through the host and hold the model as
// the model's own do, and a source's batches reach it through the model
// held weakly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include "platform/core/clock.h"
#include "platform/core/executors.h"
#include "sources/contracts/dedupasset.h"
#include "sources/contracts/photolibraryscope.h"
#include "session/scope/axispartition.h"
#include "session/scope/rootregrouping.h"
#include "session/scope/scopehost.h"

namespace pq::session {

class LibraryScope;

class ScopeLoader final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isLoadingAssets READ isLoadingAssets NOTIFY isLoadingAssetsChanged FINAL)
    Q_PROPERTY(bool hasLoadedAssetsOnce READ hasLoadedAssetsOnce NOTIFY hasLoadedAssetsOnceChanged FINAL)
    Q_PROPERTY(bool isBuildingScopeTree READ isBuildingScopeTree NOTIFY isBuildingScopeTreeChanged FINAL)
    Q_PROPERTY(bool isExpandingScopeTree READ isExpandingScopeTree NOTIFY isExpandingScopeTreeChanged FINAL)

public:
    ScopeLoader(LibraryScope& model, ScopeSourcesHost& host);

    // ---- Published state: every assignment notifies, changed or not.
    bool isLoadingAssets() const { return m_isLoadingAssets; }
    void setIsLoadingAssets(bool value);
    bool hasLoadedAssetsOnce() const { return m_hasLoadedAssetsOnce; }
    void setHasLoadedAssetsOnce(bool value);
    bool isBuildingScopeTree() const { return m_isBuildingScopeTree; }
    void setIsBuildingScopeTree(bool value);
    bool isExpandingScopeTree() const { return m_isExpandingScopeTree; }
    void setIsExpandingScopeTree(bool value);

    // The scope of the sidebar node with that id, searched in the album
    // outline, then the folder outline.
    std::optional<sources::PhotoLibraryScope> scope(const QString& nodeID) const;
    // Makes the scope current and loads it; the same album, Recents or All
    // Photos again only re-sets it, a folder always loads again.
    QCoro::Task<> selectScope(sources::PhotoLibraryScope scope);
    // Empties the browser for a new load.
    void resetForScopeChange();
    // No assets, no tree, no root groups.
    void clearScopeContents();
    // Announces that nothing of the scope is loaded: the session's queue
    // empties.
    void announceCleared();
    // Forgets the folder scans, reloads the outlines, then the scope.
    QCoro::Task<> reload();
    // The assets of the selected scope, in the source's growing batches.
    QCoro::Task<> loadAssets();
    // Publishes the list with its uri index and starts its catalog indexing.
    void publishAssets(SharedAssetList assets, AssetIndex index);
    // Builds and shows the tree of a larger or changed list at utility
    // priority, then announces its groups as a regroup; `along` is shown
    // with it.
    QCoro::Task<> republishScopeTree(SharedAssetList assets, std::int64_t generation, ShownAlong along = {});
    // A list to publish, with its uri index on its way.
    struct Listing {
        SharedAssetList assets;
        platform::PoolFuture<std::shared_ptr<AssetIndex>> index;
    };
    // Reloads the folder outline (a folder scope's counts after a walk).
    QCoro::Task<> refreshFolderOutline();
    // The first tree of a load is cut at this many assets; the whole list
    // follows.
    static constexpr std::size_t firstTreeLimit = 2500;
    // The pause between a reset and its load, for the empty state to draw.
    static constexpr platform::Duration scopeChangePause = std::chrono::milliseconds(16);

Q_SIGNALS:
    void isLoadingAssetsChanged();
    void hasLoadedAssetsOnceChanged();
    void isBuildingScopeTreeChanged();
    void isExpandingScopeTreeChanged();
    // Progress of loads, for logs and the headless browser: a batch as the
    // source handed it over; a tree's groups announced to the session
    // (first: a new scope, else a regroup).
    void assetBatchReceived(qsizetype count, bool isFinal);
    void scopeTreeHandedOver(qsizetype assetCount, bool first);

private:
    static QCoro::Task<> deliverBatch(std::weak_ptr<LibraryScope> weak, sources::DedupAssetList assets,
                                      bool isFinal, sources::PhotoLibraryScope scope, std::int64_t generation);
    QCoro::Task<> publishAssetBatch(sources::DedupAssetList assets, bool isFinal, sources::PhotoLibraryScope scope,
                                    std::int64_t generation);
    QCoro::Task<> publishFirstTree(Listing listing, std::int64_t generation, bool isFinal);
    struct BuiltTree;
    // With `listing`: that list is published in the turn before the tree,
    // so that the groups never name a photo the library does not list.
    QCoro::Task<> buildAndPublishTree(SharedAssetList assets, std::int64_t generation, bool first,
                                      ShownAlong along = {}, std::optional<Listing> listing = std::nullopt);
    // False when a newer load began meanwhile.
    QCoro::Task<bool> publishListing(Listing listing, std::int64_t generation);
    QCoro::Task<> refreshCloudIdentity(SharedAssetList assets, std::int64_t generation, bool isFinal);
    void startCloudIdentityRefresh(SharedAssetList assets, std::int64_t generation, bool isFinal);
    void finishLoad(SharedAssetList visible, std::int64_t generation);
    // A tree's groups as a new scope (`first`) or a regroup, with the photos
    // `along` moves; made outside the coroutines (ShownAlong::change).
    void announceTree(bool first, ScanOrder& order, ShownAlong& along);
    void purgeThumbnailMemory();

    LibraryScope& m_model;
    ScopeSourcesHost& m_host;
    bool m_isLoadingAssets = false;
    bool m_hasLoadedAssetsOnce = false;
    bool m_isBuildingScopeTree = false;
    bool m_isExpandingScopeTree = false;
    bool m_didPublishFirstTree = false;
    bool m_holdExistingListUntilComplete = false;
};

} // namespace pq::session
