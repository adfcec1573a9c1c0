#include "platform/vision/aesthetics.h"

#include <cmath>

#include "platform/vision/brisque.h"
#include "platform/vision/faces.h"
#include "platform/vision/focus.h"
#include "platform/vision/imagecues.h"
#include "platform/vision/saliency.h"

namespace pq::vision::detail {

namespace {

// Smallest side BRISQUE's two-scale statistics can be computed on.
constexpr int kMinimumSide = 16;

// Where to judge the focus, as fractions of the image from its top left:
// halfway from the middle to the subject, the largest face or else the
// salient regions. What a detector finds shifts between frames of a burst;
// the crop must not wander with it to other content.
cv::Point2d subjectCentre(const WorkingImage& image, ThreadModels& models)
{
    const auto& faces = detectFaces(image, models);
    const auto largest = std::max_element(faces.begin(), faces.end(),
                                          [](const DetectedFace& a, const DetectedFace& b) { return a.box.area() < b.box.area(); });
    if (largest != faces.end())
        return {0.5 * (0.5 + (largest->box.x + largest->box.width / 2.0) / image.width()),
                0.5 * (0.5 + (largest->box.y + largest->box.height / 2.0) / image.height())};
    const auto& regions = salientRegions(image);
    if (!regions.empty()) {
        NormalizedRect r = regions.front();
        for (const NormalizedRect& other : regions) {
            const double x0 = std::min(r.x, other.x), y0 = std::min(r.y, other.y);
            const double x1 = std::max(r.x + r.width, other.x + other.width);
            const double y1 = std::max(r.y + r.height, other.y + other.height);
            r = NormalizedRect{x0, y0, x1 - x0, y1 - y0};
        }
        return {0.5 * (0.5 + r.x + r.width / 2.0), 0.5 * (0.5 + 1.0 - (r.y + r.height / 2.0))};
    }
    return {0.5, 0.5};
}

} // namespace

AestheticsBreakdown measureAesthetics(const Bitmap& bitmap, const WorkingImage& image, ThreadModels& models)
{
    if (image.width() < kMinimumSide || image.height() < kMinimumSide)
        throw VisionFailure("the image is too small to judge its quality");

    AestheticsBreakdown b;
    const ToneCues tone = measureTone(image);

    // BRISQUE: about 0 for pristine natural images, 60 and more for blurred,
    // noisy or blocky ones (LIVE scale).
    if (isNearlyUniform(image)) {
        b.brisque = 100.0;
    } else {
        b.brisque = brisqueScore(image.rgb, models.brisque());
        if (!std::isfinite(b.brisque))
            b.brisque = 100.0;
    }
    b.brisqueQuality = clamp01((80.0 - b.brisque) / 70.0);

    b.focus = isNearlyUniform(image) ? 0.0 : measureFocus(bitmap, image, subjectCentre(image, models));
    // Mean luminance: anything from 0.36 to 0.60 is well exposed.
    b.exposure = 1.0 - clamp01((std::fabs(tone.meanLuma - 0.48) - 0.12) / 0.33);
    // Up to 2 % of clipped pixels is normal (specular highlights, deep shadows).
    b.clipping = 1.0 - clamp01((tone.shadowClip + tone.highlightClip - 0.02) / 0.25);
    // RMS contrast of 0.18 (46 of 255 levels) and above counts as full contrast.
    b.contrast = clamp01(tone.lumaStdDev / 0.18);

    const double quality = 0.60 * b.focus + 0.10 * b.brisqueQuality + 0.15 * b.exposure + 0.075 * b.contrast
        + 0.075 * b.clipping;
    b.overall = std::clamp(2.0 * quality - 1.0, -1.0, 1.0);

    const UtilityCues utility = measureUtility(image);
    b.isUtility = std::max(utility.documentScore, utility.screenshotScore) >= 0.5;
    return b;
}

} // namespace pq::vision::detail
