// The aesthetics request: an overall score from measured image quality and
// the utility flag for screenshots, documents and receipts. Private to this
// folder.
//
// overall = 2 q - 1, q the weighted mean of two measures, each 0 to 1:
//   0.85  focus on the subject at full size (focus.h)
//   0.15  exposure (mean luminance near the middle)
// Between frames of one burst the focus decides, unless a frame is clearly
// worse exposed. Nothing else weighs in: contrast, clipped highlights and
// noise statistics shift with a burst's exposure steps and noise more than
// half a pixel of blur shifts the focus, so they picked soft frames.
// Utility: the document or screenshot cue of imagecues.h at 0.5 or more.
#pragma once

#include "platform/vision/opencvsupport.h"

namespace pq::vision::detail {

struct AestheticsBreakdown {
    double focus = 0.0;
    double focusX = 0.5, focusY = 0.5; // where the focus was judged, fractions of the image
    double exposure = 0.0;
    double overall = 0.0;    // -1 to 1
    bool isUtility = false;
};

// Throws VisionFailure when the face models cannot be loaded.
// `bitmap` is the image `image` was made of: its source, when it has one,
// gives the full-size crop the focus is judged on.
AestheticsBreakdown measureAesthetics(const Bitmap& bitmap, const WorkingImage& image, ThreadModels& models);

// The overall score, -1 to 1, of a focus and an exposure, each 0 to 1.
double overallScore(double focus, double exposure);

} // namespace pq::vision::detail
