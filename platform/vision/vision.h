// The image-analysis service: six requests performed on one image, each as
// if on a handler of its own, each giving results or an error. Rectangles
// are normalised to the image with the origin at the lower left.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/vision/bitmap.h"

namespace pq::vision {

struct NormalizedRect {
    double x = 0.0;
    double y = 0.0;
    double width = 0.0;
    double height = 0.0;
    bool operator==(const NormalizedRect&) const = default;
};

struct FeaturePrintObservation {
    std::vector<std::uint8_t> data; // packed little-endian float32
    std::int64_t requestRevision = 0;
};

struct AestheticsObservation {
    float overallScore = 0.0f; // -1 to 1
    bool isUtility = false;
};

struct RectangleObservation {
    NormalizedRect boundingBox;
};

struct SaliencyObservation {
    std::optional<std::vector<RectangleObservation>> salientObjects;
};

struct FaceObservation {
    NormalizedRect boundingBox;
    std::optional<float> faceCaptureQuality; // 0 to 1
};

struct ClassificationObservation {
    std::string identifier;
    float confidence = 0.0f;
};

// What one request gives: results (possibly empty), or nothing and an error.
template <class Observation>
struct RequestResult {
    std::optional<std::vector<Observation>> results;
    std::optional<std::string> error;

    static RequestResult failure(std::string message) { return RequestResult{std::nullopt, std::move(message)}; }
    static RequestResult success(std::vector<Observation> observations) { return RequestResult{std::move(observations), std::nullopt}; }
};

// One implementation runs on OpenCV; tests substitute their own. Every
// method may be called from any thread, several at once.
class VisionService {
public:
    virtual ~VisionService() = default;

    virtual RequestResult<FeaturePrintObservation> generateFeaturePrint(const Bitmap& image) const = 0;
    // Whether the aesthetics request can be made at all here.
    virtual bool aestheticsAvailable() const = 0;
    virtual RequestResult<AestheticsObservation> calculateAestheticsScores(const Bitmap& image) const = 0;
    virtual RequestResult<SaliencyObservation> generateAttentionSaliency(const Bitmap& image) const = 0;
    virtual RequestResult<FaceObservation> detectFaceRectangles(const Bitmap& image) const = 0;
    virtual RequestResult<FaceObservation> detectFaceCaptureQuality(const Bitmap& image) const = 0;
    virtual RequestResult<ClassificationObservation> classifyImage(const Bitmap& image) const = 0;
};

// The OpenCV service, shared by the whole process.
std::shared_ptr<const VisionService> openCvVisionService();

} // namespace pq::vision
