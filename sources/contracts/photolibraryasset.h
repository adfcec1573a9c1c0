// What the photo library tells about one of its assets, as an immutable
// value: the asset record of a library photo holds one and answers from it.
// An edited photo gets a new value from the library; the old one is never
// changed, so readers on other threads can keep using it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "kit/date.h"

namespace pq::sources {

struct PhotoLibraryAsset {
    // Bits of mediaSubtypes, numbered as the library numbers them.
    static constexpr std::uint32_t panoramaSubtype = 1u << 0;
    static constexpr std::uint32_t screenshotSubtype = 1u << 2;

    std::string localIdentifier;
    std::optional<kit::Date> creationDate;
    std::optional<kit::GeoLocation> location;
    std::int64_t pixelWidth = 0;
    std::int64_t pixelHeight = 0;
    std::uint32_t mediaSubtypes = 0;
    // The camera the library names for the photo.
    std::optional<std::string> cameraModel;

    bool operator==(const PhotoLibraryAsset&) const = default;
};

} // namespace pq::sources
