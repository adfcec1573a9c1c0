// The photo source over the photo library ("apple.photos", a stored value):
// access, the album list and sidebar tree, the assets of a scope in growing
// batches with the Recents rule, the library's changes while a scope is
// watched, and the people albums and import file names other parts read.
//
// Threads: a main-thread object. Loads and the mapping of library changes
// run on the user-initiated pool; their results come back to the main
// thread, the only place where the watched fetch is written.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "platform/core/latestrequest.h"
#include "platform/photolibrary/photolibrary.h"
#include "sources/contracts/photosource.h"
#include "sources/photos/photolibraryreader.h"

namespace pq::sources {

class PhotosLibraryDeltaObserver;

class ApplePhotosSource final : public PhotoSource {
    Q_OBJECT

public:
    using FaceAlbum = PhotoLibraryReader::FaceAlbum;
    // Makes the source's reject destination over the library it reads.
    using RejectDestinationFactory = std::function<std::unique_ptr<destinations::RejectDestinationControlling>(
        std::shared_ptr<photolibrary::PhotoLibrary> library)>;

    // None means the shared library.
    explicit ApplePhotosSource(std::shared_ptr<photolibrary::PhotoLibrary> library = nullptr,
                               PhotoLibraryReader::Now now = {}, RejectDestinationFactory makeRejectDestination = {},
                               QObject* parent = nullptr);
    ~ApplePhotosSource() override;

    QString id() const override;
    QString typeId() const override;
    QString displayName() const override;
    QString systemImage() const override;
    bool supportsTrash() const override;
    // Throws std::logic_error when the source was made without one.
    destinations::RejectDestinationControlling& rejectDestination() override;
    SourcePreferenceMarker preferenceMarker() const override;

    void refreshAuthorizationState() override;
    // Without an answer of the user yet, the library's prompt decides.
    QCoro::Task<PhotoAuthorizationState> requestAuthorization() override;
    QCoro::Task<QList<PhotoAlbumSummary>> loadAlbums() override;
    QCoro::Task<std::vector<AlbumOutlineNode>> loadAlbumOutline() override;
    // Throws the error loadAssetsReportingError hands back.
    QCoro::Task<> loadAssets(PhotoLibraryScope scope, AssetBatchHandler onBatch) override;
    QCoro::Task<std::optional<QString>> loadAssetsReportingError(PhotoLibraryScope scope,
                                                                 AssetBatchHandler onBatch) override;
    void startWatching(const PhotoLibraryScope& scope, SourceChangeHandler onChange) override;
    void stopWatching() override;

    QCoro::Task<std::vector<FaceAlbum>> faceAlbums() const;
    std::optional<QString> originalFilename(const PhotosDedupAsset& asset) const;

    // The fetch the changes are computed against: the scope loaded last.
    const std::optional<photolibrary::AssetFetchResult>& watchedFetch() const { return m_watchedFetch; }
    bool isWatching() const { return static_cast<bool>(m_libraryObserver); }
    const PhotoLibraryReader& reader() const { return m_reader; }

    // Maps a library change against the watched fetch and hands the result
    // to the watch handler; the observer calls it on the main thread.
    QCoro::Task<> handleLibraryChange(photolibrary::LibraryChange change);

private:
    // Set by a load; counts as a new fetch for changes still being mapped.
    void setWatchedFetch(std::optional<photolibrary::AssetFetchResult> fetch, bool addsRecentlyEdited);

    PhotoLibraryReader m_reader;
    std::unique_ptr<destinations::RejectDestinationControlling> m_rejectDestination;
    std::optional<photolibrary::AssetFetchResult> m_watchedFetch;
    // Whether the watched scope lists the recently edited photos (Recents).
    bool m_watchedAddsRecentlyEdited = false;
    // Loads begun; only the latest one sets the watched fetch.
    platform::LatestRequest m_loads;
    // Bumped each time a load sets the watched fetch.
    std::uint64_t m_watchedFetchVersion = 0;
    SourceChangeHandler m_watchHandler;
    std::unique_ptr<PhotosLibraryDeltaObserver> m_libraryObserver;
};

} // namespace pq::sources
