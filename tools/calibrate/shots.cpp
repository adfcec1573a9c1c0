/*
 * Turns a source photograph into the image a repeated shot of it would give, as 8-bit RGB
 * throughout. renderShot first pastes the moved subject, if there is one, then crops, rolls and
 * zooms in one warp at source resolution and shrinks the result through fitLongSide. Exposure,
 * blur, noise and JPEG loss follow on the small image, so their strengths are in output pixels and
 * levels. The source's pixels are never written to.
 */
#include "tools/calibrate/shots.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

namespace pq::calibrate {
namespace {

double srgbToLinear(double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); }
double linearToSrgb(double v) { return v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055; }

} // namespace

cv::Mat pasteSubject(const cv::Mat& source, const Subject& subject) {
    const int side = std::max(4, int(std::lround(subject.size * std::min(source.cols, source.rows))));
    auto origin = [&](double fx, double fy) {
        // Clamping slides a square near an edge inwards instead of cutting it: with 1000 columns,
        // side 160 and fx 0.05, x would be -30 and becomes 0.
        const int x = std::clamp(int(std::lround(fx * source.cols - side / 2.0)), 0, source.cols - side);
        const int y = std::clamp(int(std::lround(fy * source.rows - side / 2.0)), 0, source.rows - side);
        return cv::Point(x, y);
    };
    const cv::Point from = origin(subject.fromX, subject.fromY);
    const cv::Point to = origin(subject.toX, subject.toY);
    cv::Mat patch;
    source(cv::Rect(from, cv::Size(side, side))).convertTo(patch, CV_32FC3);
    cv::Mat result = source.clone();
    cv::Mat target;
    result(cv::Rect(to, cv::Size(side, side))).convertTo(target, CV_32FC3);
    // Feathered edges, as a real subject's outline is not a hard square.
    const double ramp = std::max(2.0, side * 0.12);
    for (int y = 0; y < side; ++y) {
        cv::Vec3f* t = target.ptr<cv::Vec3f>(y);
        const cv::Vec3f* p = patch.ptr<cv::Vec3f>(y);
        // Weights are taken at pixel centres: with side 100 the ramp is 12, so row 0 gets 0.04 and
        // row 12 onwards gets 1, until the far edge mirrors it.
        const double ay = std::min(1.0, std::min(y + 0.5, side - y - 0.5) / ramp);
        for (int x = 0; x < side; ++x) {
            const double ax = std::min(1.0, std::min(x + 0.5, side - x - 0.5) / ramp);
            const float a = float(ax * ay);
            t[x] = p[x] * a + t[x] * (1.0f - a);
        }
    }
    // The region already has this size and type, so the conversion writes straight into result's
    // pixels.
    target.convertTo(result(cv::Rect(to, cv::Size(side, side))), CV_8UC3);
    return result;
}

cv::Mat fitLongSide(const cv::Mat& image, int longSide) {
    const int side = std::max(image.cols, image.rows);
    // Never enlarges; the clone gives the caller pixels of its own to edit.
    if (side <= longSide) return image.clone();
    const double f = double(longSide) / side;
    cv::Mat out;
    cv::resize(image, out,
               cv::Size(std::max(1, int(std::lround(image.cols * f))), std::max(1, int(std::lround(image.rows * f)))),
               0.0, 0.0, cv::INTER_AREA);
    return out;
}

cv::Mat renderShot(const cv::Mat& source, const Shot& shot, int longSide) {
    const cv::Mat scene = shot.subject ? pasteSubject(source, *shot.subject) : source;

    // Geometry at source resolution, then the decoder's area downscale.
    const int ow = std::max(8, int(std::lround(shot.frame * scene.cols)));
    const int oh = std::max(8, int(std::lround(shot.frame * scene.rows)));
    const double t = shot.angle * std::numbers::pi / 180.0;
    const double c = std::cos(t) / shot.zoom, s = std::sin(t) / shot.zoom;
    const double cx = shot.centreX * scene.cols, cy = shot.centreY * scene.rows;
    // Output pixel (u, v) reads source pixel M * (u, v, 1).
    cv::Mat m = (cv::Mat_<double>(2, 3) << c, -s, cx - c * ow / 2.0 + s * oh / 2.0,
                                           s, c, cy - s * ow / 2.0 - c * oh / 2.0);
    cv::Mat framed;
    cv::warpAffine(scene, framed, m, cv::Size(ow, oh), cv::INTER_LINEAR | cv::WARP_INVERSE_MAP,
                   cv::BORDER_REFLECT_101);
    cv::Mat out = fitLongSide(framed, longSide);

    if (shot.ev != 0.0 || shot.gainR != 1.0 || shot.gainB != 1.0) {
        const double exposure = std::pow(2.0, shot.ev);
        const double gains[3] = {exposure * shot.gainR, exposure, exposure * shot.gainB};
        cv::Mat lut(1, 256, CV_8UC3);
        for (int i = 0; i < 256; ++i) {
            for (int ch = 0; ch < 3; ++ch) {
                // Gains multiply light, so they apply between the two curves: at +1 stop, level
                // 128 goes from 0.216 to 0.432 linear and comes out as 176. Highlights clip at 1.
                const double v = std::min(1.0, srgbToLinear(i / 255.0) * gains[ch]);
                lut.at<cv::Vec3b>(0, i)[ch] = cv::saturate_cast<std::uint8_t>(linearToSrgb(v) * 255.0);
            }
        }
        cv::LUT(out, lut, out);
    }
    // Blur comes before noise, which would otherwise be smoothed below its stated sigma.
    if (shot.blur > 0.0) cv::GaussianBlur(out, out, cv::Size(), shot.blur, shot.blur, cv::BORDER_REFLECT_101);
    if (shot.noise > 0.0) {
        cv::RNG rng(shot.seed | 1);
        cv::Mat noise(out.size(), CV_32FC3);
        rng.fill(noise, cv::RNG::NORMAL, cv::Scalar::all(0.0), cv::Scalar::all(shot.noise));
        cv::Mat f;
        // Float holds the negative and above-255 sums until the conversion back rounds and clips
        // them once.
        out.convertTo(f, CV_32FC3);
        f += noise;
        f.convertTo(out, CV_8UC3);
    }
    if (shot.jpegQuality > 0) {
        cv::Mat bgr;
        // OpenCV's codecs take and return BGR, hence the swap on both sides.
        cv::cvtColor(out, bgr, cv::COLOR_RGB2BGR);
        std::vector<std::uint8_t> buffer;
        cv::imencode(".jpg", bgr, buffer, {cv::IMWRITE_JPEG_QUALITY, shot.jpegQuality});
        bgr = cv::imdecode(buffer, cv::IMREAD_COLOR);
        cv::cvtColor(bgr, out, cv::COLOR_BGR2RGB);
    }
    return out;
}

} // namespace pq::calibrate
