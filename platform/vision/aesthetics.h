// The aesthetics request: an overall score from measured image quality and
// the utility flag for screenshots, documents and receipts. Private to this
// folder.
#pragma once

#include "platform/vision/opencvsupport.h"

namespace pq::vision::detail {

struct AestheticsBreakdown {
    double brisque = 0.0;    // raw BRISQUE score, lower is better
    double brisqueQuality = 0.0;
    double sharpness = 0.0;
    double exposure = 0.0;
    double clipping = 0.0;
    double contrast = 0.0;
    double overall = 0.0;    // -1 to 1
    bool isUtility = false;
};

// Throws VisionFailure when the BRISQUE model cannot be loaded.
AestheticsBreakdown measureAesthetics(const WorkingImage& image, ThreadModels& models);

} // namespace pq::vision::detail
