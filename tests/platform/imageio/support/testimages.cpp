/*
 * Makes the pictures, damaged files and raw files that the image tests read, and measures the
 * decoded bitmaps. Pictures are built with libvips, saved by suffix, and given EXIF afterwards
 * with Exiv2, which works on the finished file. The makers start the libraries themselves before
 * their first libvips call. The marker colour drawn by markedImage and the thresholds in isRed and
 * redCorner depend on each other and must be changed together.
 */
#include "platform/imageio/support/testimages.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include "platform/imageio/libraries.h"

namespace pq::imageio::test {

using vips::VImage;

// mkdtemp replaces the six X in place, so it needs a writable string, and that string then holds
// the real path.
TempDir::TempDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "pq-imageio-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    m_path = pattern;
}

// The error_code overload keeps a failed removal from throwing out of a destructor; leftovers are
// ignored.
TempDir::~TempDir()
{
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

namespace {

// The cast clips to 0..255, and the copy only changes the label without converting any colour.
VImage asSrgb(VImage image)
{
    return image.cast(VIPS_FORMAT_UCHAR).copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
}

} // namespace

VImage markedImage(int width, int height)
{
    startLibraries();
    VImage xy = VImage::xyz(width, height);
    // xyz gives each pixel its own x and y as bands. At 400 x 300 the mask covers x < 100 and y <
    // 75; odd sizes round down.
    VImage inQuarter = (xy[0] < width / 4) & (xy[1] < height / 4);
    VImage red = VImage::black(width, height, VImage::option()->set("bands", 3)).new_from_image({230, 20, 20});
    VImage grey = VImage::black(width, height, VImage::option()->set("bands", 3)).new_from_image({128, 128, 128});
    return asSrgb(inQuarter.ifthenelse(red, grey));
}

VImage texturedImage(int width, int height)
{
    startLibraries();
    VImage noise = VImage::gaussnoise(width, height, VImage::option()->set("sigma", 60.0)->set("mean", 128.0));
    // The turned and mirrored copies make the three bands differ, so the result is coloured noise
    // and not grey.
    return asSrgb(noise.bandjoin({noise.rot180(), noise.flip(VIPS_DIRECTION_HORIZONTAL)}));
}

// The number of values sets the number of bands: one for grey, four for colour with alpha.
VImage solidImage(int width, int height, std::vector<double> colour)
{
    startLibraries();
    VImage image = VImage::black(width, height, VImage::option()->set("bands", int(colour.size()))).new_from_image(colour);
    return asSrgb(image);
}

// The suffix selects the format, and libvips reads brackets at the end as options, so such names
// cannot be written directly.
void writeImage(const VImage& image, const std::filesystem::path& file)
{
    image.write_to_file(file.c_str());
}

std::vector<std::uint8_t> encode(const VImage& image, const char* suffix)
{
    void* buffer = nullptr;
    std::size_t size = 0;
    image.write_to_buffer(suffix, &buffer, &size);
    // libvips hands over ownership of the buffer, hence the copy and the g_free after it.
    std::vector<std::uint8_t> bytes(static_cast<std::uint8_t*>(buffer), static_cast<std::uint8_t*>(buffer) + size);
    g_free(buffer);
    return bytes;
}

void writeBytes(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + file.string());
}

// A file that cannot be opened gives an empty vector, not an error.
std::vector<std::uint8_t> readBytes(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void editExif(const std::filesystem::path& file, const std::function<void(Exiv2::ExifData&)>& edit)
{
    auto image = Exiv2::ImageFactory::open(file.string());
    // Existing tags must be loaded first, since writing stores the whole set and would otherwise
    // drop them.
    image->readMetadata();
    edit(image->exifData());
    image->writeMetadata();
}

// Builds a small DNG: a TIFF to which tags and up to two JPEG previews are added. An empty vector
// leaves that preview out.
void writeRawFile(const std::filesystem::path& file, const std::vector<std::uint8_t>& largePreview, int largeWidth,
                  int largeHeight, const std::vector<std::uint8_t>& smallPreview, int orientation)
{
    startLibraries();
    // The "sensor data": one 16-bit band, as a raw file's main image is.
    VImage::black(96, 64).cast(VIPS_FORMAT_USHORT).tiffsave(file.c_str());
    editExif(file, [&](Exiv2::ExifData& exif) {
        exif["Exif.Image.Orientation"] = std::uint16_t(orientation);
        exif["Exif.Image.Make"] = "Pelloquintar";
        exif["Exif.Image.Model"] = "Raw Test Camera";
        exif["Exif.Image.DNGVersion"] = "1 4 0 0";
        if (!smallPreview.empty()) {
            Exiv2::ExifThumb thumb(exif);
            thumb.setJpegThumbnail(smallPreview.data(), long(smallPreview.size()));
        }
        if (!largePreview.empty()) {
            // 1 marks a reduced-size image and compression 6 is JPEG in TIFF terms.
            exif["Exif.SubImage1.NewSubfileType"] = std::uint32_t(1);
            exif["Exif.SubImage1.Compression"] = std::uint16_t(6);
            exif["Exif.SubImage1.ImageWidth"] = std::uint32_t(largeWidth);
            exif["Exif.SubImage1.ImageLength"] = std::uint32_t(largeHeight);
            Exiv2::ULongValue offset;
            // A placeholder: Exiv2 fills in the true position when it writes the data area
            // attached below.
            offset.read("0");
            exif["Exif.SubImage1.JPEGInterchangeFormat"] = offset;
            exif["Exif.SubImage1.JPEGInterchangeFormatLength"] = std::uint32_t(largePreview.size());
            // Comes after the assignment, because the data area is kept by the tag's value.
            exif["Exif.SubImage1.JPEGInterchangeFormat"].setDataArea(largePreview.data(), long(largePreview.size()));
        }
    });
}

// Takes fractions of width and height, so one point fits any size. 1.0 would land on column 200 of
// a 200-pixel row and is held at 199. The bitmap must not be empty.
std::array<int, 3> pixelAt(const vision::Bitmap& bitmap, double x, double y)
{
    const int px = std::min(bitmap.width - 1, int(x * bitmap.width));
    const int py = std::min(bitmap.height - 1, int(y * bitmap.height));
    const std::size_t at = (std::size_t(py) * bitmap.width + px) * 3;
    return {bitmap.rgb[at], bitmap.rgb[at + 1], bitmap.rgb[at + 2]};
}

bool isRed(const std::array<int, 3>& rgb)
{
    // Wide margins around the marker's 230, 20, 20 absorb compression loss, while the grey of 128
    // fails.
    return rgb[0] > 180 && rgb[1] < 80 && rgb[2] < 80;
}

bool isNear(const std::array<int, 3>& rgb, const std::array<int, 3>& expected, int tolerance)
{
    for (int i = 0; i < 3; ++i)
        if (std::abs(rgb[i] - expected[i]) > tolerance)
            return false;
    return true;
}

// Samples a tenth in from the edges, well within a marker that spans a quarter. "none" and
// "several" match no corner name, so a lost or smeared marker fails the comparison.
std::string redCorner(const vision::Bitmap& bitmap)
{
    const std::pair<const char*, std::pair<double, double>> corners[] = {
        {"top-left", {0.1, 0.1}}, {"top-right", {0.9, 0.1}}, {"bottom-left", {0.1, 0.9}}, {"bottom-right", {0.9, 0.9}}};
    std::string found = "none";
    for (const auto& [name, at] : corners) {
        if (isRed(pixelAt(bitmap, at.first, at.second))) {
            if (found != "none")
                return "several";
            found = name;
        }
    }
    return found;
}

} // namespace pq::imageio::test
