#include "session/scope/scopeloader.h"

#include <stdexcept>

#include <qcoro/qcorofuture.h>

#include "kit/browsergroups.h"
#include "platform/core/executors.h"
#include "platform/core/maintask.h"
#include "platform/core/mainthread.h"
#include "platform/core/worknames.h"
#include "session/catalogfront.h"
#include "sources/catalog/photosourcecatalog.h"
#include "sources/contracts/rejectdestinationcontrolling.h"
#include "sources/folders/localfoldersource.h"
#include "sources/photos/albumoutlinelookup.h"
#include "session/pelloquintsession.h"
#include "session/scope/assetindexing.h"
#include "session/scope/libraryscope.h"

namespace pq::session {

using sources::AlbumOutlineNode;
using sources::DedupAssetList;
using sources::PhotoLibraryScope;
using GroupList = RootRegrouping::GroupList;

namespace {

kit::AssetClusterNode buildTree(const DedupAssetList& assets)
{
    return kit::AssetClusterNode::build(sources::toKitAssets(assets), kit::browserClusterOptions());
}

} // namespace

// What a tree build hands back to the main thread.
struct ScopeLoader::BuiltTree {
    kit::AssetClusterNode tree;
    // With the automatic axis: the root groups, the axis cache's own copy
    // of them, and the session's groups.
    std::shared_ptr<const GroupList> groups;
    GroupList cachedGroups;
    ScanOrder workOrder;
};

ScopeLoader::ScopeLoader(LibraryScope& model, ScopeSourcesHost& host)
    : m_model(model)
    , m_host(host)
{
}

void ScopeLoader::setIsLoadingAssets(bool value)
{
    m_isLoadingAssets = value;
    Q_EMIT isLoadingAssetsChanged();
}

void ScopeLoader::setHasLoadedAssetsOnce(bool value)
{
    m_hasLoadedAssetsOnce = value;
    Q_EMIT hasLoadedAssetsOnceChanged();
}

void ScopeLoader::setIsBuildingScopeTree(bool value)
{
    m_isBuildingScopeTree = value;
    Q_EMIT isBuildingScopeTreeChanged();
}

void ScopeLoader::setIsExpandingScopeTree(bool value)
{
    m_isExpandingScopeTree = value;
    Q_EMIT isExpandingScopeTreeChanged();
}

std::optional<PhotoLibraryScope> ScopeLoader::scope(const QString& nodeID) const
{
    const AlbumOutlineNode* node = sources::findAlbumOutlineNode(nodeID, m_model.albumOutline());
    if (!node)
        node = sources::findAlbumOutlineNode(nodeID, m_model.folderOutline());
    if (!node)
        return std::nullopt;
    return sources::albumOutlineNodeScope(*node);
}

void ScopeLoader::purgeThumbnailMemory()
{
    if (const auto& purge = m_model.pelloquintSession()->imageSource().purgeMemory)
        purge();
}

void ScopeLoader::clearScopeContents()
{
    m_model.setAssets({});
    m_model.setScopeTree(std::nullopt);
    m_model.regrouping().setRootBrowserGroups({});
}

QCoro::Task<> ScopeLoader::selectScope(PhotoLibraryScope scope)
{
    const bool same = scope == m_model.selectedScope();
    const bool loadedBefore = m_hasLoadedAssetsOnce;
    m_model.setSelectedScope(scope);
    if (same && scope.kind() != PhotoLibraryScope::Kind::folder)
        co_return;
    m_model.regrouping().restoreRegroupAxisForScope();
    resetForScopeChange();
    // The empty state draws before the load begins.
    co_await platform::yieldMainThread();
    co_await m_host.clock().sleep(scopeChangePause);
    // A folder shown before is walked again; before the first load, the
    // outline has just walked it (the selection made at start-up).
    sources::LocalFolderSource* folders = m_model.catalog()->folders();
    if (scope.kind() == PhotoLibraryScope::Kind::folder && folders && loadedBefore)
        folders->scanCache().invalidate(scope.rootId());
    auto loading = loadAssets();
    co_await std::move(loading);
    if (scope.kind() == PhotoLibraryScope::Kind::folder) {
        auto refreshing = refreshFolderOutline();
        co_await std::move(refreshing);
    }
}

void ScopeLoader::resetForScopeChange()
{
    setIsLoadingAssets(true);
    setIsBuildingScopeTree(true);
    setIsExpandingScopeTree(false);
    clearScopeContents();
    m_model.regrouping().setRootPaintedAxis(kit::BrowserRegroupAxis::kitDefault);
    m_model.regrouping().clearGroupsByAxis();
    m_model.regrouping().setIsPartitioningAxis(false);
    m_model.regrouping().setPartitioningAxisTitle(std::nullopt);
    // Whatever is still being built belongs to the scope left behind: its
    // results must not be shown, handed over or stored under the new one.
    m_model.advanceScopeTreeGeneration();
    m_model.sourceChanges().cancelSourceChangeTask();
    announceCleared();
    purgeThumbnailMemory();
}

QCoro::Task<> ScopeLoader::reload()
{
    if (sources::LocalFolderSource* folders = m_model.catalog()->folders())
        folders->scanCache().removeAllTrees();
    resetForScopeChange();
    auto albums = m_model.loadAlbums();
    co_await std::move(albums);
    if (!m_model.hasAnySource())
        co_return;
    auto loading = loadAssets();
    co_await std::move(loading);
}

QCoro::Task<> ScopeLoader::refreshFolderOutline()
{
    // The folder source's outline catches its walks' errors itself.
    if (sources::PhotoSource* folders = m_host.folderSource()) {
        const platform::LatestRequest::Ticket latest = m_model.folderOutlineRead();
        auto loading = folders->loadAlbumOutline();
        std::vector<AlbumOutlineNode> outline = co_await std::move(loading);
        // A root added or removed meanwhile: the full load begun since shows its outline.
        if (latest)
            m_model.setFolderOutline(std::move(outline));
    }
}

QCoro::Task<> ScopeLoader::loadAssets()
{
    if (m_host.isClosed())
        co_return;
    if (!m_model.hasAnySource()) {
        clearScopeContents();
        announceCleared();
        // A reset before may have raised them; nothing will lower them.
        setIsLoadingAssets(false);
        setIsBuildingScopeTree(false);
        co_return;
    }
    setIsLoadingAssets(true);
    m_model.sourceChanges().cancelSourceChangeTask();
    if (m_model.assets().empty())
        setIsBuildingScopeTree(true);
    setIsExpandingScopeTree(false);
    m_model.setErrorMessage(std::nullopt);
    const std::int64_t generation = m_model.advanceScopeTreeGeneration();
    m_didPublishFirstTree = false;
    // A refresh keeps the list on screen until its final batch.
    m_holdExistingListUntilComplete = m_hasLoadedAssetsOnce && !m_model.assets().empty();
    announceCleared();
    purgeThumbnailMemory();

    const PhotoLibraryScope scope = m_model.selectedScope();
    std::weak_ptr<LibraryScope> weak = m_model.weak_from_this();
    sources::AssetBatchHandler onBatch = [weak, scope, generation](DedupAssetList assets, bool isFinal) {
        return deliverBatch(weak, std::move(assets), isFinal, scope, generation);
    };
    std::optional<QString> error;
    if (sources::PhotoSource* source = m_host.sourceForScope(scope)) {
        auto loading = source->loadAssetsReportingError(scope, std::move(onBatch));
        error = co_await std::move(loading);
    } else {
        // No source for the scope: an empty scope.
        auto delivering = onBatch({}, true);
        co_await std::move(delivering);
    }
    if (weak.expired() || generation != m_model.scopeTreeGeneration())
        co_return;
    if (error) {
        clearScopeContents();
        m_model.setErrorMessage(std::move(error));
    }
    setIsLoadingAssets(false);
    setHasLoadedAssetsOnce(true);
    setIsBuildingScopeTree(false);
}

QCoro::Task<> ScopeLoader::deliverBatch(std::weak_ptr<LibraryScope> weak, DedupAssetList assets,
                                        bool isFinal, PhotoLibraryScope scope, std::int64_t generation)
{
    const std::shared_ptr<LibraryScope> self = weak.lock();
    if (!self)
        co_return;
    Q_EMIT self->loader().assetBatchReceived(qsizetype(assets.size()), isFinal);
    auto publishing = self->loader().publishAssetBatch(std::move(assets), isFinal, std::move(scope), generation);
    co_await std::move(publishing);
}

QCoro::Task<> ScopeLoader::publishAssetBatch(DedupAssetList assets, bool isFinal, PhotoLibraryScope scope,
                                             std::int64_t generation)
{
    if (generation != m_model.scopeTreeGeneration() || (m_holdExistingListUntilComplete && !isFinal))
        co_return;
    auto filtering = m_host.rejectFilter().visibleAssets(std::move(assets), std::move(scope));
    // One immutable list from here on: the index, the trees, the published
    // list and the cloud identities share it rather than copy it.
    const SharedAssetList visible = shareAssetList(co_await std::move(filtering));
    if (generation != m_model.scopeTreeGeneration())
        co_return;
    // Built beside the tree; the list is published with it.
    Listing listing{visible, indexByURIInBackground(visible)};
    if (!m_didPublishFirstTree) {
        auto first = publishFirstTree(std::move(listing), generation, isFinal);
        co_await std::move(first);
        if (generation != m_model.scopeTreeGeneration())
            co_return;
        m_didPublishFirstTree = true;
        setIsLoadingAssets(false);
        setHasLoadedAssetsOnce(true);
        startCloudIdentityRefresh(visible, generation, false);
    } else {
        auto later = buildAndPublishTree(visible, generation, false, {}, std::move(listing));
        co_await std::move(later);
        if (generation != m_model.scopeTreeGeneration())
            co_return;
    }
    if (!isFinal)
        co_return;
    co_await platform::yieldMainThread();
    if (generation != m_model.scopeTreeGeneration())
        co_return;
    finishLoad(std::move(visible), generation);
}

QCoro::Task<> ScopeLoader::publishFirstTree(Listing listing, std::int64_t generation, bool isFinal)
{
    const SharedAssetList assets = listing.assets;
    if (assets->empty()) {
        auto publishing = publishListing(std::move(listing), generation);
        if (!co_await std::move(publishing))
            co_return;
        m_model.setScopeTree(std::nullopt);
        m_model.regrouping().setRootBrowserGroups({});
        setIsBuildingScopeTree(false);
        setIsExpandingScopeTree(false);
        co_return;
    }
    if (assets->size() <= firstTreeLimit) {
        auto publishing = buildAndPublishTree(assets, generation, true, {}, std::move(listing));
        co_await std::move(publishing);
        if (generation == m_model.scopeTreeGeneration() && !isFinal)
            setIsExpandingScopeTree(true);
        co_return;
    }
    // The whole list is published with the first cut's tree.
    auto head = std::make_shared<const DedupAssetList>(assets->begin(),
                                                       assets->begin() + std::ptrdiff_t(firstTreeLimit));
    auto publishing = buildAndPublishTree(std::move(head), generation, true, {}, std::move(listing));
    co_await std::move(publishing);
    if (generation != m_model.scopeTreeGeneration())
        co_return;
    if (!isFinal)
        setIsExpandingScopeTree(true);
    auto expanding = republishScopeTree(assets, generation);
    co_await std::move(expanding);
}

QCoro::Task<bool> ScopeLoader::publishListing(Listing listing, std::int64_t generation)
{
    const std::weak_ptr<LibraryScope> weak = m_model.weak_from_this();
    const std::shared_ptr<AssetIndex> index = co_await listing.index;
    co_await platform::resumeOnMainThread();
    if (weak.expired() || m_host.isClosed() || generation != m_model.scopeTreeGeneration())
        co_return false;
    publishAssets(std::move(listing.assets), std::move(*index));
    co_return true;
}

QCoro::Task<> ScopeLoader::republishScopeTree(SharedAssetList assets, std::int64_t generation, ShownAlong along)
{
    auto building = buildAndPublishTree(std::move(assets), generation, false, std::move(along));
    co_await std::move(building);
}

QCoro::Task<> ScopeLoader::buildAndPublishTree(SharedAssetList photos, std::int64_t generation, bool first,
                                               ShownAlong along, std::optional<Listing> listing)
{
    if (generation != m_model.scopeTreeGeneration())
        co_return;
    const auto raise = [this, first](bool value) {
        if (first)
            setIsBuildingScopeTree(value);
        else
            setIsExpandingScopeTree(value);
    };
    raise(true);
    const auto priority = first ? platform::TaskPriority::userInitiated : platform::TaskPriority::utility;
    // With the automatic axis the root groups, their copy for the axis
    // cache and the session's groups are made beside the tree: the main
    // thread only takes them.
    const bool smart = m_model.regrouping().rootRegroupAxis() == kit::BrowserRegroupAxis::kitDefault;
    // What the session shows now: the snapshots of groups new to it are made here too.
    const GroupScanMap known = first ? GroupScanMap() : m_model.pelloquintSession()->groupScans();
    // Shared with the worker, not copied: a library's list costs a turn to copy.
    auto building = platform::runDetached(priority, [photos, smart, known] {
        auto built = std::make_shared<BuiltTree>();
        built->tree = buildTree(*photos);
        if (smart) {
            built->groups = std::make_shared<const GroupList>(
                kit::makeRootBrowserGroups(built->tree));
            built->cachedGroups = *built->groups;
            built->workOrder = PelloquintSession::scopeOrder(built->tree, known);
        }
        return built;
    });
    // The model may go while the tree is built (the window closes).
    const std::weak_ptr<LibraryScope> weak = m_model.weak_from_this();
    const std::shared_ptr<BuiltTree> built = co_await building;
    co_await platform::resumeOnMainThread();
    platform::nameWork("scope tree");
    const auto self = weak.lock();
    // A newer load owns the flag now.
    if (!self || m_host.isClosed() || generation != m_model.scopeTreeGeneration())
        co_return;
    if (listing) {
        // The list first, in a turn of its own: a row judged while the
        // library did not list its photos read as decided and stayed hidden.
        auto publishing = publishListing(std::move(*listing), generation);
        if (!co_await std::move(publishing))
            co_return;
        co_await platform::yieldMainThread();
        if (m_host.isClosed() || generation != m_model.scopeTreeGeneration())
            co_return;
    }
    const auto isSmart = [this] {
        return m_model.regrouping().rootRegroupAxis() == kit::BrowserRegroupAxis::kitDefault;
    };
    if (isSmart()) {
        if (!built->groups) {
            // The axis became the automatic one while the tree was built.
            auto making = platform::runDetached(priority, [tree = built->tree, known] {
                auto groups = std::make_shared<const GroupList>(kit::makeRootBrowserGroups(tree));
                // An order holds the nodes of its snapshots: moved, never copied.
                return std::make_pair(groups, std::make_shared<ScanOrder>(PelloquintSession::scopeOrder(tree, known)));
            });
            auto [groups, order] = co_await making;
            co_await platform::resumeOnMainThread();
            if (m_host.isClosed() || generation != m_model.scopeTreeGeneration())
                co_return;
            built->groups = std::move(groups);
            built->cachedGroups = *built->groups;
            built->workOrder = std::move(*order);
        }
    }
    if (isSmart()) {
        if (along.before)
            along.before();
        m_model.setScopeTree(std::move(built->tree));
        m_model.regrouping().applyRootGroups(std::move(built->groups), std::move(built->cachedGroups));
        raise(false);
        announceTree(first, built->workOrder, along);
        if (along.after)
            along.after();
        Q_EMIT scopeTreeHandedOver(qsizetype(photos->size()), first);
        co_return;
    }
    m_model.setScopeTree(std::move(built->tree));
    raise(false);
    auto partitioning = m_model.regrouping().computeAxisPartition(m_model.regrouping().rootRegroupAxis(),
                                                                  photos, generation, true, std::move(along));
    co_await std::move(partitioning);
}

void ScopeLoader::announceTree(bool first, ScanOrder& order, ShownAlong& along)
{
    ScopeChange change =
        along.change(first ? ScopeChange::Kind::loaded : ScopeChange::Kind::regrouped, m_host.generationScopeID());
    change.order = std::move(order);
    m_host.announce(std::move(change));
}

void ScopeLoader::announceCleared()
{
    ScopeChange change;
    change.kind = ScopeChange::Kind::cleared;
    m_host.announce(std::move(change));
}

void ScopeLoader::publishAssets(SharedAssetList assets, AssetIndex index)
{
    m_model.setAssets(std::move(assets), std::move(index));
    m_host.startTask(
        [assets = m_model.sharedAssets()](std::shared_ptr<LibraryScope> self, std::stop_token) -> QCoro::Task<> {
            auto indexing = self->pelloquintSession()->catalog().indexAssets(assets);
            co_await std::move(indexing);
        },
        "asset indexing");
}

void ScopeLoader::finishLoad(SharedAssetList visible, std::int64_t generation)
{
    setIsExpandingScopeTree(false);
    setIsLoadingAssets(false);
    setHasLoadedAssetsOnce(true);
    for (const auto& source : m_model.catalog()->instances()) {
        try {
            source->rejectDestination().refreshTarget();
        } catch (const std::logic_error&) {
            // A source made without a destination has no target to refresh.
        }
    }
    startCloudIdentityRefresh(std::move(visible), generation, true);
    m_model.sourceChanges().observeSourceChanges();
}

void ScopeLoader::startCloudIdentityRefresh(SharedAssetList assets, std::int64_t generation, bool isFinal)
{
    m_host.startTask(
        [assets = std::move(assets), generation, isFinal](std::shared_ptr<LibraryScope> self,
                                                          std::stop_token) -> QCoro::Task<> {
            auto refreshing = self->loader().refreshCloudIdentity(assets, generation, isFinal);
            co_await std::move(refreshing);
        },
        "cloud identity");
}

QCoro::Task<> ScopeLoader::refreshCloudIdentity(SharedAssetList assets, std::int64_t generation, bool isFinal)
{
    // The session keeps the order; the browser only says whether the scope
    // is still the one shown, and learns the files' names in between.
    const auto current = [this, generation] { return generation == m_model.scopeTreeGeneration(); };
    auto refreshing = m_model.pelloquintSession()->refreshCloudIdentity(assets, current);
    const bool taken = co_await std::move(refreshing);
    if (!taken || !isFinal)
        co_return;
    auto backfilling = m_model.sourceChanges().backfillOriginalFilenames(assets);
    co_await std::move(backfilling);
    if (!current())
        co_return;
    auto settling = m_model.pelloquintSession()->settleScope(std::move(assets));
    co_await std::move(settling);
}

} // namespace pq::session
