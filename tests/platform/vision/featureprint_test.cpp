#include "platform/vision/featureprint.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <numbers>
#include <vector>

#include "platform/vision/featureprint_descriptor.h"
#include "platform/vision/featureprint_model.h"

namespace pq::vision {
namespace {

// A small deterministic generator, so the images are the same everywhere.
class Lcg {
public:
    explicit Lcg(std::uint32_t seed) : m_state(seed * 2654435761u + 1u) {}
    double next() {
        m_state = m_state * 1664525u + 1013904223u;
        return double(m_state >> 8) / double(1u << 24);
    }
    double in(double lo, double hi) { return lo + (hi - lo) * next(); }

private:
    std::uint32_t m_state;
};

// A made-up scene: a sky-to-ground gradient, coloured blobs and striped
// patches. It is a function of scene coordinates, so that `offsetX/Y` frame
// the same scene shifted, `gain` brightens it and `zoom` magnifies it about
// the frame's centre.
Bitmap makeScene(int width, int height, std::uint32_t seed, int offsetX = 0, int offsetY = 0, double gain = 1.0,
                 double zoom = 1.0) {
    Lcg rng(seed);
    struct Blob { double x, y, r, c[3]; };
    struct Stripes { double x, y, r, angle, period, c[3]; };
    const double top[3] = {rng.in(60, 200), rng.in(60, 200), rng.in(60, 200)};
    const double bottom[3] = {rng.in(20, 160), rng.in(20, 160), rng.in(20, 160)};
    std::vector<Blob> blobs(6);
    for (auto& b : blobs) b = {rng.in(0, width), rng.in(0, height), rng.in(20, 90), {rng.in(0, 255), rng.in(0, 255), rng.in(0, 255)}};
    std::vector<Stripes> stripes(4);
    for (auto& s : stripes)
        s = {rng.in(0, width), rng.in(0, height), rng.in(40, 120), rng.in(0, std::numbers::pi), rng.in(5, 24),
             {rng.in(0, 255), rng.in(0, 255), rng.in(0, 255)}};

    Bitmap image;
    image.width = width;
    image.height = height;
    image.rgb.resize(std::size_t(width) * height * 3);
    for (int py = 0; py < height; ++py) {
        for (int px = 0; px < width; ++px) {
            const double x = width / 2.0 + (px - width / 2.0) / zoom + offsetX;
            const double y = height / 2.0 + (py - height / 2.0) / zoom + offsetY;
            const double t = std::clamp(y / height, 0.0, 1.0);
            double c[3];
            for (int k = 0; k < 3; ++k) c[k] = top[k] * (1 - t) + bottom[k] * t;
            for (const auto& b : blobs) {
                const double d2 = ((x - b.x) * (x - b.x) + (y - b.y) * (y - b.y)) / (b.r * b.r);
                const double a = std::exp(-d2 * d2);
                for (int k = 0; k < 3; ++k) c[k] = c[k] * (1 - a) + b.c[k] * a;
            }
            for (const auto& s : stripes) {
                if (std::abs(x - s.x) > s.r || std::abs(y - s.y) > s.r) continue;
                const double u = (x * std::cos(s.angle) + y * std::sin(s.angle)) / s.period;
                const double a = 0.5 + 0.5 * std::sin(2 * std::numbers::pi * u);
                for (int k = 0; k < 3; ++k) c[k] = c[k] * (1 - 0.8 * a) + s.c[k] * 0.8 * a;
            }
            for (int k = 0; k < 3; ++k)
                image.rgb[(std::size_t(py) * width + px) * 3 + k] = std::uint8_t(std::clamp(std::lround(c[k] * gain), 0L, 255L));
        }
    }
    return image;
}

Bitmap filled(int width, int height, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    Bitmap image;
    image.width = width;
    image.height = height;
    for (int i = 0; i < width * height; ++i) image.rgb.insert(image.rgb.end(), {r, g, b});
    return image;
}

double distance(const std::vector<float>& a, const std::vector<float>& b) {
    double sum = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const double d = double(b[i] - a[i]);
        sum += d * d;
    }
    return std::sqrt(sum);
}

double length(const std::vector<float>& v) { return distance(v, std::vector<float>(v.size(), 0.0f)); }

std::uint64_t fnv1a(std::span<const std::uint8_t> bytes) {
    std::uint64_t h = 14695981039346656037ull;
    for (std::uint8_t b : bytes) {
        h ^= b;
        h *= 1099511628211ull;
    }
    return h;
}

TEST(FeaturePrintTest, ImagesWithoutContentHaveNoPrint) {
    Bitmap nearlyBlack = filled(64, 48, 0, 0, 0);
    for (std::size_t i = 0; i < nearlyBlack.rgb.size(); i += 7) nearlyBlack.rgb[i] = 1; // below any visible detail
    Bitmap shortBuffer = makeScene(32, 32, 1);
    shortBuffer.rgb.resize(shortBuffer.rgb.size() - 1);
    const struct {
        const char* name;
        Bitmap image;
    } cases[] = {
        {"empty", Bitmap{}},
        {"no height", Bitmap{10, 0, {}, std::nullopt}},
        {"negative size", Bitmap{-4, -4, {}, std::nullopt}},
        {"buffer too short", shortBuffer},
        {"black", filled(512, 384, 0, 0, 0)},
        {"white", filled(384, 512, 255, 255, 255)},
        {"grey", filled(512, 512, 128, 128, 128)},
        {"saturated red", filled(300, 200, 255, 0, 0)},
        {"single pixel", filled(1, 1, 200, 30, 90)},
        {"nearly black", nearlyBlack},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(computeFeaturePrint(c.image).has_value());
        EXPECT_FALSE(computeFeatureDescriptor(c.image).has_value());
    }
}

TEST(FeaturePrintTest, PrintsAreFiniteCentredAndOfTheModelsLength) {
    const auto& model = featurePrintModel();
    ASSERT_TRUE(model.has_value());
    Bitmap checker{2, 2, {0, 0, 0, 255, 255, 255, 255, 255, 255, 0, 0, 0}, std::nullopt};
    Bitmap halves = filled(200, 100, 10, 10, 10);
    for (int y = 0; y < 100; ++y)
        for (int x = 100; x < 200; ++x)
            for (int k = 0; k < 3; ++k) halves.rgb[(std::size_t(y) * 200 + x) * 3 + k] = 240;
    const struct {
        const char* name;
        Bitmap image;
    } cases[] = {
        {"landscape scene", makeScene(512, 384, 1)},
        {"portrait scene", makeScene(384, 512, 2)},
        {"tiny checkerboard", checker},
        {"thin strip", makeScene(1000, 3, 3)},
        {"two flat halves", halves},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto print = computeFeaturePrint(c.image);
        ASSERT_TRUE(print.has_value());
        ASSERT_EQ(print->size(), kFeaturePrintDimensions);
        EXPECT_TRUE(std::all_of(print->begin(), print->end(), [](float v) { return std::isfinite(v); }));
        // Of the model's length once the shrinking along its directions is undone.
        std::vector<double> unit(print->begin(), print->end());
        for (double& v : unit) v /= model->scale;
        for (std::size_t k = 0; k < model->factors.size(); ++k) {
            const float* u = model->directions.data() + k * kFeaturePrintDimensions;
            double along = 0.0;
            for (std::size_t i = 0; i < unit.size(); ++i) along += u[i] * unit[i];
            for (std::size_t i = 0; i < unit.size(); ++i) unit[i] += (1.0 / model->factors[k] - 1.0) * along * u[i];
        }
        double sum = 0.0;
        for (double v : unit) sum += v * v;
        EXPECT_NEAR(std::sqrt(sum), 1.0, 1e-4);
        EXPECT_LE(length(*print), model->scale * (1.0 + 1e-5));
    }
}

TEST(FeaturePrintTest, SameImageGivesTheSamePrintOnAnyThread) {
    const Bitmap image = makeScene(512, 341, 7);
    const auto first = computeFeaturePrint(image);
    ASSERT_TRUE(first.has_value());
    std::vector<std::future<std::optional<std::vector<float>>>> runs;
    for (int i = 0; i < 4; ++i) runs.push_back(std::async(std::launch::async, [&] { return computeFeaturePrint(image); }));
    for (auto& run : runs) {
        const auto again = run.get();
        ASSERT_TRUE(again.has_value());
        EXPECT_EQ(*again, *first);
    }
}

TEST(FeaturePrintTest, ShiftedBrighterCopyIsFarCloserThanAnotherScene) {
    const Bitmap original = makeScene(512, 384, 11);
    const Bitmap retake = makeScene(512, 384, 11, 8, -6, 1.15); // 1.5 % drift, 0.2 stop brighter
    const Bitmap other = makeScene(512, 384, 12);
    const auto a = computeFeaturePrint(original);
    const auto b = computeFeaturePrint(retake);
    const auto c = computeFeaturePrint(other);
    ASSERT_TRUE(a && b && c);
    const double near = distance(*a, *b);
    const double far = distance(*a, *c);
    EXPECT_LT(near, 0.4);   // a burst continuation
    EXPECT_GT(far, 1.25);   // a scene change
    EXPECT_GT(far, 4 * near);
    EXPECT_EQ(distance(*a, *b), distance(*b, *a));
}

// A hand-held burst pans and the camera meters again: its last frame, 7 %
// of the frame away and a stop darker, stays within the stacking's reach of
// the first (0.64 beside a frame within 0.40), while a close-up of the scene
// is beyond the head's threshold (0.56).
TEST(FeaturePrintTest, PannedFrameAStopDarkerStaysWithinReachAndACloseUpDoesNot) {
    for (std::uint32_t seed : {21u, 22u, 23u}) {
        SCOPED_TRACE(seed);
        const auto first = computeFeaturePrint(makeScene(512, 341, seed));
        const auto before = computeFeaturePrint(makeScene(512, 341, seed, 30, 6, 0.74));
        const auto last = computeFeaturePrint(makeScene(512, 341, seed, 36, 7, 0.73));
        const auto closeUp = computeFeaturePrint(makeScene(512, 341, seed, 0, 0, 1.0, 2.5));
        ASSERT_TRUE(first && before && last && closeUp);
        EXPECT_LE(distance(*first, *last), 0.64);
        EXPECT_LE(distance(*before, *last), 0.40);
        EXPECT_GT(distance(*first, *closeUp), 0.56);
    }
}

// Opaque discs of every size dropped on a scene larger than the frame, the
// small far more often than the large ("dead leaves"): statistically the
// same at every magnification, so the scale of a close-up's detail does not
// tell it from the whole; only what it shows does.
Bitmap makeLeaves(int width, int height, std::uint32_t seed, int offsetX = 0, int offsetY = 0, double zoom = 1.0) {
    Lcg rng(seed);
    struct Disc { double x, y, r; std::uint8_t c[3]; };
    constexpr double rMin = 2.0, rMax = 160.0;
    std::vector<Disc> discs(12000);
    for (auto& d : discs) {
        // Sizes drawn with density r^-3.
        const double u = rng.next();
        const double r = 1.0 / std::sqrt(1.0 / (rMin * rMin) - u * (1.0 / (rMin * rMin) - 1.0 / (rMax * rMax)));
        d = {rng.in(-0.3 * width, 1.3 * width), rng.in(-0.3 * height, 1.3 * height), r,
             {std::uint8_t(rng.in(0, 255)), std::uint8_t(rng.in(0, 255)), std::uint8_t(rng.in(0, 255))}};
    }
    // The discs touching each 32-pixel cell of the scene, the last dropped first.
    constexpr int kCell = 32;
    const int x0 = int(-0.3 * width) - kCell, y0 = int(-0.3 * height) - kCell;
    const int columns = int(1.6 * width) / kCell + 3, rows = int(1.6 * height) / kCell + 3;
    std::vector<std::vector<int>> cells(std::size_t(columns) * rows);
    for (int i = int(discs.size()) - 1; i >= 0; --i) {
        const Disc& d = discs[i];
        for (int cy = std::max(0, int((d.y - d.r - y0) / kCell)); cy <= std::min(rows - 1, int((d.y + d.r - y0) / kCell)); ++cy)
            for (int cx = std::max(0, int((d.x - d.r - x0) / kCell)); cx <= std::min(columns - 1, int((d.x + d.r - x0) / kCell)); ++cx)
                cells[std::size_t(cy) * columns + cx].push_back(i);
    }
    Bitmap image;
    image.width = width;
    image.height = height;
    image.rgb.assign(std::size_t(width) * height * 3, 128);
    for (int py = 0; py < height; ++py) {
        for (int px = 0; px < width; ++px) {
            const double x = width / 2.0 + (px - width / 2.0) / zoom + offsetX;
            const double y = height / 2.0 + (py - height / 2.0) / zoom + offsetY;
            const int cx = std::clamp(int((x - x0) / kCell), 0, columns - 1), cy = std::clamp(int((y - y0) / kCell), 0, rows - 1);
            for (int i : cells[std::size_t(cy) * columns + cx]) {
                const Disc& d = discs[i];
                if ((x - d.x) * (x - d.x) + (y - d.y) * (y - d.y) > d.r * d.r) continue;
                std::copy(d.c, d.c + 3, image.rgb.begin() + (std::size_t(py) * width + px) * 3);
                break;
            }
        }
    }
    return image;
}

// A burst pans 11 % over the leaves and stays within the stacking's reach
// (0.64 beside a frame within 0.40); a close-up of them, whose detail looks
// like the whole's, must still fall beyond that reach, or it joins the burst
// it follows.
TEST(FeaturePrintTest, CloseUpOfLeavesOfEverySizeIsBeyondTheBurstsReach) {
    for (std::uint32_t seed : {31u, 32u, 33u}) {
        SCOPED_TRACE(seed);
        const auto first = computeFeaturePrint(makeLeaves(512, 341, seed));
        const auto panned = computeFeaturePrint(makeLeaves(512, 341, seed, 56, 24));
        const auto closeUp = computeFeaturePrint(makeLeaves(512, 341, seed, 0, 0, 2.5));
        ASSERT_TRUE(first && panned && closeUp);
        EXPECT_LE(distance(*first, *panned), 0.64);
        EXPECT_GT(distance(*first, *closeUp), 0.64);
    }
}

// The model file is fitted by pelloquintar-calibrate; a new fit, or a new
// revision of the analysis, must update these pins (and the golden print) on
// purpose.
TEST(FeaturePrintModelTest, EmbeddedModelIsPinned) {
    const auto bytes = featurePrintModelBytes();
    EXPECT_EQ(bytes.size(), 16u + 4u * kFeaturePrintDimensions + 4u + 8u * 4u * (kFeaturePrintDimensions + 1));
    EXPECT_EQ(fnv1a(bytes), 0x5f0f89adb5bb7814ull);
    const auto& model = featurePrintModel();
    ASSERT_TRUE(model.has_value());
    EXPECT_EQ(model->revision, kFeaturePrintRevision);
    EXPECT_EQ(model->mean.size(), kFeaturePrintDimensions);
    EXPECT_EQ(model->factors.size(), 8u);
    EXPECT_EQ(model->directions.size(), 8u * kFeaturePrintDimensions);
    EXPECT_FLOAT_EQ(model->scale, 1.2491475f);
}

TEST(FeaturePrintModelTest, FileFormRoundTripsAndRejectsDamage) {
    const auto bytes = featurePrintModelBytes();
    const auto parsed = parseFeaturePrintModel(bytes);
    ASSERT_TRUE(parsed.has_value());
    const auto written = serializeFeaturePrintModel(*parsed);
    EXPECT_TRUE(std::equal(written.begin(), written.end(), bytes.begin(), bytes.end()));

    const std::vector<std::uint8_t> good(bytes.begin(), bytes.end());
    auto damaged = [&](auto&& change) {
        auto copy = good;
        change(copy);
        return parseFeaturePrintModel(copy);
    };
    auto putFloat = [](std::vector<std::uint8_t>& b, std::size_t at, float v) {
        const auto u = std::bit_cast<std::uint32_t>(v);
        for (int i = 0; i < 4; ++i) b[at + i] = std::uint8_t(u >> (8 * i));
    };
    EXPECT_FALSE(parseFeaturePrintModel({}).has_value());
    EXPECT_FALSE(damaged([](auto& b) { b[0] = 'X'; }));
    EXPECT_FALSE(damaged([](auto& b) { b.pop_back(); }));
    EXPECT_FALSE(damaged([](auto& b) { b.insert(b.end(), {0, 0, 0, 0}); }));
    EXPECT_FALSE(damaged([](auto& b) { b[8] ^= 1; })); // dimensions no longer match the length
    EXPECT_FALSE(damaged([&](auto& b) { putFloat(b, 12, 0.0f); }));
    EXPECT_FALSE(damaged([&](auto& b) { putFloat(b, 12, std::nanf("")); }));
    EXPECT_FALSE(damaged([&](auto& b) { putFloat(b, 16 + 4 * 100, INFINITY); }));

    // The directions' section: its count must match what follows, a factor
    // must lie in (0, 1] and a direction must be finite.
    const std::size_t section = 16 + 4 * kFeaturePrintDimensions;
    ASSERT_GT(good.size(), section);
    EXPECT_FALSE(damaged([&](auto& b) { b[section] ^= 1; }));
    EXPECT_FALSE(damaged([&](auto& b) { b.resize(section + 2); }));
    EXPECT_FALSE(damaged([&](auto& b) { putFloat(b, section + 4, 0.0f); }));
    EXPECT_FALSE(damaged([&](auto& b) { putFloat(b, section + 4, 1.5f); }));
    EXPECT_FALSE(damaged([&](auto& b) { putFloat(b, b.size() - 4, std::nanf("")); }));
    // Without the section the model is whole: it shrinks nothing.
    const auto plain = damaged([&](auto& b) { b.resize(section); });
    ASSERT_TRUE(plain.has_value());
    EXPECT_TRUE(plain->factors.empty() && plain->directions.empty());
}

TEST(FeaturePrintModelTest, FinishingCentresAndScales) {
    const std::vector<float> mean = {0.5f, 0.5f, 0.5f};
    const auto print = finishFeatureDescriptor(std::vector<float>{0.5f, 1.5f, 0.5f}, mean, 2.0f);
    ASSERT_TRUE(print.has_value());
    EXPECT_EQ(*print, (std::vector<float>{0.0f, 2.0f, 0.0f}));
    // Nothing is left once the mean is taken away, or the sizes disagree.
    EXPECT_FALSE(finishFeatureDescriptor(mean, mean, 2.0f).has_value());
    EXPECT_FALSE(finishFeatureDescriptor(std::vector<float>{1.0f, 2.0f}, mean, 2.0f).has_value());
    EXPECT_FALSE(finishFeatureDescriptor({}, {}, 2.0f).has_value());
}

TEST(FeaturePrintModelTest, FinishingShrinksAlongTheDirections) {
    const std::vector<float> mean = {0.0f, 0.0f, 0.0f};
    const std::vector<float> descriptor = {3.0f, 0.0f, 4.0f}; // unit: 0.6, 0, 0.8
    const float r = std::sqrt(0.5f);
    // Two orthonormal directions: x keeps half its share, the y-z diagonal a quarter.
    const std::vector<float> directions = {1.0f, 0.0f, 0.0f, 0.0f, r, r};
    const std::vector<float> factors = {0.5f, 0.25f};
    const auto print = finishFeatureDescriptor(descriptor, mean, 2.0f, directions, factors);
    ASSERT_TRUE(print.has_value());
    // x: 0.6 halved. Along the diagonal (0.4, 0.4) of which a quarter
    // stays, across it (-0.4, 0.4) untouched.
    EXPECT_NEAR((*print)[0], 2.0f * 0.3f, 1e-6);
    EXPECT_NEAR((*print)[1], 2.0f * -0.3f, 1e-6);
    EXPECT_NEAR((*print)[2], 2.0f * 0.5f, 1e-6);
    // Directions that do not fit the descriptor give no print.
    EXPECT_FALSE(finishFeatureDescriptor(descriptor, mean, 2.0f, std::vector<float>{1.0f, 0.0f}, std::vector<float>{0.5f})
                     .has_value());
}

// The print of a generated scene, stored when the model was fitted; any
// change to the descriptor or the model shows here. Set PQ_UPDATE_GOLDEN=1 to
// rewrite the file after a deliberate change.
TEST(FeaturePrintTest, GoldenPrintOfAGeneratedScene) {
    const auto print = computeFeaturePrint(makeScene(512, 384, 2024));
    ASSERT_TRUE(print.has_value());
    const std::filesystem::path path = std::filesystem::path(PQ_TEST_DATA_DIR) / "vision" / "featureprint_golden.bin";
    if (const char* update = std::getenv("PQ_UPDATE_GOLDEN"); update && std::string(update) == "1") {
        std::ofstream out(path, std::ios::binary);
        for (float v : *print) {
            const auto u = std::bit_cast<std::uint32_t>(v);
            for (int i = 0; i < 4; ++i) out.put(char(u >> (8 * i)));
        }
        // Only when asked to rewrite the golden file (PQ_UPDATE_GOLDEN=1):
        // there is nothing to compare against then.
        GTEST_SKIP() << "wrote " << path;
    }
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in) << path;
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ASSERT_EQ(bytes.size(), 4 * kFeaturePrintDimensions);
    std::vector<float> golden(kFeaturePrintDimensions);
    for (std::size_t i = 0; i < golden.size(); ++i) {
        const std::uint32_t u = std::uint32_t(bytes[4 * i]) | std::uint32_t(bytes[4 * i + 1]) << 8 |
                                std::uint32_t(bytes[4 * i + 2]) << 16 | std::uint32_t(bytes[4 * i + 3]) << 24;
        golden[i] = std::bit_cast<float>(u);
    }
    // Vector units may round differently from one processor to the next.
    for (std::size_t i = 0; i < golden.size(); ++i) EXPECT_NEAR((*print)[i], golden[i], 1e-4) << "component " << i;
    EXPECT_LT(distance(*print, golden), 1e-3);
}

} // namespace
} // namespace pq::vision
