// sRGB to CIE L*a*b* (D65) for float images, giving exactly what OpenCV's
// cvtColor(COLOR_RGB2Lab) gives for them. OpenCV builds its colour tables
// on the first L*a*b* or L*u*v* conversion, a tenth of a second of CPU in
// software floating point, which every analysing process paid at its start;
// the values the float conversion reads are built here in a sixth of that
// time instead. Private to this folder.
#pragma once

#include <opencv2/core.hpp>

namespace pq::vision::detail {

// rgb: CV_32FC3 in R, G, B order, values in [0, 1] (others are clipped);
// lab: CV_32FC3, L* in [0, 100], a* and b* in [-128, 128). In place is fine.
void rgbToLab(const cv::Mat& rgb, cv::Mat& lab);

} // namespace pq::vision::detail
