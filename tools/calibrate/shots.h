// Synthetic camera shots of a source photograph: the frame a camera would
// record when the photographer takes the picture again (drift, zoom, tilt,
// exposure, white balance, noise, blur, re-encoding, a subject moving), and
// the 512-pixel image the decoder would hand to the analysis.
#pragma once

#include <cstdint>
#include <optional>

#include <opencv2/core.hpp>

namespace pq::calibrate {

// A patch of the scene cut out at `from` and pasted, feathered, at `to`
// (centres as fractions of the source's width and height).
struct Subject {
    double fromX = 0.5, fromY = 0.5;
    double toX = 0.5, toY = 0.5;
    double size = 0.2; // side, fraction of the source's shorter side
};

struct Shot {
    double centreX = 0.5, centreY = 0.5; // frame centre in the source, fractions
    double frame = 0.9;                  // frame sides as a fraction of the source's
    double zoom = 1.0;                   // above 1 magnifies
    double angle = 0.0;                  // degrees
    double ev = 0.0;                     // exposure change in stops
    double gainR = 1.0, gainB = 1.0;     // white balance, in linear light
    double noise = 0.0;                  // Gaussian sigma, 8-bit levels, at output size
    double blur = 0.0;                   // Gaussian sigma, pixels at output size
    int jpegQuality = 0;                 // 0: no re-encoding
    std::optional<Subject> subject;
    std::uint64_t seed = 0;              // noise pattern
};

// Renders `shot` of `source` (8-bit RGB) as an 8-bit RGB image whose long
// side is at most `longSide`.
cv::Mat renderShot(const cv::Mat& source, const Shot& shot, int longSide = 512);

// `source` (8-bit RGB) with `subject` cut out and pasted, feathered.
cv::Mat pasteSubject(const cv::Mat& source, const Subject& subject);

// Shrinks an 8-bit RGB image so its long side is at most `longSide`.
cv::Mat fitLongSide(const cv::Mat& image, int longSide);

} // namespace pq::calibrate
