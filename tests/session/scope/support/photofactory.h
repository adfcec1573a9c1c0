// Library photos (the test world's) with dates and places for the browser
// tests.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/browsergrouping.h"
#include "sources/contracts/photosdedupasset.h"
#include "support/libraryphoto.h"

namespace pq::session::scopetest {

// 2024-03-05T12:00:00Z.
inline constexpr double march5 = 1709640000.0;
// Seconds in a day, 24 * 3600, so that march5 + 2 * day is noon UTC on 7 March.
inline constexpr double day = 86400.0;

// The names are optional apart from the coordinates, so a photo can be located and still have no
// city or country.
struct Place {
    double latitude;
    double longitude;
    std::optional<std::string> city;
    std::optional<std::string> country;
};

inline const Place lyon{45.76, 4.84, "Lyon", "France"};
inline const Place porto{41.15, -8.61, "Porto", "Portugal"};
// Located, but the geocoder named nothing.
inline const Place nowhere{10.0, 10.0, std::nullopt, std::nullopt};

// `seconds` counts from 1970 in UTC, as march5 does. Without a place the location, city and
// country stay as LibraryPhoto has them by default.
inline std::shared_ptr<sources::PhotosDedupAsset> photo(const std::string& id, double seconds,
                                                       std::optional<Place> place = std::nullopt)
{
    pq::test::LibraryPhoto made{.id = id, .seconds = seconds};
    if (place) {
        made.location = kit::GeoLocation{place->latitude, place->longitude, 5.0};
        made.city = place->city;
        made.country = place->country;
    }
    return made.make();
}

// Keeps the list's order, so comparing two results checks the order as well as the members. No
// entry may be null.
inline std::vector<std::string> urisOf(const sources::DedupAssetList& assets)
{
    std::vector<std::string> uris;
    for (const auto& asset : assets)
        uris.push_back(asset->uri());
    return uris;
}

// In the order of the groups, with repeated ids kept.
inline std::vector<std::string> idsOf(const std::vector<kit::BrowserAssetGroup>& groups)
{
    std::vector<std::string> ids;
    for (const auto& group : groups)
        ids.push_back(group.id);
    return ids;
}

} // namespace pq::session::scopetest
