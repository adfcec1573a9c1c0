// Thumbnails of 12-megapixel JPEGs at the list size (320) and the analysis
// size (512): the loader's folder read, a whole loader request (worker hop
// and return to the main thread included), and libvips' own thumbnail, both
// in this process and as the vipsthumbnail program on the same files.
//
// The photos are made once in a temporary folder: the machine's wallpaper
// photographs (/usr/share/backgrounds) or a synthesised picture, scaled up to
// 4000 x 3000 with a little grain and saved at quality 90. Every variant
// decodes on one thread (VIPS_CONCURRENCY=1 for vipsthumbnail too); all
// times are wall-clock.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QString>

#include <qcoro/qcorotask.h>
#include <vips/vips8>

#include "platform/core/executors.h"
#include "platform/imageio/libraries.h"
#include "sources/contracts/folderdedupasset.h"
#include "sources/thumbnails/photothumbnailloader.h"

extern char** environ;

namespace fs = std::filesystem;
using vips::VImage;

namespace {

constexpr int kWidth = 4000;
constexpr int kHeight = 3000;
constexpr int kPhotoCount = 6;

std::vector<fs::path> wallpaperPhotos()
{
    std::vector<fs::path> found;
    std::error_code error;
    for (const char* root : {"/usr/share/backgrounds", "/usr/share/wallpapers"}) {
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

VImage twelveMegapixels(VImage image, int seed)
{
    const double scale = std::max(double(kWidth) / image.width(), double(kHeight) / image.height());
    image = image.resize(scale, VImage::option()->set("kernel", VIPS_KERNEL_LANCZOS3));
    image = image.crop((image.width() - kWidth) / 2, (image.height() - kHeight) / 2, kWidth, kHeight);
    if (image.bands() > 3)
        image = image.extract_band(0, VImage::option()->set("n", 3));
    const VImage grain =
        VImage::gaussnoise(kWidth, kHeight, VImage::option()->set("sigma", 3.0)->set("mean", 0.0)->set("seed", seed));
    return (image + grain).cast(VIPS_FORMAT_UCHAR).copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
}

VImage synthesisedPicture(int seed)
{
    const VImage small =
        VImage::gaussnoise(400, 300, VImage::option()->set("sigma", 40.0)->set("mean", 120.0)->set("seed", seed))
            .gaussblur(1.5);
    return small.bandjoin({small * 0.8 + 20.0, small * 0.6 + 40.0});
}

struct Photos {
    fs::path folder;
    std::vector<fs::path> files;
    std::string origin;

    Photos()
    {
        pq::imageio::startLibraries();
        folder = fs::temp_directory_path() / ("pq-thumbnails-bench-" + std::to_string(::getpid()));
        fs::create_directories(folder);
        const auto sources = wallpaperPhotos();
        origin = sources.empty() ? "synthesised pictures" : "wallpaper photographs";
        std::uintmax_t bytes = 0;
        for (int i = 0; i < kPhotoCount; ++i) {
            const fs::path file = folder / ("photo" + std::to_string(i) + ".jpg");
            const VImage source = sources.empty()
                                      ? synthesisedPicture(i)
                                      : VImage::new_from_file(sources[std::size_t(i) * sources.size() / kPhotoCount].c_str());
            twelveMegapixels(source, i).jpegsave(file.c_str(), VImage::option()->set("Q", 90));
            bytes += fs::file_size(file);
            files.push_back(file);
        }
        std::fprintf(stderr, "%d photos of %dx%d, %.1f MB on average, from %s\n", kPhotoCount, kWidth, kHeight,
                     double(bytes) / kPhotoCount / 1e6, origin.c_str());
    }
    ~Photos()
    {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
};

const Photos& photos()
{
    static const Photos instance;
    return instance;
}

void BM_LoaderFolderRead(benchmark::State& state)
{
    const auto& files = photos().files;
    const double size = double(state.range(0));
    std::size_t i = 0;
    for (auto _ : state) {
        const auto path = QString::fromStdString(files[i++ % files.size()].string());
        benchmark::DoNotOptimize(pq::sources::PhotoThumbnailLoader::decodeFolderImage(path, size));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LoaderFolderRead)->Arg(320)->Arg(512)->UseRealTime()->Unit(benchmark::kMillisecond);

// A direct request through the loader: the read on the utility pool, the
// result back on the main thread.
void BM_LoaderRequest(benchmark::State& state)
{
    const auto& files = photos().files;
    std::vector<pq::sources::DedupAssetRef> assets;
    for (std::size_t n = 0; n < files.size(); ++n) {
        pq::sources::FolderDedupAsset::Fields f;
        f.sourceFilePath = QString::fromStdString(files[n].string());
        f.fileReferenceURI = "bench:" + std::to_string(n);
        f.pixelSize = pq::kit::PixelSize{kWidth, kHeight};
        assets.push_back(pq::sources::FolderDedupAsset::make(std::move(f)));
    }
    pq::sources::PhotoThumbnailLoader loader;
    const double size = double(state.range(0));
    std::size_t i = 0;
    for (auto _ : state) {
        auto image = QCoro::waitFor(loader.requestImage(assets[i++ % assets.size()], size, true));
        if (!image)
            state.SkipWithError("no image");
        benchmark::DoNotOptimize(image);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LoaderRequest)->Arg(320)->Arg(512)->UseRealTime()->Unit(benchmark::kMillisecond);

// libvips' thumbnail operation, which vipsthumbnail runs, into memory.
void BM_VipsThumbnailInProcess(benchmark::State& state)
{
    const auto& files = photos().files;
    const int size = int(state.range(0));
    std::size_t i = 0;
    for (auto _ : state) {
        VImage thumb = VImage::thumbnail(files[i++ % files.size()].c_str(), size);
        size_t length = 0;
        void* pixels = thumb.write_to_memory(&length);
        benchmark::DoNotOptimize(pixels);
        g_free(pixels);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_VipsThumbnailInProcess)->Arg(320)->Arg(512)->UseRealTime()->Unit(benchmark::kMillisecond);

// The vipsthumbnail program on all the photos at once (start-up shared by
// them, small JPEGs written); one item is one photo.
void BM_VipsthumbnailProgram(benchmark::State& state)
{
    const auto& set = photos();
    const std::string size = std::to_string(state.range(0));
    const fs::path out = set.folder / ("out-" + size);
    fs::create_directories(out);
    std::vector<std::string> args{"vipsthumbnail", "-s", size, "-o", (out / "%s.jpg").string()};
    for (const auto& file : set.files)
        args.push_back(file.string());
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    ::setenv("VIPS_CONCURRENCY", "1", 1);

    for (auto _ : state) {
        pid_t child = 0;
        if (::posix_spawnp(&child, "vipsthumbnail", nullptr, nullptr, argv.data(), environ) != 0) {
            state.SkipWithError("vipsthumbnail is not installed (apt-get install libvips-tools)");
            break;
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("vipsthumbnail failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(set.files.size()));
}
BENCHMARK(BM_VipsthumbnailProgram)->Arg(320)->Arg(512)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    photos();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    pq::platform::waitForWorkerPools();
    return 0;
}
