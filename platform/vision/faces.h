// Face detection for the face-rectangle, capture-quality and classification
// requests: OpenCV cascades (frontal and both profiles) proposing faces,
// a second cascade confirming each, and the measures of how well each face
// was captured. Private to this folder.
#pragma once

#include <vector>

#include "platform/vision/opencvsupport.h"

namespace pq::vision::detail {

struct DetectedFace {
    cv::Rect box;          // in the working image's pixels, top-left origin
    bool profile = false;
    int eyes = 0;          // eyes found in the face, 0 to 2
    double sharpness = 0.0; // each measure 0 to 1
    double exposure = 0.0;
    double size = 0.0;
    double captureQuality = 0.0; // weighted blend of the four
};

// The faces of the image, left to right. The last image's result is kept per
// thread, so the requests that all need the faces of one image detect them
// once. Throws VisionFailure when a cascade cannot be loaded.
const std::vector<DetectedFace>& detectFaces(const WorkingImage& image, ThreadModels& models);

} // namespace pq::vision::detail
