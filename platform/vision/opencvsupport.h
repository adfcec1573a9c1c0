// Shared plumbing of the OpenCV vision service: the image as OpenCV sees
// it, the models each thread loads once, and the conversion of pixel
// rectangles to normalised lower-left rectangles. Private to this folder.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include <opencv2/core.hpp>
#include <opencv2/objdetect.hpp>
#include <opencv2/quality/qualitybrisque.hpp>

#include "platform/vision/bitmap.h"
#include "platform/vision/vision.h"

namespace pq::vision::detail {

// A request that cannot be carried out; its message becomes the request's error.
class VisionFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Long side of the image every request works on; larger inputs are shrunk
// first so that no request costs more than it would at the analysis size.
inline constexpr int kWorkingSide = 512;

// The image in the forms the requests read, made once per request.
struct WorkingImage {
    cv::Mat rgb;  // CV_8UC3, at most kWorkingSide on the long side
    cv::Mat gray; // CV_8UC1, same size
    std::uint64_t contentHash = 0; // of the source bitmap, with its size

    int width() const { return rgb.cols; }
    int height() const { return rgb.rows; }
};

// Throws VisionFailure for an empty or malformed bitmap.
WorkingImage makeWorkingImage(const Bitmap& image);

// The size of an image scaled by the factor, never below one pixel a side
// (a thin strip scaled down must not vanish).
cv::Size scaledSize(const cv::Size& size, double scale);

// Pixel rectangle of an image of the given size, normalised with the origin
// at the lower left.
NormalizedRect normalizedRect(const cv::Rect2d& pixels, int imageWidth, int imageHeight);

// The models of one data directory, loaded lazily on the calling thread and
// kept for the thread's lifetime (cascades are not safe to share between
// threads). Each accessor throws VisionFailure when its file is missing or
// unreadable.
class ThreadModels {
public:
    static ThreadModels& forDirectory(const std::string& dataDirectory);

    cv::CascadeClassifier& frontalFaces();
    cv::CascadeClassifier& profileFaces();
    // Slower, stricter cascades that confirm what the two above propose.
    cv::CascadeClassifier& confirmingFrontalFaces();
    cv::CascadeClassifier& confirmingProfileFaces();
    cv::CascadeClassifier& eyes();
    cv::quality::QualityBRISQUE& brisque();

    explicit ThreadModels(std::string dataDirectory) : m_dataDirectory(std::move(dataDirectory)) { }

private:
    cv::CascadeClassifier& cascade(std::unique_ptr<cv::CascadeClassifier>& slot, const char* relativePath);

    std::string m_dataDirectory;
    std::unique_ptr<cv::CascadeClassifier> m_frontal;
    std::unique_ptr<cv::CascadeClassifier> m_profile;
    std::unique_ptr<cv::CascadeClassifier> m_confirmingFrontal;
    std::unique_ptr<cv::CascadeClassifier> m_confirmingProfile;
    std::unique_ptr<cv::CascadeClassifier> m_eyes;
    cv::Ptr<cv::quality::QualityBRISQUE> m_brisque;
};

// Relative paths of the model files inside the data directory.
inline constexpr const char* kFrontalFaceCascade = "lbpcascades/lbpcascade_frontalface.xml";
inline constexpr const char* kProfileFaceCascade = "lbpcascades/lbpcascade_profileface.xml";
inline constexpr const char* kConfirmingFrontalFaceCascade = "haarcascades/haarcascade_frontalface_alt2.xml";
inline constexpr const char* kConfirmingProfileFaceCascade = "haarcascades/haarcascade_profileface.xml";
inline constexpr const char* kEyeCascade = "haarcascades/haarcascade_eye.xml";
inline constexpr const char* kBrisqueModel = "quality/brisque_model_live.yml";
inline constexpr const char* kBrisqueRange = "quality/brisque_range_live.yml";

inline double clamp01(double v) { return v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v); }

} // namespace pq::vision::detail
