// One asset of the photo library as a plain value: what a fetch hands out.
// Dates are seconds since 1970-01-01 UTC; the creation date comes with the
// UTC offset of the camera's clock when it is known. Resources (the files)
// are asked for separately, since most readers never need them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pq::photolibrary {

enum class MediaType : int { unknown = 0, image = 1, video = 2, audio = 3 };

// Bits of mediaSubtypes, numbered as the library numbers them.
inline constexpr std::uint32_t panoramaSubtype = 1u << 0;
inline constexpr std::uint32_t screenshotSubtype = 1u << 2;

enum class ResourceType : int { photo = 1, video = 2, audio = 3, alternatePhoto = 4, fullSizePhoto = 5 };

struct LibraryResource {
    ResourceType type = ResourceType::photo;
    std::string originalFilename;
    std::int64_t fileSize = 0;
    // Below the library folder.
    std::string relativePath;

    bool operator==(const LibraryResource&) const = default;
};

struct LibraryLocation {
    double latitude = 0;
    double longitude = 0;
    // Metres; negative when unknown.
    double horizontalAccuracy = -1;

    bool operator==(const LibraryLocation&) const = default;
};

struct LibraryAsset {
    std::string localIdentifier;
    std::string cloudIdentifier;
    MediaType mediaType = MediaType::image;
    std::uint32_t mediaSubtypes = 0;
    std::optional<double> creationDate;
    // Seconds east of UTC of the camera's clock at the creation date; none
    // when nobody told (assets added before offsets were kept, or made
    // without a file).
    std::optional<int> creationUtcOffset;
    std::optional<double> modificationDate;
    std::int64_t pixelWidth = 0;
    std::int64_t pixelHeight = 0;
    std::optional<LibraryLocation> location;
    bool isFavorite = false;
    bool isHidden = false;
    std::optional<std::string> burstIdentifier;
    std::optional<std::string> cameraModel;
    // Set while the asset is in Recently Deleted.
    std::optional<double> trashedAt;
    // Bumped by every edit of the picture itself.
    std::int64_t contentVersion = 1;

    bool isScreenshot() const { return mediaSubtypes & screenshotSubtype; }
    bool isPanorama() const { return mediaSubtypes & panoramaSubtype; }
    bool operator==(const LibraryAsset&) const = default;
};

} // namespace pq::photolibrary
