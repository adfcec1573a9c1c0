#include "platform/vision/classification.h"

#include <algorithm>
#include <cmath>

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

ColourCues measureColour(const WorkingImage& image)
{
    const double scale = std::min(1.0, double(kColourSide) / std::max(image.width(), image.height()));
    cv::Mat rgb, gray;
    if (scale < 1.0) {
        cv::resize(image.rgb, rgb, scaledSize(image.rgb.size(), scale), 0, 0, cv::INTER_AREA);
        cv::resize(image.gray, gray, rgb.size(), 0, 0, cv::INTER_AREA);
    } else {
        rgb = image.rgb;
        gray = image.gray;
    }
    cv::Mat hsv;
    cv::cvtColor(rgb, hsv, cv::COLOR_RGB2HSV); // H 0-180, S and V 0-255

    // Sky is smooth: a small gradient everywhere in it.
    cv::Mat gx, gy, magnitude;
    cv::Sobel(gray, gx, CV_32F, 1, 0);
    cv::Sobel(gray, gy, CV_32F, 0, 1);
    cv::magnitude(gx, gy, magnitude);
    const cv::Mat smooth = magnitude < 40.0f;

    std::vector<cv::Mat> hsvChannels;
    cv::split(hsv, hsvChannels);
    const cv::Mat& h = hsvChannels[0];
    const cv::Mat& s = hsvChannels[1];
    const cv::Mat& v = hsvChannels[2];
    const cv::Mat blue = (h >= 95) & (h <= 130) & (s >= 30) & (v >= 90) & smooth;
    const cv::Mat pale = (s < 30) & (v >= 170) & smooth;
    const cv::Mat green = (h >= 30) & (h <= 85) & (s >= 50) & (v >= 30);

    ColourCues cues;
    const cv::Rect upper(0, 0, rgb.cols, std::max(1, rgb.rows * 2 / 5));
    const cv::Rect strip(0, 0, rgb.cols, std::max(1, rgb.rows / 10));
    const double upperArea = upper.area();
    cues.skyBlue = cv::countNonZero(blue(upper)) / upperArea;
    cues.skyPale = cv::countNonZero(pale(upper)) / upperArea;
    cues.skyAtTop = cv::countNonZero((blue | pale)(strip)) / double(strip.area());
    cues.green = cv::countNonZero(green) / double(rgb.total());
    cues.upperLuma = cv::mean(gray(cv::Rect(0, 0, gray.cols, std::max(1, gray.rows / 3))))[0] / 255.0;
    cues.lightSources = cv::countNonZero(gray >= 230) / double(gray.total());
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
