// Real image files for the image I/O tests, written with libvips and given
// EXIF with Exiv2, in a temporary folder that is removed afterwards.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <exiv2/exiv2.hpp>
#include <vips/vips8>

#include "platform/vision/bitmap.h"

namespace pq::imageio::test {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    std::filesystem::path operator/(const std::string& name) const { return m_path / name; }

private:
    std::filesystem::path m_path;
};

// Grey picture whose top-left quarter is red: where the red ends up after
// decoding shows how the picture was turned.
vips::VImage markedImage(int width, int height);
// Noise-textured picture, large enough that its compressed data dominates
// the file (for truncation tests).
vips::VImage texturedImage(int width, int height);
// Uniform colour, optionally with an alpha band.
vips::VImage solidImage(int width, int height, std::vector<double> colour);

// Writes with libvips; the extension picks the format.
void writeImage(const vips::VImage& image, const std::filesystem::path& file);
std::vector<std::uint8_t> encode(const vips::VImage& image, const char* suffix);
void writeBytes(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes);
std::vector<std::uint8_t> readBytes(const std::filesystem::path& file);

// Loads the file's EXIF with Exiv2, lets `edit` change it and writes it back.
void editExif(const std::filesystem::path& file, const std::function<void(Exiv2::ExifData&)>& edit);

// A TIFF-based raw file as cameras lay it out: a small main image in IFD0,
// a large JPEG preview in a sub-IFD and a small JPEG thumbnail in IFD1.
// `largePreview` and `smallPreview` are JPEG files' bytes (either may be
// empty to leave it out).
void writeRawFile(const std::filesystem::path& file, const std::vector<std::uint8_t>& largePreview, int largeWidth,
                  int largeHeight, const std::vector<std::uint8_t>& smallPreview, int orientation);

// Colour at a relative position of a bitmap.
std::array<int, 3> pixelAt(const vision::Bitmap& bitmap, double x, double y);
bool isRed(const std::array<int, 3>& rgb);
bool isNear(const std::array<int, 3>& rgb, const std::array<int, 3>& expected, int tolerance);

// Where the red quarter of markedImage() sits in a decoded bitmap:
// "top-left", "top-right", "bottom-left", "bottom-right" or "none".
std::string redCorner(const vision::Bitmap& bitmap);

} // namespace pq::imageio::test
