// How well focused a photo is where it matters: on its subject, at the
// photo's full size. A soft frame of a burst (camera shake, missed focus: a
// blur of half a pixel to a pixel and a half) cannot be told from a sharp
// one at the analysis size, so a crop around the subject is read again from
// the JPEG file at full size, when the image has one. Private to this
// folder.
#pragma once

#include <optional>

#include <opencv2/core.hpp>

#include "platform/vision/opencvsupport.h"

namespace pq::vision::detail {

// Side of the full-size crop, in pixels of the file.
inline constexpr int kFocusCropSide = 640;

// The crop of the source file around `centre` (fractions of the upright
// image, origin at the top left), gray, at most kFocusCropSide square.
// Nothing when the file cannot give one cheaply: not a baseline JPEG, gone,
// damaged, or no larger than the analysis image.
std::optional<cv::Mat> readFocusCrop(const BitmapSource& source, cv::Point2d centre);

// Sharpness of the strongest edges of a gray image: their gradient against
// the gradient they keep after a further blur of one pixel. 1.3 to 1.8 for
// crisp detail, falling towards 1.0 as the image softens; exposure and
// contrast divide out. Nothing for an image without edges.
std::optional<double> edgeSharpness(const cv::Mat& gray);

// Focus of the photo on its subject, 0 (soft) to 1 (crisp): on a full-size
// crop around the subject when the source gives one, otherwise on the
// working image itself.
double measureFocus(const Bitmap& bitmap, const WorkingImage& image, cv::Point2d subjectCentre);

} // namespace pq::vision::detail
