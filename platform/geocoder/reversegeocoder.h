// Reverse geocoding: the populated place at a position, as the place-name
// cache asks for it, one request at a time.
//
// Threads: reverseGeocode may be called from any thread. Implementations run
// one request at a time; a request made while another is running waits for it.
#pragma once

#include <cmath>
#include <optional>
#include <string>

namespace pq::geocoder {

// The answer to one request.
struct Place {
    std::string city;         // the place's own name, never empty
    std::string country;      // in the user's language where one is known; empty when unknown
    std::string countryCode;  // ISO 3166-1 alpha-2, upper case ("FR")
    double distanceMetres = 0; // from the asked position to the centre of the listed place that answered

    bool operator==(const Place&) const = default;
};

class ReverseGeocoder {
public:
    virtual ~ReverseGeocoder() = default;

    // The place at (latitude, longitude) in degrees, or none when no place is
    // near (open sea, ice, wilderness). Throws GeocoderException for a
    // position that is not a coordinate and when the lookup itself fails.
    virtual std::optional<Place> reverseGeocode(double latitude, double longitude) = 0;
};

// Latitude in [-90, 90] and longitude in [-180, 180], both finite.
inline bool isValidCoordinate(double latitude, double longitude)
{
    return std::isfinite(latitude) && std::isfinite(longitude) && latitude >= -90.0 && latitude <= 90.0
           && longitude >= -180.0 && longitude <= 180.0;
}

} // namespace pq::geocoder
