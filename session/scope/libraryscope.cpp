/*
 * Keeps the browser's published state (outlines, selection, assets, cluster tree, error line) and
 * brings it into line with what the photo library and the folder source currently offer. The entry
 * points start(), refreshSources() and followPhotoAccess() run loadAlbums() before the loader's
 * loadAssets(), because loadAlbums() can end by moving the selected scope, and the loader must
 * then load the scope it moved to. Setters store the new value before they emit, so a slot reads
 * the new state. After a co_await the state may have changed, so what must be compared across one
 * is copied beforehand. Work for the parts goes through startScopeTask(), and close() ends the
 * whole by flag, generation and cancellation.
 */
#include "session/scope/libraryscope.h"

#include <exception>
#include <utility>

#include <QPointer>

#include "platform/core/executors.h"
#include "platform/core/mainthread.h"
#include "sources/catalog/photosourcecatalog.h"
#include "sources/contracts/sourceids.h"
#include "platform/photolibrary/photolibrary.h"
#include "sources/folders/localfoldersource.h"
#include "sources/photos/applephotossource.h"
#include "sources/photos/albumoutlinelookup.h"
#include "session/groupbypreferences.h"
#include "session/scope/assetindexing.h"

namespace pq::session {

using sources::AlbumOutlineNode;
using sources::PhotoAuthorizationState;
using sources::PhotoLibraryScope;

const QString LibraryScope::photoAccessDeniedMessage = QStringLiteral("Photo library access was not granted.");

// The catalog must not be null: the reject filter dereferences it here, through m_catalog, which
// is declared and so initialized first. Regrouping, loader and watcher get this object twice, once
// as the public scope and once as the host interface; the folder roots and the stack lookup get
// the public side only.
LibraryScope::LibraryScope(Passkey, std::shared_ptr<sources::PhotoSourceCatalog> catalog,
                                         Environment environment)
    : m_catalog(std::move(catalog))
    , m_groupBy(environment.groupBy)
    , m_clock(environment.clock)
    , m_session(std::move(environment.session))
    , m_rejectFilter(*m_catalog)
    , m_regrouping(*this, *this)
    , m_loader(*this, *this)
    , m_sourceChanges(*this, *this)
    , m_folderRoots(*this)
    , m_stackLookup(*this)
{
    if (environment.imageSource)
        m_session->setImageSource(std::move(*environment.imageSource));
    // A change of authorization only refreshes hasAnySource here; reloading outlines and assets is
    // left to followPhotoAccess() and refreshSources().
    if (sources::PhotoSource* photos = photoSource())
        connect(photos, &sources::PhotoSource::authorizationStateChanged, this, [this] { refreshHasAnySource(); });
    // The title is handed over as a callback, not a string, so that it names the scope selected at
    // the time of the call.
    m_session->followScope(*this, m_changes, [this] { return scopeTitle(); });
    connect(m_session.get(), &PelloquintSession::photosLeft, this,
            [this](const std::vector<std::string>& uris) { m_sourceChanges.photosLeft(uris); });
    // Set without a signal: this is the baseline refreshHasAnySource() compares with, and it emits
    // only when the answer differs.
    m_hasAnySource = computeHasAnySource();
    connect(&m_groupBy, &GroupByPreferences::stickyAxesCleared, this, [this] { m_regrouping.followGroupByChoices(); });
    // Generation 0 belongs to the scope selected at construction; advanceScopeTreeGeneration()
    // renews this key with each later generation.
    m_generationScopeID = selectedScopeID();
}

LibraryScope::~LibraryScope()
{
    // make() hands the last release to the main thread; anything else is a
    // fault in the owner.
    if (!platform::isMainThread())
        qCritical("LibraryScope torn down off the main thread");
}

// ---- Published setters: each assignment notifies.

void LibraryScope::setAlbumOutline(std::vector<AlbumOutlineNode> value)
{
    m_albumOutline = std::move(value);
    Q_EMIT albumOutlineChanged();
}

void LibraryScope::setFolderOutline(std::vector<AlbumOutlineNode> value)
{
    m_folderOutline = std::move(value);
    Q_EMIT folderOutlineChanged();
    // The folder outline is an input of computeHasAnySource(), so this comes after the assignment.
    // With no photo access and no stored root, going from no rows to one turns the answer from
    // false to true and emits once.
    refreshHasAnySource();
}

void LibraryScope::setAssets(sources::DedupAssetList value)
{
    // A statement of its own, because the list is moved from on the next line and the order in
    // which call arguments are evaluated is not fixed.
    AssetIndex index = indexByURI(value);
    setAssets(shareAssetList(std::move(value)), std::move(index));
}

void LibraryScope::setAssets(SharedAssetList value, AssetIndex index)
{
    // A null list becomes an empty one, which keeps m_assets dereferenceable for assets().
    if (!value)
        value = std::make_shared<const sources::DedupAssetList>();
    // List and index are both replaced before the signal, so a slot never sees the index of
    // another list. The old pair stays alive in these locals until the slots have run.
    SharedAssetList before = std::exchange(m_assets, std::move(value));
    AssetIndex beforeIndex = std::exchange(m_assetByURI, std::move(index));
    Q_EMIT assetsChanged();
    // A library's list and index take a turn of their own to free.
    releaseOffMainThread(std::move(before), std::move(beforeIndex));
}

void LibraryScope::setScopeTree(std::optional<kit::AssetClusterNode> value)
{
    // The tree replaced is freed on a worker: a library's takes the main
    // thread a turn to let go of.
    if (auto replaced = std::exchange(m_scopeTree, std::move(value)))
        platform::releaseOnWorker(std::move(*replaced));
    Q_EMIT scopeTreeChanged();
}

void LibraryScope::setSelectedScope(PhotoLibraryScope value)
{
    m_selectedScope = std::move(value);
    Q_EMIT selectedScopeChanged();
}

void LibraryScope::setSelectedNodeID(std::optional<QString> value)
{
    m_selectedNodeID = std::move(value);
    Q_EMIT selectedNodeIDChanged();
}

void LibraryScope::setIsLoadingAlbums(bool value)
{
    m_isLoadingAlbums = value;
    Q_EMIT isLoadingAlbumsChanged();
}

void LibraryScope::setErrorMessage(std::optional<QString> value)
{
    m_errorMessage = std::move(value);
    Q_EMIT errorMessageChanged();
}

void LibraryScope::chooseNodeID(const QString& id)
{
    // Counted even when the same row is chosen again. LibraryFolderRoots::addFolder() compares
    // counts: if it noted 4 and finds 4 after its load, it selects the row it read; a click
    // meanwhile makes it 5 and the click stands. setSelectedNodeID() alone does not count.
    ++m_userChoices;
    setSelectedNodeID(id.isEmpty() ? std::nullopt : std::optional<QString>(id));
}

// ---- Sources and access.

sources::PhotoSource* LibraryScope::photoSource() const
{
    return m_catalog->source(QString(sources::photosSourceId));
}

sources::PhotoSource* LibraryScope::folderSource() const
{
    return m_catalog->source(QString(sources::foldersSourceId));
}

sources::PhotoSource* LibraryScope::sourceForScope(const PhotoLibraryScope& scope) const
{
    // Album, all-photos and recents scopes belong to the photo library. The result can be null
    // when the catalog lacks that source.
    return scope.kind() == PhotoLibraryScope::Kind::folder ? folderSource() : photoSource();
}

platform::TaskHandle LibraryScope::startScopeTask(TaskBody body, const char* what, platform::Duration pause)
{
    // The task starts from a weak pointer, so a waiting task does not keep the scope alive. The
    // clock is held by bare pointer and must outlive the pause.
    return platform::startOnMainThread(
        [weak = weak_from_this(), clock = &m_clock, pause, body = std::move(body)](std::stop_token stop) {
            return runScopeTask(weak, *clock, pause, body, std::move(stop));
        },
        what);
}

// Static, with the weak pointer, body and stop token taken by value: the coroutine frame then
// holds its own copies and depends neither on the scope nor on the lambda that called it.
QCoro::Task<> LibraryScope::runScopeTask(std::weak_ptr<LibraryScope> weak, platform::Clock& clock,
                                         platform::Duration pause, TaskBody body, std::stop_token stop)
{
    // The pause holds the scope weakly: a scope let go of meanwhile ends it.
    if (pause > platform::Duration::zero()) {
        auto sleeping = clock.sleep(pause, stop);
        if (!co_await std::move(sleeping))
            co_return;
    }
    // Locked only after the pause. The stop is checked here as well, since a task without a pause
    // skips the sleep that would have noticed it.
    std::shared_ptr<LibraryScope> self = weak.lock();
    if (!self || stop.stop_requested())
        co_return;
    // The strong reference moves into the body, so the body decides how long this task holds the
    // scope. The body object itself stays in this frame until the await ends, which keeps its
    // captures valid while it runs.
    auto running = body(std::move(self), std::move(stop));
    co_await std::move(running);
}

bool LibraryScope::isPhotoAccessUsable() const
{
    const sources::PhotoSource* photos = photoSource();
    if (!photos)
        return false;
    const PhotoAuthorizationState state = photos->authorizationState();
    // Limited access counts as usable, just as full access does.
    return state == PhotoAuthorizationState::authorized || state == PhotoAuthorizationState::limited;
}

std::optional<QString> LibraryScope::photoLibraryFolder() const
{
    const sources::ApplePhotosSource* photos = m_catalog->photos();
    if (!photos || !photos->reader().library())
        return std::nullopt;
    return QString::fromStdString(photos->reader().library()->folder().string());
}

void LibraryScope::setFolderViews(sources::LocalFolderSourceViews views)
{
    if (sources::LocalFolderSource* folders = m_catalog->folders())
        folders->setViews(std::move(views));
}

QCoro::Task<QStringList> LibraryScope::chooseFolders()
{
    QPointer<sources::LocalFolderSource> folders = m_catalog->folders();
    if (!folders)
        co_return QStringList{};
    co_return co_await folders->chooseFolders();
}

QCoro::Task<> LibraryScope::addFolders(QStringList paths)
{
    sources::LocalFolderSource* folders = m_catalog->folders();
    if (!folders)
        co_return;
    co_await folders->addFolders(std::move(paths), m_folderRoots);
}

std::optional<QString> LibraryScope::takeFolderRootMessage()
{
    sources::LocalFolderSource* folders = m_catalog->folders();
    if (!folders)
        return std::nullopt;
    std::optional<QString> message = folders->store().removedFoldersMessage();
    // The store's message about dropped roots goes first; the scan's message is the fallback, and
    // it is cleared below in either case.
    if (!message)
        message = folders->lastScanPolicyMessage();
    folders->clearLastScanPolicyMessage();
    return message;
}

bool LibraryScope::computeHasAnySource() const
{
    // An empty outline is not proof of having no folders: before the first read, a stored root is
    // known only to the store, which is therefore asked last.
    if (isPhotoAccessUsable() || !m_folderOutline.empty())
        return true;
    // The store counts under its own lock.
    if (sources::LocalFolderSource* folders = m_catalog->folders())
        return !folders->store().bookmarks().empty();
    return false;
}

void LibraryScope::refreshHasAnySource()
{
    // m_hasAnySource is the value last announced, while hasAnySource() computes afresh, so a query
    // can be ahead of the signal.
    const bool now = computeHasAnySource();
    if (now == m_hasAnySource)
        return;
    m_hasAnySource = now;
    Q_EMIT hasAnySourceChanged();
}

QString LibraryScope::scopeTitle() const
{
    switch (m_selectedScope.kind()) {
    case PhotoLibraryScope::Kind::album:
    case PhotoLibraryScope::Kind::folder:
        return m_selectedScope.title();
    case PhotoLibraryScope::Kind::allPhotos:
        return QStringLiteral("All Photos");
    case PhotoLibraryScope::Kind::recents:
        break;
    }
    return QStringLiteral("Recents");
}

QCoro::Task<LevelGroups> LibraryScope::levelGroups(LevelRequest request, std::stop_token stop)
{
    // A group's photos are the scope's when it is handed over, not when
    // asked.
    LevelAssetLookup lookup = [weak = weak_from_this()](const std::vector<std::string>& uris) {
        // With the scope gone the lookup finds no photos.
        const std::shared_ptr<LibraryScope> scope = weak.lock();
        return scope ? scope->assetsForURIs(uris) : sources::DedupAssetList();
    };
    // Below the root, the level's groups are one change of the scope.
    LevelHandOver handOver = [weak = weak_from_this()](std::vector<GroupWorkItem> groups) {
        if (const std::shared_ptr<LibraryScope> scope = weak.lock()) {
            ScopeChange change;
            change.kind = ScopeChange::Kind::level;
            change.groups = std::move(groups);
            scope->announce(std::move(change));
        }
    };
    // Returns groupLevel's own task. That task shares ownership of the session but reaches the
    // scope only through the weak pointers above, so a slow level does not prolong the scope's
    // life.
    return groupLevel(m_session, std::move(request), std::move(lookup), std::move(stop), std::move(handOver));
}

sources::DedupAssetList LibraryScope::assetsForURIs(const std::vector<std::string>& uris) const
{
    sources::DedupAssetList found;
    found.reserve(uris.size());
    // The result can be shorter than the input, so positions do not correspond. A repeated uri
    // yields its photo again: a, x, a with only a known gives a, a.
    for (const auto& uri : uris)
        if (const auto it = m_assetByURI.find(uri); it != m_assetByURI.end())
            found.push_back(it->second);
    return found;
}

void LibraryScope::close()
{
    // The flag is set first, so that whatever runs during the next calls already sees the scope
    // closed. The new generation then makes results of earlier loads stale.
    m_closed = true;
    advanceScopeTreeGeneration();
    m_sourceChanges.cancelSourceChangeTask();
    m_sourceChanges.stopObservingFolderRoots();
}

platform::KeptTask<> LibraryScope::refreshAfterCommit()
{
    auto settling = m_sourceChanges.settle();
    co_await std::move(settling);
}

QCoro::Task<> LibraryScope::start()
{
    setErrorMessage(std::nullopt);
    sources::PhotoSource* photos = photoSource();
    // A catalog without a photo library is treated as denied: the error line is set and nothing is
    // loaded.
    const PhotoAuthorizationState state =
        photos ? co_await photos->requestAuthorization() : PhotoAuthorizationState::denied;
    if (state != PhotoAuthorizationState::authorized && state != PhotoAuthorizationState::limited) {
        setErrorMessage(photoAccessDeniedMessage);
        co_return;
    }
    co_await loadAlbums();
    co_await m_loader.loadAssets();
}

QCoro::Task<> LibraryScope::refreshSources()
{
    for (sources::PhotoSource* source : m_catalog->sourcesSupportingTrash())
        source->refreshAuthorizationState();
    co_await loadAlbums();
    if (!hasAnySource())
        co_return;
    // After loadAlbums(), which may have moved the scope whose axis is restored, and before the
    // load that groups by it.
    m_regrouping.restoreRegroupAxisForScope();
    co_await m_loader.loadAssets();
}

platform::KeptTask<bool> LibraryScope::followPhotoAccess()
{
    sources::PhotoSource* photos = photoSource();
    if (!photos || m_closed)
        co_return false;
    // Usability is compared, not the exact state: going from authorized to limited stays usable,
    // so it returns false and reloads nothing.
    const bool before = isPhotoAccessUsable();
    photos->refreshAuthorizationState();
    if (isPhotoAccessUsable() == before)
        co_return false;
    // Both are noted before loadAlbums(), whose repair may replace the scope.
    const bool wasFolder = m_selectedScope.kind() == PhotoLibraryScope::Kind::folder;
    const std::string scopeBefore = selectedScopeID();
    co_await loadAlbums();
    // The window may have closed during the await, so the flag is read again.
    if (m_closed || !hasAnySource())
        co_return true;
    // Skips the load only for a folder scope that survived the repair. Recents that fell back to a
    // folder when access was lost, or a folder whose root vanished, loads again.
    if (!wasFolder || selectedScopeID() != scopeBefore) {
        m_regrouping.restoreRegroupAxisForScope();
        co_await m_loader.loadAssets();
    }
    co_return true;
}

QCoro::Task<std::vector<AlbumOutlineNode>> LibraryScope::loadAlbums()
{
    // Taken before the roots are read: a root added later is in a later
    // load's outline only.
    const platform::LatestRequest::Ticket latest = m_folderOutlineReads.next();
    setIsLoadingAlbums(true);
    setErrorMessage(std::nullopt);

    std::vector<AlbumOutlineNode> albums;
    if (isPhotoAccessUsable()) {
        try {
            // The source builds the outline on the user-initiated pool.
            albums = co_await photoSource()->loadAlbumOutline();
        } catch (const std::exception& error) {
            // A failed photo outline ends the load here: its rows are emptied, the folders are not
            // read, and the selection is neither defaulted nor repaired.
            setAlbumOutline({});
            setErrorMessage(QString::fromUtf8(error.what()));
            setIsLoadingAlbums(false);
            // A copy: QCoro's promise moves from an lvalue it is handed.
            co_return std::vector<AlbumOutlineNode>(m_folderOutline);
        }
    }
    // Without usable access the list is still empty here, so the rows of a library that can no
    // longer be read disappear.
    setAlbumOutline(std::move(albums));

    std::vector<AlbumOutlineNode> folders;
    if (sources::PhotoSource* source = folderSource()) {
        try {
            folders = co_await source->loadAlbumOutline();
        } catch (const std::exception& error) {
            // The old folder outline stays; no selection is made or repaired.
            setErrorMessage(QString::fromUtf8(error.what()));
            setIsLoadingAlbums(false);
            co_return std::vector<AlbumOutlineNode>(m_folderOutline);
        }
    }
    // Overtaken: the later load shows its outline; this one goes on with
    // the outline shown.
    if (latest)
        setFolderOutline(folders);
    // Every root's row follows its files, shown or not.
    m_sourceChanges.observeFolderRoots();

    // Only a missing selection is filled: the recents row first, then the first folder, then the
    // first photo row. With no rows at all it stays unset.
    if (!m_selectedNodeID) {
        std::optional<QString> selection;
        for (const auto& node : m_albumOutline)
            if (node.kind == AlbumOutlineNode::Kind::recents) {
                selection = node.id;
                break;
            }
        if (!selection && !m_folderOutline.empty())
            selection = m_folderOutline.front().id;
        if (!selection && !m_albumOutline.empty())
            selection = m_albumOutline.front().id;
        setSelectedNodeID(std::move(selection));
    }
    // Must follow setFolderOutline(), since the repair looks for the scope's root in the outline
    // shown. An overtaken load repairs against the later load's outline.
    repairSelectedScope();
    setIsLoadingAlbums(false);
    // What this load read, not what is shown: addFolder() looks for its own root in it.
    co_return folders;
}

void LibraryScope::repairSelectedScope()
{
    const bool photosUsable = isPhotoAccessUsable();
    const auto firstFolderScope = [this]() -> std::optional<PhotoLibraryScope> {
        if (m_folderOutline.empty())
            return std::nullopt;
        return sources::albumOutlineNodeScope(m_folderOutline.front());
    };
    switch (m_selectedScope.kind()) {
    case PhotoLibraryScope::Kind::album:
    case PhotoLibraryScope::Kind::allPhotos:
        return;
    case PhotoLibraryScope::Kind::folder: {
        // Roots are compared, not paths, so a scope on a subfolder stays selected as long as its
        // root has a row.
        const QString rootId = m_selectedScope.rootId();
        for (const auto& node : m_folderOutline)
            if (node.folderRootId && *node.folderRootId == rootId)
                return;
        // A usable photo library is preferred to another folder; the first folder is taken only
        // without it.
        if (photosUsable) {
            setSelectedScope(PhotoLibraryScope::recents());
            return;
        }
        setSelectedScope(firstFolderScope().value_or(PhotoLibraryScope::recents()));
        return;
    }
    case PhotoLibraryScope::Kind::recents:
        // Recents needs the photo library. Without it the scope moves to the first folder, or
        // stays on Recents when there is none.
        if (photosUsable || m_folderOutline.empty())
            return;
        if (auto scope = firstFolderScope())
            setSelectedScope(std::move(*scope));
        return;
    }
}

} // namespace pq::session
