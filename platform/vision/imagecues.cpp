#include "platform/vision/imagecues.h"

#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

namespace pq::vision::detail {

ToneCues measureTone(const WorkingImage& image)
{
    ToneCues cues;
    cv::Scalar mean, stdDev;
    cv::meanStdDev(image.gray, mean, stdDev);
    cues.meanLuma = mean[0] / 255.0;
    cues.lumaStdDev = stdDev[0] / 255.0;

    const double pixels = double(image.gray.total());
    cues.shadowClip = cv::countNonZero(image.gray <= 3) / pixels;
    cues.highlightClip = cv::countNonZero(image.gray >= 252) / pixels;

    cv::Mat laplacian;
    cv::Laplacian(image.gray, laplacian, CV_32F);
    cv::meanStdDev(laplacian, mean, stdDev);
    cues.laplacianVariance = stdDev[0] * stdDev[0];
    return cues;
}

bool isNearlyUniform(const WorkingImage& image)
{
    cv::Scalar mean, stdDev;
    cv::meanStdDev(image.rgb, mean, stdDev);
    return std::max({stdDev[0], stdDev[1], stdDev[2]}) < 2.0;
}

UtilityCues measureUtility(const WorkingImage& image)
{
    UtilityCues cues;
    const double pixels = double(image.gray.total());

    // Colourfulness: max minus min of the three channels.
    std::vector<cv::Mat> channels;
    cv::split(image.rgb, channels);
    cv::Mat high = cv::max(cv::max(channels[0], channels[1]), channels[2]);
    cv::Mat low = cv::min(cv::min(channels[0], channels[1]), channels[2]);
    cv::Mat chroma = high - low;
    cues.lowChromaFraction = cv::countNonZero(chroma < 20) / pixels;

    // Rendered pixels (screens, exports) hold exactly uniform patches;
    // photographs almost never do outside clipped highlights and shadows.
    const cv::Mat kernel5 = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(5, 5));
    cv::Mat flat = cv::Mat::ones(image.gray.size(), CV_8U) * 255;
    for (const cv::Mat& channel : channels) {
        cv::Mat lo, hi;
        cv::erode(channel, lo, kernel5);
        cv::dilate(channel, hi, kernel5);
        flat &= (hi == lo);
    }
    cues.flatFraction = cv::countNonZero(flat) / pixels;

    // Rendered interfaces are drawn along rows and columns: across their
    // strong edges the perpendicular gradient is exactly zero. Sensor noise
    // makes that rare in photographs.
    cv::Mat gx, gy;
    cv::Sobel(image.gray, gx, CV_16S, 1, 0);
    cv::Sobel(image.gray, gy, CV_16S, 0, 1);
    cv::Mat ax = cv::abs(gx), ay = cv::abs(gy);
    const cv::Mat strong = (ax > 80) | (ay > 80);
    const int strongCount = cv::countNonZero(strong);
    if (strongCount > 0) {
        const cv::Mat aligned = strong & ((ax == 0) | (ay == 0));
        cues.axisAlignedEdges = cv::countNonZero(aligned) / double(strongCount);
    }

    // Paper: a page is mostly its bright ground, with dark strokes on it.
    {
        int histogram[256] = {};
        for (int y = 0; y < image.gray.rows; ++y) {
            const std::uint8_t* row = image.gray.ptr<std::uint8_t>(y);
            for (int x = 0; x < image.gray.cols; ++x)
                ++histogram[row[x]];
        }
        int level = 255;
        for (double seen = 0; level > 0; --level) {
            seen += histogram[level];
            if (seen >= 0.1 * pixels)
                break;
        }
        if (level >= 110) {
            double ground = 0;
            for (int v = std::max(0, level - 35); v <= 255; ++v)
                ground += histogram[v];
            cues.paperFraction = ground / pixels;
        }
    }

    // Text: strokes with strong local contrast that a short horizontal
    // closing joins into wide, low blocks of words and lines.
    cv::Mat gradient;
    cv::morphologyEx(image.gray, gradient, cv::MORPH_GRADIENT, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3)));
    // Otsu adapts to soft scans and anti-aliased screen text; the bounds keep
    // it off the sensor noise of smooth photos and off the strongest edges.
    cv::Mat strokes;
    const double otsu = cv::threshold(gradient, strokes, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
    cv::threshold(gradient, strokes, std::clamp(otsu, 25.0, 80.0), 255, cv::THRESH_BINARY);
    cv::morphologyEx(strokes, strokes, cv::MORPH_CLOSE, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(9, 1)));
    cv::Mat labels, stats, centroids;
    const int count = cv::connectedComponentsWithStats(strokes, labels, stats, centroids, 8, CV_32S);
    double textArea = 0.0;
    const int maxHeight = std::max(8, image.height() / 12);
    for (int i = 1; i < count; ++i) {
        const int w = stats.at<int>(i, cv::CC_STAT_WIDTH);
        const int h = stats.at<int>(i, cv::CC_STAT_HEIGHT);
        const int area = stats.at<int>(i, cv::CC_STAT_AREA);
        if (h < 3 || h > maxHeight || w < 2 * h || w > image.width() * 0.95)
            continue;
        if (area < 0.3 * w * h)
            continue;
        ++cues.textLines;
        textArea += double(w) * h;
    }
    cues.textCoverage = textArea / pixels;

    // A document: text on a colourless, mostly bright ground. A screenshot:
    // exactly uniform areas bounded by exactly straight edges.
    cues.documentScore = clamp01((cues.textCoverage - 0.02) / 0.08) * clamp01((cues.lowChromaFraction - 0.5) / 0.35)
        * clamp01((cues.paperFraction - 0.3) / 0.3);
    cues.screenshotScore = std::sqrt(clamp01((cues.flatFraction - 0.15) / 0.3) * clamp01((cues.axisAlignedEdges - 0.04) / 0.16));
    return cues;
}

} // namespace pq::vision::detail
