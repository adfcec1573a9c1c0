/*
 * Carries out commits and Favorite changes on the photo library as coroutines. Each checks what it
 * needs, gathers its edits in one ChangeRequest and awaits performLibraryChanges, which runs the
 * request off the main thread. A PhotoLibraryError comes back through the await and is rethrown as
 * the error type of the operation; other exceptions pass through unchanged. For albums,
 * addAssetsToRejectAlbum is the entry that picks between adding to an existing album and creating
 * one.
 */
#include "destinations/photos/photoscommitexecutors.h"

#include <exception>

#include "destinations/sourcerejectdestinationstore.h"
#include "platform/core/executors.h"

#include <qcoro/qcorofuture.h>

namespace pq::destinations {

namespace {

using photolibrary::ChangeRequest;
using photolibrary::PhotoLibrary;
using photolibrary::PhotoLibraryError;

UnderlyingLibraryError underlyingOf(const PhotoLibraryError& error)
{
    return {error.domain(), int(error.code()), QString::fromStdString(error.localizedDescription())};
}

// Runs the change off the main thread; awaiting the future rethrows the
// library's failure as it came.
platform::PoolFuture<void> performLibraryChanges(const LibraryRef& library, const ChangeRequest& request)
{
    // The lambda keeps its own copies of the library reference and the request, so the work does
    // not lean on variables in the caller's coroutine frame.
    return platform::runDetached(platform::TaskPriority::userInitiated,
                                 [library, request] { library->performChanges(request); });
}

std::vector<std::string> toStd(const QStringList& uris)
{
    std::vector<std::string> ids;
    ids.reserve(std::size_t(uris.size()));
    for (const auto& uri : uris)
        ids.push_back(uri.toStdString());
    return ids;
}

QStringList urisOf(const PhotosAssetList& assets)
{
    QStringList uris;
    for (const auto& asset : assets)
        uris.push_back(QString::fromStdString(asset->uri()));
    return uris;
}

PhotosCommitResult albumResult(const QStringList& uris, const QString& title, const QString& id)
{
    return {toStd(uris), PhotosCommitDisposition::album(title, id), {}};
}

} // namespace

// A null library counts as no access, and the short circuit keeps its status from being asked.
bool hasLibraryWriteAccess(const LibraryRef& library)
{
    return library && photolibrary::canWrite(library->authorizationStatus());
}

// The match is exact, case included: "Rejects" does not find "rejects". Of several albums with the
// same title the first in the library's order wins, and albums without a title are passed over.
std::optional<photolibrary::LibraryCollection> firstRegularAlbum(const QString& title, const LibraryRef& library)
{
    const std::string wanted = title.toStdString();
    if (!library)
        return std::nullopt;
    for (auto& album : library->fetchAssetCollections(photolibrary::albumType, photolibrary::regularAlbumSubtype)) {
        if (album.localizedTitle && *album.localizedTitle == wanted)
            return album;
    }
    return std::nullopt;
}

// Assets and library are taken by value because the coroutine suspends: a reference could outlive
// what the caller passed. The result lists the ids of all assets requested, and is returned only
// when the change has succeeded.
QCoro::Task<PhotosCommitResult> deleteAssetsFromLibrary(PhotosAssetList assets, LibraryRef library)
{
    if (assets.empty())
        throw PhotosCommitError(PhotosCommitError::Kind::empty);
    if (!hasLibraryWriteAccess(library))
        throw PhotosCommitError(PhotosCommitError::Kind::notAuthorized);
    const QStringList uris = urisOf(assets);
    ChangeRequest request;
    request.deleteAssets(toStd(uris));
    try {
        co_await performLibraryChanges(library, request);
    } catch (const PhotoLibraryError& error) {
        throw PhotosCommitError::photos(underlyingOf(error));
    }
    co_return PhotosCommitResult{toStd(uris), PhotosCommitDisposition::deleted(), {}};
}

// Checks only that there is a library; addAssetsToRejectAlbum has checked write access before it
// calls this. `title` is not compared with the album's, it only goes into the result.
QCoro::Task<PhotosCommitResult> addAssetsToExistingAlbum(QStringList uris, QString albumID, QString title, LibraryRef library)
{
    if (!library)
        throw PhotosCommitError(PhotosCommitError::Kind::notAuthorized);
    if (library->fetchAssetCollections({albumID.toStdString()}).empty())
        throw PhotosCommitError(PhotosCommitError::Kind::albumNotFound);
    ChangeRequest request;
    request.addAssets(albumID.toStdString(), toStd(uris));
    try {
        co_await performLibraryChanges(library, request);
    } catch (const PhotoLibraryError& error) {
        throw PhotosCommitError::photos(underlyingOf(error));
    }
    co_return albumResult(uris, title, albumID);
}

QCoro::Task<PhotosCommitResult> createRejectAlbum(QStringList uris, QString title, LibraryRef library,
                                                  const SourceRejectDestinationStore* remember)
{
    if (!library)
        throw PhotosCommitError(PhotosCommitError::Kind::notAuthorized);
    ChangeRequest request;
    // createAlbum gives an id before anything is performed, so the same request can also fill the
    // new album.
    const std::string created = request.createAlbum(title.toStdString());
    request.addAssets(created, toStd(uris));
    try {
        co_await performLibraryChanges(library, request);
    } catch (const PhotoLibraryError& error) {
        throw PhotosCommitError::photos(underlyingOf(error));
    }
    // Looked at only after the change went through, so the album may exist when this is thrown.
    // Throwing here keeps an empty id out of the store and the result.
    if (created.empty()) {
        throw PhotosCommitError::photos(
            {"Pelloquintar.PhotosCommit", 1, QStringLiteral("Album was created but its id is missing.")});
    }
    const QString id = QString::fromStdString(created);
    // `remember` may be null, which skips the record. Otherwise the store must outlive the
    // coroutine, since this raw pointer is used after the await.
    if (remember)
        remember->rememberAlbum(id, title);
    co_return albumResult(uris, title, id);
}

// A target id decides first, then the title. With the id "A1" the assets go to that album under
// the title as given, and nothing is remembered. Without an id, " Rejects " is trimmed to
// "Rejects" and looked up; a match is used, otherwise an album of that name is created, and either
// one is remembered.
QCoro::Task<PhotosCommitResult> addAssetsToRejectAlbum(PhotosAssetList assets, std::optional<QString> targetID,
                                                       QString title, LibraryRef library,
                                                       const SourceRejectDestinationStore* remember)
{
    if (assets.empty())
        throw PhotosCommitError(PhotosCommitError::Kind::empty);
    if (!hasLibraryWriteAccess(library))
        throw PhotosCommitError(PhotosCommitError::Kind::notAuthorized);
    const QStringList uris = urisOf(assets);
    // An empty id counts as none. An id that no longer finds an album ends in albumNotFound; there
    // is no falling back to the title.
    if (targetID && !targetID->isEmpty())
        co_return co_await addAssetsToExistingAlbum(uris, *targetID, title, library);

    const QString trimmed = title.trimmed();
    if (trimmed.isEmpty())
        throw PhotosCommitError(PhotosCommitError::Kind::invalidAlbumTitle);
    const auto found = firstRegularAlbum(trimmed, library);
    if (!found)
        co_return co_await createRejectAlbum(uris, trimmed, library, remember);

    const QString id = QString::fromStdString(found->localIdentifier);
    const QString foundTitle = found->localizedTitle ? QString::fromStdString(*found->localizedTitle) : trimmed;
    auto result = co_await addAssetsToExistingAlbum(uris, id, foundTitle, library);
    // Comes after the await, so a failed addition leaves the remembered album as it was.
    if (remember)
        remember->rememberAlbum(id, foundTitle);
    co_return result;
}

// `asset` must not be null. Failures are thrown as PhotosLibraryFavoriteError, not as the commit
// error the other operations use.
QCoro::Task<void> setLibraryFavorite(bool favorite, std::shared_ptr<sources::PhotosDedupAsset> asset, LibraryRef library)
{
    if (!hasLibraryWriteAccess(library))
        throw PhotosLibraryFavoriteError(PhotosLibraryFavoriteError::Kind::notAuthorized);
    ChangeRequest request;
    request.setFavorite(asset->uri(), favorite);
    try {
        co_await performLibraryChanges(library, request);
    } catch (const PhotoLibraryError& error) {
        throw PhotosLibraryFavoriteError::photos(underlyingOf(error));
    }
}

} // namespace pq::destinations
