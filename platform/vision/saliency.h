// The attention saliency request: the regions that stand out, found with
// OpenCV's spectral-residual saliency. Private to this folder.
#pragma once

#include <vector>

#include "platform/vision/opencvsupport.h"

namespace pq::vision::detail {

// Up to three salient regions, the most salient first; none for an image
// without content. Measured once per photo and thread; the reference is good
// until the thread measures another photo.
const std::vector<NormalizedRect>& salientRegions(const WorkingImage& image);

} // namespace pq::vision::detail
