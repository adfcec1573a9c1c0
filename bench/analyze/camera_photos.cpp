// Writes camera-like photos for the analysis benchmarks: 12-megapixel JPEGs
// at quality 90 made from the machine's wallpaper photographs (or
// synthesised pictures without them) with sensor-like grain, and the EXIF a
// camera writes (make, model, capture date with offset and sub-seconds,
// exposure, orientation).
//
//   camera_photos FOLDER COUNT
//
// The photos are IMG_0000.jpg … in FOLDER, one a minute apart, so no two of
// them are taken for a burst.
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

#include <exiv2/exiv2.hpp>
#include <vips/vips8>

#include "bench/support/twelvemegapixelphotos.h"

namespace fs = std::filesystem;
using vips::VImage;

namespace {

VImage synthesised(int seed)
{
    using namespace pq::bench;
    VImage xy = VImage::xyz(kWidth, kHeight);
    VImage sky = xy[1] * (180.0 / kHeight) + 40.0;
    VImage texture = VImage::gaussnoise(kWidth, kHeight, VImage::option()->set("sigma", 30.0)->set("mean", 0.0)->set("seed", seed))
                         .gaussblur(2.0);
    VImage ground = (xy[1] > kHeight * 0.55).ifthenelse(texture + 90.0, sky);
    VImage picture = ground.bandjoin({ground * 0.9 + 10.0 * (seed % 8), ground * 0.7 + 30.0});
    return picture.cast(VIPS_FORMAT_UCHAR).copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
}

void writeCameraExif(const fs::path& file, int index)
{
    auto image = Exiv2::ImageFactory::open(file.string());
    image->readMetadata();
    Exiv2::ExifData exif;
    const std::time_t taken = 1719835200 + std::time_t(index) * 60;
    char date[32];
    std::strftime(date, sizeof date, "%Y:%m:%d %H:%M:%S", std::gmtime(&taken));
    exif["Exif.Image.Make"] = "Canon";
    exif["Exif.Image.Model"] = "Canon EOS R6";
    exif["Exif.Image.Orientation"] = uint16_t(1);
    exif["Exif.Image.DateTime"] = date;
    exif["Exif.Photo.DateTimeOriginal"] = date;
    exif["Exif.Photo.DateTimeDigitized"] = date;
    exif["Exif.Photo.OffsetTimeOriginal"] = "+02:00";
    exif["Exif.Photo.SubSecTimeOriginal"] = std::to_string(10 + index % 90);
    Exiv2::URationalValue exposure;
    exposure.read("1/250");
    exif["Exif.Photo.ExposureTime"] = exposure;
    Exiv2::URationalValue aperture;
    aperture.read("56/10");
    exif["Exif.Photo.FNumber"] = aperture;
    exif["Exif.Photo.ISOSpeedRatings"] = uint16_t(200);
    Exiv2::URationalValue focal;
    focal.read("50/1");
    exif["Exif.Photo.FocalLength"] = focal;
    exif["Exif.Photo.PixelXDimension"] = uint32_t(pq::bench::kWidth);
    exif["Exif.Photo.PixelYDimension"] = uint32_t(pq::bench::kHeight);
    image->setExifData(exif);
    image->writeMetadata();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3 || std::atoi(argv[2]) <= 0) {
        std::fprintf(stderr, "usage: camera_photos FOLDER COUNT\n");
        return 2;
    }
    const fs::path folder = argv[1];
    const int count = std::atoi(argv[2]);
    if (VIPS_INIT(argv[0]))
        vips_error_exit(nullptr);
    Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
    fs::create_directories(folder);
    const auto wallpapers = pq::bench::wallpaperPhotos();
    for (int i = 0; i < count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "IMG_%04d.jpg", i);
        const fs::path file = folder / name;
        const VImage picture = wallpapers.empty()
            ? synthesised(i)
            : pq::bench::twelveMegapixels(pq::bench::TwelveMegapixelPhotos::wallpaper(wallpapers, i, count), i);
        // The wallpaper's own metadata goes; the camera's is written below.
        picture.jpegsave(file.c_str(), VImage::option()->set("Q", 90)->set("strip", true));
        writeCameraExif(file, i);
    }
    std::fprintf(stderr, "%d photos of %dx%d from %s in %s\n", count, pq::bench::kWidth, pq::bench::kHeight,
                 wallpapers.empty() ? "synthesised pictures" : "wallpaper photographs", folder.c_str());
    return 0;
}
