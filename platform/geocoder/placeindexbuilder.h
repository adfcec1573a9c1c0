// Builds a place index (placeindexformat.h) from a list of places and the
// English names of their countries. Run at build time by makeplaceindex;
// tests use it to make small indexes of their own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace pq::geocoder {

class PlaceIndexBuilder {
public:
    // Names a country; a later call for the same code replaces the name.
    // Returns false (and keeps nothing) unless the code is two ASCII letters.
    bool addCountry(std::string_view code, std::string_view englishName);

    // Returns false (and keeps nothing) for a blank name, a coordinate out of
    // range or a country code that is not two ASCII letters. A country that
    // was never named is kept with an empty name.
    bool addPlace(std::string_view name, double latitude, double longitude, std::string_view countryCode);

    std::size_t placeCount() const { return m_places.size(); }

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
    };

    std::vector<std::string> foldedNames() const;

    std::vector<Entry> m_places;
    std::map<std::string, std::string> m_countries; // code -> English name
};

} // namespace pq::geocoder
