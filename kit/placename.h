// The name of a place as the application shows it: a city and a country,
// either of which may be unknown. Cells of the place-name cache map to these,
// and the cleanup statistics read them back from the asset records.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace pq::kit {

struct PlaceName {
    std::optional<std::string> city;
    std::optional<std::string> country;

    // "City, Country" when both are non-empty, else whichever is; none when
    // neither is.
    std::optional<std::string> displayName() const;

    bool operator==(const PlaceName&) const = default;
};

// Cell key ("48.75,2.25") to the place found there.
using PlacesByCell = std::unordered_map<std::string, PlaceName>;

// The text without white space and line breaks at either end (Unicode's
// White_Space characters); none when nothing is left or there was no text.
std::optional<std::string> trimmedPlaceName(const std::optional<std::string>& name);
std::optional<std::string> trimmedPlaceName(std::string_view name);

} // namespace pq::kit
