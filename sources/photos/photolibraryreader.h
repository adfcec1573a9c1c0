// The read-only questions the photo-library source asks its library: image
// counts, the Recents rule, the recently edited photos, the album list and
// sidebar tree, the people albums and the file name a photo was imported
// with. Every answer is read afresh from the library.
//
// Threads: any; the library serialises its own calls, and the reader keeps
// nothing but the library and the clock.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QList>
#include <QString>

#include "platform/photolibrary/photolibrary.h"
#include "sources/contracts/albumoutlinenode.h"
#include "sources/contracts/dedupasset.h"
#include "sources/contracts/photoalbumsummary.h"
#include "sources/contracts/photosdedupasset.h"

namespace pq::sources {

class PhotoLibraryReader {
public:
    // Largest Recents run and cap of the recently edited photos.
    static constexpr std::size_t recentsLimit = 2000;
    // The first photos of Recents are listed whatever the gaps.
    static constexpr std::size_t recentsAlwaysListed = 25;
    static constexpr double recentsGapSeconds = 259200.0;
    static constexpr double recentlyEditedWindowSeconds = 86400.0;
    // Stands in for a missing creation date (0001-01-01).
    static constexpr double distantPast = -62135596800.0;

    struct FaceAlbum {
        std::string id;
        QString name;
        std::set<std::string> assetLocalIDs;

        bool operator==(const FaceAlbum&) const = default;
    };

    using Library = std::shared_ptr<photolibrary::PhotoLibrary>;
    // Seconds since 1970; the system clock unless given.
    using Now = std::function<double()>;

    // The library is required.
    explicit PhotoLibraryReader(Library library, Now now = {});

    const Library& library() const { return m_library; }
    double now() const;

    // Newest first, hidden excluded, images only.
    static photolibrary::FetchOptions standardOptions();
    // The asset record of a library asset; its creation date is the
    // camera's clock reading when the library knows the clock's offset
    // (kit/captureclock.h).
    static std::shared_ptr<PhotosDedupAsset> makeAsset(const photolibrary::LibraryAsset& asset);
    // How many of the newest-first dates Recents lists.
    static std::size_t recentsCut(const std::vector<std::optional<double>>& dates);

    int imageCount() const;
    int imageCount(const std::string& collectionIdentifier) const;
    // The library's estimate, else a count of the album's images.
    int albumCount(const photolibrary::LibraryCollection& collection) const;
    // The user-library smart album behind Recents, if the library has one.
    std::optional<photolibrary::LibraryCollection> userLibraryAlbum() const;
    // Images edited during the last day, newest edit first, not in the set,
    // at most recentsLimit.
    DedupAssetList recentlyEditedAssets(const std::set<std::string>& excluding) const;
    std::size_t recentlyEditedCount(const std::set<std::string>& excluding) const;
    int recentsCount(const std::string& userLibraryIdentifier) const;

    QList<PhotoAlbumSummary> loadAlbums() const;
    std::vector<AlbumOutlineNode> buildPhotoLibraryOutline() const;
    std::vector<FaceAlbum> faceAlbums() const;
    std::optional<QString> originalFilename(const std::string& localIdentifier) const;

private:
    std::vector<std::string> recentlyEditedIdentifiers(const std::set<std::string>& excluding) const;
    std::optional<AlbumOutlineNode> outlineNode(const photolibrary::LibraryCollection& collection) const;

    Library m_library;
    Now m_now;
};

} // namespace pq::sources
