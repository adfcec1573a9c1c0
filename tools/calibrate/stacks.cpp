#include "tools/calibrate/stacks.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <thread>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "kit/analyzer.h"
#include "kit/assetculling.h"
#include "kit/plainasset.h"
#include "platform/imageio/imagedecoder.h"
#include "platform/imageio/imageproperties.h"
#include "platform/imageio/libraries.h"
#include "platform/vision/featureprint.h"

namespace pq::calibrate {
namespace {

namespace fs = std::filesystem;

// Sources smaller than this have no detail for a soft frame to lose.
constexpr int kMinimumSourceSide = 1600;
// Camera-sized at most: 12 megapixels.
constexpr int kMaximumFrameSide = 4000;

enum class Library { bursts, walks };

struct Frame {
    Library library = Library::bursts;
    int source = 0;
    double centreX = 0.5, centreY = 0.5; // frame centre in the source, fractions
    double frame = 0.9;                  // frame width as a fraction of the source's
    double aspect = 0.0;                 // width over height; 0 keeps the source's
    double ev = 0.0;
    double noise = 1.5;  // Gaussian sigma, 8-bit levels, at full size
    double blur = 0.0;   // Gaussian sigma, pixels at full size
    int quality = 92;
    double time = 0.0;   // seconds
    int cluster = 0;     // frames of one cluster show one subject
    int half = 0;        // which half of the sources it comes from
    std::uint64_t seed = 0;
    std::string file;
};

class Rng {
public:
    explicit Rng(std::uint64_t seed) : m_engine(seed) {}
    double uniform(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(m_engine); }
    double normal(double sigma) { return std::normal_distribution<double>(0.0, sigma)(m_engine); }
    bool chance(double p) { return uniform(0.0, 1.0) < p; }
    int below(int n) { return int(std::uniform_int_distribution<int>(0, n - 1)(m_engine)); }
    std::uint64_t bits() { return m_engine(); }

private:
    std::mt19937_64 m_engine;
};

struct Source {
    std::string path;
    cv::Mat rgb; // at most kMaximumFrameSide / 0.85 on the long side
    int half = 0;
};

double srgbToLinear(double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); }
double linearToSrgb(double v) { return v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055; }

// The frame as a camera would write it: cut out of the source at full size
// (whole pixels, so a sharp frame stays as sharp as the source), exposed,
// softened, with fresh sensor noise, saved as a baseline JPEG.
void renderFrame(const Source& source, const Frame& f)
{
    const cv::Mat& s = source.rgb;
    const double aspect = f.aspect > 0.0 ? f.aspect : double(s.cols) / s.rows;
    int w = int(std::lround(f.frame * s.cols));
    int h = int(std::lround(w / aspect));
    if (h > s.rows) {
        h = s.rows;
        w = int(std::lround(h * aspect));
    }
    const int x = std::clamp(int(std::lround(f.centreX * s.cols - w / 2.0)), 0, s.cols - w);
    const int y = std::clamp(int(std::lround(f.centreY * s.rows - h / 2.0)), 0, s.rows - h);
    cv::Mat out = s(cv::Rect(x, y, w, h)).clone();
    if (std::max(out.cols, out.rows) > kMaximumFrameSide) {
        const double k = double(kMaximumFrameSide) / std::max(out.cols, out.rows);
        cv::resize(out, out, cv::Size(int(std::lround(out.cols * k)), int(std::lround(out.rows * k))), 0, 0, cv::INTER_AREA);
    }
    if (f.ev != 0.0) {
        cv::Mat lut(1, 256, CV_8UC3);
        for (int i = 0; i < 256; ++i) {
            const double v = linearToSrgb(std::min(1.0, srgbToLinear(i / 255.0) * std::pow(2.0, f.ev)));
            lut.at<cv::Vec3b>(0, i) = cv::Vec3b::all(cv::saturate_cast<std::uint8_t>(v * 255.0));
        }
        cv::LUT(out, lut, out);
    }
    cv::Mat light;
    out.convertTo(light, CV_32FC3);
    if (f.blur > 0.0)
        cv::GaussianBlur(light, light, cv::Size(), f.blur, f.blur, cv::BORDER_REFLECT_101);
    if (f.noise > 0.0) {
        cv::RNG rng(f.seed | 1);
        cv::Mat noise(light.size(), CV_32FC3);
        rng.fill(noise, cv::RNG::NORMAL, cv::Scalar::all(0.0), cv::Scalar::all(f.noise));
        light += noise;
    }
    light.convertTo(out, CV_8UC3);
    cv::Mat bgr;
    cv::cvtColor(out, bgr, cv::COLOR_RGB2BGR);
    cv::imwrite(f.file, bgr, {cv::IMWRITE_JPEG_QUALITY, f.quality});
}

// Bursts: a hand-held camera drifting (now and then panning), exposure
// breathing and sometimes stepping, about half the frames soft (shake or
// missed focus); then, seconds later, a close-up of a detail of the scene.
// Bursts are five minutes apart.
void planBursts(std::vector<Frame>& frames, const std::vector<Source>& sources, Rng& rng, int& cluster, double& clock)
{
    for (int round = 0; round < 2; ++round) {
        for (std::size_t s = 0; s < sources.size(); ++s) {
            const int count = 5 + rng.below(4);
            Frame f;
            f.library = Library::bursts;
            f.source = int(s);
            f.half = sources[s].half;
            f.frame = rng.uniform(0.86, 0.92);
            f.centreX = 0.5 + rng.uniform(-0.03, 0.03);
            f.centreY = 0.5 + rng.uniform(-0.03, 0.03);
            f.cluster = ++cluster;
            const bool panning = rng.chance(0.3);
            const double direction = rng.uniform(0.0, 2.0 * M_PI);
            const double speed = panning ? rng.uniform(0.006, 0.012) : 0.0;
            std::vector<bool> soft;
            for (int k = 0; k < count; ++k)
                soft.push_back(rng.chance(0.5));
            soft[std::size_t(rng.below(count))] = false;
            soft[std::size_t(rng.below(count))] = true;
            for (int k = 0; k < count; ++k) {
                if (k > 0) {
                    f.centreX += rng.normal(0.004) + speed * std::cos(direction);
                    f.centreY += rng.normal(0.004) + speed * std::sin(direction);
                    f.time += rng.uniform(0.3, 1.0);
                } else {
                    f.time = clock;
                }
                Frame shot = f;
                shot.ev = rng.normal(0.08) + (rng.chance(0.2) ? (rng.chance(0.5) ? 0.3 : -0.3) : 0.0);
                shot.noise = rng.uniform(1.0, 2.5);
                shot.blur = soft[std::size_t(k)] ? rng.uniform(0.5, 1.5) : 0.0;
                shot.quality = 90 + rng.below(6);
                shot.seed = rng.bits();
                frames.push_back(shot);
            }
            Frame detail = f;
            detail.cluster = ++cluster;
            detail.time = f.time + rng.uniform(2.0, 8.0);
            detail.frame = rng.uniform(0.35, 0.5);
            detail.centreX = rng.uniform(0.3, 0.7);
            detail.centreY = rng.uniform(0.3, 0.7);
            detail.ev = rng.normal(0.1);
            detail.blur = 0.0;
            detail.seed = rng.bits();
            frames.push_back(detail);
            clock = detail.time + 300.0;
        }
    }
}

// Walks: one subject after another, 2 to 12 seconds apart, each taken once
// to three times; half of the subjects are a detail of the scene before
// (the path, then the butterfly on it), the others another scene. Every
// frame is a 3:2 landscape. Walks are ten minutes apart.
void planWalks(std::vector<Frame>& frames, const std::vector<Source>& sources, Rng& rng, int& cluster, double& clock)
{
    for (int walk = 0; walk < 16; ++walk) {
        const int half = walk % 2;
        std::vector<int> pool;
        for (std::size_t s = 0; s < sources.size(); ++s)
            if (sources[s].half == half)
                pool.push_back(int(s));
        double time = clock;
        int source = pool[std::size_t(rng.below(int(pool.size())))];
        for (int subject = 0; subject < 12; ++subject) {
            Frame f;
            f.library = Library::walks;
            f.half = half;
            f.aspect = 1.5;
            f.cluster = ++cluster;
            if (subject > 0 && rng.chance(0.5)) {
                f.source = source;
                f.frame = rng.uniform(0.3, 0.5);
                f.centreX = rng.uniform(0.25, 0.75);
                f.centreY = rng.uniform(0.3, 0.7);
            } else {
                int next = source;
                while (next == source && pool.size() > 1)
                    next = pool[std::size_t(rng.below(int(pool.size())))];
                source = next;
                f.source = source;
                f.frame = rng.uniform(0.85, 0.95);
                f.centreX = 0.5 + rng.uniform(-0.04, 0.04);
                f.centreY = 0.5 + rng.uniform(-0.04, 0.04);
            }
            const int takes = 1 + rng.below(3);
            for (int k = 0; k < takes; ++k) {
                time += k == 0 ? (subject == 0 ? 0.0 : rng.uniform(2.0, 12.0)) : rng.uniform(1.0, 2.0);
                Frame shot = f;
                shot.time = time;
                shot.centreX += rng.normal(0.006);
                shot.centreY += rng.normal(0.006);
                shot.ev = rng.normal(0.1);
                shot.noise = rng.uniform(1.0, 2.5);
                shot.quality = 90 + rng.below(6);
                shot.seed = rng.bits();
                frames.push_back(shot);
            }
        }
        clock = time + 600.0;
    }
}

struct Analysed {
    kit::AssetRef asset;
    std::shared_ptr<const kit::ImageInfo> info;
};

void parallelFor(std::size_t count, int threads, const std::function<void(std::size_t)>& work)
{
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> pool;
    for (int t = 0; t < std::max(1, threads); ++t)
        pool.emplace_back([&] {
            for (std::size_t i = next++; i < count; i = next++)
                work(i);
            imageio::releaseThreadResources();
        });
    for (auto& t : pool)
        t.join();
}

struct PairCounts {
    long predicted = 0, truePositive = 0, truth = 0;
    double precision() const { return predicted ? double(truePositive) / double(predicted) : 1.0; }
    double recall() const { return truth ? double(truePositive) / double(truth) : 1.0; }
};

struct Evaluation {
    PairCounts pairs;
    int stacksWithBoth = 0, sharpPicks = 0;         // stacks the kit built
    int burstsWithBoth = 0, sharpBurstPicks = 0;    // each true burst on its own
    int splitBursts = 0, bursts = 0, mixedStacks = 0, stacks = 0;
    std::vector<std::string> mistakes;
};

Evaluation evaluate(const std::vector<Frame>& frames, const std::vector<std::size_t>& chosen,
                    const std::map<const kit::DedupableAsset*, std::size_t>& indexOf, const kit::AssetList& assets)
{
    Evaluation e;
    kit::AssetList list;
    std::map<int, kit::AssetList> byCluster;
    for (std::size_t i : chosen) {
        list.push_back(assets[i]);
        byCluster[frames[i].cluster].push_back(assets[i]);
    }
    auto frameOf = [&](const kit::AssetRef& a) -> const Frame& { return frames[indexOf.at(a.get())]; };
    for (auto& [cluster, members] : byCluster) {
        const long n = long(members.size());
        e.pairs.truth += n * (n - 1) / 2;
    }
    std::map<int, int> stacksOfCluster;
    const auto groups = kit::AssetCulling::buildStacks(list, kit::StackingParameters::defaults());
    for (const auto& g : groups) {
        std::set<int> clusters;
        for (const auto& a : g)
            clusters.insert(frameOf(a).cluster);
        for (int c : clusters)
            ++stacksOfCluster[c];
        if (g.size() < 2)
            continue;
        ++e.stacks;
        if (clusters.size() > 1) {
            ++e.mixedStacks;
            std::string line = "mixed stack:";
            for (const auto& a : g)
                line += " " + fs::path(a->uri()).filename().string();
            e.mistakes.push_back(line);
        }
        for (std::size_t i = 0; i < g.size(); ++i)
            for (std::size_t j = i + 1; j < g.size(); ++j) {
                ++e.pairs.predicted;
                e.pairs.truePositive += frameOf(g[i]).cluster == frameOf(g[j]).cluster;
            }
        const bool anySharp = std::any_of(g.begin(), g.end(), [&](const auto& a) { return frameOf(a).blur == 0.0; });
        const bool anySoft = std::any_of(g.begin(), g.end(), [&](const auto& a) { return frameOf(a).blur > 0.0; });
        if (anySharp && anySoft) {
            ++e.stacksWithBoth;
            const auto keeper = kit::AssetCulling::pickKeeper(g);
            if (frameOf(keeper).blur == 0.0) {
                ++e.sharpPicks;
            } else {
                char buf[96];
                std::snprintf(buf, sizeof buf, "soft keeper (blur %.2f) of", frameOf(keeper).blur);
                std::string line = buf;
                for (const auto& a : g) {
                    std::snprintf(buf, sizeof buf, " %s[%.2f %.3f]", fs::path(a->uri()).filename().string().c_str(),
                                  frameOf(a).blur, a->imageInfo() && a->imageInfo()->aestheticsScore ? *a->imageInfo()->aestheticsScore : NAN);
                    line += buf;
                }
                e.mistakes.push_back(line);
            }
        }
    }
    for (auto& [cluster, members] : byCluster) {
        if (members.size() < 2)
            continue;
        ++e.bursts;
        e.splitBursts += stacksOfCluster[cluster] > 1;
        const bool anySharp = std::any_of(members.begin(), members.end(), [&](const auto& a) { return frameOf(a).blur == 0.0; });
        const bool anySoft = std::any_of(members.begin(), members.end(), [&](const auto& a) { return frameOf(a).blur > 0.0; });
        if (anySharp && anySoft) {
            ++e.burstsWithBoth;
            e.sharpBurstPicks += frameOf(kit::AssetCulling::pickKeeper(members)).blur == 0.0;
        }
    }
    return e;
}

} // namespace

int runStackReport(const StackReportOptions& options)
{
    imageio::startLibraries();
    std::vector<Source> sources;
    for (const std::string& path : options.photos) {
        cv::Mat bgr = cv::imread(path, cv::IMREAD_COLOR);
        if (bgr.empty() || std::max(bgr.cols, bgr.rows) < kMinimumSourceSide)
            continue;
        Source s;
        s.path = path;
        cv::cvtColor(bgr, s.rgb, cv::COLOR_BGR2RGB);
        const int cap = int(kMaximumFrameSide / 0.85);
        if (std::max(s.rgb.cols, s.rgb.rows) > cap) {
            const double k = double(cap) / std::max(s.rgb.cols, s.rgb.rows);
            cv::resize(s.rgb, s.rgb, cv::Size(int(s.rgb.cols * k), int(s.rgb.rows * k)), 0, 0, cv::INTER_AREA);
        }
        sources.push_back(std::move(s));
    }
    if (sources.size() < 8) {
        std::fprintf(stderr, "too few large photographs (%zu) for the stacking report\n", sources.size());
        return 1;
    }
    {
        std::vector<std::size_t> order(sources.size());
        for (std::size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::mt19937_64 engine(options.seed);
        std::shuffle(order.begin(), order.end(), engine);
        for (std::size_t k = 0; k < order.size(); ++k)
            sources[order[k]].half = int(k % 2);
    }

    Rng rng(options.seed ^ 0x5eedULL);
    std::vector<Frame> frames;
    int cluster = 0;
    double clock = 1.7e9;
    planBursts(frames, sources, rng, cluster, clock);
    planWalks(frames, sources, rng, cluster, clock);
    fs::create_directories(options.folder);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        char name[48];
        std::snprintf(name, sizeof name, "%s_%04zu.jpg", frames[i].library == Library::bursts ? "burst" : "walk", i);
        frames[i].file = (fs::path(options.folder) / name).string();
    }
    const fs::path marker = fs::path(options.folder) / ".complete";
    if (!fs::exists(marker)) {
        std::fprintf(stderr, "writing %zu fixture frames to %s...\n", frames.size(), options.folder.c_str());
        parallelFor(frames.size(), options.threads, [&](std::size_t i) { renderFrame(sources[std::size_t(frames[i].source)], frames[i]); });
        std::FILE* f = std::fopen(marker.c_str(), "w");
        if (f)
            std::fclose(f);
    }

    std::fprintf(stderr, "analysing %zu frames...\n", frames.size());
    const kit::PelloquintarAnalyzer analyzer;
    kit::AssetList assets(frames.size());
    std::atomic<int> failed{0};
    parallelFor(frames.size(), options.threads, [&](std::size_t i) {
        kit::PlainAsset::Fields fields;
        fields.uri = frames[i].file;
        fields.creationDate = kit::Date{frames[i].time};
        try {
            const auto properties = imageio::readImageProperties(frames[i].file);
            fields.pixelSize = kit::PixelSize{double(properties.uprightWidth()), double(properties.uprightHeight())};
            fields.imageInfo = std::make_shared<const kit::ImageInfo>(
                analyzer.analyze(imageio::decodeImage(frames[i].file, 512, properties), nullptr));
        } catch (const std::exception& error) {
            ++failed;
            std::fprintf(stderr, "%s: %s\n", frames[i].file.c_str(), error.what());
        }
        assets[i] = kit::PlainAsset::make(std::move(fields));
    });
    std::map<const kit::DedupableAsset*, std::size_t> indexOf;
    for (std::size_t i = 0; i < assets.size(); ++i)
        indexOf[assets[i].get()] = i;

    std::printf("Stacking and keeper report, feature print revision %lld\n", static_cast<long long>(vision::kFeaturePrintRevision));
    std::printf("%zu source photographs of %d px or more (halves %d/%d), %zu frames%s\n", sources.size(), kMinimumSourceSide,
                int(std::count_if(sources.begin(), sources.end(), [](const Source& s) { return s.half == 0; })),
                int(std::count_if(sources.begin(), sources.end(), [](const Source& s) { return s.half == 1; })), frames.size(),
                failed ? " (some could not be analysed)" : "");
    bool ok = true;
    auto select = [&](Library library, int half) {
        std::vector<std::size_t> chosen;
        for (std::size_t i = 0; i < frames.size(); ++i)
            if (frames[i].library == library && (half < 0 || frames[i].half == half))
                chosen.push_back(i);
        return chosen;
    };
    std::vector<std::string> mistakes;
    for (int half : {0, 1, -1}) {
        const Evaluation b = evaluate(frames, select(Library::bursts, half), indexOf, assets);
        const Evaluation w = evaluate(frames, select(Library::walks, half), indexOf, assets);
        const double pick = b.stacksWithBoth ? double(b.sharpPicks) / b.stacksWithBoth : 1.0;
        const double burstPick = b.burstsWithBoth ? double(b.sharpBurstPicks) / b.burstsWithBoth : 1.0;
        std::printf("\n%s:\n", half == 0 ? "Sources of half 0 (tuned on)" : half == 1 ? "Sources of half 1 (held out)" : "All sources");
        std::printf("  bursts: %d bursts, %d stacks (%d mixing subjects), %d bursts split\n", b.bursts, b.stacks,
                    b.mixedStacks, b.splitBursts);
        std::printf("    sharp keeper in stacks holding sharp and soft frames: %d of %d = %5.1f%%  (target >= 95%%)  %s\n",
                    b.sharpPicks, b.stacksWithBoth, 100.0 * pick, pick >= 0.95 ? "ok" : "FAILS");
        std::printf("    sharp keeper of each whole burst:                      %d of %d = %5.1f%%\n", b.sharpBurstPicks,
                    b.burstsWithBoth, 100.0 * burstPick);
        std::printf("    pairwise precision %.4f (target >= 0.99)  %s   recall %.4f\n", b.pairs.precision(),
                    b.pairs.precision() >= 0.99 ? "ok" : "FAILS", b.pairs.recall());
        std::printf("  walks: %zu frames, %d stacks (%d mixing subjects)\n", select(Library::walks, half).size(), w.stacks,
                    w.mixedStacks);
        std::printf("    pairwise precision %.4f (target >= 0.97)  %s   recall %.4f\n", w.pairs.precision(),
                    w.pairs.precision() >= 0.97 ? "ok" : "FAILS", w.pairs.recall());
        if (half == 1)
            ok = pick >= 0.95 && b.pairs.precision() >= 0.99 && w.pairs.precision() >= 0.97;
        if (half < 0) {
            mistakes = b.mistakes;
            mistakes.insert(mistakes.end(), w.mistakes.begin(), w.mistakes.end());
        }
    }
    if (options.listMistakes)
        for (const auto& m : mistakes)
            std::printf("  %s\n", m.c_str());
    std::printf("\n%s\n", ok ? "held-out stacking targets: all met" : "held-out stacking targets: NOT all met");
    return ok ? 0 : 2;
}

} // namespace pq::calibrate
