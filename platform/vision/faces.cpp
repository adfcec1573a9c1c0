#include "platform/vision/faces.h"

#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

#include "platform/vision/imagecues.h"

namespace pq::vision::detail {

namespace {

// Long sides the cascades scan: in a 512-pixel image frontal faces from
// about 32 pixels and profiles from about 46 are found, at a fraction of the
// cost of scanning it whole.
constexpr int kFrontalSide = 320;
constexpr int kProfileSide = 224;
constexpr int kMinFace = 20;
// The proposals are generous; the confirming cascade weeds them out.
constexpr double kFrontalStep = 1.15;
constexpr int kFrontalNeighbours = 2;
constexpr double kProfileStep = 1.25;
constexpr int kProfileNeighbours = 3;
// Width the confirming cascade sees a proposed face at.
constexpr int kConfirmWidth = 60;
// Below this width (in the 512-pixel image) eyes are too small to find, so
// a confirmed face without them still counts.
constexpr int kEyesExpectedWidth = 56;

// The gray image at most `side` on the long side, equalised, in `buffer`.
cv::Mat scaledGray(const cv::Mat& gray, int side, double& scale, PlaneBuffer& buffer)
{
    scale = std::min(1.0, double(side) / std::max(gray.cols, gray.rows));
    cv::Mat small = buffer.get(scale < 1.0 ? scaledSize(gray.size(), scale) : gray.size(), CV_8U);
    if (scale < 1.0)
        cv::resize(gray, small, small.size(), 0, 0, cv::INTER_AREA);
    else
        gray.copyTo(small);
    cv::equalizeHist(small, small);
    return small;
}

cv::Rect scaledBack(const cv::Rect& r, double scale, const cv::Size& bounds)
{
    cv::Rect back(int(std::lround(r.x / scale)), int(std::lround(r.y / scale)), int(std::lround(r.width / scale)),
                  int(std::lround(r.height / scale)));
    return back & cv::Rect(cv::Point(0, 0), bounds);
}

// Whether the confirming cascade also finds a face around the proposal.
bool confirmed(const cv::Mat& gray, const cv::Rect& face, cv::CascadeClassifier& cascade, bool mirrored)
{
    const int pad = face.width / 4;
    const cv::Rect around = cv::Rect(face.x - pad, face.y - pad, face.width + 2 * pad, face.height + 2 * pad)
        & cv::Rect(0, 0, gray.cols, gray.rows);
    if (around.width < 8 || around.height < 8)
        return false;
    const double k = double(kConfirmWidth) / face.width;
    cv::Mat roi;
    cv::resize(gray(around), roi, scaledSize(around.size(), k), 0, 0, k < 1.0 ? cv::INTER_AREA : cv::INTER_LINEAR);
    if (mirrored)
        cv::flip(roi, roi, 1);
    std::vector<cv::Rect> found;
    // Only sizes near the proposal's: a handful of scales keeps this cheap.
    cascade.detectMultiScale(roi, found, 1.08, 3, 0, cv::Size(kConfirmWidth * 3 / 4, kConfirmWidth * 3 / 4),
                             cv::Size(kConfirmWidth * 4 / 3, kConfirmWidth * 4 / 3));
    return !found.empty();
}

int countEyes(const cv::Mat& gray, const cv::Rect& face, cv::CascadeClassifier& cascade)
{
    // Eyes sit in the upper part of the face box.
    const cv::Rect upper = cv::Rect(face.x, face.y, face.width, face.height * 6 / 10) & cv::Rect(0, 0, gray.cols, gray.rows);
    if (upper.width < 8 || upper.height < 6)
        return 0;
    // At 80 pixels a face's eyes are some 14 to 30 pixels wide.
    const double k = 80.0 / face.width;
    cv::Mat roi;
    cv::resize(gray(upper), roi, scaledSize(upper.size(), k), 0, 0, k < 1.0 ? cv::INTER_AREA : cv::INTER_LINEAR);
    std::vector<cv::Rect> found;
    cascade.detectMultiScale(roi, found, 1.1, 3, 0, cv::Size(12, 12), cv::Size(34, 34));
    // Two detections on one eye are not two eyes.
    int eyes = 0;
    std::vector<cv::Rect> kept;
    for (const cv::Rect& e : found) {
        const bool overlaps = std::any_of(kept.begin(), kept.end(), [&](const cv::Rect& k) { return (k & e).area() > 0; });
        if (!overlaps) {
            kept.push_back(e);
            ++eyes;
        }
    }
    return std::min(eyes, 2);
}

double overlap(const cv::Rect& a, const cv::Rect& b)
{
    const double inter = (a & b).area();
    return inter / std::min(a.area(), b.area());
}

void assess(const WorkingImage& image, DetectedFace& face)
{
    const cv::Mat crop = image.gray(face.box);
    cv::Mat normalized;
    cv::resize(crop, normalized, cv::Size(64, 64), 0, 0, cv::INTER_AREA);
    cv::Mat laplacian;
    cv::Laplacian(normalized, laplacian, CV_32F);
    cv::Scalar mean, stdDev;
    cv::meanStdDev(laplacian, mean, stdDev);
    // At 64 pixels a crisp face gives a Laplacian variance of a few hundred,
    // a soft or shaken one a few tens.
    face.sharpness = clamp01((std::log10(stdDev[0] * stdDev[0] + 1.0) - 1.2) / 1.3);

    cv::meanStdDev(crop, mean, stdDev);
    const double luma = mean[0] / 255.0;
    const double clipped = cv::countNonZero(crop >= 250) / double(crop.total());
    face.exposure = clamp01(1.0 - clamp01((std::fabs(luma - 0.5) - 0.15) / 0.3) - 2.0 * clipped);

    // A face filling 30 % of the short side counts as full size.
    const double share = double(face.box.height) / std::min(image.width(), image.height());
    face.size = clamp01(std::sqrt(share / 0.3));

    // One eye is all a profile can show.
    const double eyes = face.eyes >= 2 ? 1.0 : face.eyes == 1 ? (face.profile ? 0.9 : 0.6) : 0.15;
    face.captureQuality = clamp01(0.35 * face.sharpness + 0.25 * eyes + 0.2 * face.exposure + 0.2 * face.size);
}

std::vector<DetectedFace> findFaces(const WorkingImage& image, ThreadModels& models)
{
    std::vector<DetectedFace> faces;
    if (isNearlyUniform(image))
        return faces;

    struct Buffers {
        PlaneBuffer frontal, profile, mirrored;
    };
    thread_local Buffers buffers;
    const cv::Size bounds(image.width(), image.height());
    double scale = 1.0;
    const cv::Mat frontalGray = scaledGray(image.gray, kFrontalSide, scale, buffers.frontal);

    std::vector<cv::Rect> proposals;
    models.frontalFaces().detectMultiScale(frontalGray, proposals, kFrontalStep, kFrontalNeighbours, 0,
                                           cv::Size(kMinFace, kMinFace));
    for (const cv::Rect& r : proposals) {
        if (!confirmed(frontalGray, r, models.confirmingFrontalFaces(), false))
            continue;
        DetectedFace face;
        face.box = scaledBack(r, scale, bounds);
        faces.push_back(face);
    }

    double profileScale = 1.0;
    const cv::Mat profileGray = scaledGray(image.gray, kProfileSide, profileScale, buffers.profile);
    cv::Mat mirroredGray = buffers.mirrored.get(profileGray.size(), CV_8U);
    cv::flip(profileGray, mirroredGray, 1);
    // The profile cascade knows faces looking one way; the mirror finds the other.
    for (const bool mirrored : {false, true}) {
        const cv::Mat& source = mirrored ? mirroredGray : profileGray;
        proposals.clear();
        models.profileFaces().detectMultiScale(source, proposals, kProfileStep, kProfileNeighbours, 0,
                                               cv::Size(kMinFace, kMinFace));
        for (cv::Rect r : proposals) {
            if (!confirmed(source, r, models.confirmingProfileFaces(), false))
                continue;
            if (mirrored)
                r.x = source.cols - r.x - r.width;
            DetectedFace face;
            face.box = scaledBack(r, profileScale, bounds);
            face.profile = true;
            const bool known = std::any_of(faces.begin(), faces.end(),
                                           [&](const DetectedFace& f) { return overlap(f.box, face.box) > 0.4; });
            if (!known)
                faces.push_back(face);
        }
    }

    std::vector<DetectedFace> kept;
    for (DetectedFace& face : faces) {
        if (face.box.width < 4 || face.box.height < 4)
            continue;
        face.eyes = countEyes(image.gray, face.box, models.eyes());
        // A large face in which no eye can be found is far more often a
        // pattern that looks like one.
        if (face.eyes == 0 && face.box.width * kWorkingSide >= kEyesExpectedWidth * std::max(image.width(), image.height()))
            continue;
        assess(image, face);
        kept.push_back(face);
    }
    std::stable_sort(kept.begin(), kept.end(), [](const DetectedFace& a, const DetectedFace& b) { return a.box.x < b.box.x; });
    return kept;
}

struct Memo {
    const ThreadModels* models = nullptr;
    std::uint64_t hash = 0;
    int width = 0;
    int height = 0;
    std::vector<DetectedFace> faces;
};

} // namespace

const std::vector<DetectedFace>& detectFaces(const WorkingImage& image, ThreadModels& models)
{
    thread_local Memo memo;
    if (memo.models == &models && memo.hash == image.contentHash && memo.width == image.width()
        && memo.height == image.height())
        return memo.faces;
    memo.models = nullptr; // stays invalid if detection throws
    memo.faces = findFaces(image, models);
    memo.models = &models;
    memo.hash = image.contentHash;
    memo.width = image.width();
    memo.height = image.height();
    return memo.faces;
}

} // namespace pq::vision::detail
