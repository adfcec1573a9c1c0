/*
 * Maps each error case to fixed user text, which the exception also carries as its what() string.
 */
#include "platform/geocoder/geocodererror.h"

#include <string>

namespace pq::geocoder {

std::string_view message(GeocoderError error)
{
    switch (error) {
    case GeocoderError::invalidCoordinate:
        return "The position is not a valid coordinate.";
    case GeocoderError::indexUnusable:
        return "The place names cannot be looked up.";
    }
    // Reached only by a value outside the enumerators.
    return "The place cannot be looked up.";
}

GeocoderException::GeocoderException(GeocoderError error)
    : std::runtime_error(std::string(message(error)))
    , m_error(error)
{
}

} // namespace pq::geocoder
