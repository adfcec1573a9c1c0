// 12-megapixel JPEGs for the image benchmarks, made once in a temporary
// folder: the machine's wallpaper photographs (/usr/share/backgrounds,
// /usr/share/wallpapers) scaled to cover 4000 x 3000 with a little
// sensor-like grain, or pictures the benchmark synthesises when there are
// none. Needs libvips and pq_imageio.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include <vips/vips8>

#include "platform/imageio/libraries.h"

namespace pq::bench {

inline constexpr int kWidth = 4000;
inline constexpr int kHeight = 3000;

// The JPEGs of the wallpaper packages, sorted; the PNGs there are mostly
// drawings, not photographs.
inline std::vector<std::filesystem::path> wallpaperPhotos()
{
    namespace fs = std::filesystem;
    std::vector<fs::path> found;
    for (const char* root : {"/usr/share/backgrounds", "/usr/share/wallpapers"}) {
        std::error_code error;
        if (!fs::is_directory(root, error))
            continue;
        for (auto it = fs::recursive_directory_iterator(root, error); !error && it != fs::recursive_directory_iterator();
             it.increment(error)) {
            std::string extension = it->path().extension().string();
            std::transform(extension.begin(), extension.end(), extension.begin(), ::tolower);
            if (it->is_regular_file() && (extension == ".jpg" || extension == ".jpeg"))
                found.push_back(it->path());
        }
    }
    std::sort(found.begin(), found.end());
    return found;
}

// The image scaled to cover kWidth x kHeight and cropped to it in the middle,
// three bands, with grain of the given seed (a fresh one each run without).
inline vips::VImage twelveMegapixels(vips::VImage image, std::optional<int> grainSeed = std::nullopt)
{
    using vips::VImage;
    const double scale = std::max(double(kWidth) / image.width(), double(kHeight) / image.height());
    image = image.resize(scale, VImage::option()->set("kernel", VIPS_KERNEL_LANCZOS3));
    image = image.crop((image.width() - kWidth) / 2, (image.height() - kHeight) / 2, kWidth, kHeight);
    if (image.bands() > 3)
        image = image.extract_band(0, VImage::option()->set("n", 3));
    auto* grainOptions = VImage::option()->set("sigma", 3.0)->set("mean", 0.0);
    if (grainSeed)
        grainOptions->set("seed", *grainSeed);
    const VImage grain = VImage::gaussnoise(kWidth, kHeight, grainOptions);
    return (image + grain).cast(VIPS_FORMAT_UCHAR).copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
}

// `count` photos saved at quality 90 as photo0.jpg … in `folder`, which goes
// with the value. picture(i, wallpapers) makes the i-th; a line on standard
// error says how large they are and where they come from.
struct TwelveMegapixelPhotos {
    using Picture = std::function<vips::VImage(int index, const std::vector<std::filesystem::path>& wallpapers)>;

    TwelveMegapixelPhotos(std::filesystem::path photoFolder, int count, const Picture& picture)
        : folder(std::move(photoFolder))
    {
        namespace fs = std::filesystem;
        pq::imageio::startLibraries();
        fs::create_directories(folder);
        const auto wallpapers = wallpaperPhotos();
        origin = wallpapers.empty() ? "synthesised pictures" : "wallpaper photographs";
        std::uintmax_t bytes = 0;
        for (int i = 0; i < count; ++i) {
            const fs::path file = folder / ("photo" + std::to_string(i) + ".jpg");
            picture(i, wallpapers).jpegsave(file.c_str(), vips::VImage::option()->set("Q", 90));
            bytes += fs::file_size(file);
            files.push_back(file);
        }
        std::fprintf(stderr, "%d photos of %dx%d, %.1f MB on average, from %s\n", count, kWidth, kHeight,
                     double(bytes) / count / 1e6, origin.c_str());
    }
    ~TwelveMegapixelPhotos()
    {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    TwelveMegapixelPhotos(const TwelveMegapixelPhotos&) = delete;
    TwelveMegapixelPhotos& operator=(const TwelveMegapixelPhotos&) = delete;

    // The wallpaper for the i-th of `count` photos, spread over all of them.
    static vips::VImage wallpaper(const std::vector<std::filesystem::path>& wallpapers, int index, int count)
    {
        return vips::VImage::new_from_file(wallpapers[std::size_t(index) * wallpapers.size() / std::size_t(count)].c_str());
    }

    std::filesystem::path folder;
    std::vector<std::filesystem::path> files;
    std::string origin;
};

} // namespace pq::bench
