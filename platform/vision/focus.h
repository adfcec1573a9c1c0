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

struct FocusCrop {
    cv::Mat gray;     // CV_8U, at most kFocusCropSide square
    int longSide = 0; // of the whole image, in pixels of the file
};

// The crop of the source file around `centre` (fractions of the upright
// image, origin at the top left), gray. Nothing when the file cannot give
// one cheaply: not a baseline JPEG, gone, damaged, or at most twice the
// analysis size on its long side.
std::optional<FocusCrop> readFocusCrop(const BitmapSource& source, cv::Point2d centre);

// Width of the strongest edges of a gray image, in its pixels: the spread
// of the Gaussian blur that shows their gradient against the gradient they
// keep after a further blur of one pixel. About 0.7 for crisp detail,
// growing as the image softens; exposure and contrast divide out. Noise
// adds as much to the gradient across an edge's direction as along it, so
// the part across is taken out: a frame's noise, whatever a JPEG kept of
// it, neither narrows nor widens its edges. Nothing for an image without
// edges.
std::optional<double> edgeWidth(const cv::Mat& gray);

// Focus of the photo on its subject, 0 (soft) to 1 (crisp): the edge width
// on a full-size crop around the subject when the source gives one,
// otherwise on the working image, against the long side of the image it was
// measured on. A shrunk copy, or a photo judged at the working size, thus
// never looks crisper than the full-size frame it shows.
double measureFocus(const Bitmap& bitmap, const WorkingImage& image, cv::Point2d subjectCentre);

// The focus, 0 to 1, of edges `width` pixels wide measured on an image whose
// long side is `longSide` pixels.
double focusOfWidth(double width, int longSide);

} // namespace pq::vision::detail
