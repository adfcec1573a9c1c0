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

#include <QString>

#include <qcoro/qcorotask.h>
#include <vips/vips8>

#include "bench/support/twelvemegapixelphotos.h"
#include "sources/contracts/folderdedupasset.h"
#include "sources/thumbnails/photothumbnailloader.h"
#include "support/benchmarkmain.h"

extern char** environ;

namespace fs = std::filesystem;
using vips::VImage;

namespace {

using namespace pq::bench;

constexpr int kPhotoCount = 6;

VImage synthesisedPicture(int seed)
{
    const VImage small =
        VImage::gaussnoise(400, 300, VImage::option()->set("sigma", 40.0)->set("mean", 120.0)->set("seed", seed))
            .gaussblur(1.5);
    return small.bandjoin({small * 0.8 + 20.0, small * 0.6 + 40.0});
}

const TwelveMegapixelPhotos& photos()
{
    static const TwelveMegapixelPhotos instance(
        fs::temp_directory_path() / ("pq-thumbnails-bench-" + std::to_string(::getpid())), kPhotoCount,
        [](int i, const std::vector<fs::path>& wallpapers) {
            const VImage source = wallpapers.empty() ? synthesisedPicture(i)
                                                     : TwelveMegapixelPhotos::wallpaper(wallpapers, i, kPhotoCount);
            return twelveMegapixels(source, i);
        });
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
    return pq::test::runBenchmarks(argc, argv, {.prepare = [] { photos(); }});
}
