/*
 * Serves a photo library as a photo source. Album, asset and change queries run on the pool with a
 * copy of the reader, and the coroutines come back to the main thread before they touch members. A
 * load builds the fetch of its scope, walks it in passes that yield early batches, and stores it
 * as the watched fetch just before the final batch. A library change is mapped against that stored
 * fetch, moves it forward and goes to the watch handler. The fetch version links the two paths: a
 * load that replaces the fetch during a mapping makes the mapping start over.
 */
#include "sources/photos/applephotossource.h"

#include <stdexcept>

#include <unistd.h>

#include <QPointer>

#include <qcoro/qcorofuture.h>

#include "platform/core/executors.h"
#include "platform/core/mainthread.h"
#include "sources/contracts/rejectdestinationcontrolling.h"
#include "sources/contracts/sourceids.h"
#include "sources/photos/assetloadwalk.h"
#include "sources/photos/librarychangemapping.h"
#include "sources/photos/photoslibrarydeltaobserver.h"

namespace pq::sources {

using platform::TaskPriority;

ApplePhotosSource::ApplePhotosSource(std::shared_ptr<photolibrary::PhotoLibrary> library,
                                     PhotoLibraryReader::Now now, RejectDestinationFactory makeRejectDestination,
                                     QObject* parent)
    : PhotoSource(parent)
    , m_reader(std::move(library), std::move(now))
{
    // The parameter was moved into the reader above, so the library is taken from there; the
    // reject destination thus works on the same library that the source reads.
    if (makeRejectDestination)
        m_rejectDestination = makeRejectDestination(m_reader.library());
    // The class is final, so this virtual call from the constructor runs the version below. It
    // needs m_reader, which is already set up here.
    refreshAuthorizationState();
}

ApplePhotosSource::~ApplePhotosSource() = default;

QString ApplePhotosSource::id() const
{
    return photosSourceId;
}

QString ApplePhotosSource::typeId() const
{
    return photosSourceId;
}

QString ApplePhotosSource::displayName() const
{
    return QStringLiteral("Photo Library");
}

QString ApplePhotosSource::systemImage() const
{
    return QStringLiteral("photo.on.rectangle.angled");
}

bool ApplePhotosSource::supportsTrash() const
{
    return true;
}

destinations::RejectDestinationControlling& ApplePhotosSource::rejectDestination()
{
    if (!m_rejectDestination)
        throw std::logic_error("the photo-library source was made without a reject destination");
    return *m_rejectDestination;
}

SourcePreferenceMarker ApplePhotosSource::preferenceMarker() const
{
    return SourcePreferenceMarker::photosFavorite;
}

namespace {

// The user's permissions on the library's folder and database grant or
// refuse access, as they do for a folder of photos.
bool canReadLibraryFolder(const photolibrary::PhotoLibrary& library)
{
    const std::filesystem::path& folder = library.folder();
    // Opening files inside a folder takes search permission (X_OK) and listing it takes read
    // permission. The database is tested separately, because its own mode can refuse reading even
    // when the folder allows it.
    return ::access(folder.c_str(), R_OK | X_OK) == 0
        && ::access((folder / photolibrary::PhotoLibrary::databaseName).c_str(), R_OK) == 0;
}

} // namespace

void ApplePhotosSource::refreshAuthorizationState()
{
    const auto& library = m_reader.library();
    // The file permissions come before the library's own status: an unreadable folder or database
    // means denied, whatever status the library holds.
    if (!canReadLibraryFolder(*library)) {
        setAuthorizationState(PhotoAuthorizationState::denied);
        return;
    }
    setAuthorizationState(photoAuthorizationStateFromPlatform(static_cast<int>(library->authorizationStatus())));
}

QCoro::Task<PhotoAuthorizationState> ApplePhotosSource::requestAuthorization()
{
    auto library = m_reader.library();
    if (!canReadLibraryFolder(*library)) {
        setAuthorizationState(PhotoAuthorizationState::denied);
        co_return authorizationState();
    }
    // The library is a folder the user pointed the application at; there is
    // no system prompt, so asking grants access unless it was refused before.
    auto asking = platform::runDetached(TaskPriority::userInitiated, [library] {
        return library->requestAuthorization([] { return photolibrary::AuthorizationStatus::authorized; });
    });
    const auto status = co_await asking;
    // The query ran on the pool; the authorization state belongs to the main thread, so it is
    // written only after this switch.
    co_await platform::resumeOnMainThread();
    setAuthorizationState(photoAuthorizationStateFromPlatform(static_cast<int>(status)));
    co_return authorizationState();
}

QCoro::Task<QList<PhotoAlbumSummary>> ApplePhotosSource::loadAlbums()
{
    // The task captures a copy of the reader and not `this`, so it does not touch the source if
    // that is destroyed while the query runs.
    const PhotoLibraryReader reader = m_reader;
    auto albums = platform::runDetached(TaskPriority::userInitiated, [reader] { return reader.loadAlbums(); });
    co_return co_await albums;
}

QCoro::Task<std::vector<AlbumOutlineNode>> ApplePhotosSource::loadAlbumOutline()
{
    const PhotoLibraryReader reader = m_reader;
    auto outline = platform::runDetached(TaskPriority::userInitiated, [reader] { return reader.buildPhotoLibraryOutline(); });
    co_return co_await outline;
}

QCoro::Task<> ApplePhotosSource::loadAssets(PhotoLibraryScope scope, AssetBatchHandler onBatch)
{
    auto loading = loadAssetsReportingError(std::move(scope), std::move(onBatch));
    const std::optional<QString> error = co_await std::move(loading);
    // A library failure has been reduced to its text, so the caller gets a std::runtime_error
    // whatever type was thrown first. An exception from onBatch is not turned into text and passes
    // through as it is.
    if (error)
        throw std::runtime_error(error->toStdString());
}

QCoro::Task<std::optional<QString>> ApplePhotosSource::loadAssetsReportingError(PhotoLibraryScope scope,
                                                                                AssetBatchHandler onBatch)
{
    co_await platform::resumeOnMainThread();
    // The browser may drop the source while a load runs.
    QPointer<ApplePhotosSource> self(this);
    // Only the load begun last may set the watched fetch: one that finishes
    // after a later one is of a scope the browser no longer shows.
    const platform::LatestRequest::Ticket latest = m_loads.next();
    const PhotoLibraryReader reader = m_reader;
    const bool recents = scope.kind() == PhotoLibraryScope::Kind::recents;
    // The work is made a named future first: temporaries inside a co_await
    // expression are not reliably kept alive by the compiler in use.
    auto fetching = platform::runDetached(
        TaskPriority::userInitiated, [reader, scope]() -> std::optional<photolibrary::AssetFetchResult> {
            const auto& library = reader.library();
            auto options = PhotoLibraryReader::standardOptions();
            switch (scope.kind()) {
            case PhotoLibraryScope::Kind::album: {
                // An identifier that the library does not find gives no fetch instead of an error;
                // the load then ends with an empty final batch.
                const auto found = library->fetchAssetCollections({scope.localIdentifier().toStdString()});
                if (found.empty())
                    return std::nullopt;
                return library->fetchAssets(found.front().localIdentifier, options);
            }
            case PhotoLibraryScope::Kind::folder:
                // A folder scope has no fetch in the photo library, so it takes the same path as
                // an album that was not found.
                return std::nullopt;
            case PhotoLibraryScope::Kind::allPhotos:
                return library->fetchAssets(options);
            case PhotoLibraryScope::Kind::recents:
                // Set before the choice below, so that the limit holds both for the user library
                // album and for the fallback over all assets.
                options.fetchLimit = PhotoLibraryReader::recentsLimit;
                if (const auto album = reader.userLibraryAlbum())
                    return library->fetchAssets(album->localIdentifier, options);
                return library->fetchAssets(options);
            }
            return std::nullopt;
        });
    // Errors are caught here, in the coroutine that awaits them, and handed
    // back as text.
    std::optional<photolibrary::AssetFetchResult> fetch;
    std::optional<QString> error;
    try {
        fetch = co_await fetching;
    } catch (const std::exception& failure) {
        // C++ allows no co_await inside a catch handler. The text is kept instead, and the switch
        // to the main thread follows after the try block, for success and failure alike.
        error = QString::fromUtf8(failure.what());
    }
    co_await platform::resumeOnMainThread();
    if (error)
        co_return error;
    // The steps below may write members, so a dropped source ends the load here, with neither an
    // error nor a final batch.
    if (!self)
        co_return std::nullopt;
    if (!fetch) {
        // Clearing the watched fetch stops later library changes from being mapped against the
        // scope shown before. An overtaken load leaves it alone, but still delivers its empty
        // final batch.
        if (latest)
            setWatchedFetch(std::nullopt, false);
        DedupAssetList none;
        auto delivering = onBatch(std::move(none), true);
        co_await std::move(delivering);
        co_return std::nullopt;
    }

    // Shared with the pool tasks, each of which holds the pointer while it runs. A pass is awaited
    // before the next one starts, so the walk is never advanced by two tasks at once.
    auto walk = std::make_shared<AssetLoadWalk>(*fetch, recents);
    while (!walk->isDone()) {
        // Each pass runs on the pool; between passes the loop gives way.
        auto pass = platform::runDetached(TaskPriority::userInitiated, [walk] { return walk->nextPass(); });
        std::optional<DedupAssetList> early;
        try {
            early = co_await pass;
        } catch (const std::exception& failure) {
            error = QString::fromUtf8(failure.what());
        }
        co_await platform::resumeOnMainThread();
        if (error)
            co_return error;
        // The handler is awaited before the next pass begins: batches arrive in order, and a slow
        // handler holds back the walk.
        if (early) {
            DedupAssetList batch = std::move(*early);
            auto delivering = onBatch(std::move(batch), false);
            co_await std::move(delivering);
        }
    }
    // The recently edited photos join only after the walk has ended, so early batches do not hold
    // them. With 300 photos walked and 4 more answered by the reader, the final batch has 304, the
    // edited ones last. The fetch itself does not contain them, which is why a flag is stored
    // beside it for the mapping of changes.
    if (recents) {
        auto adding = platform::runDetached(TaskPriority::userInitiated, [walk, reader] {
            std::set<std::string> listed;
            for (const auto& asset : walk->assets())
                listed.insert(asset->uri());
            auto edited = reader.recentlyEditedAssets(listed);
            walk->assets().insert(walk->assets().end(), edited.begin(), edited.end());
        });
        try {
            co_await adding;
        } catch (const std::exception& failure) {
            error = QString::fromUtf8(failure.what());
        }
        co_await platform::resumeOnMainThread();
        if (error)
            co_return error;
    }
    // Checked again, because the source may have gone during the awaits since the last check.
    if (!self)
        co_return std::nullopt;
    // Stored before the final batch is handed over, so a change that arrives while the handler is
    // awaited is already mapped against this scope. A load overtaken by a later one skips this
    // step but still delivers its batch.
    if (latest)
        setWatchedFetch(walk->fetch(), recents);
    DedupAssetList all = walk->assets();
    auto delivering = onBatch(std::move(all), true);
    co_await std::move(delivering);
    co_return std::nullopt;
}

void ApplePhotosSource::startWatching(const PhotoLibraryScope&, SourceChangeHandler onChange)
{
    // The scope is not used: changes are computed against the fetch that the last load stored.
    // Calling this again replaces the handler and keeps the existing observer.
    m_watchHandler = std::move(onChange);
    if (!m_libraryObserver)
        m_libraryObserver = std::make_unique<PhotosLibraryDeltaObserver>(m_reader.library(), this);
}

void ApplePhotosSource::stopWatching()
{
    // The watched fetch is left as it is. A change still being mapped at this moment can move it
    // forward, but finds no handler to report to.
    m_watchHandler = nullptr;
    m_libraryObserver.reset();
}

void ApplePhotosSource::setWatchedFetch(std::optional<photolibrary::AssetFetchResult> fetch, bool addsRecentlyEdited)
{
    m_watchedFetch = std::move(fetch);
    m_watchedAddsRecentlyEdited = addsRecentlyEdited;
    // Counted for a cleared fetch too: a mapping under way then sees a new version, goes round its
    // loop, finds no fetch and ends.
    ++m_watchedFetchVersion;
}

QCoro::Task<> ApplePhotosSource::handleLibraryChange(photolibrary::LibraryChange change)
{
    co_await platform::resumeOnMainThread();
    QPointer<ApplePhotosSource> self(this);
    LibraryChangeMapping mapping;
    for (;;) {
        if (!m_watchedFetch)
            co_return;
        // Remembered to detect a load that finishes during the mapping. If the version is 4 here
        // and 5 afterwards, the result is dropped and the same change is mapped again with the new
        // fetch and flag.
        const std::uint64_t version = m_watchedFetchVersion;
        // Copies for the pool task, since the main thread may replace the members while it runs.
        const auto watched = *m_watchedFetch;
        const bool addsEdited = m_watchedAddsRecentlyEdited;
        const PhotoLibraryReader reader = m_reader;
        auto mapped = platform::runDetached(TaskPriority::userInitiated, [change, watched, addsEdited, reader] {
            return LibraryChangeMapping::apply(change, watched, addsEdited, reader);
        });
        mapping = co_await mapped;
        co_await platform::resumeOnMainThread();
        if (!self)
            co_return;
        // A load replaced the fetch meanwhile: the result describes a scope
        // no longer shown, so the change is mapped against the new fetch.
        if (version == m_watchedFetchVersion)
            break;
    }
    // No fetch means the change does not concern the watched assets, so the stored fetch stays and
    // the handler is not called.
    if (!mapping.fetch)
        co_return;
    // Stored even when there is no handler, so that the next change is computed from this state
    // and not from an older one.
    m_watchedFetch = std::move(mapping.fetch);
    if (mapping.change.isEmpty() || !m_watchHandler)
        co_return;
    // A copy: the handler may replace itself while it runs.
    const auto handler = m_watchHandler;
    handler(mapping.change);
}

QCoro::Task<std::vector<ApplePhotosSource::FaceAlbum>> ApplePhotosSource::faceAlbums() const
{
    const PhotoLibraryReader reader = m_reader;
    auto albums = platform::runDetached(TaskPriority::userInitiated, [reader] { return reader.faceAlbums(); });
    co_return co_await albums;
}

std::optional<QString> ApplePhotosSource::originalFilename(const PhotosDedupAsset& asset) const
{
    // Asks the reader directly on the calling thread, unlike the queries above that go through the
    // pool.
    return m_reader.originalFilename(asset.uri());
}

} // namespace pq::sources
