// Real JPEGs for the end-to-end tests of pelloquintar-cli: scenes with
// structure at several scales, bursts of frames of one scene shifted a few
// pixels each, EXIF capture dates and file times. Needs libvips (initialised
// by the test) and Exiv2. Nothing here depends on a test framework: a
// failure throws.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include <exiv2/exiv2.hpp>
#include <vips/vips8>

namespace pq::test {

// A scene with structure at several scales, like a photograph: broad light
// and colour areas, mid-sized shapes and fine texture. Seeds give different
// scenes; the palette tints them differently.
inline vips::VImage scene(int seed, std::vector<double> palette, int width = 1400, int height = 1050)
{
    using vips::VImage;
    auto noise = [&](double sigma, double blur, int offset) {
        return VImage::gaussnoise(width, height, VImage::option()->set("sigma", sigma)->set("mean", 0.0)->set("seed", seed * 10 + offset))
            .gaussblur(blur);
    };
    VImage light = noise(60.0, 60.0, 1) * 8.0 + 128.0;
    VImage shapes = (noise(40.0, 12.0, 2) > 0.0).ifthenelse(60.0, -40.0).gaussblur(2.0);
    VImage texture = noise(25.0, 1.0, 3);
    VImage grey = light + shapes + texture;
    VImage picture = (grey * palette[0]).bandjoin({grey * palette[1] + 20.0, grey * palette[2] + 10.0});
    return picture.cast(VIPS_FORMAT_UCHAR).copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
}

// One frame: the scene seen a few pixels further along, with fresh sensor grain.
inline void writeFrame(const vips::VImage& scene, int dx, int dy, int grainSeed, const std::filesystem::path& file)
{
    using vips::VImage;
    const int width = scene.width() - 200;
    const int height = scene.height() - 150;
    VImage frame = scene.crop(40 + dx, 30 + dy, width, height);
    VImage grain = VImage::gaussnoise(width, height, VImage::option()->set("sigma", 2.0)->set("mean", 0.0)->set("seed", grainSeed));
    (frame + grain).cast(VIPS_FORMAT_UCHAR)
        .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB))
        .jpegsave(file.c_str(), VImage::option()->set("Q", 90));
}

// The burst's photos below `folder`, in time order: three frames of one scene
// under trip/day1, then two photos of other scenes at the top.
inline const std::vector<std::string>& burstAndOtherNames()
{
    static const std::vector<std::string> names = {"trip/day1/IMG_0001.jpg", "trip/day1/IMG_0002.jpg",
                                                   "trip/day1/IMG_0003.jpg", "IMG_0100.jpg", "IMG_0200.jpg"};
    return names;
}

// Seconds after the first frame at which each of burstAndOtherNames() was
// taken: a second apart, then ten and twenty minutes later.
inline constexpr long kBurstAndOtherOffsets[] = {0, 1, 2, 600, 1200};

// Writes the file `write` writes, the first time a process asks for `key`;
// later, the same bytes. A scene's wide blur makes each frame cost a good
// part of a second, and many tests write the same frames again and again.
inline void writeFrameOnce(const std::string& key, const std::function<void(const std::filesystem::path&)>& write,
                           const std::filesystem::path& file)
{
    static std::mutex mutex;
    static std::map<std::string, std::string> written;
    std::lock_guard lock(mutex);
    if (const auto known = written.find(key); known != written.end()) {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(known->second.data(), std::streamsize(known->second.size()));
        if (!out.flush())
            throw std::runtime_error("cannot write " + file.string());
        return;
    }
    write(file);
    std::ifstream in(file, std::ios::binary);
    written.emplace(key, std::string(std::istreambuf_iterator<char>(in), {}));
}

// Writes burstAndOtherNames() below `folder` (whose trip/day1 must exist) and
// returns their paths in the same order; dates and file times are the
// caller's.
inline std::vector<std::filesystem::path> writeBurstAndOthers(const std::filesystem::path& folder)
{
    const auto& names = burstAndOtherNames();
    for (int i = 0; i < 3; ++i) {
        writeFrameOnce("burst-and-others/" + std::to_string(i), [i](const std::filesystem::path& file) {
            writeFrame(scene(1, {1.0, 0.9, 0.6}), 6 * i, 3 * i, 100 + i, file);
        }, folder / names[i]);
    }
    writeFrameOnce("burst-and-others/3", [](const std::filesystem::path& file) {
        writeFrame(scene(2, {0.5, 0.8, 1.1}), 0, 0, 200, file);
    }, folder / names[3]);
    writeFrameOnce("burst-and-others/4", [](const std::filesystem::path& file) {
        writeFrame(scene(3, {1.1, 0.6, 0.5}), 0, 0, 300, file);
    }, folder / names[4]);
    std::vector<std::filesystem::path> files;
    for (const auto& name : names)
        files.push_back(folder / name);
    return files;
}

// An EXIF date and time ("YYYY:MM:DD HH:MM:SS") of seconds since 1970 in UTC.
inline std::string exifDateText(long seconds)
{
    char date[32];
    const std::time_t t = seconds;
    std::strftime(date, sizeof date, "%Y:%m:%d %H:%M:%S", std::gmtime(&t));
    return date;
}

// Writes the capture date (in UTC) and, when given, the camera model.
inline void setCaptureDate(const std::filesystem::path& file, const std::string& exifDate, const std::string& cameraModel = {})
{
    auto image = Exiv2::ImageFactory::open(file.string());
    image->readMetadata();
    image->exifData()["Exif.Photo.DateTimeOriginal"] = exifDate;
    image->exifData()["Exif.Photo.OffsetTimeOriginal"] = "+00:00";
    if (!cameraModel.empty())
        image->exifData()["Exif.Image.Model"] = cameraModel;
    image->writeMetadata();
}

inline void setCaptureDate(const std::filesystem::path& file, long seconds, const std::string& cameraModel = {})
{
    setCaptureDate(file, exifDateText(seconds), cameraModel);
}

inline void setModificationTime(const std::filesystem::path& file, long seconds)
{
    const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    if (utimensat(AT_FDCWD, file.c_str(), times, 0) != 0)
        throw std::runtime_error("cannot set the file time of " + file.string());
}

} // namespace pq::test
