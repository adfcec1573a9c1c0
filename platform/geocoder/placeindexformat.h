// Layout of the place index: one byte block, written by PlaceIndexBuilder at
// build time and read in place by PlaceIndex. Native byte order; every
// section starts at a multiple of 8 bytes.
//
//   Header
//   cell ids      uint32[cellCount]      non-empty cells of every tier, ascending
//   cell starts   uint32[cellCount + 1]  first place of each cell; the last is placeCount
//   latitudes     int32[placeCount]      in units of 1e-5 degree
//   longitudes    int32[placeCount]
//   place refs    uint32[placeCount]     name offset (low 24 bits) | country number << 24
//   reaches       uint16[placeCount]     built-up reach in metres
//   countries     CountryRecord[countryCount], by code
//   name pool     NUL-terminated UTF-8 names
//
// The grid has cells of a quarter degree: row = (latitude + 90) * 4,
// column = (longitude + 180) * 4, cell = row * kColumns + column. Places are
// split into tiers by reach, so that a search looks far only for the few
// places that reach far; a cell id is tier * kCellsPerTier + cell.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>

namespace pq::geocoder::format {

inline constexpr char kMagic[8] = {'P', 'Q', 'P', 'L', 'A', 'C', 'E', 'S'};
inline constexpr std::uint32_t kVersion = 2;

inline constexpr std::int32_t kUnitsPerDegree = 100'000;
inline constexpr std::int32_t kCellsPerDegree = 4;
inline constexpr std::int32_t kUnitsPerCell = kUnitsPerDegree / kCellsPerDegree;
inline constexpr std::uint32_t kRows = 180 * kCellsPerDegree;
inline constexpr std::uint32_t kColumns = 360 * kCellsPerDegree;
inline constexpr std::uint32_t kCellsPerTier = kRows * kColumns;

// The largest reach of each tier, in metres; the last is the largest that
// the format holds.
inline constexpr std::uint32_t kTierReachMetres[] = {1'000, 3'000, 10'000, 65'535};
inline constexpr std::uint32_t kTiers = std::size(kTierReachMetres);

inline constexpr std::uint32_t tierOf(std::uint16_t reachMetres)
{
    std::uint32_t tier = 0;
    while (reachMetres > kTierReachMetres[tier])
        ++tier;
    return tier;
}

inline constexpr std::uint32_t kNameOffsetBits = 24;
inline constexpr std::uint32_t kMaxNamePoolSize = 1u << kNameOffsetBits;
inline constexpr std::uint32_t kMaxCountries = 256;

struct Header {
    char magic[8];
    std::uint32_t version;
    std::uint32_t placeCount;
    std::uint32_t cellCount;
    std::uint32_t countryCount;
    std::uint32_t namePoolSize;
    std::uint32_t reserved;
};
static_assert(sizeof(Header) == 32);

struct CountryRecord {
    char code[2];
    std::uint16_t reserved;
    std::uint32_t nameOffset; // English name in the name pool
};
static_assert(sizeof(CountryRecord) == 8);

// Offsets of the sections from the start of the block; 64-bit so that the
// counts of a damaged header cannot overflow.
struct Layout {
    std::uint64_t cellIds = 0;
    std::uint64_t cellStarts = 0;
    std::uint64_t latitudes = 0;
    std::uint64_t longitudes = 0;
    std::uint64_t placeRefs = 0;
    std::uint64_t reaches = 0;
    std::uint64_t countries = 0;
    std::uint64_t namePool = 0;
    std::uint64_t total = 0;
};

inline constexpr std::uint64_t alignedTo8(std::uint64_t n) { return (n + 7) & ~std::uint64_t{7}; }

inline constexpr Layout layoutOf(const Header& h)
{
    Layout l;
    l.cellIds = alignedTo8(sizeof(Header));
    l.cellStarts = alignedTo8(l.cellIds + 4ull * h.cellCount);
    l.latitudes = alignedTo8(l.cellStarts + 4ull * (std::uint64_t{h.cellCount} + 1));
    l.longitudes = alignedTo8(l.latitudes + 4ull * h.placeCount);
    l.placeRefs = alignedTo8(l.longitudes + 4ull * h.placeCount);
    l.reaches = alignedTo8(l.placeRefs + 4ull * h.placeCount);
    l.countries = alignedTo8(l.reaches + 2ull * h.placeCount);
    l.namePool = alignedTo8(l.countries + sizeof(CountryRecord) * std::uint64_t{h.countryCount});
    l.total = l.namePool + h.namePoolSize;
    return l;
}

// Grid row and column of a stored coordinate. Latitude 90 joins the top row;
// longitude 180 is the same meridian as -180.
inline constexpr std::uint32_t rowOf(std::int32_t latitudeUnits)
{
    const std::int64_t row = (std::int64_t{latitudeUnits} + 90 * kUnitsPerDegree) / kUnitsPerCell;
    return row < 0 ? 0 : row >= kRows ? kRows - 1 : static_cast<std::uint32_t>(row);
}

inline constexpr std::uint32_t columnOf(std::int32_t longitudeUnits)
{
    const std::int64_t column = (std::int64_t{longitudeUnits} + 180 * kUnitsPerDegree) / kUnitsPerCell;
    return column < 0 ? 0 : static_cast<std::uint32_t>(column % kColumns);
}

inline constexpr std::uint32_t cellOf(std::int32_t latitudeUnits, std::int32_t longitudeUnits)
{
    return rowOf(latitudeUnits) * kColumns + columnOf(longitudeUnits);
}

} // namespace pq::geocoder::format
