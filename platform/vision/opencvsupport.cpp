#include "platform/vision/opencvsupport.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <opencv2/core/hal/intrin.hpp>
#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>


namespace pq::vision::detail {

namespace {

std::uint64_t mix(std::uint64_t h, std::uint64_t v)
{
    h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
    h *= 0xff51afd7ed558ccdull;
    return h ^ (h >> 32);
}

// Fast 64-bit hash of the pixels: enough to tell images apart for the
// per-thread memo of face detections.
std::uint64_t hashBitmap(const Bitmap& image, std::size_t byteCount)
{
    std::uint64_t h = mix(static_cast<std::uint64_t>(image.width), static_cast<std::uint64_t>(image.height));
    const std::uint8_t* p = image.rgb.data();
    std::size_t i = 0;
    std::uint64_t lanes[4] = {h, h ^ 1, h ^ 2, h ^ 3};
    for (; i + 32 <= byteCount; i += 32) {
        for (int k = 0; k < 4; ++k) {
            std::uint64_t word;
            std::memcpy(&word, p + i + 8 * k, 8);
            lanes[k] = (lanes[k] ^ word) * 0x100000001b3ull;
            lanes[k] ^= lanes[k] >> 29;
        }
    }
    for (; i < byteCount; ++i)
        lanes[0] = (lanes[0] ^ p[i]) * 0x100000001b3ull;
    for (std::uint64_t lane : lanes)
        h = mix(h, lane);
    return h;
}

} // namespace

void prepareProcess()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // Callers analyse one image per thread on all cores; OpenCV's own
        // worker pool on top of that would only oversubscribe them.
        cv::setNumThreads(1);
#if defined(__GLIBC__)
        // Every photo allocates and frees the same image-sized blocks on every
        // core. With its adaptive defaults glibc gives them back to the kernel
        // as soon as they are free, and the next photo pays the page faults
        // of fresh memory again: about a fifth of the analysis CPU. Blocks up
        // to 16 MiB come from the heap, and a heap keeps up to 32 MiB free.
        mallopt(M_MMAP_THRESHOLD, 16 << 20);
        mallopt(M_TRIM_THRESHOLD, 32 << 20);
#endif
    });
}

const WorkingImage& workingImage(const Bitmap& image)
{
    if (image.width <= 0 || image.height <= 0)
        throw VisionFailure("the image is empty");
    const std::size_t byteCount = std::size_t(image.width) * std::size_t(image.height) * 3;
    if (image.rgb.size() < byteCount)
        throw VisionFailure("the image holds fewer pixels than its size says");

    struct Last {
        WorkingImage working;
        int sourceWidth = 0;
        int sourceHeight = 0;
        bool valid = false;
        PlaneBuffer shrunk;
        PlaneBuffer gray;
    };
    thread_local Last last;

    const std::uint64_t hash = hashBitmap(image, byteCount);
    // The bitmap is only read: wrapping it avoids a copy at the analysis size.
    const cv::Mat source(image.height, image.width, CV_8UC3, const_cast<std::uint8_t*>(image.rgb.data()));
    const bool shrink = std::max(image.width, image.height) > kWorkingSide;
    WorkingImage& working = last.working;
    if (last.valid && working.contentHash == hash && last.sourceWidth == image.width && last.sourceHeight == image.height) {
        if (!shrink)
            working.rgb = source; // the same pixels, perhaps at another address
        return working;
    }

    last.valid = false;
    if (shrink) {
        const double scale = double(kWorkingSide) / std::max(image.width, image.height);
        cv::Mat shrunk = last.shrunk.get(scaledSize(source.size(), scale), CV_8UC3);
        cv::resize(source, shrunk, shrunk.size(), 0, 0, cv::INTER_AREA);
        working.rgb = shrunk;
    } else {
        working.rgb = source;
    }
    cv::Mat gray = last.gray.get(working.rgb.size(), CV_8U);
    cv::cvtColor(working.rgb, gray, cv::COLOR_RGB2GRAY);
    working.gray = gray;
    working.contentHash = hash;
    last.sourceWidth = image.width;
    last.sourceHeight = image.height;
    last.valid = true;
    return working;
}

cv::Mat PlaneBuffer::get(int rows, int cols, int type)
{
    const std::size_t bytes = std::size_t(std::max(rows, 0)) * std::size_t(std::max(cols, 0)) * CV_ELEM_SIZE(type);
    if (bytes > m_capacity) {
        m_data.reset();
        m_data.reset(cv::fastMalloc(bytes));
        m_capacity = bytes;
    }
    return cv::Mat(rows, cols, type, m_data.get());
}

void gradientLengths(const cv::Mat& gx, const cv::Mat& gy, cv::Mat& lengths, const cv::Range& rows)
{
    CV_Assert(gx.type() == CV_16S && gy.type() == CV_16S && gx.size() == gy.size() && lengths.size() == gx.size());
    CV_Assert(lengths.type() == CV_32F || lengths.type() == CV_16U);
    const bool rounded = lengths.type() == CV_16U;
    const int cols = gx.cols;
    // A Sobel response of 8-bit levels is at most 1020 either way, so the
    // sum of the squares is exact in a float and only the root rounds.
    for (int y = rows.start; y < rows.end; ++y) {
        const std::int16_t* px = gx.ptr<std::int16_t>(y);
        const std::int16_t* py = gy.ptr<std::int16_t>(y);
        int x = 0;
#if CV_SIMD128
        for (; x + 8 <= cols; x += 8) {
            cv::v_int32x4 x0, x1, y0, y1;
            cv::v_expand(cv::v_load(px + x), x0, x1);
            cv::v_expand(cv::v_load(py + x), y0, y1);
            const cv::v_float32x4 fx0 = cv::v_cvt_f32(x0), fx1 = cv::v_cvt_f32(x1);
            const cv::v_float32x4 fy0 = cv::v_cvt_f32(y0), fy1 = cv::v_cvt_f32(y1);
            const cv::v_float32x4 l0 = cv::v_sqrt(fx0 * fx0 + fy0 * fy0), l1 = cv::v_sqrt(fx1 * fx1 + fy1 * fy1);
            if (rounded) {
                cv::v_store(lengths.ptr<std::uint16_t>(y) + x, cv::v_pack_u(cv::v_round(l0), cv::v_round(l1)));
            } else {
                cv::v_store(lengths.ptr<float>(y) + x, l0);
                cv::v_store(lengths.ptr<float>(y) + x + 4, l1);
            }
        }
#endif
        for (; x < cols; ++x) {
            const float fx = px[x], fy = py[x];
            const float l = std::sqrt(fx * fx + fy * fy);
            if (rounded)
                lengths.ptr<std::uint16_t>(y)[x] = cv::saturate_cast<std::uint16_t>(l);
            else
                lengths.ptr<float>(y)[x] = l;
        }
    }
}

cv::Size scaledSize(const cv::Size& size, double scale)
{
    return cv::Size(std::max(1, int(std::lround(size.width * scale))), std::max(1, int(std::lround(size.height * scale))));
}

NormalizedRect normalizedRect(const cv::Rect2d& r, int imageWidth, int imageHeight)
{
    const double w = imageWidth;
    const double h = imageHeight;
    const double x0 = std::clamp(r.x, 0.0, w);
    const double x1 = std::clamp(r.x + r.width, 0.0, w);
    const double y0 = std::clamp(r.y, 0.0, h);
    const double y1 = std::clamp(r.y + r.height, 0.0, h);
    // Pixel rows grow downwards; the normalised origin is the lower left.
    return NormalizedRect{x0 / w, (h - y1) / h, (x1 - x0) / w, (y1 - y0) / h};
}

ThreadModels& ThreadModels::forDirectory(const std::string& dataDirectory)
{
    // Few data directories ever exist in one process (one, or a test's);
    // a linear list keeps the lookup trivial.
    thread_local std::vector<std::unique_ptr<ThreadModels>> models;
    for (auto& m : models)
        if (m->m_dataDirectory == dataDirectory)
            return *m;
    models.push_back(std::make_unique<ThreadModels>(dataDirectory));
    return *models.back();
}

cv::CascadeClassifier& ThreadModels::cascade(std::unique_ptr<cv::CascadeClassifier>& slot, const char* relativePath)
{
    if (slot)
        return *slot;
    const std::filesystem::path path = std::filesystem::path(m_dataDirectory) / relativePath;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec))
        throw VisionFailure("missing OpenCV data file " + path.string() + " (package opencv-data)");
    auto classifier = std::make_unique<cv::CascadeClassifier>();
    if (!classifier->load(path.string()) || classifier->empty())
        throw VisionFailure("cannot read OpenCV cascade " + path.string());
    slot = std::move(classifier);
    return *slot;
}

cv::CascadeClassifier& ThreadModels::frontalFaces() { return cascade(m_frontal, kFrontalFaceCascade); }
cv::CascadeClassifier& ThreadModels::profileFaces() { return cascade(m_profile, kProfileFaceCascade); }
cv::CascadeClassifier& ThreadModels::confirmingFrontalFaces()
{
    return cascade(m_confirmingFrontal, kConfirmingFrontalFaceCascade);
}
cv::CascadeClassifier& ThreadModels::confirmingProfileFaces()
{
    return cascade(m_confirmingProfile, kConfirmingProfileFaceCascade);
}
cv::CascadeClassifier& ThreadModels::eyes() { return cascade(m_eyes, kEyeCascade); }

} // namespace pq::vision::detail
