#include "platform/geocoder/placeindex.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "platform/geocoder/geocodererror.h"

namespace pq::geocoder {

namespace {

using namespace format;

constexpr double kRadiansPerUnit = std::numbers::pi / 180.0 / kUnitsPerDegree;
constexpr double kRadiansPerDegree = std::numbers::pi / 180.0;

[[noreturn]] void unusable() { throw GeocoderException(GeocoderError::indexUnusable); }

bool isCountryCode(const char code[2])
{
    return code[0] >= 'A' && code[0] <= 'Z' && code[1] >= 'A' && code[1] <= 'Z';
}

// Grid column of a longitude in degrees, not yet wrapped into [0, kColumns).
std::int64_t rawColumn(double longitude)
{
    return static_cast<std::int64_t>(std::floor((longitude + 180.0) * kCellsPerDegree));
}

std::uint32_t rowOfDegrees(double latitude)
{
    const double row = std::floor((latitude + 90.0) * kCellsPerDegree);
    return row < 0 ? 0 : row >= kRows ? kRows - 1 : static_cast<std::uint32_t>(row);
}

} // namespace

template <class T> T PlaceIndex::at(std::uint64_t section, std::uint64_t index) const
{
    T value;
    std::memcpy(&value, m_bytes.data() + section + index * sizeof(T), sizeof(T));
    return value;
}

PlaceIndex::PlaceIndex(std::span<const std::byte> bytes)
    : m_bytes(bytes)
{
    if (bytes.size() < sizeof(Header))
        unusable();
    std::memcpy(&m_header, bytes.data(), sizeof(Header));
    if (std::memcmp(m_header.magic, kMagic, sizeof kMagic) != 0 || m_header.version != kVersion)
        unusable();
    if (m_header.countryCount > kMaxCountries || m_header.namePoolSize > kMaxNamePoolSize)
        unusable();
    m_layout = layoutOf(m_header);
    if (m_layout.total > bytes.size())
        unusable();
    check();
}

// A search trusts the block completely, so every count, offset and cell
// assignment is checked once here (about a millisecond for 170,000 places).
void PlaceIndex::check() const
{
    const auto& h = m_header;
    if (h.namePoolSize > 0 && at<char>(m_layout.namePool, h.namePoolSize - 1) != '\0')
        unusable();
    if (h.placeCount > 0 && h.namePoolSize == 0)
        unusable();

    for (std::uint32_t c = 0; c < h.countryCount; ++c) {
        const auto record = at<CountryRecord>(m_layout.countries, c);
        if (!isCountryCode(record.code) || record.nameOffset >= h.namePoolSize)
            unusable();
    }

    std::uint32_t previousCell = 0;
    for (std::uint32_t i = 0; i < h.cellCount; ++i) {
        const auto cell = at<std::uint32_t>(m_layout.cellIds, i);
        if (cell >= kRows * kColumns || (i > 0 && cell <= previousCell))
            unusable();
        previousCell = cell;
    }
    if (at<std::uint32_t>(m_layout.cellStarts, 0) != 0
        || at<std::uint32_t>(m_layout.cellStarts, h.cellCount) != h.placeCount)
        unusable();

    for (std::uint32_t i = 0; i < h.cellCount; ++i) {
        const auto cell = at<std::uint32_t>(m_layout.cellIds, i);
        const auto first = at<std::uint32_t>(m_layout.cellStarts, i);
        const auto last = at<std::uint32_t>(m_layout.cellStarts, i + 1);
        if (last < first || last > h.placeCount)
            unusable();
        for (std::uint32_t p = first; p < last; ++p) {
            const auto lat = at<std::int32_t>(m_layout.latitudes, p);
            const auto lon = at<std::int32_t>(m_layout.longitudes, p);
            if (lat < -90 * kUnitsPerDegree || lat > 90 * kUnitsPerDegree || lon < -180 * kUnitsPerDegree
                || lon > 180 * kUnitsPerDegree || cellOf(lat, lon) != cell)
                unusable();
            const auto ref = at<std::uint32_t>(m_layout.placeRefs, p);
            if ((ref & (kMaxNamePoolSize - 1)) >= h.namePoolSize || (ref >> kNameOffsetBits) >= h.countryCount)
                unusable();
        }
    }
}

std::string_view PlaceIndex::poolString(std::uint32_t offset) const
{
    const char* start = reinterpret_cast<const char*>(m_bytes.data() + m_layout.namePool) + offset;
    return {start, std::strlen(start)}; // the pool ends with a NUL (checked)
}

std::string_view PlaceIndex::name(std::uint32_t place) const
{
    return poolString(at<std::uint32_t>(m_layout.placeRefs, place) & (kMaxNamePoolSize - 1));
}

double PlaceIndex::latitude(std::uint32_t place) const
{
    return double(at<std::int32_t>(m_layout.latitudes, place)) / kUnitsPerDegree;
}

double PlaceIndex::longitude(std::uint32_t place) const
{
    return double(at<std::int32_t>(m_layout.longitudes, place)) / kUnitsPerDegree;
}

std::uint32_t PlaceIndex::countryOf(std::uint32_t place) const
{
    return at<std::uint32_t>(m_layout.placeRefs, place) >> kNameOffsetBits;
}

std::string_view PlaceIndex::countryCode(std::uint32_t country) const
{
    const char* record = reinterpret_cast<const char*>(m_bytes.data() + m_layout.countries) + country * sizeof(CountryRecord);
    return {record, 2};
}

std::string_view PlaceIndex::countryEnglishName(std::uint32_t country) const
{
    return poolString(at<CountryRecord>(m_layout.countries, country).nameOffset);
}

double PlaceIndex::distanceMetres(double latitude1, double longitude1, double latitude2, double longitude2)
{
    const double phi1 = latitude1 * kRadiansPerDegree;
    const double phi2 = latitude2 * kRadiansPerDegree;
    const double a = std::sin((phi2 - phi1) / 2);
    const double b = std::sin((longitude2 - longitude1) * kRadiansPerDegree / 2);
    const double h = std::min(1.0, a * a + std::cos(phi1) * std::cos(phi2) * b * b);
    return 2 * kEarthRadiusMetres * std::asin(std::sqrt(h));
}

void PlaceIndex::scan(std::uint32_t firstCell, std::uint32_t lastCell, double latitudeRadians,
                      double longitudeRadians, double cosLatitude, double& bestHaversine,
                      std::optional<std::uint32_t>& best) const
{
    const auto first = at<std::uint32_t>(m_layout.cellStarts, firstCell);
    const auto last = at<std::uint32_t>(m_layout.cellStarts, lastCell);
    for (std::uint32_t p = first; p < last; ++p) {
        const double phi = at<std::int32_t>(m_layout.latitudes, p) * kRadiansPerUnit;
        const double a = std::sin((phi - latitudeRadians) / 2);
        const double h1 = a * a;
        if (h1 > bestHaversine) // already farther north or south than the best
            continue;
        const double b = std::sin((at<std::int32_t>(m_layout.longitudes, p) * kRadiansPerUnit - longitudeRadians) / 2);
        const double h = h1 + cosLatitude * std::cos(phi) * b * b;
        if (h < bestHaversine || (h == bestHaversine && (!best || p < *best))) {
            bestHaversine = h;
            best = p;
        }
    }
}

std::optional<PlaceIndex::Hit> PlaceIndex::nearest(double latitude, double longitude, double maxMetres) const
{
    if (m_header.placeCount == 0 || !(maxMetres >= 0))
        return std::nullopt;

    // Angular radius of the search circle, and the box of grid cells around
    // it. Widened by a hair so that rounding never drops a place on an edge.
    const double radius = std::min(maxMetres / kEarthRadiusMetres, std::numbers::pi);
    const double radiusDegrees = radius / kRadiansPerDegree + 1e-6;
    const double latitudeLow = latitude - radiusDegrees;
    const double latitudeHigh = latitude + radiusDegrees;
    // A circle around a pole spans every meridian; otherwise its width in
    // longitude is asin(sin r / cos latitude).
    double halfWidthDegrees = 180;
    if (latitudeLow > -90 && latitudeHigh < 90) {
        const double s = std::sin(radius) / std::cos(latitude * kRadiansPerDegree);
        if (s < 1)
            halfWidthDegrees = std::asin(s) / kRadiansPerDegree + 1e-6;
    }

    struct ColumnRange {
        std::uint32_t first;
        std::uint32_t last;
    };
    ColumnRange ranges[2];
    int rangeCount = 0;
    const std::int64_t columnLow = rawColumn(longitude - halfWidthDegrees);
    const std::int64_t columnHigh = rawColumn(longitude + halfWidthDegrees);
    if (halfWidthDegrees >= 180 || columnHigh - columnLow + 1 >= std::int64_t{kColumns}) {
        ranges[rangeCount++] = {0, kColumns - 1};
    } else if (columnLow < 0) { // across the antimeridian, westwards
        ranges[rangeCount++] = {static_cast<std::uint32_t>(columnLow + kColumns), kColumns - 1};
        ranges[rangeCount++] = {0, static_cast<std::uint32_t>(columnHigh)};
    } else if (columnHigh >= std::int64_t{kColumns}) { // eastwards
        ranges[rangeCount++] = {static_cast<std::uint32_t>(columnLow), kColumns - 1};
        ranges[rangeCount++] = {0, static_cast<std::uint32_t>(columnHigh - kColumns)};
    } else {
        ranges[rangeCount++] = {static_cast<std::uint32_t>(columnLow), static_cast<std::uint32_t>(columnHigh)};
    }

    const double half = std::sin(radius / 2);
    double bestHaversine = half * half;
    std::optional<std::uint32_t> best;
    const double latitudeRadians = latitude * kRadiansPerDegree;
    const double longitudeRadians = longitude * kRadiansPerDegree;
    const double cosLatitude = std::cos(latitudeRadians);

    // Cells are sorted by id and a row's cells are consecutive ids, so each
    // column range of a row is one run of cells and one run of places.
    const auto cellAt = [this](std::uint32_t i) { return at<std::uint32_t>(m_layout.cellIds, i); };
    const auto lowerBound = [&](std::uint32_t from, std::uint32_t id) {
        std::uint32_t low = from, high = m_header.cellCount;
        while (low < high) {
            const std::uint32_t mid = low + (high - low) / 2;
            if (cellAt(mid) < id)
                low = mid + 1;
            else
                high = mid;
        }
        return low;
    };
    for (std::uint32_t row = rowOfDegrees(latitudeLow); row <= rowOfDegrees(latitudeHigh); ++row) {
        for (int r = 0; r < rangeCount; ++r) {
            const std::uint32_t first = lowerBound(0, row * kColumns + ranges[r].first);
            const std::uint32_t last = lowerBound(first, row * kColumns + ranges[r].last + 1);
            if (first < last)
                scan(first, last, latitudeRadians, longitudeRadians, cosLatitude, bestHaversine, best);
        }
    }

    if (!best)
        return std::nullopt;
    return Hit{*best, 2 * kEarthRadiusMetres * std::asin(std::sqrt(std::min(1.0, bestHaversine)))};
}

} // namespace pq::geocoder
