/*
 * Serves the photos of the user's folders from cached walks and tells what changes in them. A
 * request resolves the root's id through the bookmark store, takes its tree from the scan cache
 * and comes back with a photo list, an outline or a comparison with the previous look. Changes
 * enter through one watcher per wanted root: rootDidChange() sends the watched scope's root to
 * handleWatchEvent(), which works out the photos gained and lost, and any other root to the
 * outline's handler. Which roots are wanted depends on the bookmarks, the outline's handler and
 * the scope, so syncRootWatchers() has to run after one of them changes.
 */
#include "sources/folders/localfoldersource.h"

#include <algorithm>
#include <set>
#include <stdexcept>

#include <QFileInfo>
#include <QStandardPaths>

#include <qcoro/qcorofuture.h>

#include "platform/core/executors.h"
#include "platform/core/mainthread.h"
#include "sources/contracts/rejectdestinationcontrolling.h"
#include "sources/contracts/sourceids.h"
#include "sources/folders/folderrootpolicyerror.h"

namespace pq::sources {
namespace {

// The root's tree, or none when it does not resolve or its walk fails;
// `tooLarge` tells a refusal over the budget apart. Every exception is caught
// here: none may leave a coroutine.
QCoro::Task<FolderScanCache::Tree> treeOf(std::shared_ptr<FolderBookmarkStore> store,
                                          std::shared_ptr<FolderScanCache> cache, QString rootId, bool* tooLarge)
{
    const auto url = store->resolvedURL(rootId);
    if (!url)
        co_return FolderScanCache::Tree();
    auto future = cache->tree(*url, rootId);
    FolderScanCache::Tree tree;
    try {
        tree = co_await future;
    } catch (const FolderRootPolicyException& refusal) {
        // The flag is only ever set here, so the caller must start it at false; null means the
        // caller does not care why the tree is missing.
        if (tooLarge && refusal.error() == FolderRootPolicyError::tooLarge)
            *tooLarge = true;
    } catch (const std::exception&) {
    }
    // Still null after a caught exception, which is how callers recognise a failed walk.
    co_return tree;
}

// The photos of the folder at that path and below it, newest first when
// asked, gathered and sorted on a worker: at a hundred thousand photos the
// list and its sort held the window for a tenth of a second. None when the
// root does not resolve or its walk fails.
QCoro::Task<DedupAssetList> assetsOf(std::shared_ptr<FolderBookmarkStore> store, std::shared_ptr<FolderScanCache> cache,
                                     QString rootId, QString relativePath, bool newestFirst)
{
    // The store is asked here, before the work moves to another thread; the worker gets a copy of
    // the URL and never touches the store.
    const auto url = store->resolvedURL(rootId);
    if (!url)
        co_return DedupAssetList();
    // The list travels by pointer: a future hands its value out by copy.
    auto gathering = platform::runDetached(
        platform::TaskPriority::userInitiated, [cache, url = *url, rootId, relativePath, newestFirst] {
            auto out = std::make_shared<DedupAssetList>();
            try {
                const FolderScanCache::Tree tree = cache->treeNow(url, rootId);
                for (auto& asset : sources::assets(*tree, relativePath))
                    out->push_back(std::move(asset));
            } catch (const std::exception&) {
            }
            if (newestFirst) {
                // Stable, so photos with the same creation date keep the order of the walk from
                // one load to the next.
                std::stable_sort(out->begin(), out->end(), [](const DedupAssetRef& a, const DedupAssetRef& b) {
                    return a->creationDate() > b->creationDate();
                });
            }
            return out;
        });
    const std::shared_ptr<DedupAssetList> found = co_await std::move(gathering);
    // Empties the shared list instead of copying it, which is fine because nothing else reads it
    // after this.
    co_return std::move(*found);
}

using WatchedURIs = LocalFolderSource::WatchedURIs;

// What a watch sees of its folder: the photos below the watched path and
// their URIs, and what changed since the previous look.
struct WatchedLook {
    std::shared_ptr<const WatchedURIs> uris = std::make_shared<const WatchedURIs>();
    PhotoSourceChange change;
};

// Made on a worker, from the cached walk or a new one: at 50,000 photos the
// copy of the tree, the photo list and the set held the main thread for
// almost half a second. A root that does not resolve, or whose walk fails,
// shows no photos.
QCoro::Task<WatchedLook> lookAtWatchedFolder(std::shared_ptr<FolderBookmarkStore> store,
                                             std::shared_ptr<FolderScanCache> cache, QString rootId,
                                             QString relativePath, std::shared_ptr<const WatchedURIs> previous)
{
    const auto url = store->resolvedURL(rootId);
    if (!url)
        co_return WatchedLook{};
    auto looking = platform::runDetached(
        platform::TaskPriority::utility, [cache, url = *url, rootId, relativePath, previous] {
            WatchedLook look;
            DedupAssetList found;
            try {
                const FolderScanCache::Tree tree = cache->treeNow(url, rootId);
                for (auto& asset : sources::assets(*tree, relativePath))
                    found.push_back(std::move(asset));
            } catch (const std::exception&) {
            }
            auto uris = std::make_shared<const WatchedURIs>(std::move(found));
            // Without a previous look there is nothing to compare, so a baseline comes back with
            // its photos and an empty change.
            if (previous) {
                for (const auto& asset : uris->assets()) {
                    if (!previous->contains(asset->uri()))
                        look.change.inserted.push_back(asset);
                }
                // Both sorted: the uris of the previous look that are gone.
                const auto& now = uris->sorted();
                // One pass over both lists, since the position in the new one only moves forward.
                // With a, c, e before and b, c, f now: a stops at b and is gone, c meets c and
                // stays, e stops at f and is gone.
                std::size_t at = 0;
                for (const std::string_view uri : previous->sorted()) {
                    while (at < now.size() && now[at] < uri)
                        ++at;
                    if (at == now.size() || now[at] != uri)
                        look.change.removedURIs.emplace_back(uri);
                }
            }
            look.uris = std::move(uris);
            return look;
        });
    co_return co_await std::move(looking);
}

} // namespace

LocalFolderSource::WatchedURIs::WatchedURIs(DedupAssetList assets)
    : m_assets(std::move(assets))
{
    m_sorted.reserve(m_assets.size());
    // These are views into the photos' own strings, not copies, so they are valid only as long as
    // m_assets keeps the photos alive.
    for (const auto& asset : m_assets)
        m_sorted.emplace_back(asset->uri());
    std::sort(m_sorted.begin(), m_sorted.end());
    // Finds only neighbouring duplicates and so needs the sort above. When two photos share a uri,
    // size() is smaller than the number of assets().
    m_sorted.erase(std::unique(m_sorted.begin(), m_sorted.end()), m_sorted.end());
}

bool LocalFolderSource::WatchedURIs::contains(std::string_view uri) const
{
    return std::binary_search(m_sorted.begin(), m_sorted.end(), uri);
}

const QString LocalFolderSource::sourceId = foldersSourceId;
const QString LocalFolderSource::chooserPrompt = QStringLiteral("Add Folder");
const QString LocalFolderSource::chooserMessage = QStringLiteral(
    "Choose a folder of photos, such as a trip folder or Pictures. Don\u2019t add your home folder or the entire disk.");

LocalFolderSource::LocalFolderSource(std::shared_ptr<FolderBookmarkStore> store,
                                     RejectDestinationFactory makeRejectDestination,
                                     std::shared_ptr<FolderScanCache> scanCache, QObject* parent)
    : PhotoSource(parent)
    , m_store(store ? std::move(store) : std::make_shared<FolderBookmarkStore>())
    , m_scanCache(scanCache ? std::move(scanCache) : std::make_shared<FolderScanCache>())
{
    // The factory receives a plain reference to the store. m_rejectDestination is declared after
    // m_store and is therefore destroyed before this object lets go of the store.
    if (makeRejectDestination)
        m_rejectDestination = makeRejectDestination(*m_store);
    refreshAuthorizationState();
}

LocalFolderSource::~LocalFolderSource()
{
    // Ends the watchers before any member is destroyed; a task they have already posted finds its
    // weak pointer null and does nothing.
    m_rootWatchers.clear();
}

QString LocalFolderSource::id() const { return sourceId; }
QString LocalFolderSource::typeId() const { return sourceId; }
QString LocalFolderSource::displayName() const { return QStringLiteral("Local Folders"); }
QString LocalFolderSource::systemImage() const { return QStringLiteral("folder"); }
bool LocalFolderSource::supportsTrash() const { return true; }

destinations::RejectDestinationControlling& LocalFolderSource::rejectDestination()
{
    if (!m_rejectDestination)
        throw std::logic_error("the folder source was made without a reject destination");
    return *m_rejectDestination;
}

SourcePreferenceMarker LocalFolderSource::preferenceMarker() const
{
    return SourcePreferenceMarker::finderTag;
}

void LocalFolderSource::refreshAuthorizationState()
{
    // There is no system permission to ask for: having at least one stored folder counts as
    // authorized.
    setAuthorizationState(m_store->bookmarks().empty() ? PhotoAuthorizationState::notDetermined
                                                       : PhotoAuthorizationState::authorized);
}

QCoro::Task<PhotoAuthorizationState> LocalFolderSource::requestAuthorization()
{
    refreshAuthorizationState();
    co_return authorizationState();
}

QCoro::Task<QList<PhotoAlbumSummary>> LocalFolderSource::loadAlbums()
{
    // Always empty, because the folders are shown through loadAlbumOutline().
    co_return QList<PhotoAlbumSummary>();
}

FolderBookmark LocalFolderSource::addFolder(const QString& folderPath)
{
    // Comes first because it may throw; the cache, the state and the watchers are then still
    // untouched.
    FolderBookmark added = m_store->addFolder(folderPath);
    m_scanCache->invalidate(added.id);
    refreshAuthorizationState();
    syncRootWatchers();
    return added;
}

void LocalFolderSource::removeFolder(const QString& rootId)
{
    m_scanCache->invalidate(rootId);
    m_store->removeFolder(rootId);
    refreshAuthorizationState();
    // Has to follow the store's removal, or the removed root would still be among the bookmarks
    // and keep its outline watcher.
    syncRootWatchers();
}

QCoro::Task<QStringList> LocalFolderSource::chooseFolders()
{
    if (!m_views.chooseFolders)
        co_return QStringList();
    const QStringList pictures = QStandardPaths::standardLocations(QStandardPaths::PicturesLocation);
    // A copy: the views may be replaced while the chooser is open.
    const auto choose = m_views.chooseFolders;
    auto choosing = choose(chooserPrompt, chooserMessage, pictures.isEmpty() ? QString() : pictures.front());
    co_return co_await std::move(choosing);
}

QCoro::Task<> LocalFolderSource::addFolders(QStringList folderPaths, LibraryFolderAdding& browser)
{
    QPointer<LocalFolderSource> self(this);
    std::vector<FolderDeniedAlert> alerts;
    // One folder at a time, each awaited before the next. The loop uses only the browser, which
    // must outlive this task, so the remaining folders are still added if the source goes away;
    // only the alert needs the source.
    for (const QString& path : folderPaths) {
        auto adding = browser.addFolder(path);
        auto alert = co_await std::move(adding);
        if (alert)
            alerts.push_back(std::move(*alert));
    }
    if (!self)
        co_return;
    const auto combined = FolderDeniedAlert::combined(alerts);
    if (!combined)
        co_return;
    auto showing = self->showInfoAlert(combined->title, combined->message);
    co_await std::move(showing);
}

QCoro::Task<> LocalFolderSource::showInfoAlert(QString title, QString message)
{
    if (!m_views.showInfoAlert)
        co_return;
    // Copied for the same reason as the chooser: the views may be replaced while the alert is
    // open.
    const auto show = m_views.showInfoAlert;
    auto showing = show(std::move(title), std::move(message));
    co_await std::move(showing);
}

QCoro::Task<std::vector<AlbumOutlineNode>> LocalFolderSource::loadAlbumOutline()
{
    QPointer<LocalFolderSource> self(this);
    auto store = m_store;
    auto cache = m_scanCache;
    // A snapshot, so folders added or removed while a walk is awaited do not disturb the loop.
    const auto bookmarks = store->bookmarks();
    std::vector<AlbumOutlineNode> outline;
    std::vector<QString> tooLargeIds;
    for (const auto& bookmark : bookmarks) {
        bool tooLarge = false;
        auto tree = co_await treeOf(store, cache, bookmark.id, &tooLarge);
        // A root that fails for another reason than its size is missing from this outline but
        // keeps its bookmark, so a later load tries it again.
        if (tree)
            outline.push_back(outlineNode(*tree, bookmark.id));
        else if (tooLarge)
            tooLargeIds.push_back(bookmark.id);
    }
    // Written even when empty, so it describes the latest outline only. The policy message below
    // is different: it stays until clearLastScanPolicyMessage().
    if (self)
        self->m_lastTooLargeRootIds = tooLargeIds;
    if (!tooLargeIds.empty()) {
        if (self)
            self->m_lastScanPolicyMessage = message(FolderRootPolicyError::tooLarge);
        // Works on the held store and cache rather than through the source's removeFolder(), so
        // the roots are dropped even if the source went away during the walks.
        for (const QString& rootId : tooLargeIds) {
            cache->invalidate(rootId);
            store->removeFolder(rootId);
        }
        if (self) {
            self->refreshAuthorizationState();
            self->syncRootWatchers();
        }
    }
    co_return outline;
}

QCoro::Task<DedupAssetList> LocalFolderSource::assets(QString rootId, QString relativePath)
{
    return assetsOf(m_store, m_scanCache, std::move(rootId), std::move(relativePath), false);
}

QCoro::Task<> LocalFolderSource::loadAssets(PhotoLibraryScope scope, AssetBatchHandler onBatch)
{
    // A scope of another kind has no photos here, but the handler is still called once, with an
    // empty batch.
    if (scope.kind() != PhotoLibraryScope::Kind::folder) {
        auto delivered = onBatch({}, true);
        co_await std::move(delivered);
        co_return;
    }
    auto loading = assetsOf(m_store, m_scanCache, scope.rootId(), scope.relativePath(), true);
    DedupAssetList found = co_await std::move(loading);
    auto delivering = deliverInProgressiveBatches(std::move(found), std::move(onBatch));
    co_await std::move(delivering);
}

void LocalFolderSource::startWatching(const PhotoLibraryScope& scope, SourceChangeHandler onChange)
{
    // Returns before anything is touched, so a watch already running goes on.
    if (scope.kind() != PhotoLibraryScope::Kind::folder)
        return;
    m_watchHandler = std::move(onChange);
    m_watchedRootId = scope.rootId();
    m_watchedRelativePath = scope.relativePath();

    // A new object and not just an emptied one: handleWatchEvent() compares pointers to notice
    // that the look it started from was replaced.
    m_lastWatchedURIs = std::make_shared<const WatchedURIs>();
    // The new ticket voids those of earlier watches, so a slow baseline for the previous folder
    // cannot overwrite this one. The store, cache and ids are handed over, and the raw pointer is
    // used only after the ticket has been checked.
    platform::spawn(seedBaseline(this, m_watches.next(), m_store, m_scanCache, *m_watchedRootId, m_watchedRelativePath),
                    "folder watch baseline");

    // A root the outline watches already keeps its watch; one that ended
    // (its folder went away) starts again.
    if (const auto found = m_rootWatchers.find(*m_watchedRootId);
        found != m_rootWatchers.end() && !found->second->isWatching())
        m_rootWatchers.erase(found);
    syncRootWatchers();
}

void LocalFolderSource::stopWatching()
{
    m_watchHandler = nullptr;
    m_watches.drop();
    m_watchedRootId.reset();
    m_lastWatchedURIs = std::make_shared<const WatchedURIs>();
    // Must come after the scope's root is reset, which would otherwise still count as wanted. The
    // watcher stays if the outline watches that root too.
    syncRootWatchers();
}

void LocalFolderSource::watchRoots(RootChangeHandler onRootChange)
{
    m_rootChangeHandler = std::move(onRootChange);
    syncRootWatchers();
}

void LocalFolderSource::stopWatchingRoots()
{
    m_rootChangeHandler = nullptr;
    syncRootWatchers();
}

void LocalFolderSource::syncRootWatchers()
{
    // The wanted roots are worked out afresh each time and the watchers adjusted to them, so
    // calling this again without a change leaves running watchers alone.
    std::set<QString> wanted;
    if (m_rootChangeHandler)
        for (const FolderBookmark& bookmark : m_store->bookmarks())
            wanted.insert(bookmark.id);
    if (m_watchedRootId)
        wanted.insert(*m_watchedRootId);
    // A watcher let go of stops its thread and every watch.
    std::erase_if(m_rootWatchers, [&](const auto& entry) { return !wanted.contains(entry.first); });
    for (const QString& rootId : wanted) {
        if (m_rootWatchers.contains(rootId))
            continue;
        // A root that does not resolve gets no watcher and no error; the next call tries again.
        const auto url = m_store->resolvedURL(rootId);
        if (!url)
            continue;
        auto watcher = std::make_unique<FolderRootWatcher>();
        QPointer<LocalFolderSource> self(this);
        // The handler only posts. The weak pointer is checked inside the posted task, on the main
        // thread where the source lives, so it cannot vanish between the check and the call.
        watcher->start(*url, [self, rootId] {
            platform::postToMainThread([self, rootId] {
                if (self)
                    self->rootDidChange(rootId);
            });
        });
        m_rootWatchers.emplace(rootId, std::move(watcher));
    }
}

void LocalFolderSource::rootDidChange(const QString& rootId)
{
    // The cache is not dropped here, since handleWatchEvent() does that itself before it looks.
    if (m_watchedRootId == rootId && m_watchHandler) {
        platform::spawn(handleWatchEvent(QPointer<LocalFolderSource>(this)), "folder watch event");
        return;
    }
    tellRootChanged(rootId, false);
}

void LocalFolderSource::tellRootChanged(const QString& rootId, bool walked)
{
    if (!m_rootChangeHandler)
        return;
    // A root just walked keeps its tree, so the outline's reload can use it instead of walking
    // again; otherwise the cached tree is older than the change.
    if (!walked)
        m_scanCache->invalidate(rootId);
    // Called through a copy, because the handler may replace or clear itself by calling
    // watchRoots() or stopWatchingRoots().
    const RootChangeHandler handler = m_rootChangeHandler;
    handler(rootId);
}

QCoro::Task<std::optional<AlbumOutlineNode>> LocalFolderSource::loadRootOutline(QString rootId)
{
    // Passes no flag, so a root over the budget looks like any failed walk here; only
    // loadAlbumOutline() removes such roots.
    auto tree = co_await treeOf(m_store, m_scanCache, rootId, nullptr);
    if (!tree)
        co_return std::nullopt;
    co_return outlineNode(*tree, rootId);
}

QCoro::Task<> LocalFolderSource::seedBaseline(LocalFolderSource* self, platform::LatestRequest::Ticket watch,
                                              std::shared_ptr<FolderBookmarkStore> store,
                                              std::shared_ptr<FolderScanCache> cache, QString rootId,
                                              QString relativePath)
{
    auto looking = lookAtWatchedFolder(store, cache, rootId, relativePath, nullptr);
    WatchedLook look = co_await std::move(looking);
    // The ticket holds only while the source lives.
    if (!watch)
        co_return;
    self->m_lastWatchedURIs = std::move(look.uris);
}

QCoro::Task<> LocalFolderSource::handleWatchEvent(QPointer<LocalFolderSource> self)
{
    if (!self || !self->m_watchedRootId || !self->m_watchHandler)
        co_return;
    const QString rootId = *self->m_watchedRootId;
    const QString relativePath = self->m_watchedRelativePath;
    // The current ticket and not a new one, so several events of the same watch, and its baseline,
    // do not cancel each other.
    const platform::LatestRequest::Ticket watch = self->m_watches.current();
    auto store = self->m_store;
    auto cache = self->m_scanCache;
    // Once is enough for this event: the walk that follows starts after the change, and a repeated
    // pass below may use its cached tree.
    cache->invalidate(rootId);
    WatchedLook look;
    // Repeats until no one else stored a look during the wait. If two events both start from look
    // P and the first stores Q, the second finds Q in place of P and compares again, telling only
    // what differs from Q.
    for (;;) {
        const auto previous = self->m_lastWatchedURIs;
        auto looking = lookAtWatchedFolder(store, cache, rootId, relativePath, previous);
        look = co_await std::move(looking);
        if (!self)
            co_return;
        // A watch stopped or moved elsewhere meanwhile has nothing to hear;
        // the outline still does.
        if (!watch || self->m_watchedRootId != rootId
            || self->m_watchedRelativePath != relativePath || !self->m_watchHandler) {
            self->tellRootChanged(rootId, true);
            co_return;
        }
        // Another event (or the baseline) told its news meanwhile: compare
        // with what it saw, or its changes would be told twice.
        if (self->m_lastWatchedURIs == previous)
            break;
    }
    // Stored before the handler runs: a handler that starts another watch resets this field, and a
    // later store would put the old folder's photos back.
    self->m_lastWatchedURIs = std::move(look.uris);
    // The shown root's counts move with its scope's changes alone: a count
    // read here could come before a change still waiting to be applied,
    // which would then move it again.
    if (look.change.inserted.empty() && look.change.removedURIs.empty())
        co_return;
    // A copy, because the handler may call stopWatching(), which clears the member while it is
    // being called.
    const SourceChangeHandler handler = self->m_watchHandler;
    handler(look.change);
}

} // namespace pq::sources
