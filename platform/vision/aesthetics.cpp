#include "platform/vision/aesthetics.h"

#include <cmath>

#include <opencv2/imgproc.hpp>

#include "platform/vision/faces.h"
#include "platform/vision/focus.h"
#include "platform/vision/imagecues.h"

namespace pq::vision::detail {

namespace {

// Smallest side a score is given for: below it there is no detail to judge.
constexpr int kMinimumSide = 16;

// Where to judge the focus, as fractions of the image from its top left:
// halfway from the middle to the largest face, or else the middle of the
// window, a fifth of the image wide, that holds the most detail (gradient
// length), windows near the middle preferred. The detail is where the photo
// is in focus, and it moves with the scene when the camera pans: the crop
// stays on the same subject from frame to frame of a burst.
constexpr double kDetailWindowShare = 0.2;
constexpr double kOffCentreDiscount = 0.3; // at the frame's edge, the detail counts 30 % less

cv::Point2d subjectCentre(const WorkingImage& image, ThreadModels& models)
{
    const auto& faces = detectFaces(image, models);
    const auto largest = std::max_element(faces.begin(), faces.end(),
                                          [](const DetectedFace& a, const DetectedFace& b) { return a.box.area() < b.box.area(); });
    if (largest != faces.end())
        return {0.5 * (0.5 + (largest->box.x + largest->box.width / 2.0) / image.width()),
                0.5 * (0.5 + (largest->box.y + largest->box.height / 2.0) / image.height())};

    thread_local PlaneBuffer detailBuffer, windowBuffer;
    const int w = image.width(), h = image.height();
    const SobelPlanes& sobel = sobelPlanes(image);
    cv::Mat detail = detailBuffer.get(h, w, CV_32F);
    gradientLengths(sobel.gx, sobel.gy, detail, cv::Range(0, h));
    const int side = std::max(8, int(std::lround(std::max(w, h) * kDetailWindowShare)));
    cv::Mat window = windowBuffer.get(h, w, CV_32F);
    cv::blur(detail, window, cv::Size(side, side), cv::Point(-1, -1), cv::BORDER_CONSTANT);
    double best = -1.0;
    cv::Point at(w / 2, h / 2);
    for (int y = side / 2; y < h - side / 2; ++y) {
        const float* row = window.ptr<float>(y);
        const double dy = (y - h / 2.0) / h;
        for (int x = side / 2; x < w - side / 2; ++x) {
            const double dx = (x - w / 2.0) / w;
            const double value = row[x] * (1.0 - kOffCentreDiscount * 4.0 * (dx * dx + dy * dy));
            if (value > best) {
                best = value;
                at = {x, y};
            }
        }
    }
    return {(at.x + 0.5) / w, (at.y + 0.5) / h};
}

} // namespace

AestheticsBreakdown measureAesthetics(const Bitmap& bitmap, const WorkingImage& image, ThreadModels& models)
{
    if (image.width() < kMinimumSide || image.height() < kMinimumSide)
        throw VisionFailure("the image is too small to judge its quality");

    AestheticsBreakdown b;
    if (isNearlyUniform(image)) {
        b.focus = 0.0;
    } else {
        const cv::Point2d centre = subjectCentre(image, models);
        b.focusX = centre.x;
        b.focusY = centre.y;
        b.focus = measureFocus(bitmap, image, centre);
    }
    // Mean luminance: anything from 0.26 to 0.70 is well exposed. Frames of
    // a burst a fraction of a stop apart are all well exposed; only one that
    // is clearly better exposed may outweigh a sharper one.
    const ToneCues tone = measureTone(image);
    b.exposure = 1.0 - clamp01((std::fabs(tone.meanLuma - 0.48) - 0.22) / 0.33);

    b.overall = overallScore(b.focus, b.exposure);

    const UtilityCues utility = measureUtility(image);
    b.isUtility = std::max(utility.documentScore, utility.screenshotScore) >= 0.5;
    return b;
}

double overallScore(double focus, double exposure)
{
    const double quality = 0.85 * focus + 0.15 * exposure;
    return std::clamp(2.0 * quality - 1.0, -1.0, 1.0);
}

} // namespace pq::vision::detail
