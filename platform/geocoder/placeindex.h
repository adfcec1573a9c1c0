// Read-only view of a place index (placeindexformat.h): populated places on a
// quarter-degree grid, each with the reach of its built-up area, searched
// for the locality a person would name at a position.
//
// Threads: a PlaceIndex never changes after construction; any number of
// threads may search it at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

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
        double score = 0; // see locality()
    };

    // The locality of a position: the place whose built-up area most
    // plausibly holds it, or none when no place is near.
    //
    // Each place reaches as far as its built-up area (reachMetres, which
    // grows with its population). A position d metres from a place's centre
    // scores d / reach inside that reach (0 at the centre, 1 at its edge)
    // and 1 + (d - reach) / kBeyondReachMetres outside it; the lowest score
    // wins. So inside a big city the city wins over the small places listed
    // within it, while near the centre of a town of its own beside the city
    // the town wins: a position is the town's while it is further inside
    // the town's reach than inside the city's. Outside every reach the
    // nearest edge wins, which for villages of like size is the nearest one.
    //
    // A place answers only within maxMetres of its centre, or within its
    // reach where that is larger; beyond, the position is open sea, ice or
    // wilderness. The position must be a valid coordinate. Of places with
    // the same score the one stored first wins, so answers are reproducible.
    std::optional<Hit> locality(double latitude, double longitude, double maxMetres) const;

    static constexpr double kBeyondReachMetres = 2'000;

    std::uint32_t placeCount() const { return m_header.placeCount; }
    std::uint32_t countryCount() const { return m_header.countryCount; }
    std::size_t byteSize() const { return m_bytes.size(); }

    std::string_view name(std::uint32_t place) const;
    double latitude(std::uint32_t place) const;
    double longitude(std::uint32_t place) const;
    double reachMetres(std::uint32_t place) const;
    std::uint32_t countryOf(std::uint32_t place) const;

    std::string_view countryCode(std::uint32_t country) const;
    std::string_view countryEnglishName(std::uint32_t country) const;

    // Great-circle distance on the mean Earth sphere.
    static double distanceMetres(double latitude1, double longitude1, double latitude2, double longitude2);

    static constexpr double kEarthRadiusMetres = 6'371'008.8;

private:
    struct Search;

    template <class T> T at(std::uint64_t section, std::uint64_t index) const;
    std::string_view poolString(std::uint32_t offset) const;
    void check();
    void searchTier(std::uint32_t tier, double radiusMetres, Search& search) const;
    void scan(std::uint32_t firstCell, std::uint32_t lastCell, Search& search) const;

    std::span<const std::byte> m_bytes;
    format::Header m_header{};
    format::Layout m_layout{};
    double m_tierReach[format::kTiers] = {}; // the largest reach stored in each tier, metres
    std::vector<std::uint32_t> m_rowStarts;  // first cell of each row of each tier, and the end
};

} // namespace pq::geocoder
