// Writes N small photos for the large-folder benchmark of the window:
// 320x240 JPEGs with EXIF capture dates, six camera models, a position on
// 45 % of the events, and bursts. Events are days apart and hold 20 to 70
// photos; scenes within an event are minutes apart and give 1 to 5 frames a
// second apart (shifted crops of one picture, so that they stack). Each
// year is a folder of its own. The same N gives the same files.
//
//   largefolder_photos DIR N [JOBS]
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/sysinfo.h>
#include <utime.h>

#include <exiv2/exiv2.hpp>
#include <vips/vips8>

#include "platform/core/ownthread.h"

namespace fs = std::filesystem;

namespace {

// Written as they stand into the Exif make and model. A photo holds only an index into the table
// below.
struct Camera {
    const char* make;
    const char* model;
};

// plan draws the index with a literal 0 to 5, so the number of rows and that bound must change
// together; kPlaces is measured with std::size instead.
constexpr Camera kCameras[] = {
    {"Canon", "Canon EOS R6"},  {"NIKON CORPORATION", "NIKON Z 6_2"}, {"SONY", "ILCE-7M3"},
    {"FUJIFILM", "X-T4"},       {"Apple", "iPhone 13"},               {"Google", "Pixel 7"},
};

// Signed decimal degrees: south and west are negative, and jpegWithExif turns the sign into the
// reference letter.
struct Place {
    double latitude;
    double longitude;
};

constexpr Place kPlaces[] = {
    {48.8566, 2.3522},   {52.5200, 13.4050},  {41.9028, 12.4964},  {40.4168, -3.7038},  {51.5074, -0.1278},
    {45.4642, 9.1900},   {50.0755, 14.4378},  {47.4979, 19.0402},  {38.7223, -9.1393},  {59.3293, 18.0686},
    {40.7128, -74.0060}, {34.0522, -118.2437}, {35.6762, 139.6503}, {-33.8688, 151.2093}, {43.7696, 11.2558},
};

// Photos of one scene lie next to each other in the plan, with frame counting from 0. The capture
// time is in UTC seconds.
struct Photo {
    std::int64_t index = 0;
    std::int64_t scene = 0;
    int frame = 0;
    std::time_t captured = 0;
    int camera = 0;
    bool hasPosition = false;
    Place position{};
    int year = 0;
};

// The whole plan first, from one seeded generator, so that the files do not
// depend on the number of threads.
std::vector<Photo> plan(std::int64_t count)
{
    // Each later value depends on the draws before it, so a draw added, dropped or moved changes
    // all the photos after it.
    std::mt19937_64 random(20240501);
    auto uniform = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    std::vector<Photo> photos;
    photos.reserve(std::size_t(count));
    // 2014-01-04 09:00 UTC.
    std::time_t day = 1388826000;
    std::int64_t scene = 0;
    while (std::int64_t(photos.size()) < count) {
        // An event starts between 09:00 and 15:00 and its last scene begins at most 69 * 12
        // minutes later, before 05:00 the next day. The next event is a day further on at least,
        // so capture times rise with the index.
        day += std::time_t(uniform(1, 4)) * 86400;
        const int eventPhotos = uniform(20, 70);
        const int camera = uniform(0, 5);
        const bool hasPosition = uniform(0, 99) < 45;
        const Place place = kPlaces[uniform(0, int(std::size(kPlaces)) - 1)];
        std::time_t moment = day + uniform(0, 6) * 3600;
        int taken = 0;
        while (taken < eventPhotos && std::int64_t(photos.size()) < count) {
            // Six draws in ten give a single frame, the others a burst of 2 to 5, cut to what the
            // event has left: with 68 of 70 taken, a draw of 5 gives 2.
            const int frames = std::min(eventPhotos - taken, uniform(0, 9) < 6 ? 1 : uniform(2, 5));
            // The count is tested here as well as in the outer loops, so the plan ends at exactly
            // N photos even in the middle of a burst.
            for (int f = 0; f < frames && std::int64_t(photos.size()) < count; ++f) {
                Photo photo;
                photo.index = std::int64_t(photos.size());
                photo.scene = scene;
                photo.frame = f;
                photo.captured = moment + f;
                photo.camera = camera;
                photo.hasPosition = hasPosition;
                // Up to 0.01 degrees either way, about a kilometre in latitude, so the photos of
                // an event lie close together without sharing one point.
                photo.position = {place.latitude + (uniform(0, 200) - 100) * 1e-4,
                                  place.longitude + (uniform(0, 200) - 100) * 1e-4};
                std::tm utc{};
                gmtime_r(&photo.captured, &utc);
                // The year comes from the same UTC time as the Exif date, so folder and date agree
                // around New Year.
                photo.year = utc.tm_year + 1900;
                photos.push_back(photo);
            }
            taken += frames;
            ++scene;
            moment += uniform(2, 12) * 60;
        }
    }
    return photos;
}

std::string rational(double degrees)
{
    const double value = std::abs(degrees);
    const int whole = int(value);
    const double minutes = (value - whole) * 60.0;
    const int wholeMinutes = int(minutes);
    const long seconds = std::lround((minutes - wholeMinutes) * 60.0 * 100.0);
    return std::to_string(whole) + "/1 " + std::to_string(wholeMinutes) + "/1 " + std::to_string(seconds) + "/100";
}

// One scene's picture, larger than a frame so that burst frames can be
// shifted crops of it.
vips::VImage scenePicture(std::int64_t scene)
{
    const int seed = int(scene % 1000000);
    // Noise of 24 by 18 enlarged 15 times gives soft patches of 360 by 270, the size of the fine
    // noise added to them. The fixed seed gives a scene the same patches on each run.
    auto coarse = vips::VImage::gaussnoise(
        24, 18, vips::VImage::option()->set("sigma", 70.0)->set("mean", 128.0)->set("seed", seed));
    auto light = coarse.resize(15.0, vips::VImage::option()->set("kernel", VIPS_KERNEL_CUBIC));
    auto fine = vips::VImage::gaussnoise(
        360, 270, vips::VImage::option()->set("sigma", 10.0)->set("mean", 0.0)->set("seed", seed + 7));
    auto grey = light.crop(0, 0, 360, 270) + fine;
    // The scene number also sets the tint: scene 8 gives factors 0.9 for green and 1.0 for blue.
    auto g = grey.linear(0.6 + double(scene % 5) / 10.0, 20.0);
    auto b = grey.linear(1.1 - double(scene % 7) / 10.0, 10.0);
    return grey.bandjoin({g, b}).cast(VIPS_FORMAT_UCHAR).copy(
        vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
}

std::string jpegWithExif(const vips::VImage& picture, const Photo& photo)
{
    void* buffer = nullptr;
    std::size_t length = 0;
    // Frame 4, the last of the longest burst, is cut at 24, 19 and ends at 344, 259, inside the
    // 360 by 270 picture. Longer bursts or larger steps must still fit.
    picture.crop(4 + 5 * photo.frame, 3 + 4 * photo.frame, 320, 240)
        .write_to_buffer(".jpg", &buffer, &length, vips::VImage::option()->set("Q", 80)->set("strip", true));
    // Exiv2 reads the buffer in place until it writes.
    std::unique_ptr<void, decltype(&g_free)> owner(buffer, &g_free);
    // Declared after the buffer's owner, so the image is destroyed before the buffer it reads is
    // freed.
    auto image = Exiv2::ImageFactory::open(static_cast<const Exiv2::byte*>(buffer), long(length));
    image->readMetadata();
    Exiv2::ExifData exif;
    const Camera& camera = kCameras[photo.camera];
    exif["Exif.Image.Make"] = camera.make;
    exif["Exif.Image.Model"] = camera.model;
    // The cast makes Exiv2 store a SHORT, the type of this tag; 1 means upright.
    exif["Exif.Image.Orientation"] = uint16_t(1);
    char date[32];
    std::tm utc{};
    gmtime_r(&photo.captured, &utc);
    std::strftime(date, sizeof date, "%Y:%m:%d %H:%M:%S", &utc);
    exif["Exif.Photo.DateTimeOriginal"] = date;
    exif["Exif.Photo.DateTimeDigitized"] = date;
    if (photo.hasPosition) {
        exif["Exif.GPSInfo.GPSLatitudeRef"] = photo.position.latitude < 0 ? "S" : "N";
        exif["Exif.GPSInfo.GPSLongitudeRef"] = photo.position.longitude < 0 ? "W" : "E";
        Exiv2::URationalValue latitude;
        latitude.read(rational(photo.position.latitude));
        exif["Exif.GPSInfo.GPSLatitude"] = latitude;
        Exiv2::URationalValue longitude;
        longitude.read(rational(photo.position.longitude));
        exif["Exif.GPSInfo.GPSLongitude"] = longitude;
    }
    image->setExifData(exif);
    image->writeMetadata();
    auto& io = image->io();
    // Reading starts at the current position, so go back to the beginning to get the whole file.
    io.seek(0, Exiv2::BasicIo::beg);
    const Exiv2::DataBuf bytes = io.read(long(io.size()));
    return std::string(reinterpret_cast<const char*>(bytes.pData_), std::size_t(bytes.size_));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: largefolder_photos DIR N [JOBS]\n");
        return 2;
    }
    const fs::path folder = argv[1];
    const std::int64_t count = std::atoll(argv[2]);
    // At least one worker: a JOBS of 0, or one that is not a number, gives 1.
    const unsigned jobs = argc > 3 ? unsigned(std::max(1, std::atoi(argv[3])))
                                   : unsigned(std::max(1, ::get_nprocs()));
    if (count <= 0 || VIPS_INIT(argv[0]))
        return 2;
    // The workers are the parallel part, so each vips pipeline runs on one thread. A scene belongs
    // to one worker, so cached operations would find little reuse.
    vips_concurrency_set(1);
    vips_cache_set_max(0);
    // Not thread-safe in Exiv2, so it runs before the workers start.
    Exiv2::XmpParser::initialize();

    const std::vector<Photo> photos = plan(count);
    for (const Photo& photo : photos)
        fs::create_directories(folder / std::to_string(photo.year));

    // Workers take whole scenes, so each scene's picture is made once.
    std::vector<std::size_t> sceneStarts;
    // Relies on the plan keeping scenes together: scenes 0, 0, 1, 2, 2 give the starts 0, 2, 3.
    for (std::size_t i = 0; i < photos.size(); ++i)
        if (i == 0 || photos[i].scene != photos[i - 1].scene)
            sceneStarts.push_back(i);
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    auto work = [&] {
        // The atomic increment hands each scene to one worker. After a failure the others finish
        // the scene they are at and take no more.
        for (std::size_t s = next++; s < sceneStarts.size() && !failed; s = next++) {
            const std::size_t begin = sceneStarts[s];
            const std::size_t end = s + 1 < sceneStarts.size() ? sceneStarts[s + 1] : photos.size();
            try {
                const vips::VImage picture = scenePicture(photos[begin].scene);
                for (std::size_t i = begin; i < end; ++i) {
                    const Photo& photo = photos[i];
                    char name[32];
                    std::snprintf(name, sizeof name, "IMG_%06lld.jpg", static_cast<long long>(photo.index));
                    const fs::path file = folder / std::to_string(photo.year) / name;
                    {
                        // The inner block closes the file before its times are set; a flush after
                        // that would replace the modification time with the present.
                        std::ofstream out(file, std::ios::binary | std::ios::trunc);
                        const std::string bytes = jpegWithExif(picture, photo);
                        out.write(bytes.data(), std::streamsize(bytes.size()));
                    }
                    const struct utimbuf times{photo.captured, photo.captured};
                    ::utime(file.c_str(), &times);
                }
            } catch (const std::exception& error) {
                // An exception leaving the thread's function would end the process, so it becomes
                // a message and the exit code 1.
                std::fprintf(stderr, "largefolder_photos: %s\n", error.what());
                failed = true;
            }
        }
        // vips did not start this thread, so the thread must release its own vips data before it
        // ends.
        vips_thread_shutdown();
    };
    std::vector<pq::platform::OwnThread> threads;
    for (unsigned i = 0; i < jobs; ++i)
        threads.emplace_back(work);
    // The workers use main's locals by reference, so all must end before the result is read and
    // main returns.
    for (auto& thread : threads)
        thread.join();
    return failed ? 1 : 0;
}
