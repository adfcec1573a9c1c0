// Read-only view of a place index (placeindexformat.h): populated places on a
// quarter-degree grid, searched for the one nearest to a position.
//
// Threads: a PlaceIndex never changes after construction; any number of
// threads may search it at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "platform/geocoder/placeindexformat.h"

namespace pq::geocoder {

class PlaceIndex {
public:
    // Checks the whole block and keeps a view of it: the bytes must outlive
    // the index. Throws GeocoderException(indexUnusable) when the block is
    // damaged, truncated or of another version.
    explicit PlaceIndex(std::span<const std::byte> bytes);

    struct Hit {
        std::uint32_t place = 0;
        double metres = 0;
    };

    // The place nearest to the position within maxMetres (inclusive), or
    // none. The position must be a valid coordinate. Of places at the same
    // distance the one stored first wins, so answers are reproducible.
    std::optional<Hit> nearest(double latitude, double longitude, double maxMetres) const;

    std::uint32_t placeCount() const { return m_header.placeCount; }
    std::uint32_t countryCount() const { return m_header.countryCount; }
    std::size_t byteSize() const { return m_bytes.size(); }

    std::string_view name(std::uint32_t place) const;
    double latitude(std::uint32_t place) const;
    double longitude(std::uint32_t place) const;
    std::uint32_t countryOf(std::uint32_t place) const;

    std::string_view countryCode(std::uint32_t country) const;
    std::string_view countryEnglishName(std::uint32_t country) const;

    // Great-circle distance on the mean Earth sphere.
    static double distanceMetres(double latitude1, double longitude1, double latitude2, double longitude2);

    static constexpr double kEarthRadiusMetres = 6'371'008.8;

private:
    template <class T> T at(std::uint64_t section, std::uint64_t index) const;
    std::string_view poolString(std::uint32_t offset) const;
    void check() const;
    void scan(std::uint32_t firstCell, std::uint32_t lastCell, double latitudeRadians, double longitudeRadians,
              double cosLatitude, double& bestHaversine, std::optional<std::uint32_t>& best) const;

    std::span<const std::byte> m_bytes;
    format::Header m_header{};
    format::Layout m_layout{};
};

} // namespace pq::geocoder
