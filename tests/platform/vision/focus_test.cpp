// The aesthetics score and the keeper it drives see the focus of a photo at
// its full size: burst frames written as camera JPEGs, decoded as the
// application decodes them for analysis.
#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "kit/analyzer.h"
#include "kit/assetculling.h"
#include "kit/plainasset.h"
#include "platform/imageio/imagedecoder.h"
#include "platform/vision/focus.h"
#include "platform/vision/support/analysisimages.h"

namespace pq::vision {
namespace {

namespace fs = std::filesystem;

// A scene with detail down to single pixels: shapes with crisp edges over
// fine texture, 2640 x 1760.
cv::Mat detailedScene(unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> level(0, 255);
    cv::Mat texture(1760, 2640, CV_32FC3);
    cv::randn(texture, cv::Scalar::all(0.0), cv::Scalar::all(28.0));
    cv::GaussianBlur(texture, texture, cv::Size(), 0.7);
    cv::Mat scene(texture.size(), CV_8UC3, cv::Scalar(110, 130, 120));
    for (int i = 0; i < 400; ++i) {
        const cv::Scalar colour(level(rng), level(rng), level(rng));
        const cv::Point centre(int(rng() % 2640), int(rng() % 1760));
        const int size = 8 + int(rng() % 120);
        if (i % 2)
            cv::circle(scene, centre, size, colour, cv::FILLED, cv::LINE_AA);
        else
            cv::rectangle(scene, cv::Rect(centre, cv::Size(size, size * 2 / 3)), colour, cv::FILLED);
    }
    cv::Mat light;
    scene.convertTo(light, CV_32FC3);
    light += texture;
    light.convertTo(scene, CV_8UC3);
    return scene;
}

struct Take {
    int dx, dy;   // hand-held drift, pixels
    double blur;  // Gaussian sigma at full size
    double gain;  // exposure
    double noise = 2.0;  // sensor noise sigma, 8-bit levels
    // Spread of the noise's grain, pixels: a camera's demosaicing spreads
    // each pixel's noise over its neighbours, so a JPEG keeps most of it.
    // 0 draws it pixel by pixel and apart in each channel.
    double grain = 0.0;
};

// How a take's file is written.
struct Saving {
    cv::Size size{2400, 1600}; // the frame, cut from the scene
    int longSide = 0;          // shrunk to this long side afterwards; 0 keeps the size
    bool progressive = false;
    int quality = 92;
};

double aesthetics(const kit::AssetRef& asset)
{
    const auto info = asset->imageInfo();
    return info && info->aestheticsScore ? *info->aestheticsScore : NAN;
}

class BurstFocus : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_folder = fs::temp_directory_path() / ("pq-focus-" + std::to_string(::getpid()));
        fs::create_directories(m_folder);
    }
    void TearDown() override { fs::remove_all(m_folder); }

    // The take as a camera writes it (2400 x 1600 unless told otherwise),
    // sensor noise after the lens' blur, a JPEG at quality 92; baseline
    // unless told otherwise.
    std::string write(const cv::Mat& scene, const Take& take, int index, const Saving& saving = {})
    {
        cv::Mat frame = scene(cv::Rect(120 + take.dx, 80 + take.dy, saving.size.width, saving.size.height)).clone();
        cv::Mat light;
        frame.convertTo(light, CV_32FC3, take.gain);
        if (take.blur > 0.0)
            cv::GaussianBlur(light, light, cv::Size(), take.blur);
        if (take.grain > 0.0) {
            // Luminance grain, scaled back to the sigma asked for after its
            // spreading.
            cv::Mat grain(light.size(), CV_32F);
            cv::randn(grain, 0.0, 1.0);
            cv::GaussianBlur(grain, grain, cv::Size(), take.grain);
            cv::Scalar mean, spread;
            cv::meanStdDev(grain, mean, spread);
            grain *= take.noise / spread[0];
            cv::Mat channels[] = {grain, grain, grain};
            cv::Mat noise;
            cv::merge(channels, 3, noise);
            light += noise;
        } else {
            cv::Mat noise(light.size(), CV_32FC3);
            cv::randn(noise, cv::Scalar::all(0.0), cv::Scalar::all(take.noise));
            light += noise;
        }
        light.convertTo(frame, CV_8UC3);
        if (saving.longSide > 0) {
            const double k = double(saving.longSide) / std::max(frame.cols, frame.rows);
            cv::resize(frame, frame, cv::Size(), k, k, cv::INTER_AREA);
        }
        const fs::path file = m_folder / ("take" + std::to_string(index) + ".jpg");
        EXPECT_TRUE(cv::imwrite(file.string(), frame,
                                {cv::IMWRITE_JPEG_QUALITY, saving.quality, cv::IMWRITE_JPEG_PROGRESSIVE, saving.progressive ? 1 : 0}));
        return file.string();
    }

    kit::AssetRef analysed(const std::string& file, double seconds)
    {
        kit::PlainAsset::Fields fields;
        fields.uri = file;
        fields.creationDate = kit::Date{seconds};
        fields.imageInfo = std::make_shared<const kit::ImageInfo>(m_analyzer.analyze(imageio::decodeImage(file, 512), nullptr));
        return kit::PlainAsset::make(std::move(fields));
    }

    // A sharp take against one with half a pixel of blur, each with noise
    // of its own, in a file of 2400 or 512 px.
    struct NoiseCase {
        double sharpNoise, softNoise; // sigma, 8-bit levels
        int longSide;                 // the file's; the blur is at that size
        double grain = 0.0;           // spread of the grain; 0: pixel by pixel
        double softBlur = 0.5;        // of the soft take, pixels
    };

    // The sharp take of each case scores above the soft one. The 2400 px
    // files are cut from `full`, the 512 px ones from `small`, so that the
    // blur and the noise are those of the small file's own pixels.
    void expectSharpAboveSoft(const std::vector<NoiseCase>& cases, const cv::Mat& full, const cv::Mat& small,
                              int quality = Saving{}.quality)
    {
        int index = 0;
        for (const NoiseCase& c : cases) {
            SCOPED_TRACE("sharp frame noise " + std::to_string(c.sharpNoise) + ", soft frame noise "
                         + std::to_string(c.softNoise) + ", grain " + std::to_string(c.grain) + ", soft frame blur "
                         + std::to_string(c.softBlur) + ", "
                         + std::to_string(c.longSide) + " px");
            const bool atFull = c.longSide == 2400;
            Saving saving{atFull ? cv::Size(2400, 1600) : cv::Size(512, 341)};
            saving.quality = quality;
            const auto offset = [&](int d) { return atFull ? d : 0; };
            const Take sharp{offset(0), offset(0), 0.0, 1.0, c.sharpNoise, c.grain};
            const Take soft{offset(3), offset(2), c.softBlur, 1.0, c.softNoise, c.grain};
            const auto sharpFrame = analysed(write(atFull ? full : small, sharp, index++, saving), 100.0);
            const auto softFrame = analysed(write(atFull ? full : small, soft, index++, saving), 100.5);
            EXPECT_GT(aesthetics(sharpFrame), aesthetics(softFrame));
        }
    }

    fs::path m_folder;
    kit::PelloquintarAnalyzer m_analyzer;
};

TEST_F(BurstFocus, TheSharpFrameScoresAboveEachSoftOneAndIsRecommended)
{
    // Soft frames from half a pixel to a pixel and a half, some brighter or
    // darker by a fifth of a stop; the sharp frame is neither first nor last.
    const std::vector<Take> takes = {
        {0, 0, 0.5, 1.0}, {6, -3, 0.8, 1.1}, {-4, 5, 0.0, 0.95}, {9, 2, 1.2, 1.0}, {3, 8, 0.6, 0.9}, {-7, -2, 1.5, 1.05},
    };
    for (unsigned seed : {1u, 2u, 3u}) {
        SCOPED_TRACE("scene " + std::to_string(seed));
        const cv::Mat scene = detailedScene(seed);
        kit::AssetList burst;
        for (std::size_t i = 0; i < takes.size(); ++i)
            burst.push_back(analysed(write(scene, takes[i], int(i)), 100.0 + 0.5 * double(i)));
        const kit::AssetRef& sharp = burst[2];
        for (std::size_t i = 0; i < burst.size(); ++i) {
            if (i != 2) {
                EXPECT_GT(aesthetics(sharp), aesthetics(burst[i])) << "blur " << takes[i].blur;
            }
        }
        EXPECT_EQ(kit::AssetCulling::coverPicks(burst), kit::AssetList{sharp});
    }
}

// A burst whose soft frames also come as a shrunk copy and a progressive
// re-save: what a copy shows can be no sharper than the frame it was made
// of, and a file the analysis reads only at its working size proves no
// sharpness at all. The sharp camera frame is recommended.
TEST_F(BurstFocus, NeitherAShrunkNorAProgressiveCopyOfASoftFrameBeatsTheSharpFrame)
{
    const cv::Mat scene = detailedScene(4);
    const Take sharp{0, 0, 0.0, 1.0}, soft{5, 3, 0.9, 1.0};
    kit::AssetList burst;
    burst.push_back(analysed(write(scene, soft, 0), 100.0));
    burst.push_back(analysed(write(scene, sharp, 1), 100.5));
    burst.push_back(analysed(write(scene, soft, 2, {{2400, 1600}, 1600}), 100.0));
    burst.push_back(analysed(write(scene, soft, 3, {{2400, 1600}, 1280}), 100.0));
    burst.push_back(analysed(write(scene, soft, 4, {{2400, 1600}, 0, true}), 100.0));
    for (std::size_t i = 0; i < burst.size(); ++i) {
        if (i != 1) {
            EXPECT_GT(aesthetics(burst[1]), aesthetics(burst[i])) << "take " << i;
        }
    }
    EXPECT_EQ(kit::AssetCulling::coverPicks(burst), kit::AssetList{burst[1]});
}

// Frames of a burst at a high sensitivity, and portrait frames narrower than
// twice the analysis size: the focus is still judged at full size, and the
// sharp frame scores above each soft one.
TEST_F(BurstFocus, TheSharpFrameWinsAtHighSensitivityAndInNarrowPortraitFrames)
{
    struct Case {
        const char* name;
        Saving saving;
        double noise;
    } cases[] = {
        {"noise of sigma 6", {{2400, 1600}}, 6.0},
        {"portrait 900 x 1350", {{900, 1350}}, 2.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const cv::Mat scene = detailedScene(5);
        const std::vector<Take> takes = {
            {0, 0, 0.6, 1.0, c.noise}, {4, -2, 0.0, 1.0, c.noise}, {-3, 4, 1.0, 1.0, c.noise}, {6, 1, 0.5, 1.0, c.noise},
        };
        kit::AssetList burst;
        for (std::size_t i = 0; i < takes.size(); ++i)
            burst.push_back(analysed(write(scene, takes[i], int(i), c.saving), 100.0 + 0.5 * double(i)));
        for (std::size_t i = 0; i < burst.size(); ++i) {
            if (i != 1) {
                EXPECT_GT(aesthetics(burst[1]), aesthetics(burst[i])) << "blur " << takes[i].blur;
            }
        }
        EXPECT_EQ(kit::AssetCulling::coverPicks(burst), kit::AssetList{burst[1]});
    }
}

// Frames of a source a little soft at the pixel level, the sharp one a third
// to half a stop darker than the soft ones (all of them within the range
// the score counts as well exposed): the brighter frames show more contrast,
// which once outweighed half a pixel of blur.
TEST_F(BurstFocus, TheBrighterSoftFramesContrastDoesNotBeatTheDarkerSharpFrame)
{
    cv::Mat scene = detailedScene(6);
    cv::GaussianBlur(scene, scene, cv::Size(), 1.0);
    const std::vector<Take> takes = {
        {5, -2, 0.45, 0.75, 1.5}, {0, 0, 0.0, 0.55, 1.5}, {-3, 4, 0.5, 0.8, 1.5}, {4, 3, 0.4, 0.7, 1.5},
    };
    kit::AssetList burst;
    for (std::size_t i = 0; i < takes.size(); ++i)
        burst.push_back(analysed(write(scene, takes[i], int(i)), 100.0 + 0.5 * double(i)));
    for (std::size_t i = 0; i < burst.size(); ++i) {
        if (i != 1) {
            EXPECT_GT(aesthetics(burst[1]), aesthetics(burst[i])) << "blur " << takes[i].blur;
        }
    }
    EXPECT_EQ(kit::AssetCulling::coverPicks(burst), kit::AssetList{burst[1]});
}

// Frames of one scene whose sensitivity differs (the camera's automatic
// sensitivity following the light): noise is no detail, so a sharp frame
// scores above one with half a pixel of blur, whichever of the two carries
// more noise, judged at full size and on a small file judged whole.
TEST_F(BurstFocus, NoiseDoesNotRaiseTheFocusOfASoftFrameOverASharpOne)
{
    const std::vector<NoiseCase> cases = {
        {2.0, 1.0, 2400}, {4.0, 2.0, 2400}, {6.0, 3.0, 2400}, {8.0, 4.0, 2400}, {6.0, 1.5, 2400},
        {1.0, 2.0, 2400}, {2.0, 4.0, 2400}, {3.0, 6.0, 2400},
        {2.0, 1.0, 512}, {4.0, 2.0, 512}, {6.0, 3.0, 512}, {8.0, 4.0, 512},
        {1.0, 2.0, 512}, {2.0, 4.0, 512},
    };
    const cv::Mat scene = detailedScene(7);
    cv::Mat small;
    cv::resize(scene, small, cv::Size(640, 427), 0, 0, cv::INTER_AREA);
    expectSharpAboveSoft(cases, scene, small);
}

// The same on a photograph (a portrait, at its own pixels; at full size the
// frame is the photograph mirrored out to 2640 x 1760, so its pixels stay
// as crisp as the photograph's), the noisier frame either one, the noise
// drawn pixel by pixel or as grain a JPEG keeps.
TEST_F(BurstFocus, NoiseDoesNotRaiseTheFocusOfASoftFrameOverASharpOneInAPhotograph)
{
    const std::vector<NoiseCase> cases = {
        {2.0, 1.0, 2400}, {4.0, 2.0, 2400}, {6.0, 3.0, 2400}, {8.0, 4.0, 2400},
        {1.0, 2.0, 2400}, {2.0, 4.0, 2400}, {1.0, 4.0, 2400, 0.6}, {2.0, 8.0, 2400, 0.6},
        {2.0, 1.0, 512},  {4.0, 2.0, 512},  {6.0, 3.0, 512},  {8.0, 4.0, 512},
        {1.0, 2.0, 512},  {2.0, 4.0, 512},  {1.0, 4.0, 512, 0.6},  {2.0, 8.0, 512, 0.6},
    };
    const cv::Mat photo = cv::imread(test::testDataPath("vision/astronaut.jpg"), cv::IMREAD_COLOR);
    ASSERT_EQ(photo.size(), cv::Size(512, 512));
    cv::Mat scene, small;
    cv::copyMakeBorder(photo, scene, 0, 1760 - 512, 0, 2640 - 512, cv::BORDER_REFLECT_101);
    cv::copyMakeBorder(photo, small, 0, 128, 0, 128, cv::BORDER_REFLECT_101);
    expectSharpAboveSoft(cases, scene, small);
}

// The same with noise as a camera's JPEG keeps it (grain spread over
// neighbouring pixels, at quality 85), on a source a little soft at the
// pixel level: the soft frame is the noisier one, as when the camera's
// sensitivity rose with falling light, by up to two and a half stops. Its
// noise is no detail, however far it spreads.
TEST_F(BurstFocus, GrainAJpegKeepsDoesNotRaiseTheFocusOfANoisierSoftFrame)
{
    const std::vector<NoiseCase> cases = {
        {1.0, 2.0, 2400, 0.6}, {1.5, 3.0, 2400, 0.6}, {2.0, 4.0, 2400, 0.6}, {1.0, 4.0, 2400, 0.6},
        {2.0, 8.0, 2400, 0.6}, {2.0, 12.0, 2400, 0.6}, {1.5, 3.0, 2400, 0.9}, {2.0, 4.0, 2400, 0.9},
        {3.0, 6.0, 2400, 0.9}, {3.0, 12.0, 2400, 0.8},
        {1.0, 2.0, 512, 0.6},  {2.0, 4.0, 512, 0.6},  {1.0, 8.0, 512, 0.6},  {2.0, 8.0, 512, 0.6},
        {3.0, 12.0, 512, 0.6}, {2.0, 8.0, 512, 0.9},  {4.0, 12.0, 512, 0.9},
    };
    cv::Mat scene = detailedScene(8);
    cv::GaussianBlur(scene, scene, cv::Size(), 1.0);
    cv::Mat small;
    cv::resize(scene, small, cv::Size(640, 427), 0, 0, cv::INTER_AREA);
    cv::GaussianBlur(small, small, cv::Size(), 0.7);
    expectSharpAboveSoft(cases, scene, small, 85);
}

// On a source a little soft at the pixel level, a blur of 0.4 pixels
// shows through four to six times the sharp frame's noise, drawn pixel by
// pixel: what the noise adds to the gradients is taken out, not only its
// share across the edges, which left such a frame reading crisper.
TEST_F(BurstFocus, ASlightBlurShowsThroughSeveralTimesTheNoise)
{
    const std::vector<NoiseCase> cases = {
        {2.0, 8.0, 2400, 0.0, 0.4}, {2.0, 12.0, 2400, 0.0, 0.4}, {3.0, 12.0, 2400, 0.0, 0.4}, {1.0, 6.0, 2400, 0.0, 0.4},
    };
    cv::Mat scene = detailedScene(8);
    cv::GaussianBlur(scene, scene, cv::Size(), 1.0);
    expectSharpAboveSoft(cases, scene, scene);
}

// The full-size crop the focus is judged on is the file's own pixels
// wherever in the file it lies, the decoder's input refilled many times
// before it; a file cut short gives a crop or none, never a crash.
TEST_F(BurstFocus, TheFocusCropIsTheFilesOwnPixelsWhereverItLies)
{
    const std::string file = write(detailedScene(9), Take{0, 0, 0.0, 1.0, 4.0}, 0);
    ASSERT_GT(fs::file_size(file), std::uintmax_t(4) << 18);
    const cv::Mat whole = cv::imread(file, cv::IMREAD_GRAYSCALE);
    ASSERT_EQ(whole.size(), cv::Size(2400, 1600));
    const struct {
        double x, y;
    } centres[] = {{0.5, 0.5}, {0.1, 0.05}, {0.9, 0.95}, {0.3, 0.7}};
    for (const auto& c : centres) {
        SCOPED_TRACE("centre " + std::to_string(c.x) + ", " + std::to_string(c.y));
        const auto crop = detail::readFocusCrop(BitmapSource{file, 1}, {c.x, c.y});
        ASSERT_TRUE(crop);
        EXPECT_EQ(crop->longSide, 2400);
        ASSERT_EQ(crop->gray.size(), cv::Size(detail::kFocusCropSide, detail::kFocusCropSide));
        const int x = std::clamp(int(std::lround(c.x * 2400 - detail::kFocusCropSide / 2.0)), 0, 2400 - detail::kFocusCropSide);
        const int y = std::clamp(int(std::lround(c.y * 1600 - detail::kFocusCropSide / 2.0)), 0, 1600 - detail::kFocusCropSide);
        const cv::Mat expected = whole(cv::Rect(x, y, detail::kFocusCropSide, detail::kFocusCropSide));
        EXPECT_EQ(cv::norm(crop->gray, expected, cv::NORM_INF), 0.0);
    }

    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const double share : {0.001, 0.2, 0.45, 0.55, 0.9}) {
        SCOPED_TRACE("cut at " + std::to_string(share));
        const std::string cut = (m_folder / "cut.jpg").string();
        std::ofstream(cut, std::ios::binary).write(bytes.data(), std::streamsize(double(bytes.size()) * share));
        if (const auto crop = detail::readFocusCrop(BitmapSource{cut, 1}, {0.5, 0.5})) {
            EXPECT_EQ(crop->gray.size(), cv::Size(detail::kFocusCropSide, detail::kFocusCropSide));
        }
    }
}

} // namespace
} // namespace pq::vision
