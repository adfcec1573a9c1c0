// The vision service on OpenCV and the model files of Debian's opencv-data:
// our own feature print, aesthetics from focus and exposure, spectral-residual
// saliency, cascade face detection with a capture-quality measure, and a
// small measured classification vocabulary (platform/vision/classification.h).
//
// Threads: any number of threads may call one service at once. Each thread
// loads the cascades and models it needs once, on first use, and keeps them.
#pragma once

#include <string>

#include "platform/vision/vision.h"

namespace pq::vision {

inline constexpr const char* kDefaultOpenCvDataDirectory = "/usr/share/opencv4";

class OpenCvVisionService final : public VisionService {
public:
    // dataDirectory holds haarcascades/ and lbpcascades/. When its
    // files are missing, the requests that need them fail with an error.
    explicit OpenCvVisionService(std::string dataDirectory = kDefaultOpenCvDataDirectory);

    const std::string& dataDirectory() const { return m_dataDirectory; }

    RequestResult<FeaturePrintObservation> generateFeaturePrint(const Bitmap& image) const override;
    // True when the face models the score needs are present.
    bool aestheticsAvailable() const override;
    RequestResult<AestheticsObservation> calculateAestheticsScores(const Bitmap& image) const override;
    RequestResult<SaliencyObservation> generateAttentionSaliency(const Bitmap& image) const override;
    RequestResult<FaceObservation> detectFaceRectangles(const Bitmap& image) const override;
    RequestResult<FaceObservation> detectFaceCaptureQuality(const Bitmap& image) const override;
    RequestResult<ClassificationObservation> classifyImage(const Bitmap& image) const override;

private:
    std::string m_dataDirectory;
};

} // namespace pq::vision
