#include "platform/geocoder/placeindex.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>

#include "platform/geocoder/geocodererror.h"

namespace pq::geocoder {

namespace {

using namespace format;

constexpr double kRadiansPerUnit = std::numbers::pi / 180.0 / kUnitsPerDegree;
constexpr double kRadiansPerDegree = std::numbers::pi / 180.0;
// Along a meridian, the shortest way between two latitudes.
constexpr double kMetresPerUnit = PlaceIndex::kEarthRadiusMetres * kRadiansPerUnit;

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

// A search trusts the block completely, so every count, offset, reach and
// cell assignment is checked once here (about a millisecond for 200,000
// places). The largest reach of each tier is noted on the way.
void PlaceIndex::check()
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
        if (cell >= kTiers * kCellsPerTier || (i > 0 && cell <= previousCell))
            unusable();
        previousCell = cell;
    }
    if (at<std::uint32_t>(m_layout.cellStarts, 0) != 0
        || at<std::uint32_t>(m_layout.cellStarts, h.cellCount) != h.placeCount)
        unusable();

    // The first cell of every row of every tier, so that a search looks for
    // its cells within a row.
    m_rowStarts.assign(kTiers * (kRows + 1), 0);
    for (std::uint32_t t = 0, i = 0; t < kTiers; ++t) {
        for (std::uint32_t row = 0; row <= kRows; ++row) {
            const std::uint32_t firstId = t * kCellsPerTier + row * kColumns;
            while (i < h.cellCount && at<std::uint32_t>(m_layout.cellIds, i) < firstId)
                ++i;
            m_rowStarts[t * (kRows + 1) + row] = i;
        }
    }

    for (std::uint32_t i = 0; i < h.cellCount; ++i) {
        const auto id = at<std::uint32_t>(m_layout.cellIds, i);
        const auto tier = id / kCellsPerTier;
        const auto first = at<std::uint32_t>(m_layout.cellStarts, i);
        const auto last = at<std::uint32_t>(m_layout.cellStarts, i + 1);
        if (last < first || last > h.placeCount)
            unusable();
        for (std::uint32_t p = first; p < last; ++p) {
            const auto lat = at<std::int32_t>(m_layout.latitudes, p);
            const auto lon = at<std::int32_t>(m_layout.longitudes, p);
            if (lat < -90 * kUnitsPerDegree || lat > 90 * kUnitsPerDegree || lon < -180 * kUnitsPerDegree
                || lon > 180 * kUnitsPerDegree || cellOf(lat, lon) != id % kCellsPerTier)
                unusable();
            const auto ref = at<std::uint32_t>(m_layout.placeRefs, p);
            if ((ref & (kMaxNamePoolSize - 1)) >= h.namePoolSize || (ref >> kNameOffsetBits) >= h.countryCount)
                unusable();
            const auto reach = at<std::uint16_t>(m_layout.reaches, p);
            if (reach == 0 || tierOf(reach) != tier)
                unusable();
            m_tierReach[tier] = std::max(m_tierReach[tier], double(reach));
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

double PlaceIndex::reachMetres(std::uint32_t place) const
{
    return at<std::uint16_t>(m_layout.reaches, place);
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

namespace {

double scoreOf(double metres, double reach)
{
    return metres <= reach ? metres / reach : 1 + (metres - reach) / PlaceIndex::kBeyondReachMetres;
}

// The farthest a place of at most this reach can be and still score below
// bestScore; no farther than the place answers at all.
double searchRadius(double reach, double bestScore, double maxMetres)
{
    const double answers = std::max(maxMetres, reach);
    if (!(bestScore < std::numeric_limits<double>::infinity()))
        return answers;
    const double beats = bestScore <= 1 ? bestScore * reach : reach + (bestScore - 1) * PlaceIndex::kBeyondReachMetres;
    return std::min(answers, beats);
}

// The haversine of an angular distance of so many metres.
double haversineOf(double metres)
{
    const double half = std::sin(std::min(metres / PlaceIndex::kEarthRadiusMetres, std::numbers::pi) / 2);
    return half * half;
}

} // namespace

struct PlaceIndex::Search {
    double latitude = 0; // degrees
    double longitude = 0;
    double latitudeRadians = 0;
    double longitudeRadians = 0;
    double cosLatitude = 0;
    double maxMetres = 0;
    double tierReach = 0;  // of the tier being searched
    double haversineLimit = 0; // of its present search radius
    std::int32_t latitudeUnits = 0;      // of the position
    std::int32_t latitudeLimitUnits = 0; // the present search radius along a meridian

    void limitTo(double radiusMetres)
    {
        haversineLimit = haversineOf(radiusMetres);
        latitudeLimitUnits = std::int32_t(std::min(radiusMetres / kMetresPerUnit, 1e9)) + 2;
    }
    double bestScore = std::numeric_limits<double>::infinity();
    double bestMetres = 0;
    std::optional<std::uint32_t> best;
};

void PlaceIndex::scan(std::uint32_t firstCell, std::uint32_t lastCell, Search& s) const
{
    const auto first = at<std::uint32_t>(m_layout.cellStarts, firstCell);
    const auto last = at<std::uint32_t>(m_layout.cellStarts, lastCell);
    for (std::uint32_t p = first; p < last; ++p) {
        const std::int32_t latitudeUnits = at<std::int32_t>(m_layout.latitudes, p);
        if (std::abs(latitudeUnits - s.latitudeUnits) > s.latitudeLimitUnits) // cheaply: too far north or south
            continue;
        const double phi = latitudeUnits * kRadiansPerUnit;
        const double a = std::sin((phi - s.latitudeRadians) / 2);
        const double h1 = a * a;
        if (h1 > s.haversineLimit) // already farther north or south than the radius
            continue;
        const double b = std::sin((at<std::int32_t>(m_layout.longitudes, p) * kRadiansPerUnit - s.longitudeRadians) / 2);
        const double h = std::min(1.0, h1 + s.cosLatitude * std::cos(phi) * b * b);
        if (h > s.haversineLimit)
            continue;
        const double metres = 2 * kEarthRadiusMetres * std::asin(std::sqrt(h));
        const double reach = at<std::uint16_t>(m_layout.reaches, p);
        if (metres > std::max(s.maxMetres, reach))
            continue;
        const double score = scoreOf(metres, reach);
        if (score < s.bestScore || (score == s.bestScore && p < *s.best)) {
            s.bestScore = score;
            s.bestMetres = metres;
            s.best = p;
            s.limitTo(searchRadius(s.tierReach, score, s.maxMetres));
        }
    }
}

void PlaceIndex::searchTier(std::uint32_t tier, double radiusMetres, Search& s) const
{
    // Angular radius of the search circle, and the box of grid cells around
    // it. Widened by a hair so that rounding never drops a place on an edge.
    const double radius = std::min(radiusMetres / kEarthRadiusMetres, std::numbers::pi);
    const double radiusDegrees = radius / kRadiansPerDegree + 1e-6;
    const double latitudeLow = s.latitude - radiusDegrees;
    const double latitudeHigh = s.latitude + radiusDegrees;
    // A circle around a pole spans every meridian; otherwise its width in
    // longitude is asin(sin r / cos latitude).
    double halfWidthDegrees = 180;
    if (latitudeLow > -90 && latitudeHigh < 90) {
        const double sine = std::sin(radius) / std::cos(s.latitude * kRadiansPerDegree);
        if (sine < 1)
            halfWidthDegrees = std::asin(sine) / kRadiansPerDegree + 1e-6;
    }

    struct ColumnRange {
        std::uint32_t first;
        std::uint32_t last;
    };
    ColumnRange ranges[2];
    int rangeCount = 0;
    const std::int64_t columnLow = rawColumn(s.longitude - halfWidthDegrees);
    const std::int64_t columnHigh = rawColumn(s.longitude + halfWidthDegrees);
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

    s.tierReach = m_tierReach[tier];
    s.limitTo(radiusMetres);

    // Cells are sorted by id and a row's cells are consecutive ids, so each
    // column range of a row is one run of cells and one run of places.
    const auto cellAt = [this](std::uint32_t i) { return at<std::uint32_t>(m_layout.cellIds, i); };
    const auto lowerBound = [&](std::uint32_t low, std::uint32_t high, std::uint32_t id) {
        while (low < high) {
            const std::uint32_t mid = low + (high - low) / 2;
            if (cellAt(mid) < id)
                low = mid + 1;
            else
                high = mid;
        }
        return low;
    };
    const std::uint32_t base = tier * kCellsPerTier;
    for (std::uint32_t row = rowOfDegrees(latitudeLow); row <= rowOfDegrees(latitudeHigh); ++row) {
        const std::uint32_t rowFirst = m_rowStarts[tier * (kRows + 1) + row];
        const std::uint32_t rowLast = m_rowStarts[tier * (kRows + 1) + row + 1];
        if (rowFirst == rowLast)
            continue;
        for (int r = 0; r < rangeCount; ++r) {
            const std::uint32_t first = lowerBound(rowFirst, rowLast, base + row * kColumns + ranges[r].first);
            const std::uint32_t last = lowerBound(first, rowLast, base + row * kColumns + ranges[r].last + 1);
            if (first < last)
                scan(first, last, s);
        }
    }
}

std::optional<PlaceIndex::Hit> PlaceIndex::locality(double latitude, double longitude, double maxMetres) const
{
    if (m_header.placeCount == 0 || !(maxMetres >= 0))
        return std::nullopt;

    Search s;
    s.latitude = latitude;
    s.longitude = longitude;
    s.latitudeRadians = latitude * kRadiansPerDegree;
    s.longitudeRadians = longitude * kRadiansPerDegree;
    s.cosLatitude = std::cos(s.latitudeRadians);
    s.latitudeUnits = std::int32_t(std::lround(latitude * kUnitsPerDegree));
    s.maxMetres = maxMetres;

    // The few far-reaching places first: the best score so far bounds how
    // far the many places of shorter reach need to be looked for.
    for (std::uint32_t tier = kTiers; tier-- > 0;) {
        if (m_tierReach[tier] == 0)
            continue;
        searchTier(tier, searchRadius(m_tierReach[tier], s.bestScore, maxMetres), s);
    }

    if (!s.best)
        return std::nullopt;
    return Hit{*s.best, s.bestMetres, s.bestScore};
}

} // namespace pq::geocoder
