// Real JPEGs with real EXIF for the folder tests: each a picture of its own
// (a scene per seed), taken a minute after the one before. Needs libvips,
// initialised by the test, and Exiv2.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "support/burstphotos.h"

namespace pq::session::test {

// Writes the files below `folder`, one picture each, the first taken at
// `firstCapture` (seconds since 1970, UTC); returns their paths.
inline std::vector<std::filesystem::path> writePhotos(const std::filesystem::path& folder,
                                                      const std::vector<std::string>& names, int firstSeed,
                                                      long firstCapture)
{
    std::vector<std::filesystem::path> files;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::filesystem::path file = folder / names[i];
        std::filesystem::create_directories(file.parent_path());
        const int seed = firstSeed + int(i);
        pq::test::writeFrameOnce("photo/" + std::to_string(seed), [seed](const std::filesystem::path& to) {
            pq::test::writeFrame(pq::test::scene(seed, {1.0, 0.8 + 0.01 * (seed % 10), 0.6}, 520, 390), 0, 0, seed, to);
        }, file);
        pq::test::setCaptureDate(file, firstCapture + 60 * long(i), "Camera");
        pq::test::setModificationTime(file, firstCapture + 60 * long(i));
        files.push_back(file);
    }
    return files;
}

inline const std::vector<std::string>& cardNames()
{
    static const std::vector<std::string> names = {"IMG_0001.JPG", "IMG_0002.JPG", "IMG_0003.JPG", "IMG_0004.JPG"};
    return names;
}

} // namespace pq::session::test
