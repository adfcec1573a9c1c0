// A photo of the photo library as the tests build it: an id, a capture time
// and the usual camera size, and whatever else a test sets (a place, the
// names the geocoder gave it).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <QString>

#include "sources/contracts/photosdedupasset.h"

namespace pq::test {

struct LibraryPhoto {
    std::string id;
    std::optional<double> seconds = 1700000000.0;
    std::optional<QString> originalFilename = std::nullopt;
    std::optional<kit::GeoLocation> location = std::nullopt;
    std::int64_t width = 4032;
    std::int64_t height = 3024;
    std::optional<std::string> city = std::nullopt;
    std::optional<std::string> country = std::nullopt;

    std::shared_ptr<sources::PhotosDedupAsset> make() const
    {
        sources::PhotoLibraryAsset a;
        a.localIdentifier = id;
        if (seconds)
            a.creationDate = kit::Date{*seconds};
        a.location = location;
        a.pixelWidth = width;
        a.pixelHeight = height;
        auto asset = sources::PhotosDedupAsset::make(std::move(a));
        if (originalFilename)
            asset->setOriginalFilename(originalFilename);
        if (city)
            asset->setLocationCity(city);
        if (country)
            asset->setLocationCountry(country);
        return asset;
    }
};

// The library photo `id` taken at `seconds`.
inline std::shared_ptr<sources::PhotosDedupAsset> photo(const std::string& id, double seconds)
{
    return LibraryPhoto{id, seconds}.make();
}

} // namespace pq::test
