// An upright 8-bit RGB image in memory: what decoding produces and what
// analysis consumes. Plain value, safe to hand between threads.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pq::vision {

// The file a shrunk image was decoded from, when the analysis may read a
// small part of it again at full size: a baseline JPEG, whose decoder cuts
// out a region cheaply. The focus of a photo shows only at full size.
struct BitmapSource {
    std::string path;
    int orientation = 1; // EXIF orientation that turns the stored pixels upright

    bool operator==(const BitmapSource&) const = default;
};

struct Bitmap {
    int width = 0;
    int height = 0;
    // Row-major RGB, three bytes a pixel, no row padding.
    std::vector<std::uint8_t> rgb;
    std::optional<BitmapSource> source;

    bool isEmpty() const { return width <= 0 || height <= 0 || rgb.size() < std::size_t(width) * height * 3; }
};

} // namespace pq::vision
