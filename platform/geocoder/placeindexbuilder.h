// Builds a place index (placeindexformat.h) from a list of places and the
// English names of their countries. Run at build time by makeplaceindex;
// tests use it to make small indexes of their own.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace pq::geocoder {

// What the list says of a place besides its name and position.
struct PlaceDetails {
    // 0 where the list does not know it.
    std::uint64_t population = 0;
    // A section of a populated place (a quarter or district of a city):
    // never named for itself. It takes the name of its city, or is left
    // out when no city of the list holds it.
    bool section = false;
    // Codes of the first- to fourth-order administrative divisions that
    // hold the place, "" where the list names none.
    std::array<std::string, 4> adminCodes{};
};

class PlaceIndexBuilder {
public:
    using Details = PlaceDetails;

    // Names a country; a later call for the same code replaces the name.
    // Returns false (and keeps nothing) unless the code is two ASCII letters.
    bool addCountry(std::string_view code, std::string_view englishName);

    // Returns false (and keeps nothing) for a blank name, a coordinate out of
    // range or a country code that is not two ASCII letters. A country that
    // was never named is kept with an empty name.
    bool addPlace(std::string_view name, double latitude, double longitude, std::string_view countryCode,
                  Details details = {});

    std::size_t placeCount() const { return m_places.size(); }

    // How far a place's built-up area reaches from its centre: 7 m times
    // the square root of its population (of at least 1,000), the radius of
    // a disc at about 6,500 people a square kilometre. A village of 1,000
    // reaches 220 m, a town of 20,000 1 km, a city of a million 7 km and
    // one of 8 million 20 km.
    static std::uint16_t reachMetres(std::uint64_t population);

    // A place inside the area of a more populous one is named after it when
    // the list says it belongs to it: a section whose administrative codes
    // agree with every code the city has, or a place of the same
    // municipality (the same codes down to the third order, and the fourth
    // where the city has one). Only within this many reaches of the city.
    static constexpr double kPartOfCityReaches = 2;

    // Quarters of a city listed as places of their own ("Paris 04
    // Hôtel-de-Ville", "Zürich (Kreis 7) / Hottingen") are named after the
    // city: a name whose beginning, cut before " (", " / " or a space and a
    // digit, is the name of a place of the same country within this distance
    // takes that shorter name.
    static constexpr double kQuarterRadiusMetres = 15'000;

    // Throws std::length_error when the names or countries do not fit the format.
    std::vector<std::byte> build() const;

private:
    struct Entry {
        std::string name;
        std::int32_t latitude;  // 1e-5 degree
        std::int32_t longitude;
        std::string country;
        Details details;
    };

    struct Resolved {
        std::vector<std::uint32_t> kept; // entries that go into the index, in canonical order
        std::vector<std::string> names;  // by entry
    };

    std::vector<std::uint32_t> canonicalOrder() const;
    std::vector<std::int64_t> cityParents(const std::vector<std::uint32_t>& order) const;
    Resolved resolve() const;

    std::vector<Entry> m_places;
    std::map<std::string, std::string> m_countries; // code -> English name
};

} // namespace pq::geocoder
