// Measurements of a whole image that several requests share: tone,
// sharpness, colour and the cues that tell screenshots and documents from
// photographs. Private to this folder.
#pragma once

#include "platform/vision/opencvsupport.h"

namespace pq::vision::detail {

struct ToneCues {
    double meanLuma = 0.0;      // 0 to 1
    double lumaStdDev = 0.0;    // RMS contrast, 0 to 0.5
    double shadowClip = 0.0;    // fraction of pixels at the black end
    double highlightClip = 0.0; // fraction of pixels at the white end
    double laplacianVariance = 0.0;
};

struct UtilityCues {
    double lowChromaFraction = 0.0; // pixels with almost no colour
    double flatFraction = 0.0;      // pixels inside exactly uniform 5x5 patches
    double axisAlignedEdges = 0.0;  // share of strong edges that run exactly along a row or column
    double paperFraction = 0.0;     // pixels close to the bright ground of the image
    double textCoverage = 0.0;      // area of text-line-shaped edge clusters
    int textLines = 0;
    double documentScore = 0.0;     // 0 to 1
    double screenshotScore = 0.0;   // 0 to 1
};

// The gray image's 3x3 Sobel responses (CV_16S), which the subject search
// and the utility cues both read.
struct SobelPlanes {
    cv::Mat gx;
    cv::Mat gy;
};

// Measured once per photo and thread; the references are good until the
// thread measures another photo.
const SobelPlanes& sobelPlanes(const WorkingImage& image);
const ToneCues& measureTone(const WorkingImage& image);
const UtilityCues& measureUtility(const WorkingImage& image);

// Whether the image has any content at all: a uniform or nearly uniform
// frame has no salient region, no faces and no print.
bool isNearlyUniform(const WorkingImage& image);

} // namespace pq::vision::detail
