// The one error type of reverse geocoding. A position with no populated
// place near it is not an error: the geocoder answers "no place" for it.
#pragma once

#include <stdexcept>
#include <string_view>

namespace pq::geocoder {

enum class GeocoderError {
    // Latitude or longitude is not a number or lies outside ±90 / ±180.
    invalidCoordinate,
    // The place index built into the program is damaged or of another version.
    indexUnusable,
};

// The user message of each case.
std::string_view message(GeocoderError error);

class GeocoderException : public std::runtime_error {
public:
    explicit GeocoderException(GeocoderError error);

    GeocoderError error() const { return m_error; }

private:
    GeocoderError m_error;
};

} // namespace pq::geocoder
