// Albums and folders of the photo library, numbered like the platform's
// collection types and subtypes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace pq::photolibrary {

// Asset collection types.
inline constexpr int albumType = 1;
inline constexpr int smartAlbumType = 2;
// Asset collection subtypes.
inline constexpr int regularAlbumSubtype = 2;
inline constexpr int panoramasSubtype = 201;
inline constexpr int favoritesSubtype = 203;
inline constexpr int userLibrarySubtype = 209;
inline constexpr int screenshotsSubtype = 211;
inline constexpr int recentlyDeletedSubtype = 1000000201;
inline constexpr int personSubtype = 1000000300;
// Collection-list types and subtypes.
inline constexpr int folderListType = 2;
inline constexpr int smartFolderListType = 3;
inline constexpr int regularFolderSubtype = 100;
inline constexpr int facesFolderSubtype = 201;

struct LibraryCollection {
    enum class Kind { assetCollection, collectionList };

    std::string localIdentifier;
    Kind kind = Kind::assetCollection;
    int type = albumType;
    int subtype = regularAlbumSubtype;
    std::optional<std::string> localizedTitle;
    // Local identifier of the enclosing folder; none at the top level.
    std::optional<std::string> parentIdentifier;
    // Known for user albums; none (the platform's not-found) for smart albums
    // and folders.
    std::optional<std::int64_t> estimatedAssetCount;

    bool isAssetCollection() const { return kind == Kind::assetCollection; }
    bool isCollectionList() const { return kind == Kind::collectionList; }
    bool isUserAlbum() const { return isAssetCollection() && type == albumType && subtype == regularAlbumSubtype; }
    bool operator==(const LibraryCollection&) const = default;
};

} // namespace pq::photolibrary
