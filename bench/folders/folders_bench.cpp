// Throughput of a folder walk as the folder source does it: listing, natural
// order, one stat and one metadata read per photo, asset records. 10,000
// small JPEGs with EXIF (date, camera, position) in 100 folders of 100, from
// a warm page cache, on one thread. The figure to watch is items_per_second
// (files a second).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <exiv2/exiv2.hpp>
#include <vips/vips8>

#include <QFile>

#include "platform/imageio/libraries.h"
#include "sources/folders/folderenumerator.h"
#include "sources/folders/folderimagemetadata.h"
#include "sources/folders/folderwalkrules.h"

namespace fs = std::filesystem;

namespace {

constexpr int kFolders = 100;
constexpr int kFilesPerFolder = 100;

// Makes one small photo and returns the bytes of its file. libvips writes the pixels to a scratch
// file, Exiv2 adds the metadata in place, and the finished file is read back and removed.
std::string photoBytes()
{
    pq::imageio::startLibraries();
    const fs::path scratch = fs::temp_directory_path() / "pq-folders-bench-photo.jpg";
    // Three bands of noise make a colour picture. The cast brings the floating-point noise to the
    // 8 bits a JPEG stores, and the .jpg suffix selects the format.
    vips::VImage::gaussnoise(320, 240, vips::VImage::option()->set("sigma", 30.0)->set("mean", 128.0))
        .bandjoin({vips::VImage::gaussnoise(320, 240), vips::VImage::gaussnoise(320, 240)})
        .cast(VIPS_FORMAT_UCHAR)
        .write_to_file(scratch.c_str());
    auto image = Exiv2::ImageFactory::open(scratch.string());
    image->readMetadata();
    Exiv2::ExifData exif;
    exif["Exif.Image.Make"] = "Canon";
    exif["Exif.Image.Model"] = "Canon EOS R5";
    // The cast picks the 16-bit type that Exif uses for the orientation.
    exif["Exif.Image.Orientation"] = uint16_t(6);
    exif["Exif.Photo.DateTimeOriginal"] = "2024:05:01 10:20:30";
    exif["Exif.Photo.DateTimeDigitized"] = "2024:05:01 10:20:30";
    exif["Exif.Photo.OffsetTimeOriginal"] = "+02:00";
    exif["Exif.GPSInfo.GPSLatitudeRef"] = "N";
    exif["Exif.GPSInfo.GPSLongitudeRef"] = "E";
    Exiv2::URationalValue latitude;
    // Degrees, minutes and seconds as fractions: 48 + 51/60 + 24/3600 is about 48.8567, and the
    // reference N above makes it north.
    latitude.read("48/1 51/1 2400/100");
    exif["Exif.GPSInfo.GPSLatitude"] = latitude;
    Exiv2::URationalValue longitude;
    longitude.read("2/1 21/1 700/100");
    exif["Exif.GPSInfo.GPSLongitude"] = longitude;
    // This changes only the image object; the file gets the metadata from writeMetadata, so the
    // read-back has to come after that.
    image->setExifData(exif);
    image->writeMetadata();
    std::ifstream in(scratch, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    fs::remove(scratch);
    return bytes;
}

// Owns the temporary folder tree: the constructor fills it and the destructor deletes it.
class Library {
public:
    Library()
    {
        // mkdtemp replaces the six X in place, so the string must be writable and afterwards holds
        // the real path.
        std::string pattern = (fs::temp_directory_path() / "pq-folders-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            std::abort();
        m_root = pattern;
        const std::string bytes = photoBytes();
        for (int folder = 0; folder < kFolders; ++folder) {
            // Numbers are not padded, so natural order (Day 2 before Day 10) differs from plain
            // string order.
            const fs::path dir = m_root / ("Day " + std::to_string(folder + 1));
            fs::create_directories(dir);
            for (int file = 0; file < kFilesPerFolder; ++file) {
                std::ofstream out(dir / ("IMG_" + std::to_string(file + 1) + ".JPG"), std::ios::binary);
                out.write(bytes.data(), std::streamsize(bytes.size()));
            }
        }
    }
    ~Library() { fs::remove_all(m_root); }

    QString root() const { return QFile::decodeName(m_root.c_str()); }
    // Must match the names given in the constructor, where index 0 becomes "Day 1" and
    // "IMG_1.JPG".
    fs::path firstPhoto() const { return m_root / "Day 1" / "IMG_1.JPG"; }

private:
    fs::path m_root;
};

const Library& library()
{
    // Built on the first call and shared by both benchmarks, then deleted at normal program exit.
    static const Library made;
    return made;
}

void walkAndReadMetadata(benchmark::State& state)
{
    const QString root = library().root();
    std::size_t assets = 0;
    for (auto _ : state) {
        // Set anew in each pass, so every walk starts with the full budget.
        int budget = pq::sources::folderScanBudget;
        const auto tree = pq::sources::scanFolderTree(root, QStringLiteral("bench"), QString(), QStringLiteral("root"), budget);
        assets = pq::sources::assetCount(tree);
        benchmark::DoNotOptimize(tree);
    }
    // A walk that missed photos would look faster than it is, so the last tree must hold all
    // 10,000.
    if (assets != std::size_t(kFolders * kFilesPerFolder))
        state.SkipWithError("not every photo was read");
    state.SetItemsProcessed(state.iterations() * kFolders * kFilesPerFolder);
}

void metadataRead(benchmark::State& state)
{
    const QString photo = QFile::decodeName(library().firstPhoto().c_str());
    for (auto _ : state)
        benchmark::DoNotOptimize(pq::sources::FolderImageMetadata::read(photo));
    state.SetItemsProcessed(state.iterations());
}

} // namespace

// The half second of warm-up runs unmeasured walks first.
BENCHMARK(walkAndReadMetadata)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.5);
BENCHMARK(metadataRead)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
