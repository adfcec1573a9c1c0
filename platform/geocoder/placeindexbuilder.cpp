/*
 * Turns a list of places and countries into the byte block that PlaceIndex reads. addCountry and
 * addPlace check and normalise their input into m_countries and m_places; build then calls
 * resolve, which sorts the entries canonically, ties parts to their cities, first by
 * administrative codes and then by name, and settles which entries stay and what each is called.
 * build orders those by tier and cell, gathers the names into one pool and writes every section at
 * its offset from layoutOf. Entries are known throughout by their index in m_places; only lists of
 * indexes are sorted, so per-entry arrays stay matched.
 */
#include "platform/geocoder/placeindexbuilder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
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

// Returns a view into the argument, so the caller's bytes must outlive it. Only ASCII blanks are
// cut, which cannot split a multi-byte UTF-8 character.
std::string_view trimmed(std::string_view text)
{
    const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

// Plain ASCII arithmetic keeps the result independent of the locale: "fr" gives "FR", while "F1"
// and "FRA" give none.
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

// Length of one degree of latitude, about 111,195 m.
constexpr double kMetresPerDegree = PlaceIndex::kEarthRadiusMetres * std::numbers::pi / 180;
// Both markers are negative, so parents[i] >= 0 is the test for a real parent index.
constexpr std::int64_t kNoParent = -1;
constexpr std::int64_t kLeftOut = -2;

// Copies the bytes with memcpy, so T must be trivially copyable; out must already be large enough
// for the offset and the value.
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

bool PlaceIndexBuilder::addPlace(std::string_view name, double latitude, double longitude, std::string_view countryCode,
                                 Details details)
{
    const auto text = trimmed(name);
    const auto code = countryCodeOf(countryCode);
    // A NUL inside a name would end it early in the NUL-terminated pool. The finite tests are
    // needed because NaN passes all four range comparisons.
    if (text.empty() || text.find('\0') != std::string_view::npos || !code || !std::isfinite(latitude)
        || !std::isfinite(longitude) || latitude < -90 || latitude > 90 || longitude < -180 || longitude > 180)
        return false;
    for (auto& adminCode : details.adminCodes)
        adminCode = std::string(trimmed(adminCode));
    // Positions are rounded to the stored unit here, so the grouping in resolve works with the
    // same coordinates as the finished index: 48.856613 becomes 4885661.
    m_places.push_back({std::string(text), static_cast<std::int32_t>(std::lround(latitude * kUnitsPerDegree)),
                        static_cast<std::int32_t>(std::lround(longitude * kUnitsPerDegree)), *code,
                        std::move(details)});
    // Leaves an English name that is already there untouched, so countries and places may be added
    // in either order.
    m_countries.try_emplace(*code);
    return true;
}

// An unknown population (0) counts as 1,000 and gives 221 m; 1,000,000 gives 7,000 m. The cap at
// the last tier's limit keeps the value within 16 bits and lets tierOf end its loop.
std::uint16_t PlaceIndexBuilder::reachMetres(std::uint64_t population)
{
    const double metres = 7 * std::sqrt(double(std::max<std::uint64_t>(population, 1'000)));
    return static_cast<std::uint16_t>(std::min(std::lround(metres), long{kTierReachMetres[kTiers - 1]}));
}

// Every field takes part, so that the same list in any order builds the
// same index.
std::vector<std::uint32_t> PlaceIndexBuilder::canonicalOrder() const
{
    std::vector<std::uint32_t> order(m_places.size());
    std::iota(order.begin(), order.end(), 0u);
    const auto key = [this](std::uint32_t i) {
        const auto& e = m_places[i];
        return std::tie(e.latitude, e.longitude, e.name, e.country, e.details.population, e.details.section,
                        e.details.adminCodes);
    };
    // Entries that tie here are equal in every field, so it does not matter that the sort is
    // unstable. Latitude must stay the first key: cityParents bisects on it.
    std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) { return key(a) < key(b); });
    return order;
}

// For each place the city it is part of (kNoParent when it stands on its
// own, kLeftOut for a section that no city holds). Of several cities the
// one the place lies deepest inside, reach for reach, wins.
std::vector<std::int64_t> PlaceIndexBuilder::cityParents(const std::vector<std::uint32_t>& order) const
{
    // The inverse of order: the canonical position of each entry, used to break ties without
    // depending on the order in which places were added.
    std::vector<std::uint32_t> rank(m_places.size());
    for (std::uint32_t r = 0; r < order.size(); ++r)
        rank[order[r]] = r;

    // Possible cities by tier of reach, each by latitude: a place looks for
    // its city only as far as that tier reaches.
    struct Tier {
        // Runs parallel to latitudes: the same position in both is the same city.
        std::vector<std::uint32_t> cities;
        std::vector<std::int32_t> latitudes;
        double reach = 0;
    };
    std::array<Tier, kTiers> tiers;
    for (const auto i : order) { // by latitude already
        if (m_places[i].details.section)
            continue;
        const auto reach = reachMetres(m_places[i].details.population);
        auto& tier = tiers[tierOf(reach)];
        tier.cities.push_back(i);
        tier.latitudes.push_back(m_places[i].latitude);
        tier.reach = std::max(tier.reach, double(reach));
    }

    // A section needs only to match the codes its city has, so a city without codes accepts any
    // section that passes the other tests. Any other place needs a city with a third-order code
    // and must agree on the first three.
    const auto belongs = [this](const Entry& place, const Entry& city) {
        const auto& p = place.details.adminCodes;
        const auto& c = city.details.adminCodes;
        if (place.details.section) {
            for (std::size_t k = 0; k < c.size(); ++k)
                if (!c[k].empty() && c[k] != p[k])
                    return false;
            return true;
        }
        return !c[2].empty() && c[0] == p[0] && c[1] == p[1] && c[2] == p[2] && (c[3].empty() || c[3] == p[3]);
    };

    std::vector<std::int64_t> parents(m_places.size(), kNoParent);
    for (std::uint32_t i = 0; i < m_places.size(); ++i) {
        const auto& place = m_places[i];
        double bestScore = 0;
        std::int64_t best = kNoParent;
        for (const auto& tier : tiers) {
            // Half-height of the latitude band to search, rounded up with one unit to spare. A
            // largest reach of 7,000 m gives 14,000 m, or 12,592 units. A great-circle distance is
            // never shorter than its latitude difference, so no city in range falls outside the
            // band.
            const auto band = std::int32_t(std::ceil(kPartOfCityReaches * tier.reach / kMetresPerDegree * kUnitsPerDegree)) + 1;
            auto at = std::lower_bound(tier.latitudes.begin(), tier.latitudes.end(), place.latitude - band);
            for (; at != tier.latitudes.end() && *at <= place.latitude + band; ++at) {
                const auto c = tier.cities[std::size_t(at - tier.latitudes.begin())];
                const auto& city = m_places[c];
                // The population must be strictly larger; this is what keeps parent chains free of
                // cycles, on which resolve relies.
                if (c == i || city.details.population <= place.details.population || city.country != place.country
                    || !belongs(place, city))
                    continue;
                const double reach = reachMetres(city.details.population);
                const double metres = PlaceIndex::distanceMetres(degrees(place.latitude), degrees(place.longitude),
                                                                 degrees(city.latitude), degrees(city.longitude));
                if (metres > kPartOfCityReaches * reach)
                    continue;
                // Distance is measured in reaches: 3,000 m from a city reaching 7,000 m scores
                // 0.43 and beats 1,500 m from a town reaching 990 m, at 1.52.
                const double score = metres / reach;
                if (best == kNoParent || score < bestScore || (score == bestScore && rank[c] < rank[best])) {
                    bestScore = score;
                    best = c;
                }
            }
        }
        parents[i] = best != kNoParent ? best : place.details.section ? kLeftOut : kNoParent;
    }
    return parents;
}

PlaceIndexBuilder::Resolved PlaceIndexBuilder::resolve() const
{
    const auto order = canonicalOrder();
    const auto parents = cityParents(order);

    // A city is always more populous than its part, so following parents ends.
    std::vector<std::uint32_t> city(m_places.size());
    // Follows parents to the top, so a hamlet in a town that is itself part of a city gets the
    // city. A parent is never a section, so no chain runs into a left-out entry.
    for (std::uint32_t i = 0; i < m_places.size(); ++i) {
        std::int64_t root = i;
        while (parents[std::size_t(root)] >= 0)
            root = parents[std::size_t(root)];
        city[i] = std::uint32_t(root);
    }

    Resolved resolved;
    for (const auto i : order)
        if (parents[i] != kLeftOut)
            resolved.kept.push_back(i);

    // Quarters named after their city, among the places that stand on their own.
    std::unordered_map<std::string, std::vector<std::uint32_t>> byCountryAndName;
    for (const auto i : resolved.kept)
        if (parents[i] == kNoParent)
            byCountryAndName[m_places[i].country + '\n' + m_places[i].name].push_back(i);
    // An entry that maps to itself is no quarter; the loops below use this as their end mark.
    std::vector<std::uint32_t> quarterOf(m_places.size());
    std::iota(quarterOf.begin(), quarterOf.end(), 0u);
    for (const auto i : resolved.kept) {
        if (parents[i] != kNoParent)
            continue;
        const auto& place = m_places[i];
        const std::string_view name = place.name;
        // Tries the shortest beginning first and stops at the first that has a place near enough.
        // "Zürich (Kreis 7) / Hottingen" is tried as "Zürich", then "Zürich (Kreis", then "Zürich
        // (Kreis 7)". The separators are ASCII, so a cut never splits a UTF-8 character.
        for (std::size_t cut = 1; cut + 1 < name.size() && quarterOf[i] == i; ++cut) {
            const bool separator = name.compare(cut, 2, " (") == 0 || name.compare(cut, 3, " / ") == 0
                                   || (name[cut] == ' ' && name[cut + 1] >= '0' && name[cut + 1] <= '9');
            if (!separator)
                continue;
            const auto found = byCountryAndName.find(place.country + '\n' + std::string(name.substr(0, cut)));
            if (found == byCountryAndName.end())
                continue;
            double nearest = kQuarterRadiusMetres;
            for (const auto candidate : found->second) {
                const auto& other = m_places[candidate];
                const double metres = PlaceIndex::distanceMetres(degrees(place.latitude), degrees(place.longitude),
                                                                 degrees(other.latitude), degrees(other.longitude));
                // A distance of exactly kQuarterRadiusMetres still counts, and among equally near
                // candidates the last in canonical order wins.
                if (metres <= nearest) {
                    nearest = metres;
                    quarterOf[i] = candidate;
                }
            }
        }
    }

    // A quarter's city has a strictly shorter name, so following them ends.
    resolved.names.resize(m_places.size());
    // The two groupings combine: a part first goes to its top city, and if that is a quarter by
    // name, on to the city it is named after. Names of left-out entries stay empty.
    for (const auto i : resolved.kept) {
        auto root = city[i];
        while (quarterOf[root] != root)
            root = quarterOf[root];
        resolved.names[i] = m_places[root].name;
    }
    return resolved;
}

std::vector<std::byte> PlaceIndexBuilder::build() const
{
    // The country number has the 8 bits above the name offset in a place ref, hence 256 at most.
    if (m_countries.size() > kMaxCountries)
        throw std::length_error("too many countries for the place index");

    const auto resolved = resolve();
    const auto& names = resolved.names;

    // Country numbers follow the codes' order (m_countries is sorted).
    std::unordered_map<std::string, std::uint32_t> countryNumber;
    for (const auto& [code, name] : m_countries)
        countryNumber.emplace(code, std::uint32_t(countryNumber.size()));

    // Places by tier and cell; within a cell by position and name, so that
    // the same input always gives the same bytes.
    std::vector<std::uint16_t> reach(m_places.size());
    for (const auto i : resolved.kept)
        reach[i] = reachMetres(m_places[i].details.population);
    std::vector<std::uint32_t> order = resolved.kept;
    const auto cellOfPlace = [&](std::uint32_t i) {
        // With a reach of 7,000 m (tier 2), 48.85661, 2.35222 lies in row 555, column 729, so the
        // id is 2 * 1,036,800 + 799,929 = 2,873,529.
        return tierOf(reach[i]) * kCellsPerTier + cellOf(m_places[i].latitude, m_places[i].longitude);
    };
    std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
        const auto& pa = m_places[a];
        const auto& pb = m_places[b];
        return std::tuple(cellOfPlace(a), pa.latitude, pa.longitude, names[a], pa.country)
               < std::tuple(cellOfPlace(b), pb.latitude, pb.longitude, names[b], pb.country);
    });

    // Each distinct name is stored once.
    std::string pool;
    // The keys view the strings in resolved.names and m_countries, which stay unchanged during
    // build. They must not view pool, whose buffer moves as it grows.
    std::unordered_map<std::string_view, std::uint32_t> poolOffset;
    const auto intern = [&](const std::string& text) {
        const auto found = poolOffset.find(text);
        if (found != poolOffset.end())
            return found->second;
        const auto offset = std::uint32_t(pool.size());
        pool.append(text).push_back('\0');
        // Checked after the terminator is added, so every offset handed out is below 2^24 and fits
        // its bits.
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
        // The places are sorted by cell id, so a change of id starts a new cell. Places in cells
        // 5, 5 and 9 give ids {5, 9} and starts {0, 2, 3}, the last from the end mark below.
        if (cellIds.empty() || cellIds.back() != cell) {
            cellIds.push_back(cell);
            cellStarts.push_back(slot);
        }
        placeRefs.push_back(intern(names[i]) | (countryNumber.at(m_places[i].country) << kNameOffsetBits));
    }
    cellStarts.push_back(std::uint32_t(order.size()));

    std::vector<CountryRecord> countries;
    // The same map order as for countryNumber, so a record's position is its country number. These
    // names join the pool too, so its size is final only after this loop.
    for (const auto& [code, name] : m_countries) {
        CountryRecord record{};
        record.code[0] = code[0];
        record.code[1] = code[1];
        record.nameOffset = intern(name);
        countries.push_back(record);
    }

    // Zeroed so that the reserved field is the same in every build; the counts must be set before
    // layoutOf derives the offsets from them.
    Header header{};
    std::memcpy(header.magic, kMagic, sizeof kMagic);
    header.version = kVersion;
    header.placeCount = std::uint32_t(order.size());
    header.cellCount = std::uint32_t(cellIds.size());
    header.countryCount = std::uint32_t(countries.size());
    header.namePoolSize = std::uint32_t(pool.size());
    const Layout layout = layoutOf(header);

    // Starts zero-filled, so the alignment gaps between sections have fixed bytes too.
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
        put(out, layout.reaches + 2 * slot, reach[order[slot]]);
    }
    for (std::size_t c = 0; c < countries.size(); ++c)
        put(out, layout.countries + sizeof(CountryRecord) * c, countries[c]);
    std::memcpy(out.data() + layout.namePool, pool.data(), pool.size());
    return out;
}

} // namespace pq::geocoder
