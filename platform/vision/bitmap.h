// An upright 8-bit RGB image in memory: what decoding produces and what
// analysis consumes. Plain value, safe to hand between threads.
#pragma once

#include <cstdint>
#include <vector>

namespace pq::vision {

struct Bitmap {
    int width = 0;
    int height = 0;
    // Row-major RGB, three bytes a pixel, no row padding.
    std::vector<std::uint8_t> rgb;

    bool isEmpty() const { return width <= 0 || height <= 0 || rgb.size() < std::size_t(width) * height * 3; }
};

} // namespace pq::vision
