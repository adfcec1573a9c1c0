// Decoding an image file into a small upright RGB bitmap for analysis and
// display with libvips: JPEG scaled inside its decoder, the other formats
// through libvips' thumbnail operation (WebP and HEIF also shrink while
// loading), camera raw files through their largest embedded preview. Safe to
// call from any thread; each call decodes on the calling thread.
#pragma once

#include <cstdint>
#include <filesystem>

#include "platform/imageio/imageproperties.h"
#include "platform/vision/bitmap.h"

namespace pq::imageio {

// Beyond this many stored pixels a file is refused rather than decoded.
inline constexpr std::int64_t kMaxImagePixels = 500'000'000;

// A JPEG larger than the requested size may come out slightly smaller than
// it, down to this fraction, when its decoder's own scaling gets there: that
// saves a resampling pass and most of the decoding time.
inline constexpr double kMinimumSizeFraction = 0.9;

// The picture of the file, upright, 8-bit sRGB without alpha (transparency
// over white), scaled down, never up, so that its long side is at most
// `maxPixelSize` (raised to 1 when smaller) and, for a larger image, at least
// kMinimumSizeFraction of it. Throws ImageIoException.
vision::Bitmap decodeImage(const std::filesystem::path& file, int maxPixelSize);

// The same for a file whose properties were just read: saves reading them
// again. The content type and orientation are taken from `properties`.
vision::Bitmap decodeImage(const std::filesystem::path& file, int maxPixelSize, const ImageProperties& properties);

// A part of an upright picture, in fractions of its width and height.
struct ImageRegion {
    double x = 0.0;
    double y = 0.0;
    double width = 1.0;
    double height = 1.0;
};

// The part `region` of the file's upright picture, as decodeImage gives the
// whole, its long side at most `maxPixelSize` and never more than the
// file's own pixels in that part. Only that part is kept in memory: a JPEG
// is decoded at the smallest scale that still gives those pixels, and the
// rows above and below the part are passed over. Camera raw files and BMP
// have no regions. Throws ImageIoException.
vision::Bitmap decodeImageRegion(const std::filesystem::path& file, const ImageRegion& region, int maxPixelSize);

} // namespace pq::imageio
