#include "session/scope/sourcechangewatcher.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include <qcoro/qcorofuture.h>

#include "platform/core/executors.h"
#include "platform/core/mainthread.h"
#include "session/catalogfront.h"
#include "sources/catalog/photosourcecatalog.h"
#include "sources/contracts/filereference.h"
#include "sources/contracts/folderdedupasset.h"
#include "sources/contracts/photosdedupasset.h"
#include "sources/folders/localfoldersource.h"
#include "sources/photos/applephotossource.h"
#include "session/scope/assetindexing.h"
#include "session/scope/libraryscope.h"
#include "session/scope/outlinecounts.h"

namespace pq::session {

using sources::DedupAssetList;
using sources::PhotoSourceChange;

SourceChangeWatcher::SourceChangeWatcher(LibraryScope& model, ScopeSourcesHost& host)
    : m_model(model)
    , m_host(host)
{
}

void SourceChangeWatcher::cancelSourceChangeTask()
{
    if (m_sourceChangeTask.isValid())
        m_sourceChangeTask.cancel();
    m_sourceChangeTask = {};
    m_pendingSourceChange = PhotoSourceChange::empty();
    const bool droppedAtOnce = !std::exchange(m_pendingMoved, {}).empty();
    if (sources::PhotoSource* photos = m_model.photoLibrary())
        photos->stopWatching();
    if (sources::PhotoSource* folders = m_host.folderSource())
        folders->stopWatching();
    // A load takes the scope afresh from the source: whoever waits for the
    // dropped change waits no longer.
    if (droppedAtOnce)
        releaseSettled();
}

void SourceChangeWatcher::observeSourceChanges()
{
    cancelSourceChangeTask();
    sources::PhotoSource* source = m_host.sourceForScope(m_model.selectedScope());
    if (!source)
        return;
    std::weak_ptr<LibraryScope> weak = m_model.weak_from_this();
    source->startWatching(m_model.selectedScope(), [weak](const PhotoSourceChange& change) {
        auto deliver = [weak, change] {
            if (const auto self = weak.lock())
                self->sourceChanges().enqueueSourceChange(change);
        };
        if (platform::isMainThread())
            deliver();
        else
            platform::postToMainThread(std::move(deliver));
    });
}

void SourceChangeWatcher::observeFolderRoots()
{
    sources::LocalFolderSource* folders = m_model.catalog()->folders();
    if (!folders || m_host.isClosed())
        return;
    std::weak_ptr<LibraryScope> weak = m_model.weak_from_this();
    folders->watchRoots([weak](const QString& rootId) {
        if (const auto self = weak.lock())
            self->sourceChanges().folderRootChanged(rootId);
    });
}

void SourceChangeWatcher::stopObservingFolderRoots()
{
    if (m_recountTask.isValid())
        m_recountTask.cancel();
    m_recountTask = {};
    m_changedRoots.clear();
    if (sources::LocalFolderSource* folders = m_model.catalog()->folders())
        folders->stopWatchingRoots();
}

void SourceChangeWatcher::folderRootChanged(const QString& rootId)
{
    if (m_host.isClosed())
        return;
    m_changedRoots.insert(rootId);
    if (m_recountTask.isValid() && !m_recountTask.isFinished())
        return;
    m_recountTask = m_host.startTask(
        [](std::shared_ptr<LibraryScope> self, std::stop_token) -> QCoro::Task<> {
            auto counting = self->sourceChanges().recountFolderRoots();
            co_await std::move(counting);
        },
        "folder root counts");
}

QCoro::Task<> SourceChangeWatcher::recountFolderRoots()
{
    while (!m_changedRoots.empty() && !m_host.isClosed()) {
        const QString rootId = *m_changedRoots.begin();
        m_changedRoots.erase(m_changedRoots.begin());
        sources::LocalFolderSource* folders = m_model.catalog()->folders();
        if (!folders)
            co_return;
        // Walked on the scan cache's worker; the node of one root is made
        // here, from its folders' counts.
        auto loading = folders->loadRootOutline(rootId);
        std::optional<sources::AlbumOutlineNode> node = co_await std::move(loading);
        if (m_host.isClosed())
            co_return;
        if (!node) {
            // Gone, unreadable or too large now: the whole outline is read
            // again, which drops it and says why.
            auto refreshing = m_model.loader().refreshFolderOutline();
            co_await std::move(refreshing);
            continue;
        }
        std::vector<sources::AlbumOutlineNode> outline = m_model.folderOutline();
        const auto row = std::find_if(outline.begin(), outline.end(),
                                      [&](const sources::AlbumOutlineNode& shown) { return shown.id == node->id; });
        // A root removed meanwhile, or not read into the outline yet.
        if (row == outline.end() || *row == *node)
            continue;
        *row = std::move(*node);
        m_model.setFolderOutline(std::move(outline));
    }
}

void SourceChangeWatcher::enqueueSourceChange(const PhotoSourceChange& change)
{
    if (m_host.isClosed())
        return;
    m_pendingSourceChange.merge(change);
    if (m_sourceChangeTask.isValid())
        m_sourceChangeTask.cancel();
    m_sourceChangeTask = {};
    // The running application schedules what arrived once it ends.
    if (m_isApplyingSourceChange)
        return;
    scheduleSourceChange();
}

void SourceChangeWatcher::photosLeft(const std::vector<std::string>& uris)
{
    if (m_host.isClosed() || uris.empty())
        return;
    // The walks that found them are stale: the next look at their roots
    // (the outline, a reload, another visit) reads the disk again. A file
    // of a root not shown names no root: every walk is read again then.
    if (sources::LocalFolderSource* folders = m_model.catalog()->folders()) {
        std::set<QString> roots;
        bool elsewhere = false;
        for (const std::string& uri : uris) {
            const auto found = m_model.assetByURI().find(uri);
            if (found == m_model.assetByURI().end())
                elsewhere = elsewhere || sources::parseFileReferenceURI(uri).has_value();
            else if (const auto* file = dynamic_cast<const sources::FolderDedupAsset*>(found->second.get()))
                roots.insert(file->rootId());
        }
        if (elsewhere)
            folders->scanCache().removeAllTrees();
        else
            for (const QString& root : roots)
                folders->scanCache().invalidate(root);
    }
    PhotoSourceChange change;
    for (const std::string& uri : uris) {
        if (m_model.assetByURI().count(uri)) {
            change.removedURIs.push_back(uri);
            m_pendingMoved.insert(uri);
        }
    }
    if (change.removedURIs.empty())
        return;
    m_pendingSourceChange.merge(change);
    if (m_sourceChangeTask.isValid())
        m_sourceChangeTask.cancel();
    m_sourceChangeTask = {};
    if (!m_isApplyingSourceChange)
        scheduleSourceChange(true);
}

bool SourceChangeWatcher::isSettled() const
{
    return !m_isApplyingSourceChange && !(!m_pendingMoved.empty() && !m_pendingSourceChange.isEmpty());
}

void SourceChangeWatcher::releaseSettled()
{
    if (!isSettled())
        return;
    for (const auto& waiter : std::exchange(m_settleWaiters, {}))
        waiter->finish();
}

QCoro::Task<> SourceChangeWatcher::settle()
{
    if (isSettled())
        co_return;
    // A future rather than the watcher's signal: each waiter is let go once.
    auto waiter = std::make_shared<QPromise<void>>();
    waiter->start();
    QFuture<void> settled = waiter->future();
    m_settleWaiters.push_back(std::move(waiter));
    co_await settled;
}

void SourceChangeWatcher::scheduleSourceChange(bool atOnce)
{
    // The debounce holds the model weakly: a model let go of meanwhile ends
    // it.
    m_sourceChangeTask = m_host.startTaskAfter(
        atOnce ? platform::Duration::zero() : sourceChangeDebounce,
        [](std::shared_ptr<LibraryScope> self, std::stop_token) -> QCoro::Task<> {
            SourceChangeWatcher& watcher = self->sourceChanges();
            PhotoSourceChange change = std::exchange(watcher.m_pendingSourceChange, PhotoSourceChange::empty());
            std::unordered_set<std::string> moved = std::exchange(watcher.m_pendingMoved, {});
            auto running = watcher.runSourceChange(std::move(change), std::move(moved));
            co_await std::move(running);
        },
        "source change");
}

QCoro::Task<> SourceChangeWatcher::runSourceChange(PhotoSourceChange change, std::unordered_set<std::string> moved)
{
    m_isApplyingSourceChange = true;
    auto applying = applySourceChange(std::move(change), std::move(moved));
    co_await std::move(applying);
    m_isApplyingSourceChange = false;
    if (!m_pendingSourceChange.isEmpty() && !hasSourceChangeTask())
        scheduleSourceChange(!m_pendingMoved.empty());
    releaseSettled();
}

PhotoSourceChange SourceChangeWatcher::effectiveChange(PhotoSourceChange change) const
{
    if (change.requiresFullReload)
        return change;
    const auto& known = m_model.assetByURI();
    std::erase_if(change.removedURIs, [&](const std::string& uri) { return !known.count(uri); });
    std::erase_if(change.updated, [&](const sources::DedupAssetRef& asset) { return !known.count(asset->uri()); });
    return change;
}

void SourceChangeWatcher::adjustOutlineCounts(const DedupAssetList& left, const DedupAssetList& joined)
{
    std::vector<sources::AlbumOutlineNode> folders = m_model.folderOutline();
    if (session::adjustOutlineCounts(folders, left, joined, m_model.selectedNodeID()))
        m_model.setFolderOutline(std::move(folders));
    std::vector<sources::AlbumOutlineNode> albums = m_model.albumOutline();
    if (session::adjustOutlineCounts(albums, left, joined, m_model.selectedNodeID()))
        m_model.setAlbumOutline(std::move(albums));
}

QCoro::Task<> SourceChangeWatcher::applySourceChange(PhotoSourceChange change, std::unordered_set<std::string> moved)
{
    if (!m_model.loader().hasLoadedAssetsOnce())
        co_return;
    // What the scope already shows costs nothing: a removal the watch sees
    // after a commit took the photos out, an update of a photo not shown.
    change = effectiveChange(std::move(change));
    if (change.isEmpty())
        co_return;
    // A commit's photos leave in place however many they are: the session's
    // groups let them go with the scope's, and a reload would begin the scan
    // anew.
    std::size_t entries = change.inserted.size() + change.updated.size();
    for (const std::string& uri : change.removedURIs)
        entries += moved.count(uri) ? 0 : 1;
    // Only photos a commit moved out of a folder: the sidebar's counts
    // follow them exactly in the turn they go, and the root's walk, which
    // the commit made stale, is read at its next look anyway.
    const bool onlyCommittedFiles = entries == 0 && !change.requiresFullReload
        && m_model.selectedScope().kind() == sources::PhotoLibraryScope::Kind::folder;
    if (change.requiresFullReload || entries > inPlaceChangeLimit) {
        Q_EMIT sourceChangeReloaded();
        auto reloading = reloadScope();
        co_await std::move(reloading);
    } else {
        auto applying = applyInPlace(std::move(change), std::move(moved));
        co_await std::move(applying);
    }
    if (onlyCommittedFiles)
        co_return;
    // The sidebar counts the photos the source has now.
    auto counting = refreshOutlineCounts();
    co_await std::move(counting);
}

QCoro::Task<> SourceChangeWatcher::refreshOutlineCounts()
{
    if (m_model.selectedScope().kind() == sources::PhotoLibraryScope::Kind::folder) {
        auto refreshing = m_model.loader().refreshFolderOutline();
        co_await std::move(refreshing);
        co_return;
    }
    if (!m_model.isPhotoAccessUsable())
        co_return;
    try {
        auto loading = m_model.photoLibrary()->loadAlbumOutline();
        std::vector<sources::AlbumOutlineNode> albums = co_await std::move(loading);
        // A commit never empties the library's outline: an empty one is a
        // read that failed.
        if (!albums.empty())
            m_model.setAlbumOutline(std::move(albums));
    } catch (const std::exception&) {
        // The counts stay as they were; the next change tries again.
    }
}

QCoro::Task<> SourceChangeWatcher::reloadScope()
{
    m_model.loader().resetForScopeChange();
    co_await platform::yieldMainThread();
    co_await m_host.clock().sleep(ScopeLoader::scopeChangePause);
    auto loading = m_model.loader().loadAssets();
    co_await std::move(loading);
}

QCoro::Task<> SourceChangeWatcher::applyInPlace(PhotoSourceChange change, std::unordered_set<std::string> moved)
{
    const std::int64_t generation = m_model.scopeTreeGeneration();
    const sources::PhotoLibraryScope scope = m_model.selectedScope();

    const std::unordered_set<std::string> removed(change.removedURIs.begin(), change.removedURIs.end());

    // Updated records: a library record stays the same object and takes the
    // new description here; a file record is replaced by the new one, which
    // takes over the analysis.
    std::unordered_map<std::string, sources::DedupAssetRef> replacements;
    qsizetype updatedCount = 0;
    for (const auto& update : change.updated) {
        if (removed.contains(update->uri()))
            continue;
        const auto existing = m_model.assetByURI().find(update->uri());
        if (existing == m_model.assetByURI().end())
            continue;
        const auto& old = existing->second;
        auto* oldPhoto = dynamic_cast<sources::PhotosDedupAsset*>(old.get());
        const auto* newPhoto = dynamic_cast<const sources::PhotosDedupAsset*>(update.get());
        if (oldPhoto && newPhoto) {
            oldPhoto->replaceLibraryAsset(newPhoto->libraryAsset());
            ++updatedCount;
        } else if (dynamic_cast<const sources::FolderDedupAsset*>(update.get())) {
            update->setImageInfo(old->imageInfo());
            replacements.emplace(update->uri(), update);
            ++updatedCount;
        }
    }

    // The pass over the whole list runs on the pool.
    struct Kept {
        DedupAssetList kept;
        DedupAssetList added;
    };
    auto keeping = platform::runDetached(
        platform::TaskPriority::userInitiated,
        [assets = m_model.sharedAssets(), removed, replacements = std::move(replacements),
         inserted = change.inserted]() mutable {
            // Shared, so that taking the result copies a pointer.
            auto shared = std::make_shared<Kept>();
            Kept& result = *shared;
            result.kept.reserve(assets->size());
            std::unordered_set<std::string> listed;
            listed.reserve(assets->size());
            for (const auto& shown : *assets) {
                if (removed.contains(shown->uri()))
                    continue;
                sources::DedupAssetRef asset = shown;
                if (const auto replacement = replacements.find(asset->uri()); replacement != replacements.end()) {
                    asset = replacement->second;
                    // Only the first record of the uri is replaced.
                    replacements.erase(replacement);
                }
                listed.insert(asset->uri());
                result.kept.push_back(std::move(asset));
            }
            for (const auto& asset : inserted)
                if (!removed.contains(asset->uri()) && listed.insert(asset->uri()).second)
                    result.added.push_back(asset);
            return shared;
        });
    const std::shared_ptr<Kept> keptResult = co_await keeping;
    Kept& kept = *keptResult;
    co_await platform::resumeOnMainThread();
    if (generation != m_model.scopeTreeGeneration())
        co_return;
    const qsizetype removedCount = qsizetype(m_model.assets().size() - kept.kept.size());
    DedupAssetList added = std::move(kept.added);

    auto filtering = m_host.rejectFilter().visibleAssets(std::move(added), scope);
    DedupAssetList visibleAdded = co_await std::move(filtering);
    if (generation != m_model.scopeTreeGeneration())
        co_return;

    DedupAssetList made = std::move(kept.kept);
    made.insert(made.end(), visibleAdded.begin(), visibleAdded.end());
    const SharedAssetList list = shareAssetList(std::move(made));
    // The photos that leave, for the sidebar's counts.
    DedupAssetList left;
    for (const std::string& uri : change.removedURIs)
        if (const auto found = m_model.assetByURI().find(uri); found != m_model.assetByURI().end())
            left.push_back(found->second);
    auto indexing = indexByURIInBackground(list);
    std::shared_ptr<AssetIndex> index = co_await indexing;
    co_await platform::resumeOnMainThread();
    if (generation != m_model.scopeTreeGeneration())
        co_return;

    // The new tree or the axis' new groups are made off the main thread;
    // in the turn they are shown they are announced with the photos that
    // left and joined, one change the session's queue and the catalog take,
    // then the list, its index and the sidebar's counts follow.
    bool shown = false;
    ShownAlong along;
    along.before = [&] { m_model.regrouping().clearGroupsByAxis(); };
    along.after = [&] {
        shown = true;
        adjustOutlineCounts(left, visibleAdded);
        m_model.loader().publishAssets(list, std::move(*index));
    };
    // Group ids name only the first and last photo and the count: a group
    // that lost a photo in the middle could otherwise keep a plan naming it.
    along.left = change.removedURIs;
    for (const std::string& uri : change.removedURIs)
        if (moved.contains(uri))
            along.leftByCommit.push_back(uri);
    along.joined = visibleAdded;
    // On another axis too the tree is made again: the automatic groups,
    // chosen later, are made from it. The axis' groups on screen stay
    // until the new ones are made (the catalog's hold the photos that
    // left).
    auto republishing = m_model.loader().republishScopeTree(list, generation, std::move(along));
    co_await std::move(republishing);
    if (!shown)
        co_return;
    Q_EMIT sourceChangeApplied(qsizetype(visibleAdded.size()), removedCount, updatedCount);
}

QCoro::Task<> SourceChangeWatcher::backfillOriginalFilenames(std::shared_ptr<const DedupAssetList> assets)
{
    // Shared, not copied: a library's list costs the main thread a turn to
    // copy and to let go of.
    const sources::ApplePhotosSource* photos = m_model.catalog()->photos();
    if (!photos)
        co_return;
    std::vector<std::shared_ptr<sources::PhotosDedupAsset>> missing;
    std::vector<std::string> uris;
    for (const auto& asset : *assets) {
        auto photo = std::dynamic_pointer_cast<sources::PhotosDedupAsset>(asset);
        if (photo && !photo->originalFilename()) {
            uris.push_back(photo->uri());
            missing.push_back(std::move(photo));
        }
    }
    if (missing.empty())
        co_return;
    // Read on the pool, assigned here: the records are read on this thread.
    auto reading = platform::runDetached(platform::TaskPriority::utility, [reader = photos->reader(), uris] {
        std::vector<std::optional<QString>> names;
        names.reserve(uris.size());
        for (const auto& uri : uris) {
            try {
                names.push_back(reader.originalFilename(uri));
            } catch (const std::exception&) {
                names.push_back(std::nullopt);
            }
        }
        return names;
    });
    const std::vector<std::optional<QString>> names = co_await reading;
    co_await platform::resumeOnMainThread();
    for (std::size_t i = 0; i < missing.size(); ++i)
        if (!missing[i]->originalFilename())
            missing[i]->setOriginalFilename(names[i]);
}

void SourceChangeWatcher::handleAppBecameActive()
{
    m_model.pelloquintSession()->scan().setPowerBudget(m_model.pelloquintSession()->scan().currentPowerBudget());
    m_model.pelloquintSession()->scan().recomputeScanFlags();
    // No photos loaded yet: those of the session's last attach. Shared, not
    // copied: a library's list costs a turn to copy.
    std::shared_ptr<const sources::DedupAssetList> assets;
    if (!m_model.assets().empty())
        assets = m_model.sharedAssets();
    m_host.startTask(
        [assets = std::move(assets)](std::shared_ptr<LibraryScope> self, std::stop_token) -> QCoro::Task<> {
            auto reloading = self->pelloquintSession()->reloadFromRemote(assets);
            co_await std::move(reloading);
        },
        "remote reload");
}

} // namespace pq::session
