// Shared plumbing of the OpenCV vision service: the image as OpenCV sees
// it, made once per photo and thread, what each thread remembers of the last
// photo and keeps from photo to photo, the models each thread loads once,
// and the conversion of pixel rectangles to normalised lower-left
// rectangles. Private to this folder.
//
// Threads: everything here is per thread (thread_local) or read-only after
// it is made; prepareProcess() may be called from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include <opencv2/core.hpp>
#include <opencv2/objdetect.hpp>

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

// Once per process, before the first analysis: OpenCV single-threaded
// (callers analyse one photo per core) and an allocator that keeps
// image-sized blocks for the next photo instead of handing them back to the
// kernel after each one.
void prepareProcess();

// The image in the forms the requests read.
struct WorkingImage {
    cv::Mat rgb;  // CV_8UC3, at most kWorkingSide on the long side
    cv::Mat gray; // CV_8UC1, same size
    std::uint64_t contentHash = 0; // of the source bitmap, with its size

    int width() const { return rgb.cols; }
    int height() const { return rgb.rows; }
};

// The working image of the bitmap, made once per photo and thread: the
// requests on one photo follow each other on one thread and share it. The
// reference is good until the thread's next call; `rgb` may show the
// bitmap's own pixels, so the bitmap must outlive its use. Throws
// VisionFailure for an empty or malformed bitmap.
const WorkingImage& workingImage(const Bitmap& image);

// What a thread measured on the last image it saw, so that requests which
// all need it for one photo measure it once.
template <class Value>
class LastImageMemo {
public:
    template <class Measure>
    const Value& get(const WorkingImage& image, Measure&& measure)
    {
        if (m_value && m_hash == image.contentHash && m_width == image.width() && m_height == image.height())
            return *m_value;
        m_value.reset(); // stays empty if measuring throws
        m_value.emplace(measure());
        m_hash = image.contentHash;
        m_width = image.width();
        m_height = image.height();
        return *m_value;
    }

private:
    std::optional<Value> m_value;
    std::uint64_t m_hash = 0;
    int m_width = 0;
    int m_height = 0;
};

// Storage for one working plane that a thread keeps from photo to photo. It
// grows to the largest plane asked of it and is never given back, so the
// next photo, in either orientation, needs no allocation.
class PlaneBuffer {
public:
    // A matrix of the size and type on the buffer's memory. OpenCV writes
    // into it in place as long as an output keeps that size and type.
    cv::Mat get(int rows, int cols, int type);
    cv::Mat get(const cv::Size& size, int type) { return get(size.height, size.width, type); }

private:
    struct Free {
        void operator()(void* p) const { cv::fastFree(p); }
    };
    std::unique_ptr<void, Free> m_data;
    std::size_t m_capacity = 0;
};

// The length of each gradient of two Sobel planes (CV_16S), rows `rows` of
// them: as CV_32F, exactly what cv::magnitude gives on the planes taken as
// floats; as CV_16U, that rounded to the nearest whole number. One pass,
// with no float copies of the planes.
void gradientLengths(const cv::Mat& gx, const cv::Mat& gy, cv::Mat& lengths, const cv::Range& rows);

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

    explicit ThreadModels(std::string dataDirectory) : m_dataDirectory(std::move(dataDirectory)) { }

private:
    cv::CascadeClassifier& cascade(std::unique_ptr<cv::CascadeClassifier>& slot, const char* relativePath);

    std::string m_dataDirectory;
    std::unique_ptr<cv::CascadeClassifier> m_frontal;
    std::unique_ptr<cv::CascadeClassifier> m_profile;
    std::unique_ptr<cv::CascadeClassifier> m_confirmingFrontal;
    std::unique_ptr<cv::CascadeClassifier> m_confirmingProfile;
    std::unique_ptr<cv::CascadeClassifier> m_eyes;
};

// Relative paths of the model files inside the data directory.
inline constexpr const char* kFrontalFaceCascade = "lbpcascades/lbpcascade_frontalface.xml";
inline constexpr const char* kProfileFaceCascade = "lbpcascades/lbpcascade_profileface.xml";
inline constexpr const char* kConfirmingFrontalFaceCascade = "haarcascades/haarcascade_frontalface_alt2.xml";
inline constexpr const char* kConfirmingProfileFaceCascade = "haarcascades/haarcascade_profileface.xml";
inline constexpr const char* kEyeCascade = "haarcascades/haarcascade_eye.xml";

inline double clamp01(double v) { return v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v); }

} // namespace pq::vision::detail
