#include "platform/geocoder/placeindexbuilder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <optional>
#include <stdexcept>
#include <tuple>
#include <unordered_map>

#include "platform/geocoder/placeindex.h"
#include "platform/geocoder/placeindexformat.h"

namespace pq::geocoder {

namespace {

using namespace format;

std::string_view trimmed(std::string_view text)
{
    const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

std::optional<std::string> countryCodeOf(std::string_view code)
{
    if (code.size() != 2)
        return std::nullopt;
    std::string upper(code);
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
        if (c < 'A' || c > 'Z')
            return std::nullopt;
    }
    return upper;
}

double degrees(std::int32_t units) { return double(units) / kUnitsPerDegree; }

template <class T> void put(std::vector<std::byte>& out, std::uint64_t offset, const T& value)
{
    std::memcpy(out.data() + offset, &value, sizeof(T));
}

} // namespace

bool PlaceIndexBuilder::addCountry(std::string_view code, std::string_view englishName)
{
    const auto upper = countryCodeOf(code);
    if (!upper)
        return false;
    m_countries[*upper] = std::string(trimmed(englishName));
    return true;
}

bool PlaceIndexBuilder::addPlace(std::string_view name, double latitude, double longitude, std::string_view countryCode)
{
    const auto text = trimmed(name);
    const auto code = countryCodeOf(countryCode);
    if (text.empty() || text.find('\0') != std::string_view::npos || !code || !std::isfinite(latitude)
        || !std::isfinite(longitude) || latitude < -90 || latitude > 90 || longitude < -180 || longitude > 180)
        return false;
    m_places.push_back({std::string(text), static_cast<std::int32_t>(std::lround(latitude * kUnitsPerDegree)),
                        static_cast<std::int32_t>(std::lround(longitude * kUnitsPerDegree)), *code});
    m_countries.try_emplace(*code);
    return true;
}

std::vector<std::string> PlaceIndexBuilder::foldedNames() const
{
    std::unordered_map<std::string, std::vector<std::size_t>> byCountryAndName;
    for (std::size_t i = 0; i < m_places.size(); ++i)
        byCountryAndName[m_places[i].country + '\n' + m_places[i].name].push_back(i);

    // parent[i]: the place whose name place i takes, or i itself.
    std::vector<std::size_t> parent(m_places.size());
    std::iota(parent.begin(), parent.end(), std::size_t{0});
    for (std::size_t i = 0; i < m_places.size(); ++i) {
        const auto& place = m_places[i];
        const std::string_view name = place.name;
        for (std::size_t cut = 1; cut + 1 < name.size() && parent[i] == i; ++cut) {
            const bool separator = name.compare(cut, 2, " (") == 0 || name.compare(cut, 3, " / ") == 0
                                   || (name[cut] == ' ' && name[cut + 1] >= '0' && name[cut + 1] <= '9');
            if (!separator)
                continue;
            const auto found = byCountryAndName.find(place.country + '\n' + std::string(name.substr(0, cut)));
            if (found == byCountryAndName.end())
                continue;
            double nearest = kQuarterRadiusMetres;
            for (const std::size_t candidate : found->second) {
                const auto& other = m_places[candidate];
                const double metres = PlaceIndex::distanceMetres(degrees(place.latitude), degrees(place.longitude),
                                                                 degrees(other.latitude), degrees(other.longitude));
                if (metres <= nearest) {
                    nearest = metres;
                    parent[i] = candidate;
                }
            }
        }
    }

    // A parent's name is strictly shorter, so following parents ends.
    std::vector<std::string> names(m_places.size());
    for (std::size_t i = 0; i < m_places.size(); ++i) {
        std::size_t root = i;
        while (parent[root] != root)
            root = parent[root];
        names[i] = m_places[root].name;
    }
    return names;
}

std::vector<std::byte> PlaceIndexBuilder::build() const
{
    if (m_countries.size() > kMaxCountries)
        throw std::length_error("too many countries for the place index");

    const auto names = foldedNames();

    // Country numbers follow the codes' order (m_countries is sorted).
    std::unordered_map<std::string, std::uint32_t> countryNumber;
    for (const auto& [code, name] : m_countries)
        countryNumber.emplace(code, std::uint32_t(countryNumber.size()));

    // Places in cell order; within a cell by position and name, so that the
    // same input always gives the same bytes.
    std::vector<std::uint32_t> order(m_places.size());
    std::iota(order.begin(), order.end(), 0u);
    const auto cellOfPlace = [&](std::uint32_t i) { return cellOf(m_places[i].latitude, m_places[i].longitude); };
    std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
        const auto& pa = m_places[a];
        const auto& pb = m_places[b];
        return std::tuple(cellOfPlace(a), pa.latitude, pa.longitude, names[a], pa.country)
               < std::tuple(cellOfPlace(b), pb.latitude, pb.longitude, names[b], pb.country);
    });

    // Each distinct name is stored once.
    std::string pool;
    std::unordered_map<std::string_view, std::uint32_t> poolOffset;
    const auto intern = [&](const std::string& text) {
        const auto found = poolOffset.find(text);
        if (found != poolOffset.end())
            return found->second;
        const auto offset = std::uint32_t(pool.size());
        pool.append(text).push_back('\0');
        if (pool.size() > kMaxNamePoolSize)
            throw std::length_error("too many names for the place index");
        poolOffset.emplace(text, offset);
        return offset;
    };

    std::vector<std::uint32_t> cellIds;
    std::vector<std::uint32_t> cellStarts;
    std::vector<std::uint32_t> placeRefs;
    placeRefs.reserve(order.size());
    for (std::uint32_t slot = 0; slot < order.size(); ++slot) {
        const auto i = order[slot];
        const auto cell = cellOfPlace(i);
        if (cellIds.empty() || cellIds.back() != cell) {
            cellIds.push_back(cell);
            cellStarts.push_back(slot);
        }
        placeRefs.push_back(intern(names[i]) | (countryNumber.at(m_places[i].country) << kNameOffsetBits));
    }
    cellStarts.push_back(std::uint32_t(order.size()));

    std::vector<CountryRecord> countries;
    for (const auto& [code, name] : m_countries) {
        CountryRecord record{};
        record.code[0] = code[0];
        record.code[1] = code[1];
        record.nameOffset = intern(name);
        countries.push_back(record);
    }

    Header header{};
    std::memcpy(header.magic, kMagic, sizeof kMagic);
    header.version = kVersion;
    header.placeCount = std::uint32_t(order.size());
    header.cellCount = std::uint32_t(cellIds.size());
    header.countryCount = std::uint32_t(countries.size());
    header.namePoolSize = std::uint32_t(pool.size());
    const Layout layout = layoutOf(header);

    std::vector<std::byte> out(layout.total);
    put(out, 0, header);
    for (std::size_t i = 0; i < cellIds.size(); ++i)
        put(out, layout.cellIds + 4 * i, cellIds[i]);
    for (std::size_t i = 0; i < cellStarts.size(); ++i)
        put(out, layout.cellStarts + 4 * i, cellStarts[i]);
    for (std::size_t slot = 0; slot < order.size(); ++slot) {
        put(out, layout.latitudes + 4 * slot, m_places[order[slot]].latitude);
        put(out, layout.longitudes + 4 * slot, m_places[order[slot]].longitude);
        put(out, layout.placeRefs + 4 * slot, placeRefs[slot]);
    }
    for (std::size_t c = 0; c < countries.size(); ++c)
        put(out, layout.countries + sizeof(CountryRecord) * c, countries[c]);
    std::memcpy(out.data() + layout.namePool, pool.data(), pool.size());
    return out;
}

} // namespace pq::geocoder
