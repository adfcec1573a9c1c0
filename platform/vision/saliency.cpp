/*
 * Finds the parts of an image that stand out and returns them as normalised rectangles, strongest
 * first. A reduced copy goes through the spectral-residual detector, and the resulting map is
 * thresholded and split into connected regions. These are ranked by their summed saliency, and
 * weak or tiny ones are dropped. The detector and the last result are kept per thread.
 */
#include "platform/vision/saliency.h"

#include <algorithm>

#include <opencv2/imgproc.hpp>
#include <opencv2/saliency.hpp>

#include "platform/vision/imagecues.h"

namespace pq::vision::detail {

namespace {

// Spectral residual works on a 64-pixel spectrum; a 128-pixel input keeps
// the map a little finer than that for little cost.
constexpr int kMapSide = 128;
constexpr int kMaxRegions = 3;

// The box is in map pixels; mass sums the saliency of the region's own pixels, not of the whole
// box.
struct Region {
    cv::Rect box;
    double mass = 0.0;
};

} // namespace

namespace {

std::vector<NormalizedRect> findSalientRegions(const WorkingImage& image)
{
    // The threshold below follows the map's mean, so even a flat image could yield regions from
    // noise.
    if (isNearlyUniform(image))
        return {};

    // A 512 x 384 image gets 0.25 and becomes 128 x 96; one already within 128 is used unscaled.
    const double scale = double(kMapSide) / std::max(image.width(), image.height());
    cv::Mat small;
    if (scale < 1.0)
        cv::resize(image.rgb, small, scaledSize(image.rgb.size(), scale), 0, 0, cv::INTER_AREA);
    else
        small = image.rgb;

    thread_local cv::Ptr<cv::saliency::StaticSaliencySpectralResidual> spectral
        = cv::saliency::StaticSaliencySpectralResidual::create();
    cv::Mat map;
    if (!spectral->computeSaliency(small, map) || map.empty())
        throw VisionFailure("saliency could not be computed");
    // The loop below reads the map through float pointers, so the type must be CV_32F.
    map.convertTo(map, CV_32F);

    // The object map of the spectral-residual method: three times the mean
    // saliency, joined over small gaps.
    const double threshold = std::min(0.9, 3.0 * cv::mean(map)[0]);
    // A mean of 0.1 gives a threshold of 0.3; a mean of 0.4 would give 1.2 and is capped at 0.9.
    cv::Mat mask = map > threshold;
    cv::morphologyEx(mask, mask, cv::MORPH_CLOSE, cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(5, 5)));

    cv::Mat labels, stats, centroids;
    // Label 0 is the background, so label i belongs to regions[i - 1].
    const int count = cv::connectedComponentsWithStats(mask, labels, stats, centroids, 8, CV_32S);
    std::vector<Region> regions(std::max(0, count - 1));
    for (int i = 1; i < count; ++i)
        regions[i - 1].box = cv::Rect(stats.at<int>(i, cv::CC_STAT_LEFT), stats.at<int>(i, cv::CC_STAT_TOP),
                                      stats.at<int>(i, cv::CC_STAT_WIDTH), stats.at<int>(i, cv::CC_STAT_HEIGHT));
    for (int y = 0; y < labels.rows; ++y) {
        const int* row = labels.ptr<int>(y);
        const float* value = map.ptr<float>(y);
        for (int x = 0; x < labels.cols; ++x)
            if (row[x] > 0)
                regions[row[x] - 1].mass += value[x];
    }
    // Specks below 1 % of the frame are noise of the spectrum, not objects.
    const double minArea = 0.01 * map.total();
    // The box area is compared, not the pixel count: on a 128 x 96 map the limit is 122.88, so 11
    // x 11 goes and 12 x 11 stays.
    std::erase_if(regions, [&](const Region& r) { return r.box.area() < minArea; });
    std::stable_sort(regions.begin(), regions.end(), [](const Region& a, const Region& b) { return a.mass > b.mass; });
    std::vector<NormalizedRect> result;
    for (const Region& r : regions) {
        // The list is sorted, so the first region under a quarter of the strongest mass ends the
        // search.
        if (int(result.size()) == kMaxRegions || r.mass < 0.25 * regions.front().mass)
            break;
        result.push_back(normalizedRect(cv::Rect2d(r.box), map.cols, map.rows));
    }
    return result;
}

} // namespace

// If the search throws, nothing is remembered and the next call tries again.
const std::vector<NormalizedRect>& salientRegions(const WorkingImage& image)
{
    thread_local LastImageMemo<std::vector<NormalizedRect>> memo;
    return memo.get(image, [&] { return findSalientRegions(image); });
}

} // namespace pq::vision::detail
