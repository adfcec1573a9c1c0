#include "platform/vision/opencvsupport.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <vector>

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

WorkingImage makeWorkingImage(const Bitmap& image)
{
    if (image.width <= 0 || image.height <= 0)
        throw VisionFailure("the image is empty");
    const std::size_t byteCount = std::size_t(image.width) * std::size_t(image.height) * 3;
    if (image.rgb.size() < byteCount)
        throw VisionFailure("the image holds fewer pixels than its size says");

    WorkingImage working;
    working.contentHash = hashBitmap(image, byteCount);
    // The bitmap is only read: wrapping it avoids a copy at the analysis size.
    const cv::Mat source(image.height, image.width, CV_8UC3, const_cast<std::uint8_t*>(image.rgb.data()));
    const int longSide = std::max(image.width, image.height);
    if (longSide > kWorkingSide) {
        cv::resize(source, working.rgb, scaledSize(source.size(), double(kWorkingSide) / longSide), 0, 0, cv::INTER_AREA);
    } else {
        working.rgb = source;
    }
    cv::cvtColor(working.rgb, working.gray, cv::COLOR_RGB2GRAY);
    return working;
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

cv::quality::QualityBRISQUE& ThreadModels::brisque()
{
    if (m_brisque)
        return *m_brisque;
    const std::filesystem::path dir(m_dataDirectory);
    for (const char* file : {kBrisqueModel, kBrisqueRange}) {
        std::error_code ec;
        if (!std::filesystem::is_regular_file(dir / file, ec))
            throw VisionFailure("missing OpenCV data file " + (dir / file).string() + " (package opencv-data)");
    }
    try {
        m_brisque = cv::quality::QualityBRISQUE::create((dir / kBrisqueModel).string(), (dir / kBrisqueRange).string());
    } catch (const cv::Exception& e) {
        throw VisionFailure("cannot read the BRISQUE model in " + dir.string() + ": " + e.what());
    }
    if (!m_brisque)
        throw VisionFailure("cannot read the BRISQUE model in " + dir.string());
    return *m_brisque;
}

} // namespace pq::vision::detail
