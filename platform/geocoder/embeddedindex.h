// The place index built from GeoNames' cities at build time and linked into
// the program, so that looking up a place needs no file and no network.
#pragma once

#include <cstddef>
#include <span>

namespace pq::geocoder {

std::span<const std::byte> embeddedPlaceIndex();

} // namespace pq::geocoder
