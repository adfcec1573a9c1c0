#include "platform/vision/classification.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include <opencv2/imgproc.hpp>

#include "platform/vision/faces.h"
#include "platform/vision/imagecues.h"

namespace pq::vision::detail {

namespace {

// Colour cues need no detail: a quarter of the pixels is plenty.
constexpr int kColourSide = 256;

double peopleConfidence(const std::vector<DetectedFace>& faces)
{
    double best = 0.0;
    for (const DetectedFace& face : faces) {
        // Two cascades agreeing is fair evidence; eyes inside make it strong.
        const double eyes = face.eyes >= 2 ? 0.35 : face.eyes == 1 ? 0.25 : 0.0;
        best = std::max(best, 0.45 + eyes + 0.15 * face.size);
    }
    return std::min(best, 0.95);
}

struct ColourCues {
    double skyBlue = 0.0;     // share of the upper part
    double skyPale = 0.0;     // share of the upper part
    double skyAtTop = 0.0;    // share of the top strip
    double green = 0.0;       // share of the whole frame
    double upperLuma = 0.0;   // mean luminance of the upper third, 0 to 1
    double lightSources = 0.0; // share of near-white pixels
};

struct ColourBuffers {
    PlaneBuffer rgb, gray, hsv, gx, gy;
};

ColourCues measureColour(const WorkingImage& image)
{
    thread_local ColourBuffers buffers;
    const double scale = std::min(1.0, double(kColourSide) / std::max(image.width(), image.height()));
    cv::Mat rgb, gray;
    if (scale < 1.0) {
        const cv::Size size = scaledSize(image.rgb.size(), scale);
        rgb = buffers.rgb.get(size, CV_8UC3);
        gray = buffers.gray.get(size, CV_8U);
        cv::resize(image.rgb, rgb, size, 0, 0, cv::INTER_AREA);
        cv::resize(image.gray, gray, size, 0, 0, cv::INTER_AREA);
    } else {
        rgb = image.rgb;
        gray = image.gray;
    }
    cv::Mat hsv = buffers.hsv.get(rgb.size(), CV_8UC3);
    cv::cvtColor(rgb, hsv, cv::COLOR_RGB2HSV); // H 0-180, S and V 0-255

    // Sky is smooth: a gradient magnitude below 40 everywhere in it. The
    // Sobel responses of 8-bit levels are whole numbers, so comparing their
    // squares with 40² decides exactly as the magnitude would.
    cv::Mat gx = buffers.gx.get(gray.size(), CV_16S);
    cv::Mat gy = buffers.gy.get(gray.size(), CV_16S);
    cv::Sobel(gray, gx, CV_16S, 1, 0);
    cv::Sobel(gray, gy, CV_16S, 0, 1);

    const int upperRows = std::max(1, rgb.rows * 2 / 5);
    const int stripRows = std::max(1, rgb.rows / 10);
    int blueUpper = 0, paleUpper = 0, skyStrip = 0, green = 0, bright = 0;
    for (int y = 0; y < rgb.rows; ++y) {
        const std::uint8_t* p = hsv.ptr<std::uint8_t>(y);
        const std::uint8_t* g = gray.ptr<std::uint8_t>(y);
        const std::int16_t* dx = gx.ptr<std::int16_t>(y);
        const std::int16_t* dy = gy.ptr<std::int16_t>(y);
        const bool upper = y < upperRows;
        const bool strip = y < stripRows;
        for (int x = 0; x < rgb.cols; ++x) {
            const int h = p[3 * x], s = p[3 * x + 1], v = p[3 * x + 2];
            green += h >= 30 && h <= 85 && s >= 50 && v >= 30;
            bright += g[x] >= 230;
            if (!upper)
                continue;
            const bool smooth = int(dx[x]) * dx[x] + int(dy[x]) * dy[x] < 40 * 40;
            const bool blue = h >= 95 && h <= 130 && s >= 30 && v >= 90 && smooth;
            const bool pale = s < 30 && v >= 170 && smooth;
            blueUpper += blue;
            paleUpper += pale;
            skyStrip += strip && (blue || pale);
        }
    }

    ColourCues cues;
    const double upperArea = double(rgb.cols) * upperRows;
    cues.skyBlue = blueUpper / upperArea;
    cues.skyPale = paleUpper / upperArea;
    cues.skyAtTop = skyStrip / (double(rgb.cols) * stripRows);
    cues.green = green / double(rgb.total());
    cues.upperLuma = cv::mean(gray(cv::Rect(0, 0, gray.cols, std::max(1, gray.rows / 3))))[0] / 255.0;
    cues.lightSources = bright / double(gray.total());
    return cues;
}

} // namespace

std::vector<ClassificationObservation> classify(const WorkingImage& image, ThreadModels& models)
{
    const double people = peopleConfidence(detectFaces(image, models));
    const UtilityCues utility = measureUtility(image);
    const ToneCues tone = measureTone(image);
    const ColourCues colour = measureColour(image);

    const double rendered = std::max(utility.documentScore, utility.screenshotScore);
    // Pale smooth areas are as often walls, backdrops and paper as overcast
    // sky: they count, half, only as clouds in a sky that shows some blue.
    const double clouds = colour.skyBlue >= 0.05 ? 0.5 * colour.skyPale : 0.0;
    const double sky = clamp01((colour.skyBlue + clouds - 0.1) / 0.4) * clamp01(colour.skyAtTop / 0.5) * (1.0 - rendered);
    const double vegetation = clamp01((colour.green - 0.05) / 0.3) * (1.0 - rendered);
    const double dark = clamp01((0.22 - tone.meanLuma) / 0.12) * (colour.upperLuma < 0.25 ? 1.0 : 0.5);
    const bool pointLights = colour.lightSources > 0.0005 && colour.lightSources < 0.08;
    const double night = dark * (pointLights ? 0.9 : 0.6);

    auto confidence = [](double v) { return static_cast<float>(std::clamp(v, 0.0, 0.95)); };
    return {
        {kLabelPeople, confidence(people)},
        {kLabelDocument, confidence(utility.documentScore * 0.95)},
        {kLabelScreenshot, confidence(utility.screenshotScore * 0.95)},
        {kLabelSky, confidence(sky * 0.95)},
        {kLabelVegetation, confidence(vegetation * 0.95)},
        {kLabelNight, confidence(night)},
    };
}

} // namespace pq::vision::detail
