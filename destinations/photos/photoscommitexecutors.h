// The changes a commit makes in the photo library: rejected photos to
// Recently Deleted, into an album found by id or by title (created when
// missing), and a photo's Favorite flag. Each change runs as one library
// transaction off the main thread; the tasks resume where they were awaited.
// Every function takes the library to change; none: there is no library,
// and no access to one.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include "destinations/photos/photoscommiterror.h"
#include "destinations/sourcerejectdestinationstore.h"
#include "platform/photolibrary/photolibrary.h"
#include "sources/contracts/photoscommitresult.h"
#include "sources/contracts/photosdedupasset.h"

namespace pq::destinations {

using PhotosAssetList = std::vector<std::shared_ptr<sources::PhotosDedupAsset>>;
using LibraryRef = std::shared_ptr<photolibrary::PhotoLibrary>;

// Authorized or limited access.
bool hasLibraryWriteAccess(const LibraryRef& library);

// The first regular user album whose title equals the text exactly.
std::optional<photolibrary::LibraryCollection> firstRegularAlbum(const QString& title, const LibraryRef& library);

QCoro::Task<PhotosCommitResult> deleteAssetsFromLibrary(PhotosAssetList assets, LibraryRef library);
// An album made or found by title is remembered in `remember` (the photo
// library's choice), when given.
QCoro::Task<PhotosCommitResult> addAssetsToRejectAlbum(PhotosAssetList assets, std::optional<QString> targetID,
                                                       QString title, LibraryRef library,
                                                       const SourceRejectDestinationStore* remember = nullptr);
QCoro::Task<PhotosCommitResult> addAssetsToExistingAlbum(QStringList uris, QString albumID, QString title,
                                                         LibraryRef library);
QCoro::Task<PhotosCommitResult> createRejectAlbum(QStringList uris, QString title, LibraryRef library,
                                                  const SourceRejectDestinationStore* remember = nullptr);
QCoro::Task<void> setLibraryFavorite(bool favorite, std::shared_ptr<sources::PhotosDedupAsset> asset,
                                     LibraryRef library);

} // namespace pq::destinations
