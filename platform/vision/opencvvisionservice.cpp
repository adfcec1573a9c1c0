/*
 * Answers six analysis requests by calling the analysis functions and packing what they return
 * into observations. Each of the six runs inside perform, which turns a thrown failure into an
 * error result. Five of them work on the shared working image, while the feature print takes the
 * bitmap itself. The object's only state is the data directory, set in the constructor; images and
 * cascades are kept per thread, which lets the const methods run on several threads at once.
 */
#include "platform/vision/opencvvisionservice.h"

#include <bit>
#include <cstring>
#include <filesystem>

#include "platform/vision/aesthetics.h"
#include "platform/vision/classification.h"
#include "platform/vision/faces.h"
#include "platform/vision/featureprint.h"
#include "platform/vision/opencvsupport.h"
#include "platform/vision/saliency.h"

namespace pq::vision {

using namespace detail;

namespace {

// Runs one request, turning every failure into the request's error: no
// exception of OpenCV or of ours leaves the service.
template <class Observation, class Body>
RequestResult<Observation> perform(const char* request, Body&& body)
{
    // Both specific types derive from std::exception, so the general handler has to stay last or
    // it would take their errors too.
    try {
        // An empty vector still counts as success: results is set and error is not.
        return RequestResult<Observation>::success(body());
    } catch (const VisionFailure& e) {
        // The request name goes in front, so an empty bitmap gives "feature print: the image is
        // empty".
        return RequestResult<Observation>::failure(std::string(request) + ": " + e.what());
    } catch (const cv::Exception& e) {
        return RequestResult<Observation>::failure(std::string(request) + ": OpenCV error: " + e.msg);
    } catch (const std::exception& e) {
        return RequestResult<Observation>::failure(std::string(request) + ": " + e.what());
    }
}

// Gives four bytes per value in a byte order independent of the host: 1.0f has the bits 0x3F800000
// and is written as 00 00 80 3F.
std::vector<std::uint8_t> packLittleEndian(const std::vector<float>& values)
{
    std::vector<std::uint8_t> bytes(values.size() * 4);
    for (std::size_t i = 0; i < values.size(); ++i) {
        std::uint32_t bits = std::bit_cast<std::uint32_t>(values[i]);
        if constexpr (std::endian::native == std::endian::big)
            bits = __builtin_bswap32(bits);
        // Value i starts at byte 4 * i. Copying avoids writing through a cast pointer into the
        // byte buffer.
        std::memcpy(bytes.data() + 4 * i, &bits, 4);
    }
    return bytes;
}

} // namespace

OpenCvVisionService::OpenCvVisionService(std::string dataDirectory)
    : m_dataDirectory(std::move(dataDirectory))
{
    // Done here so that OpenCV is set up before a request on this object can reach it.
    prepareProcess();
}

// This request does not go through workingImage, which throws for an empty bitmap, so it makes
// that check itself.
RequestResult<FeaturePrintObservation> OpenCvVisionService::generateFeaturePrint(const Bitmap& image) const
{
    return perform<FeaturePrintObservation>("feature print", [&] {
        if (image.isEmpty())
            throw VisionFailure("the image is empty");
        std::vector<FeaturePrintObservation> observations;
        // An image without content has no print: no observation, no error.
        if (auto components = computeFeaturePrint(image))
            observations.push_back(FeaturePrintObservation{packLittleEndian(*components), kFeaturePrintRevision});
        return observations;
    });
}

// Looks at the disk on each call, so models added later are noticed. Only presence is tested: a
// damaged file still gives true.
bool OpenCvVisionService::aestheticsAvailable() const
{
    const std::filesystem::path dir(m_dataDirectory);
    // With an error code the check returns false instead of throwing. That matters because this
    // method does not run inside perform.
    std::error_code ec;
    // The score judges the focus halfway to the largest face.
    for (const char* model : {kFrontalFaceCascade, kConfirmingFrontalFaceCascade, kProfileFaceCascade,
                              kConfirmingProfileFaceCascade, kEyeCascade}) {
        if (!std::filesystem::is_regular_file(dir / model, ec))
            return false;
    }
    return true;
}

// Gives exactly one observation on success.
RequestResult<AestheticsObservation> OpenCvVisionService::calculateAestheticsScores(const Bitmap& image) const
{
    return perform<AestheticsObservation>("aesthetics", [&] {
        const WorkingImage& working = workingImage(image);
        const AestheticsBreakdown measured = measureAesthetics(image, working, ThreadModels::forDirectory(m_dataDirectory));
        return std::vector<AestheticsObservation>{{static_cast<float>(measured.overall), measured.isUtility}};
    });
}

RequestResult<SaliencyObservation> OpenCvVisionService::generateAttentionSaliency(const Bitmap& image) const
{
    return perform<SaliencyObservation>("saliency", [&] {
        const WorkingImage& working = workingImage(image);
        std::vector<RectangleObservation> objects;
        for (const NormalizedRect& r : salientRegions(working))
            objects.push_back(RectangleObservation{r});
        // One observation is returned even when nothing stands out; its list is then empty, not
        // absent.
        return std::vector<SaliencyObservation>{{std::move(objects)}};
    });
}

// Face boxes are in pixels of the working image, so they are divided by its size and not the
// bitmap's. In a 512 x 384 image, a box at (128, 96) of 128 x 96 becomes x 0.25, y 0.5, width
// 0.25, height 0.25, with y counted from the bottom.
RequestResult<FaceObservation> OpenCvVisionService::detectFaceRectangles(const Bitmap& image) const
{
    return perform<FaceObservation>("face rectangles", [&] {
        const WorkingImage& working = workingImage(image);
        std::vector<FaceObservation> observations;
        for (const DetectedFace& face : detectFaces(working, ThreadModels::forDirectory(m_dataDirectory)))
            observations.push_back(
                FaceObservation{normalizedRect(cv::Rect2d(face.box), working.width(), working.height()), std::nullopt});
        return observations;
    });
}

// Uses the same detection and box conversion as detectFaceRectangles, but also fills in the
// quality.
RequestResult<FaceObservation> OpenCvVisionService::detectFaceCaptureQuality(const Bitmap& image) const
{
    return perform<FaceObservation>("face capture quality", [&] {
        const WorkingImage& working = workingImage(image);
        std::vector<FaceObservation> observations;
        for (const DetectedFace& face : detectFaces(working, ThreadModels::forDirectory(m_dataDirectory)))
            observations.push_back(FaceObservation{normalizedRect(cv::Rect2d(face.box), working.width(), working.height()),
                                                   static_cast<float>(face.captureQuality)});
        return observations;
    });
}

RequestResult<ClassificationObservation> OpenCvVisionService::classifyImage(const Bitmap& image) const
{
    return perform<ClassificationObservation>("classification", [&] {
        const WorkingImage& working = workingImage(image);
        return classify(working, ThreadModels::forDirectory(m_dataDirectory));
    });
}

// The static is made on the first call, once even if threads race for it, and uses the default
// data directory.
std::shared_ptr<const VisionService> openCvVisionService()
{
    static const std::shared_ptr<const VisionService> service = std::make_shared<OpenCvVisionService>();
    return service;
}

} // namespace pq::vision
