#include "tools/calibrate/stacks.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <set>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "kit/analyzer.h"
#include "platform/core/ownthread.h"
#include "kit/assetculling.h"
#include "kit/plainasset.h"
#include "platform/imageio/imagedecoder.h"
#include "platform/imageio/imageproperties.h"
#include "platform/imageio/libraries.h"
#include "platform/vision/aesthetics.h"
#include "platform/vision/featureprint.h"
#include "platform/vision/featureprint_descriptor.h"
#include "platform/vision/featureprint_model.h"
#include "platform/vision/focus.h"
#include "platform/vision/opencvvisionservice.h"
#include "tools/calibrate/shots.h"

namespace pq::calibrate {
namespace {

namespace fs = std::filesystem;

// Sources smaller than this have no detail for a soft frame to lose.
constexpr int kMinimumSourceSide = 1600;
// Camera-sized at most: 12 megapixels.
constexpr int kMaximumFrameSide = 4000;
// A soft frame clearly better exposed than the sharp frames of its stack may
// be recommended: this much nearer its source's exposure, in stops.
constexpr double kClearlyBetterExposed = 0.5;
// A soft frame whose blur widens the edges of its stack's sharp frames by
// less than this is hardly softer than they are: on a source that is itself
// soft at the pixel level, a blur of half a pixel barely shows.
constexpr double kVisiblyWider = 1.10;
// Share of the stacks holding sharp and soft frames whose keeper must be sharp.
constexpr double kSharpKeeperTarget = 0.98;

enum class Library { bursts, walks };

// How a frame came to be: as the camera wrote it, re-saved by an editor at
// its full size, a resized copy, a still of a video, or the close-up of a
// detail taken after a burst.
enum class Kind { camera, export_, resized, video, detail, walk };

struct Frame {
    Library library = Library::bursts;
    Kind kind = Kind::camera;
    int source = 0;
    double centreX = 0.5, centreY = 0.5; // frame centre in the source, fractions
    double frame = 0.9;                  // frame as a fraction of the largest box of its aspect in the source
    double aspect = 0.0;                 // width over height; 0 keeps the source's
    double angle = 0.0;                  // degrees, the camera's roll
    int outputWidth = 0;                 // a video's frame size; 0 keeps the pixels of the source
    int outputHeight = 0;
    double ev = 0.0;
    double noise = 1.5;   // Gaussian sigma, 8-bit levels, at full size
    // Spread of the noise over neighbouring pixels, as a camera's demosaicing
    // leaves it (luminance grain, the sigma still `noise`); 0 draws it pixel
    // by pixel and apart in each channel. Only the factor report sets it.
    double grain = 0.0;
    bool noiseSteps = false; // of a burst whose sensitivity changes from frame to frame
    double blur = 0.0;    // Gaussian sigma, pixels at full size (of the original, for a copy)
    bool motion = false;  // the blur is a streak of the same spread (camera shake), not a defocus
    double motionAngle = 0.0;
    int quality = 92;
    bool progressive = false;
    int longSide = 0;     // a resized copy's long side
    int original = -1;    // a copy's original frame
    double time = 0.0;    // seconds
    int cluster = 0;      // frames of one cluster show one subject
    int half = 0;         // which half of the sources it comes from
    std::optional<Subject> subject; // a part of the scene moving through the burst
    std::uint64_t seed = 0;
    std::string file;
};

class Rng {
public:
    explicit Rng(std::uint64_t seed) : m_engine(seed) {}
    double uniform(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(m_engine); }
    double normal(double sigma) { return std::normal_distribution<double>(0.0, sigma)(m_engine); }
    bool chance(double p) { return uniform(0.0, 1.0) < p; }
    int below(int n) { return int(std::uniform_int_distribution<int>(0, n - 1)(m_engine)); }
    std::uint64_t bits() { return m_engine(); }

private:
    std::mt19937_64 m_engine;
};

struct Source {
    std::string path;
    cv::Mat rgb; // at most kMaximumFrameSide / 0.8 on the long side
    int half = 0;
};

double srgbToLinear(double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); }
double linearToSrgb(double v) { return v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055; }

// The frame's size in source pixels.
cv::Size frameSize(const cv::Mat& s, const Frame& f)
{
    const double aspect = f.aspect > 0.0 ? f.aspect : double(s.cols) / s.rows;
    double boxW = s.cols, boxH = s.rows;
    if (double(s.cols) / s.rows > aspect)
        boxW = s.rows * aspect;
    else
        boxH = s.cols / aspect;
    return {int(std::lround(f.frame * boxW)), int(std::lround(f.frame * boxH))};
}

// A shift of `share` of the frame's width, as a fraction of the source's
// width and height.
cv::Point2d frameShare(const Source& source, const Frame& f, double share)
{
    const cv::Size size = frameSize(source.rgb, f);
    return {share * size.width / source.rgb.cols, share * size.width / source.rgb.rows};
}

// The frame as a camera would write it: the scene seen through the frame
// (turned by the camera's roll, resampled with a Lanczos kernel, which keeps
// the detail a sensor would record), shrunk to a video's size, exposed,
// softened by defocus or shake, with fresh sensor noise, saved as a JPEG.
void renderFrame(const Source& source, const Frame& f)
{
    const cv::Mat s = f.subject ? pasteSubject(source.rgb, *f.subject) : source.rgb;
    const cv::Size size = frameSize(s, f);
    const double t = f.angle * M_PI / 180.0;
    const double c = std::cos(t), sn = std::sin(t);
    const double cx = f.centreX * s.cols, cy = f.centreY * s.rows;
    // Output pixel (u, v) reads source pixel M * (u, v, 1).
    const cv::Mat m = (cv::Mat_<double>(2, 3) << c, -sn, cx - c * size.width / 2.0 + sn * size.height / 2.0,
                       sn, c, cy - sn * size.width / 2.0 - c * size.height / 2.0);
    cv::Mat out;
    cv::warpAffine(s, out, m, size, cv::INTER_LANCZOS4 | cv::WARP_INVERSE_MAP, cv::BORDER_REFLECT_101);
    if (f.outputWidth > 0) {
        cv::resize(out, out, cv::Size(f.outputWidth, f.outputHeight), 0, 0, cv::INTER_AREA);
    } else if (std::max(out.cols, out.rows) > kMaximumFrameSide) {
        const double k = double(kMaximumFrameSide) / std::max(out.cols, out.rows);
        cv::resize(out, out, cv::Size(int(std::lround(out.cols * k)), int(std::lround(out.rows * k))), 0, 0, cv::INTER_AREA);
    }
    if (f.ev != 0.0) {
        cv::Mat lut(1, 256, CV_8UC3);
        for (int i = 0; i < 256; ++i) {
            const double v = linearToSrgb(std::min(1.0, srgbToLinear(i / 255.0) * std::pow(2.0, f.ev)));
            lut.at<cv::Vec3b>(0, i) = cv::Vec3b::all(cv::saturate_cast<std::uint8_t>(v * 255.0));
        }
        cv::LUT(out, lut, out);
    }
    cv::Mat light;
    out.convertTo(light, CV_32FC3);
    if (f.blur > 0.0) {
        if (f.motion) {
            // A straight streak whose spread (standard deviation) is the blur.
            const double length = f.blur * std::sqrt(12.0);
            const int side = 2 * int(std::ceil(length / 2.0)) + 3;
            cv::Mat kernel = cv::Mat::zeros(side, side, CV_32F);
            const cv::Point2d centre(side / 2.0, side / 2.0);
            const cv::Point2d along(std::cos(f.motionAngle), std::sin(f.motionAngle));
            constexpr int kSteps = 64;
            for (int k = 0; k <= kSteps; ++k) {
                const cv::Point2d p = centre + along * (length * (double(k) / kSteps - 0.5));
                // Bilinear splat of the streak's point.
                const int x0 = int(std::floor(p.x - 0.5)), y0 = int(std::floor(p.y - 0.5));
                const double fx = p.x - 0.5 - x0, fy = p.y - 0.5 - y0;
                kernel.at<float>(y0, x0) += float((1 - fx) * (1 - fy));
                kernel.at<float>(y0, x0 + 1) += float(fx * (1 - fy));
                kernel.at<float>(y0 + 1, x0) += float((1 - fx) * fy);
                kernel.at<float>(y0 + 1, x0 + 1) += float(fx * fy);
            }
            kernel /= cv::sum(kernel)[0];
            cv::filter2D(light, light, -1, kernel, cv::Point(-1, -1), 0.0, cv::BORDER_REFLECT_101);
        } else {
            cv::GaussianBlur(light, light, cv::Size(), f.blur, f.blur, cv::BORDER_REFLECT_101);
        }
    }
    if (f.noise > 0.0) {
        cv::RNG rng(f.seed | 1);
        cv::Mat noise;
        if (f.grain > 0.0) {
            cv::Mat grain(light.size(), CV_32F);
            rng.fill(grain, cv::RNG::NORMAL, 0.0, 1.0);
            cv::GaussianBlur(grain, grain, cv::Size(), f.grain);
            cv::Scalar mean, spread;
            cv::meanStdDev(grain, mean, spread);
            grain *= f.noise / spread[0];
            const cv::Mat channels[] = {grain, grain, grain};
            cv::merge(channels, 3, noise);
        } else {
            noise.create(light.size(), CV_32FC3);
            rng.fill(noise, cv::RNG::NORMAL, cv::Scalar::all(0.0), cv::Scalar::all(f.noise));
        }
        light += noise;
    }
    light.convertTo(out, CV_8UC3);
    cv::Mat bgr;
    cv::cvtColor(out, bgr, cv::COLOR_RGB2BGR);
    cv::imwrite(f.file, bgr, {cv::IMWRITE_JPEG_QUALITY, f.quality, cv::IMWRITE_JPEG_PROGRESSIVE, f.progressive ? 1 : 0});
}

// A copy of a written frame: re-saved by an editor, or shrunk to a long side.
void renderCopy(const Frame& original, const Frame& f)
{
    cv::Mat bgr = cv::imread(original.file, cv::IMREAD_COLOR);
    if (f.longSide > 0 && std::max(bgr.cols, bgr.rows) > f.longSide) {
        const double k = double(f.longSide) / std::max(bgr.cols, bgr.rows);
        cv::resize(bgr, bgr, cv::Size(int(std::lround(bgr.cols * k)), int(std::lround(bgr.rows * k))), 0, 0, cv::INTER_AREA);
    }
    cv::imwrite(f.file, bgr, {cv::IMWRITE_JPEG_QUALITY, f.quality, cv::IMWRITE_JPEG_PROGRESSIVE, f.progressive ? 1 : 0});
}

// Sensor noise of a burst: most at base sensitivity, some at high ISO.
double burstNoise(Rng& rng)
{
    const double pick = rng.uniform(0.0, 1.0);
    return pick < 0.4 ? rng.uniform(1.0, 2.0) : pick < 0.75 ? rng.uniform(2.0, 4.0) : rng.uniform(4.0, 7.0);
}

// Sensor noise grows by this factor a stop of sensitivity (shot noise, the
// exposure kept).
constexpr double kNoisePerStop = 1.41421356;

// Stops above the burst's lowest sensitivity, frame by frame: 0 to 2, moving
// by one or two stops between some frames, never the same for all.
std::vector<int> sensitivitySteps(Rng& rng, int count)
{
    std::vector<int> stops;
    int level = rng.below(3);
    for (int k = 0; k < count; ++k) {
        if (k > 0 && rng.chance(0.5)) {
            const int step = (rng.chance(0.5) ? 1 : 2) * (rng.chance(0.5) ? 1 : -1);
            level = level + step < 0 || level + step > 2 ? level - step : level + step;
            level = std::clamp(level, 0, 2);
        }
        stops.push_back(level);
    }
    if (std::all_of(stops.begin(), stops.end(), [&](int l) { return l == stops.front(); })) {
        const std::size_t k = std::size_t(1 + rng.below(count - 1));
        stops[k] = stops[k] == 0 ? 1 + rng.below(2) : stops[k] - 1;
    }
    return stops;
}

// Which frames of a burst are soft: about half, at least one sharp and one soft.
std::vector<bool> softFrames(Rng& rng, int count, double share)
{
    std::vector<bool> soft;
    for (int k = 0; k < count; ++k)
        soft.push_back(rng.chance(share));
    soft[std::size_t(rng.below(count))] = false;
    const int sharp = int(std::find(soft.begin(), soft.end(), false) - soft.begin());
    int blurred = rng.below(count);
    if (blurred == sharp)
        blurred = (blurred + 1) % count;
    soft[std::size_t(blurred)] = true;
    return soft;
}

void soften(Rng& rng, Frame& shot, double motionShare)
{
    shot.blur = rng.uniform(0.4, 1.5);
    shot.motion = rng.chance(motionShare);
    shot.motionAngle = rng.uniform(0.0, M_PI);
}

// Seconds after a burst, a close-up of a detail of its scene: a look-alike
// that is another picture.
void planDetail(std::vector<Frame>& frames, Frame f, Rng& rng, int& cluster, double& clock)
{
    Frame detail = f;
    detail.kind = Kind::detail;
    detail.cluster = ++cluster;
    detail.time = f.time + rng.uniform(2.0, 8.0);
    detail.frame = rng.uniform(0.35, 0.5);
    detail.centreX = rng.uniform(0.3, 0.7);
    detail.centreY = rng.uniform(0.3, 0.7);
    detail.angle = rng.normal(0.5);
    detail.outputWidth = detail.outputHeight = 0;
    // A still after a video is taken as a landscape.
    detail.aspect = f.kind == Kind::video ? 1.5 : f.aspect;
    detail.ev = rng.normal(0.1);
    detail.blur = 0.0;
    detail.motion = false;
    detail.noiseSteps = false;
    detail.quality = 90 + rng.below(6);
    detail.seed = rng.bits();
    frames.push_back(detail);
    clock = detail.time + 300.0;
}

// In half of the bursts, a subject a sixth to a third of the scene's
// shorter side walks through it, 2 to 5 % of the scene from frame to frame,
// turning a little: most bursts are taken of something that moves. Drawn
// from a generator of its own, so the rest of the plan stays as it was.
void moveSubject(std::vector<Frame>& frames, std::size_t first)
{
    Rng rng(frames[first].seed ^ 0x5bd1e9955bd1e995ull);
    if (!rng.chance(0.5))
        return;
    Subject subject;
    subject.size = rng.uniform(0.17, 0.33);
    subject.fromX = rng.uniform(0.2, 0.8);
    subject.fromY = rng.uniform(0.2, 0.8);
    subject.toX = rng.uniform(0.3, 0.7);
    subject.toY = rng.uniform(0.3, 0.7);
    double direction = rng.uniform(0.0, 2.0 * M_PI);
    for (std::size_t k = first; k < frames.size(); ++k) {
        if (k > first) {
            direction += rng.normal(0.3);
            const double step = rng.uniform(0.02, 0.05);
            subject.toX = std::clamp(subject.toX + step * std::cos(direction), 0.1, 0.9);
            subject.toY = std::clamp(subject.toY + step * std::sin(direction), 0.1, 0.9);
        }
        frames[k].subject = subject;
    }
}

// A camera burst of 5 to 8 frames 0.3 to 1 s apart, hand-held: the camera
// pans 2 to 8 % of the frame over the burst, shakes and rolls a little from
// frame to frame; the exposure breathes, and in some bursts the camera
// meters again by a stop or by a third; sensor noise of the burst's
// sensitivity; about half the frames soft (missed focus or shake); in half
// of the bursts a subject moves through the scene. Some frames also come as
// copies: re-saved at their size or shrunk, some of them progressive.
// With `noiseSteps` the camera picks the sensitivity again from frame to
// frame as the light changes (one or two stops up or down, the exposure
// kept): the frames of the burst differ in noise.
void planCameraBurst(std::vector<Frame>& frames, const std::vector<Source>& sources, std::size_t s, Rng& rng,
                     int& cluster, double& clock, bool noiseSteps = false)
{
    const int count = 5 + rng.below(4);
    Frame f;
    f.library = Library::bursts;
    f.kind = Kind::camera;
    f.source = int(s);
    f.half = sources[s].half;
    f.aspect = rng.chance(0.2) ? 2.0 / 3.0 : 0.0;
    f.frame = rng.uniform(0.8, 0.88);
    f.centreX = 0.5 + rng.uniform(-0.03, 0.03);
    f.centreY = 0.5 + rng.uniform(-0.03, 0.03);
    f.angle = rng.uniform(-1.0, 1.0);
    f.cluster = ++cluster;
    const double direction = rng.uniform(0.0, 2.0 * M_PI);
    const cv::Point2d pan = frameShare(sources[s], f, rng.uniform(0.02, 0.08) / (count - 1));
    const cv::Point2d shake = frameShare(sources[s], f, 0.005);
    const double baseEv = rng.normal(0.2);
    const double stepDraw = rng.uniform(0.0, 1.0);
    double step = stepDraw < 0.3 ? (rng.chance(0.5) ? 1.0 : -1.0) : stepDraw < 0.5 ? (rng.chance(0.5) ? 0.3 : -0.3) : 0.0;
    // A camera that follows the light with its sensitivity keeps the
    // exposure: it does not meter again on top (the draw still made, so the
    // rest of the burst is as it was).
    if (noiseSteps)
        step = 0.0;
    const int stepFrom = 1 + rng.below(count - 1);
    const double noise = noiseSteps ? rng.uniform(1.0, 4.0) : burstNoise(rng);
    const std::vector<bool> soft = softFrames(rng, count, 0.5);
    const std::vector<int> stops = noiseSteps ? sensitivitySteps(rng, count) : std::vector<int>(std::size_t(count), 0);
    f.noiseSteps = noiseSteps;
    const std::size_t first = frames.size();
    for (int k = 0; k < count; ++k) {
        if (k > 0) {
            f.centreX += pan.x * std::cos(direction) + rng.normal(shake.x);
            f.centreY += pan.y * std::sin(direction) + rng.normal(shake.y);
            f.angle += rng.normal(0.4);
            f.frame *= 1.0 + rng.normal(0.003);
            f.time += rng.uniform(0.3, 1.0);
        } else {
            f.time = clock;
        }
        Frame shot = f;
        shot.ev = baseEv + rng.normal(0.08) + (k >= stepFrom ? step : 0.0);
        shot.noise = noise * rng.uniform(0.9, 1.1) * std::pow(kNoisePerStop, stops[std::size_t(k)]);
        if (soft[std::size_t(k)])
            soften(rng, shot, 0.35);
        shot.quality = 85 + rng.below(11);
        shot.seed = rng.bits();
        frames.push_back(shot);
    }
    moveSubject(frames, first);
    if (rng.chance(0.4)) {
        const int copies = 1 + rng.below(2);
        for (int k = 0; k < copies; ++k) {
            const std::size_t original = first + std::size_t(rng.below(count));
            Frame copy = frames[original];
            copy.original = int(original);
            if (rng.chance(0.5)) {
                copy.kind = Kind::export_;
                copy.quality = 75 + rng.below(16);
                copy.progressive = rng.chance(0.5);
            } else {
                static constexpr int kLongSides[] = {2048, 1600, 1280};
                copy.kind = Kind::resized;
                copy.longSide = kLongSides[rng.below(3)];
                copy.quality = 80 + rng.below(13);
                copy.progressive = rng.chance(0.3);
            }
            frames.push_back(copy);
        }
    }
    planDetail(frames, f, rng, cluster, clock);
}

// Stills of a video, 0.4 to 1 s apart, the camera panning 2 to 8 % of the
// frame; the moving camera smears a share of them.
void planVideo(std::vector<Frame>& frames, const std::vector<Source>& sources, std::size_t s, Rng& rng, int& cluster,
               double& clock)
{
    const int count = 6 + rng.below(5);
    Frame f;
    f.library = Library::bursts;
    f.kind = Kind::video;
    f.source = int(s);
    f.half = sources[s].half;
    f.aspect = 16.0 / 9.0;
    f.outputWidth = 1920;
    f.outputHeight = 1080;
    f.frame = rng.uniform(0.8, 0.9);
    f.centreX = 0.5 + rng.uniform(-0.03, 0.03);
    f.centreY = 0.5 + rng.uniform(-0.03, 0.03);
    f.angle = rng.normal(0.3);
    f.cluster = ++cluster;
    const double direction = rng.uniform(0.0, 2.0 * M_PI);
    const cv::Point2d pan = frameShare(sources[s], f, rng.uniform(0.02, 0.08) / (count - 1));
    const cv::Point2d shake = frameShare(sources[s], f, 0.002);
    const double noise = rng.uniform(1.0, 3.0);
    const std::vector<bool> soft = softFrames(rng, count, 0.4);
    for (int k = 0; k < count; ++k) {
        if (k > 0) {
            f.centreX += pan.x * std::cos(direction) + rng.normal(shake.x);
            f.centreY += pan.y * std::sin(direction) + rng.normal(shake.y);
            f.angle += rng.normal(0.1);
            f.time += rng.uniform(0.4, 1.0);
        } else {
            f.time = clock;
        }
        Frame shot = f;
        shot.ev = rng.normal(0.05);
        shot.noise = noise;
        if (soft[std::size_t(k)]) {
            soften(rng, shot, 0.7);
            if (shot.motion)
                shot.motionAngle = direction;
        }
        shot.quality = 80 + rng.below(11);
        shot.seed = rng.bits();
        frames.push_back(shot);
    }
    planDetail(frames, f, rng, cluster, clock);
}

// Bursts of every source, three rounds, and a video of each; bursts are
// five minutes apart.
void planBursts(std::vector<Frame>& frames, const std::vector<Source>& sources, Rng& rng, int& cluster, double& clock)
{
    for (int round = 0; round < 3; ++round)
        for (std::size_t s = 0; s < sources.size(); ++s)
            planCameraBurst(frames, sources, s, rng, cluster, clock);
    for (std::size_t s = 0; s < sources.size(); ++s)
        planVideo(frames, sources, s, rng, cluster, clock);
}

// How much of frame b's area frame a covers, both of one source and aspect.
double covered(const Source& source, const Frame& a, const Frame& b)
{
    const cv::Size sa = frameSize(source.rgb, a), sb = frameSize(source.rgb, b);
    const double ax = a.centreX * source.rgb.cols, ay = a.centreY * source.rgb.rows;
    const double bx = b.centreX * source.rgb.cols, by = b.centreY * source.rgb.rows;
    const double w = std::min(ax + sa.width / 2.0, bx + sb.width / 2.0) - std::max(ax - sa.width / 2.0, bx - sb.width / 2.0);
    const double h = std::min(ay + sa.height / 2.0, by + sb.height / 2.0) - std::max(ay - sa.height / 2.0, by - sb.height / 2.0);
    return w > 0 && h > 0 ? w * h / (double(sb.width) * sb.height) : 0.0;
}

// Walks: one subject after another, 2 to 12 seconds apart, each taken once
// to three times; half of the subjects are a detail of the scene before
// (the path, then the butterfly on it), the others another scene. A detail
// after a detail shows little of it: otherwise it would be the same subject
// framed again. Every frame is a 3:2 landscape. Walks are ten minutes apart.
void planWalks(std::vector<Frame>& frames, const std::vector<Source>& sources, Rng& rng, int& cluster, double& clock)
{
    for (int walk = 0; walk < 32; ++walk) {
        const int half = walk % 2;
        std::vector<int> pool;
        for (std::size_t s = 0; s < sources.size(); ++s)
            if (sources[s].half == half)
                pool.push_back(int(s));
        double time = clock;
        int source = pool[std::size_t(rng.below(int(pool.size())))];
        Frame previous;
        for (int subject = 0; subject < 12; ++subject) {
            Frame f;
            f.library = Library::walks;
            f.kind = Kind::walk;
            f.half = half;
            f.aspect = 1.5;
            f.cluster = ++cluster;
            if (subject > 0 && rng.chance(0.5)) {
                f.source = source;
                do {
                    f.frame = rng.uniform(0.3, 0.5);
                    f.centreX = rng.uniform(0.25, 0.75);
                    f.centreY = rng.uniform(0.3, 0.7);
                } while (previous.frame < 0.6
                         && std::max(covered(sources[std::size_t(source)], previous, f),
                                     covered(sources[std::size_t(source)], f, previous)) > 0.25);
            } else {
                int next = source;
                while (next == source && pool.size() > 1)
                    next = pool[std::size_t(rng.below(int(pool.size())))];
                source = next;
                f.source = source;
                f.frame = rng.uniform(0.85, 0.95);
                f.centreX = 0.5 + rng.uniform(-0.04, 0.04);
                f.centreY = 0.5 + rng.uniform(-0.04, 0.04);
            }
            const int takes = 1 + rng.below(3);
            for (int k = 0; k < takes; ++k) {
                time += k == 0 ? (subject == 0 ? 0.0 : rng.uniform(2.0, 12.0)) : rng.uniform(1.0, 2.0);
                Frame shot = f;
                shot.time = time;
                shot.centreX += rng.normal(0.006);
                shot.centreY += rng.normal(0.006);
                shot.angle = rng.normal(0.5);
                shot.ev = rng.normal(0.1);
                shot.noise = rng.uniform(1.0, 2.5);
                shot.quality = 90 + rng.below(6);
                shot.seed = rng.bits();
                frames.push_back(shot);
            }
            previous = f;
        }
        clock = time + 600.0;
    }
}

// Two more rounds of camera bursts whose sensitivity changes from frame to
// frame, drawn from a generator of their own after the walks, so the rest of
// the plan stays as it was.
void planNoiseStepBursts(std::vector<Frame>& frames, const std::vector<Source>& sources, std::uint64_t seed, int& cluster,
                         double& clock)
{
    Rng rng(seed ^ 0x1505e5c0ffee1505ull);
    for (int round = 0; round < 2; ++round)
        for (std::size_t s = 0; s < sources.size(); ++s)
            planCameraBurst(frames, sources, s, rng, cluster, clock, true);
}

// Draw 0 keeps the fixtures the analysis was tuned on; another draw mixes
// its number in, so draws 1, 2, ... share nothing but the sources.
std::uint64_t drawSeed(std::uint64_t seed, std::uint64_t draw)
{
    std::uint64_t z = seed ^ 0x5eedULL;
    if (draw == 0)
        return z;
    z += draw * 0x9e3779b97f4a7c15ULL;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

struct Analysed {
    kit::AssetRef asset;
    std::shared_ptr<const kit::ImageInfo> info;
};

void parallelFor(std::size_t count, int threads, const std::function<void(std::size_t)>& work)
{
    std::atomic<std::size_t> next{0};
    std::vector<platform::OwnThread> pool;
    for (int t = 0; t < std::max(1, threads); ++t)
        pool.emplace_back([&] {
            for (std::size_t i = next++; i < count; i = next++)
                work(i);
            imageio::releaseThreadResources();
        });
    for (auto& t : pool)
        t.join();
}

struct PairCounts {
    long predicted = 0, truePositive = 0, truth = 0;
    double precision() const { return predicted ? double(truePositive) / double(predicted) : 1.0; }
    double recall() const { return truth ? double(truePositive) / double(truth) : 1.0; }
};

struct Evaluation {
    PairCounts pairs;
    int stacksWithBoth = 0, sharpPicks = 0;         // stacks the kit built
    // Of those, the stacks holding frames of a burst whose sensitivity
    // changes from frame to frame.
    int stepStacksWithBoth = 0, stepSharpPicks = 0;
    // Soft keepers nearer their source's exposure than every sharp frame of
    // their stack by half a stop or more: the one case a soft frame may win.
    int betterExposedSoftPicks = 0;
    // Soft keepers whose blur widens the edges of their stack's sharp frames
    // by less than kVisiblyWider.
    int hardlySofterSoftPicks = 0;
    // Soft keepers whose focus was judged elsewhere in the frame than on
    // every sharp frame of their stack (kElsewhere).
    int elsewhereSoftPicks = 0;
    // Soft keepers whose focus is no higher than a sharp frame's of their
    // stack: ranked first for their exposure, not their focus.
    int exposureSoftPicks = 0;
    int burstsWithBoth = 0, sharpBurstPicks = 0;    // each true burst on its own
    // Per source, the stacks holding sharp and soft frames and their soft
    // keepers: whether the misses are spread or a few scenes' own.
    std::map<int, std::pair<int, int>> bySource;
    // The keeper when every frame of the stack is judged on one area of the
    // scene: the head's, found in each frame by registering it to the head.
    int sameAreaSharpPicks = 0, stepSameAreaSharpPicks = 0;
    // Per stack holding sharp and soft frames, the best sharp frame's
    // aesthetics score less the best soft frame's: how near a miss it came.
    std::vector<double> margins, stepMargins;
    int splitBursts = 0, bursts = 0, mixedStacks = 0, orientationMixed = 0, stacks = 0;
    int movingBursts = 0, movingSplit = 0; // bursts with a moving subject
    // Split bursts where a later stack begins at a frame metered brighter
    // than the one before it by kBrighterStep or more (clipped highlights
    // take detail away), and the burst pairs missed in those and in the rest.
    int brighterSplit = 0;
    long missedAtBrighter = 0, missedElsewhere = 0;
    // Feature distances: each frame of a burst to its first frame and to the
    // one before; each close-up to the frames of the burst before it.
    std::vector<double> toFirst, toPrevious, closeUps;
    std::vector<std::string> mistakes;
};

double percentile(std::vector<double> values, double q)
{
    if (values.empty())
        return NAN;
    std::sort(values.begin(), values.end());
    const double pos = q * double(values.size() - 1);
    const std::size_t i = std::size_t(pos);
    return i + 1 >= values.size() ? values.back() : values[i] + (pos - double(i)) * (values[i + 1] - values[i]);
}

// A metering step this much brighter is where a split is counted as the
// exposure's.
constexpr double kBrighterStep = 0.6;

char kindLetter(Kind kind)
{
    switch (kind) {
    case Kind::camera: return 'c';
    case Kind::export_: return 'e';
    case Kind::resized: return 'r';
    case Kind::video: return 'v';
    case Kind::detail: return 'd';
    case Kind::walk: return 'w';
    }
    return '?';
}

// A frame decoded and its aesthetics measured again, as the analysis does.
struct Remeasured {
    vision::Bitmap bitmap;
    vision::detail::AestheticsBreakdown aesthetics;
};

Remeasured remeasure(const std::string& file)
{
    const auto properties = imageio::readImageProperties(file);
    Remeasured r{imageio::decodeImage(file, 512, properties), {}};
    r.aesthetics = vision::detail::measureAesthetics(r.bitmap, vision::detail::workingImage(r.bitmap),
                                                     vision::detail::ThreadModels::forDirectory(vision::kDefaultOpenCvDataDirectory));
    return r;
}

// The measures a frame's aesthetics score is made of, measured again.
std::string breakdownOf(const std::string& file)
{
    try {
        const auto b = remeasure(file).aesthetics;
        char buf[200];
        std::snprintf(buf, sizeof buf, " {focus %.3f at (%.2f,%.2f) exposure %.2f}", b.focus, b.focusX, b.focusY,
                      b.exposure);
        return buf;
    } catch (const std::exception& error) {
        return std::string(" {") + error.what() + "}";
    }
}

// Where a frame's focus is judged (fractions of the upright image) and its
// edge width there, in pixels of its file, measured again; no width when the
// file gives no full-size crop, nothing at all when it cannot be analysed.
struct FocusSpot {
    double x = 0.0, y = 0.0;
    std::optional<double> width;
    double focus = 0.0;
};

std::optional<FocusSpot> focusSpot(const std::string& file)
{
    try {
        const Remeasured r = remeasure(file);
        FocusSpot spot{r.aesthetics.focusX, r.aesthetics.focusY, std::nullopt, r.aesthetics.focus};
        if (r.bitmap.source) {
            if (const auto crop = vision::detail::readFocusCrop(*r.bitmap.source, {spot.x, spot.y}))
                spot.width = vision::detail::edgeWidth(crop->gray);
        }
        return spot;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The frame ranked first when each frame's focus is judged on the area of
// the scene the head's focus is judged on, found in each frame by phase
// correlation of the working images; the exposure as the analysis judges it.
kit::AssetRef sameAreaKeeper(const kit::AssetList& g, std::string* trace)
{
    struct Judged {
        Remeasured r;
        cv::Mat gray;
        double score = -INFINITY;
    };
    std::vector<Judged> judged;
    for (const auto& a : g) {
        Judged j{remeasure(a->uri()), {}, -INFINITY};
        vision::detail::workingImage(j.r.bitmap).gray.convertTo(j.gray, CV_32F);
        judged.push_back(std::move(j));
    }
    const cv::Point2d head{judged[0].r.aesthetics.focusX, judged[0].r.aesthetics.focusY};
    cv::Mat window;
    std::size_t best = 0;
    for (std::size_t k = 0; k < judged.size(); ++k) {
        Judged& j = judged[k];
        cv::Point2d centre = head;
        if (k > 0 && j.gray.size() == judged[0].gray.size()) {
            if (window.size() != j.gray.size())
                cv::createHanningWindow(window, j.gray.size(), CV_32F);
            const cv::Point2d shift = cv::phaseCorrelate(judged[0].gray, j.gray, window);
            centre += cv::Point2d(shift.x / j.gray.cols, shift.y / j.gray.rows);
        }
        double focus = j.r.aesthetics.focus;
        if (j.r.bitmap.source) {
            if (const auto crop = vision::detail::readFocusCrop(*j.r.bitmap.source, centre))
                if (const auto width = vision::detail::edgeWidth(crop->gray))
                    focus = vision::detail::focusOfWidth(*width, crop->longSide);
        }
        j.score = vision::detail::overallScore(focus, j.r.aesthetics.exposure);
        if (trace) {
            char buf[160];
            std::snprintf(buf, sizeof buf, " %s(%.2f,%.2f f %.4f/%.4f e %.3f: %.3f)", fs::path(g[k]->uri()).filename().string().c_str(),
                          centre.x, centre.y, focus, j.r.aesthetics.focus, j.r.aesthetics.exposure, j.score);
            *trace += buf;
        }
        if (j.score > judged[best].score)
            best = k;
    }
    return g[best];
}

// A focus judged farther than this from where it was judged on a frame of
// the same stack (in either direction, as a share of the frame: half the
// window the detail is looked for in) is judged elsewhere.
constexpr double kElsewhere = 0.1;

Evaluation evaluate(const std::vector<Frame>& frames, const std::vector<std::size_t>& chosen,
                    const std::map<const kit::DedupableAsset*, std::size_t>& indexOf, const kit::AssetList& assets,
                    bool breakdown, double scale = 1.0, bool sameArea = false)
{
    Evaluation e;
    kit::AssetList list;
    std::map<int, kit::AssetList> byCluster;
    for (std::size_t i : chosen) {
        list.push_back(assets[i]);
        byCluster[frames[i].cluster].push_back(assets[i]);
    }
    for (auto& [cluster, members] : byCluster)
        kit::AssetCulling::sortByDate(members);
    auto frameOf = [&](const kit::AssetRef& a) -> const Frame& { return frames[indexOf.at(a.get())]; };
    auto describe = [&](const kit::AssetRef& a) {
        const Frame& f = frameOf(a);
        const auto info = a->imageInfo();
        char buf[160];
        std::snprintf(buf, sizeof buf, " %s[%c%s blur %.2f%s ev %+.1f noise %.1f: %.3f]",
                      fs::path(a->uri()).filename().string().c_str(), kindLetter(f.kind), f.progressive ? " progressive" : "",
                      f.blur, f.motion ? " streak" : "", f.ev, f.noise,
                      info && info->aestheticsScore ? *info->aestheticsScore : NAN);
        return std::string(buf) + (breakdown ? breakdownOf(a->uri()) : std::string());
    };
    for (auto& [cluster, members] : byCluster) {
        const long n = long(members.size());
        e.pairs.truth += n * (n - 1) / 2;
    }
    std::map<int, int> stacksOfCluster;
    std::map<const kit::DedupableAsset*, std::size_t> stackOf;
    // Distances times the scale are what the thresholds over the scale see.
    kit::StackingParameters parameters = kit::StackingParameters::defaults();
    parameters.similarityThreshold /= scale;
    parameters.previousContinuationThreshold /= scale;
    parameters.headDriftSlack /= scale;
    const auto groups = kit::AssetCulling::buildStacks(list, parameters);
    for (std::size_t k = 0; k < groups.size(); ++k)
        for (const auto& a : groups[k])
            stackOf[a.get()] = k;
    for (const auto& g : groups) {
        std::set<int> clusters;
        for (const auto& a : g)
            clusters.insert(frameOf(a).cluster);
        for (int c : clusters)
            ++stacksOfCluster[c];
        if (g.size() < 2)
            continue;
        ++e.stacks;
        if (clusters.size() > 1) {
            ++e.mixedStacks;
            // Portrait and landscape photos within the time gap join without
            // a comparison of their prints.
            const bool portrait = std::any_of(g.begin(), g.end(), [](const auto& a) { return a->aspectRatio() < 1.0; });
            const bool landscape = std::any_of(g.begin(), g.end(), [](const auto& a) { return a->aspectRatio() > 1.0; });
            e.orientationMixed += portrait && landscape;
            std::string line = portrait && landscape ? "mixed stack (both orientations):" : "mixed stack:";
            // Each frame with its kind and its burst, walk or video.
            for (const auto& a : g)
                line += " " + fs::path(a->uri()).filename().string() + "[" + kindLetter(frameOf(a).kind) + " "
                    + std::to_string(frameOf(a).cluster) + "]";
            e.mistakes.push_back(line);
        }
        for (std::size_t i = 0; i < g.size(); ++i)
            for (std::size_t j = i + 1; j < g.size(); ++j) {
                ++e.pairs.predicted;
                e.pairs.truePositive += frameOf(g[i]).cluster == frameOf(g[j]).cluster;
            }
        const bool anySharp = std::any_of(g.begin(), g.end(), [&](const auto& a) { return frameOf(a).blur == 0.0; });
        const bool anySoft = std::any_of(g.begin(), g.end(), [&](const auto& a) { return frameOf(a).blur > 0.0; });
        if (anySharp && anySoft) {
            ++e.stacksWithBoth;
            ++e.bySource[frameOf(g.front()).source].first;
            const bool steps = std::any_of(g.begin(), g.end(), [&](const auto& a) { return frameOf(a).noiseSteps; });
            e.stepStacksWithBoth += steps;
            double bestSharp = -INFINITY, bestSoft = -INFINITY;
            for (const auto& a : g) {
                const auto info = a->imageInfo();
                const double score = info && info->aestheticsScore ? *info->aestheticsScore : -INFINITY;
                double& best = frameOf(a).blur == 0.0 ? bestSharp : bestSoft;
                best = std::max(best, score);
            }
            (steps ? e.stepMargins : e.margins).push_back(bestSharp - bestSoft);
            const auto keeper = kit::AssetCulling::pickKeeper(g);
            if (sameArea) {
                kit::AssetList byDate = g;
                kit::AssetCulling::sortByDate(byDate);
                std::string trace;
                kit::AssetRef k;
                try {
                    k = sameAreaKeeper(byDate, &trace);
                } catch (const std::exception& error) {
                    // A frame that cannot be read again keeps the stack's keeper.
                    k = keeper;
                    trace += std::string(" {") + error.what() + "}";
                }
                if (frameOf(k).blur == 0.0) {
                    ++e.sameAreaSharpPicks;
                    e.stepSameAreaSharpPicks += steps;
                } else {
                    e.mistakes.push_back(std::string("soft keeper on one area") + (steps ? " (noise steps)" : "") + ":"
                                         + describe(k) + " of" + trace);
                }
            }
            if (frameOf(keeper).blur == 0.0) {
                ++e.sharpPicks;
                e.stepSharpPicks += steps;
            } else {
                ++e.bySource[frameOf(keeper).source].second;
                double sharpestExposure = INFINITY;
                for (const auto& a : g)
                    if (frameOf(a).blur == 0.0)
                        sharpestExposure = std::min(sharpestExposure, std::fabs(frameOf(a).ev));
                const bool betterExposed = std::fabs(frameOf(keeper).ev) <= sharpestExposure - kClearlyBetterExposed;
                e.betterExposedSoftPicks += betterExposed;
                // The keeper's blur (at full size) against the edges of the
                // sharp frames as the camera wrote them, and whether the
                // keeper's focus was judged where theirs was.
                std::vector<double> sharpWidths;
                bool sameSpot = false, anySpot = false;
                double bestSharpFocus = -INFINITY;
                const auto keeperSpot = focusSpot(keeper->uri());
                for (const auto& a : g) {
                    const Frame& f = frameOf(a);
                    if (f.blur == 0.0 && (f.kind == Kind::camera || f.kind == Kind::video)) {
                        const auto spot = focusSpot(a->uri());
                        if (!spot)
                            continue;
                        bestSharpFocus = std::max(bestSharpFocus, spot->focus);
                        if (spot->width)
                            sharpWidths.push_back(*spot->width);
                        if (keeperSpot) {
                            anySpot = true;
                            sameSpot = sameSpot
                                || (std::fabs(spot->x - keeperSpot->x) <= kElsewhere
                                    && std::fabs(spot->y - keeperSpot->y) <= kElsewhere);
                        }
                    }
                }
                const bool elsewhere = anySpot && !sameSpot;
                e.elsewhereSoftPicks += elsewhere;
                const bool forExposure = keeperSpot && keeperSpot->focus <= bestSharpFocus;
                e.exposureSoftPicks += forExposure;
                double widening = NAN;
                if (!sharpWidths.empty()) {
                    const double w = percentile(sharpWidths, 0.5);
                    widening = std::hypot(w, frameOf(keeper).blur) / w;
                }
                const bool hardlySofter = widening < kVisiblyWider;
                e.hardlySofterSoftPicks += hardlySofter;
                char wider[96] = "";
                if (std::isfinite(widening))
                    std::snprintf(wider, sizeof wider, ", edges %.0f %% wider than the sharp frames'", 100.0 * (widening - 1.0));
                std::string line = std::string(betterExposed ? "soft keeper, better exposed" : "soft keeper")
                    + (steps ? " (noise steps)" : "") + wider
                    + (frameOf(keeper).subject ? ", a moving subject" : "")
                    + (elsewhere ? ", focus judged elsewhere" : "") + (forExposure ? ", ranked first for its exposure" : "")
                    + ", source " + std::to_string(frameOf(keeper).source) + ":" + describe(keeper) + " of";
                for (const auto& a : g)
                    line += describe(a);
                e.mistakes.push_back(line);
            }
        }
    }
    for (auto& [cluster, members] : byCluster) {
        if (members.size() < 2)
            continue;
        ++e.bursts;
        const bool moving = frameOf(members[0]).subject.has_value();
        e.movingBursts += moving;
        if (stacksOfCluster[cluster] > 1) {
            ++e.splitBursts;
            e.movingSplit += moving;
            std::map<std::size_t, long> sizes;
            bool brighter = false;
            for (std::size_t k = 0; k < members.size(); ++k) {
                const std::size_t stack = stackOf.at(members[k].get());
                const bool starts = sizes.find(stack) == sizes.end();
                ++sizes[stack];
                if (k > 0 && starts && frameOf(members[k]).ev - frameOf(members[k - 1]).ev >= kBrighterStep)
                    brighter = true;
            }
            long missed = long(members.size()) * long(members.size());
            for (const auto& [stack, count] : sizes)
                missed -= count * count;
            missed /= 2;
            e.brighterSplit += brighter;
            (brighter ? e.missedAtBrighter : e.missedElsewhere) += missed;
            std::string line = moving ? "split burst (a moving subject):" : "split burst:";
            for (const auto& g : groups) {
                if (std::none_of(g.begin(), g.end(), [&](const auto& a) { return frameOf(a).cluster == cluster; }))
                    continue;
                line += " |";
                for (const auto& a : g)
                    line += " " + fs::path(a->uri()).filename().string();
            }
            // Each frame's distance to the first of the burst and to the one before.
            line += " ||";
            for (std::size_t k = 0; k < members.size(); ++k) {
                const Frame& f = frameOf(members[k]);
                const auto first = members[0]->featureDistance(*members[k]);
                const auto previous = k > 0 ? members[k - 1]->featureDistance(*members[k]) : first;
                char buf[160];
                std::snprintf(buf, sizeof buf, " %s[%c %.2f %.2f ev %+.1f blur %.2f]",
                              fs::path(members[k]->uri()).filename().string().c_str(), kindLetter(f.kind),
                              first.value_or(NAN), previous.value_or(NAN), f.ev, f.blur);
                line += buf;
            }
            e.mistakes.push_back(line);
        }
        for (std::size_t k = 1; k < members.size(); ++k) {
            if (const auto d = members[0]->featureDistance(*members[k]))
                e.toFirst.push_back(*d);
            if (const auto d = members[k - 1]->featureDistance(*members[k]))
                e.toPrevious.push_back(*d);
        }
        if (const auto next = byCluster.find(cluster + 1); next != byCluster.end() && next->second.size() == 1
            && frameOf(next->second.front()).kind == Kind::detail) {
            for (const auto& a : members)
                if (const auto d = a->featureDistance(*next->second.front()))
                    e.closeUps.push_back(*d);
        }
        const bool anySharp = std::any_of(members.begin(), members.end(), [&](const auto& a) { return frameOf(a).blur == 0.0; });
        const bool anySoft = std::any_of(members.begin(), members.end(), [&](const auto& a) { return frameOf(a).blur > 0.0; });
        if (anySharp && anySoft) {
            ++e.burstsWithBoth;
            e.sharpBurstPicks += frameOf(kit::AssetCulling::pickKeeper(members)).blur == 0.0;
        }
    }
    return e;
}

// What one change of a camera frame does to its focus and aesthetics score,
// against what a soft frame does: for each source of the half, a frame and
// copies of it with one thing changed, analysed as the application does.
int runFactorReport(const std::vector<Source>& sources, const StackReportOptions& options)
{
    const int half = options.onlyHalf < 0 ? 0 : options.onlyHalf;
    const fs::path folder = fs::path(options.folder) / "factors";
    fs::create_directories(folder);
    // A change measured against the unchanged frame, or, with `fromGrain`,
    // against the frame with its noise as grain of that spread.
    struct Factor {
        const char* name;
        std::function<void(Frame&, const Source&)> change;
        double fromGrain = 0.0;
    };
    const std::vector<Factor> factors = {
        {"soft: blur 0.4 px", [](Frame& f, const Source&) { f.blur = 0.4; }},
        {"soft: blur 0.6 px", [](Frame& f, const Source&) { f.blur = 0.6; }},
        {"soft 0.5 px, noise 2 -> 1", [](Frame& f, const Source&) { f.blur = 0.5; f.noise = 1.0; }},
        {"another noise", [](Frame& f, const Source&) { f.seed = 99; }},
        {"shift 0.5 px", [](Frame& f, const Source& s) { f.centreX += 0.5 / s.rgb.cols; f.centreY += 0.5 / s.rgb.rows; }},
        {"pan 1 % of the frame", [](Frame& f, const Source&) { f.centreX += 0.01; }},
        {"roll 0.4 degrees", [](Frame& f, const Source&) { f.angle += 0.4; }},
        {"zoom 0.3 %", [](Frame& f, const Source&) { f.frame *= 1.003; }},
        {"exposure +0.1 EV", [](Frame& f, const Source&) { f.ev = 0.1; }},
        {"exposure -1 EV", [](Frame& f, const Source&) { f.ev = -1.0; }},
        {"exposure +1 EV", [](Frame& f, const Source&) { f.ev = 1.0; }},
        {"noise sigma 2 -> 4", [](Frame& f, const Source&) { f.noise = 4.0; }},
        {"noise sigma 2 -> 8", [](Frame& f, const Source&) { f.noise = 8.0; }},
        {"noise sigma 2 -> 1", [](Frame& f, const Source&) { f.noise = 1.0; }},
        {"JPEG quality 92 -> 85", [](Frame& f, const Source&) { f.quality = 85; }},
        {"grain 0.6, noise 2 -> 8", [](Frame& f, const Source&) { f.grain = 0.6; f.noise = 8.0; }, 0.6},
        {"grain 0.6, noise 2 -> 12", [](Frame& f, const Source&) { f.grain = 0.6; f.noise = 12.0; }, 0.6},
        {"grain 0.9, noise 2 -> 8", [](Frame& f, const Source&) { f.grain = 0.9; f.noise = 8.0; }, 0.9},
        {"grain 0.6, blur 0.4 px", [](Frame& f, const Source&) { f.grain = 0.6; f.blur = 0.4; }, 0.6},
    };
    struct Change {
        double focus, score;
    };
    std::vector<std::vector<Change>> changes(factors.size());
    std::mutex lock;
    std::vector<std::size_t> chosen;
    for (std::size_t s = 0; s < sources.size(); ++s)
        if (sources[s].half == half)
            chosen.push_back(s);
    parallelFor(chosen.size(), options.threads, [&](std::size_t k) {
        const std::size_t s = chosen[k];
        auto measure = [&](const Frame& f) {
            renderFrame(sources[s], f);
            const auto properties = imageio::readImageProperties(f.file);
            const vision::Bitmap bitmap = imageio::decodeImage(f.file, 512, properties);
            auto& threadModels = vision::detail::ThreadModels::forDirectory(vision::kDefaultOpenCvDataDirectory);
            const auto b = vision::detail::measureAesthetics(bitmap, vision::detail::workingImage(bitmap), threadModels);
            fs::remove(f.file);
            return Change{b.focus, b.overall};
        };
        Frame base;
        base.source = int(s);
        base.frame = 0.84;
        base.angle = 0.3;
        base.noise = 2.0;
        base.quality = 92;
        base.seed = 1234;
        base.file = (folder / ("source" + std::to_string(s) + ".jpg")).string();
        // The reference frames, each measured once: the unchanged frame
        // under 0, the frames with grain under its spread.
        std::map<double, Change> references{{0.0, measure(base)}};
        for (const Factor& factor : factors) {
            if (references.count(factor.fromGrain))
                continue;
            Frame r = base;
            r.grain = factor.fromGrain;
            r.file = (folder / ("source" + std::to_string(s) + "-grain" + std::to_string(references.size()) + ".jpg")).string();
            references.emplace(factor.fromGrain, measure(r));
        }
        for (std::size_t i = 0; i < factors.size(); ++i) {
            const Change& reference = references.at(factors[i].fromGrain);
            Frame f = base;
            factors[i].change(f, sources[s]);
            f.file = (folder / ("source" + std::to_string(s) + "-" + std::to_string(i) + ".jpg")).string();
            const Change c = measure(f);
            std::lock_guard guard(lock);
            changes[i].push_back({c.focus - reference.focus, c.score - reference.score});
        }
    });
    std::printf("Focus and aesthetics score of a camera frame changed one way at a time, %zu sources of half %d\n"
                "(change against the unchanged frame: mean and root mean square)\n\n", chosen.size(), half);
    std::printf("  %-24s %9s %9s   %9s %9s\n", "change", "focus", "rms", "score", "rms");
    for (std::size_t i = 0; i < factors.size(); ++i) {
        double focus = 0, focusSquares = 0, score = 0, scoreSquares = 0;
        for (const Change& c : changes[i]) {
            focus += c.focus;
            focusSquares += c.focus * c.focus;
            score += c.score;
            scoreSquares += c.score * c.score;
        }
        const double n = std::max<double>(1.0, double(changes[i].size()));
        std::printf("  %-24s %+9.4f %9.4f   %+9.4f %9.4f\n", factors[i].name, focus / n, std::sqrt(focusSquares / n),
                    score / n, std::sqrt(scoreSquares / n));
    }
    return 0;
}

// A print taken back to the unit print it was before the model's directions
// and scale: the directions are orthonormal, so each factor is undone alone.
std::vector<float> unitPrintOf(const std::vector<std::uint8_t>& bytes, const vision::FeaturePrintModel& model)
{
    const std::size_t n = bytes.size() / 4;
    std::vector<double> v(n);
    for (std::size_t i = 0; i < n; ++i) {
        float f;
        std::memcpy(&f, bytes.data() + 4 * i, 4);
        v[i] = double(f) / model.scale;
    }
    for (std::size_t k = 0; k < model.factors.size(); ++k) {
        const float* u = model.directions.data() + k * n;
        double along = 0.0;
        for (std::size_t i = 0; i < n; ++i)
            along += u[i] * v[i];
        const double add = (1.0 / model.factors[k] - 1.0) * along;
        for (std::size_t i = 0; i < n; ++i)
            v[i] += add * u[i];
    }
    return std::vector<float>(v.begin(), v.end());
}

// Appends, for every burst of half 0 (not the close-ups after them), each
// later frame's unit print minus the first frame's: how frames of one burst
// differ from the head they are judged against.
bool appendPositives(const std::string& path, const std::vector<Frame>& frames, const kit::AssetList& assets)
{
    const auto& model = vision::featurePrintModel();
    if (!model) {
        std::fprintf(stderr, "the embedded model is unusable\n");
        return false;
    }
    std::map<int, std::vector<std::size_t>> byCluster;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const auto info = assets[i]->imageInfo();
        if (frames[i].library == Library::bursts && frames[i].half == 0 && info && info->featurePrint
            && info->featurePrint->size() == 4 * vision::kFeaturePrintDimensions)
            byCluster[frames[i].cluster].push_back(i);
    }
    std::FILE* out = std::fopen(path.c_str(), "ab");
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return false;
    }
    std::size_t written = 0;
    for (auto& [cluster, members] : byCluster) {
        std::stable_sort(members.begin(), members.end(), [&](std::size_t a, std::size_t b) {
            return frames[a].time < frames[b].time;
        });
        if (frames[members[0]].kind == Kind::detail)
            continue;
        const auto head = unitPrintOf(*assets[members[0]]->imageInfo()->featurePrint, *model);
        for (std::size_t k = 1; k < members.size(); ++k) {
            auto d = unitPrintOf(*assets[members[k]]->imageInfo()->featurePrint, *model);
            for (std::size_t i = 0; i < d.size(); ++i)
                d[i] -= head[i];
            written += std::fwrite(d.data(), sizeof(float), d.size(), out) == d.size();
        }
    }
    const bool ok = std::fclose(out) == 0;
    std::fprintf(stderr, "appended %zu differences to %s\n", written, path.c_str());
    return ok;
}

// A source's name in the report: its file's, or for a wallpaper's
// "Name/contents/images/2560x1600.jpg" the folder's.
std::string sourceLabel(const std::string& path)
{
    const fs::path p(path);
    const std::string stem = p.stem().string();
    if (stem.find_first_not_of("0123456789x") != std::string::npos)
        return p.filename().string();
    for (fs::path up = p.parent_path(); !up.empty() && up != up.root_path(); up = up.parent_path())
        if (up.filename() != "images" && up.filename() != "contents")
            return up.filename().string();
    return p.filename().string();
}

} // namespace

int runStackReport(const StackReportOptions& options)
{
    imageio::startLibraries();
    std::vector<Source> sources;
    for (const std::string& path : options.photos) {
        cv::Mat bgr = cv::imread(path, cv::IMREAD_COLOR);
        if (bgr.empty() || std::max(bgr.cols, bgr.rows) < kMinimumSourceSide)
            continue;
        Source s;
        s.path = path;
        cv::cvtColor(bgr, s.rgb, cv::COLOR_BGR2RGB);
        const int cap = int(kMaximumFrameSide / 0.8);
        if (std::max(s.rgb.cols, s.rgb.rows) > cap) {
            const double k = double(cap) / std::max(s.rgb.cols, s.rgb.rows);
            cv::resize(s.rgb, s.rgb, cv::Size(int(s.rgb.cols * k), int(s.rgb.rows * k)), 0, 0, cv::INTER_AREA);
        }
        sources.push_back(std::move(s));
    }
    if (sources.size() < 8) {
        std::fprintf(stderr, "too few large photographs (%zu) for the stacking report\n", sources.size());
        return 1;
    }
    {
        std::vector<std::size_t> order(sources.size());
        for (std::size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::mt19937_64 engine(options.seed);
        std::shuffle(order.begin(), order.end(), engine);
        for (std::size_t k = 0; k < order.size(); ++k)
            sources[order[k]].half = int(k % 2);
    }

    if (options.factors)
        return runFactorReport(sources, options);

    Rng rng(drawSeed(options.seed, options.draw));
    std::vector<Frame> frames;
    int cluster = 0;
    double clock = 1.7e9;
    planBursts(frames, sources, rng, cluster, clock);
    planWalks(frames, sources, rng, cluster, clock);
    planNoiseStepBursts(frames, sources, drawSeed(options.seed, options.draw), cluster, clock);
    fs::create_directories(options.folder);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        char name[48];
        std::snprintf(name, sizeof name, "%s_%04zu.jpg", frames[i].library == Library::bursts ? "burst" : "walk", i);
        frames[i].file = (fs::path(options.folder) / name).string();
    }
    // The marker holds a fingerprint of the plan: frames written for another
    // plan are written again.
    std::string plan;
    for (const Frame& f : frames) {
        char buf[320];
        std::snprintf(buf, sizeof buf, "%s %d %d %.6f %.6f %.6f %.6f %.6f %d %d %.6f %.6f %.6f %d %.6f %d %d %d %d %llu\n",
                      f.file.c_str(), int(f.kind), f.source, f.centreX, f.centreY, f.frame, f.aspect, f.angle, f.outputWidth,
                      f.outputHeight, f.ev, f.noise, f.blur, int(f.motion), f.motionAngle, f.quality, int(f.progressive),
                      f.longSide, f.original, static_cast<unsigned long long>(f.seed));
        plan += buf;
        if (f.subject) {
            std::snprintf(buf, sizeof buf, "  subject %.6f %.6f %.6f %.6f %.6f\n", f.subject->fromX, f.subject->fromY,
                          f.subject->toX, f.subject->toY, f.subject->size);
            plan += buf;
        }
    }
    const std::string fingerprint = std::to_string(std::hash<std::string>{}(plan)) + "\n";
    const fs::path marker = fs::path(options.folder) / ".complete";
    std::string written;
    if (std::FILE* f = std::fopen(marker.c_str(), "r")) {
        char buf[64] = {};
        if (std::fgets(buf, sizeof buf, f))
            written = buf;
        std::fclose(f);
    }
    if (written != fingerprint) {
        fs::remove(marker);
        std::fprintf(stderr, "writing %zu fixture frames to %s...\n", frames.size(), options.folder.c_str());
        std::vector<std::size_t> originals, copies;
        for (std::size_t i = 0; i < frames.size(); ++i)
            (frames[i].original < 0 ? originals : copies).push_back(i);
        parallelFor(originals.size(), options.threads, [&](std::size_t k) {
            const Frame& f = frames[originals[k]];
            renderFrame(sources[std::size_t(f.source)], f);
        });
        parallelFor(copies.size(), options.threads, [&](std::size_t k) {
            const Frame& f = frames[copies[k]];
            renderCopy(frames[std::size_t(f.original)], f);
        });
        if (std::FILE* f = std::fopen(marker.c_str(), "w")) {
            std::fputs(fingerprint.c_str(), f);
            std::fclose(f);
        }
    }

    std::fprintf(stderr, "analysing %zu frames...\n", frames.size());
    const kit::PelloquintarAnalyzer analyzer;
    kit::AssetList assets(frames.size());
    std::atomic<int> failed{0};
    parallelFor(frames.size(), options.threads, [&](std::size_t i) {
        kit::PlainAsset::Fields fields;
        fields.uri = frames[i].file;
        fields.creationDate = kit::Date{frames[i].time};
        if (options.onlyHalf >= 0 && frames[i].half != options.onlyHalf) {
            assets[i] = kit::PlainAsset::make(std::move(fields));
            return;
        }
        try {
            const auto properties = imageio::readImageProperties(frames[i].file);
            fields.pixelSize = kit::PixelSize{double(properties.uprightWidth()), double(properties.uprightHeight())};
            fields.imageInfo = std::make_shared<const kit::ImageInfo>(
                analyzer.analyze(imageio::decodeImage(frames[i].file, 512, properties), nullptr));
        } catch (const std::exception& error) {
            ++failed;
            std::fprintf(stderr, "%s: %s\n", frames[i].file.c_str(), error.what());
        }
        assets[i] = kit::PlainAsset::make(std::move(fields));
    });
    if (!options.positives.empty() && !appendPositives(options.positives, frames, assets))
        return 1;
    std::map<const kit::DedupableAsset*, std::size_t> indexOf;
    for (std::size_t i = 0; i < assets.size(); ++i)
        indexOf[assets[i].get()] = i;

    std::printf("Stacking and keeper report, feature print revision %lld, draw %llu%s\n",
                static_cast<long long>(vision::kFeaturePrintRevision), static_cast<unsigned long long>(options.draw),
                options.draw == 0 ? " (the fixtures the analysis was tuned on)" : " (a fresh draw)");
    std::printf("%zu source photographs of %d px or more (halves %d/%d), %zu frames%s\n", sources.size(), kMinimumSourceSide,
                int(std::count_if(sources.begin(), sources.end(), [](const Source& s) { return s.half == 0; })),
                int(std::count_if(sources.begin(), sources.end(), [](const Source& s) { return s.half == 1; })), frames.size(),
                failed ? " (some could not be analysed)" : "");
    bool ok = true;
    auto select = [&](Library library, int half) {
        std::vector<std::size_t> chosen;
        for (std::size_t i = 0; i < frames.size(); ++i)
            if (frames[i].library == library && (half < 0 || frames[i].half == half))
                chosen.push_back(i);
        return chosen;
    };
    {
        std::map<Kind, int> kinds;
        for (const Frame& f : frames)
            ++kinds[f.kind];
        std::printf("frames: %d camera, %d re-saved, %d resized, %d of videos, %d close-ups after bursts, %d of walks\n",
                    kinds[Kind::camera], kinds[Kind::export_], kinds[Kind::resized], kinds[Kind::video], kinds[Kind::detail],
                    kinds[Kind::walk]);
    }
    std::map<int, std::vector<std::string>> mistakes;
    std::vector<int> halves = {0, 1, -1};
    if (options.onlyHalf >= 0)
        halves = {options.onlyHalf};
    for (int half : halves) {
        const Evaluation b = evaluate(frames, select(Library::bursts, half), indexOf, assets, options.breakdown, 1.0,
                                      options.sameArea);
        const Evaluation w = evaluate(frames, select(Library::walks, half), indexOf, assets, options.breakdown);
        const double pick = b.stacksWithBoth ? double(b.sharpPicks) / b.stacksWithBoth : 1.0;
        const int constantStacks = b.stacksWithBoth - b.stepStacksWithBoth;
        const int constantPicks = b.sharpPicks - b.stepSharpPicks;
        const double constantPick = constantStacks ? double(constantPicks) / constantStacks : 1.0;
        const double stepPick = b.stepStacksWithBoth ? double(b.stepSharpPicks) / b.stepStacksWithBoth : 1.0;
        const double burstPick = b.burstsWithBoth ? double(b.sharpBurstPicks) / b.burstsWithBoth : 1.0;
        const bool pickOk = constantPick >= kSharpKeeperTarget && stepPick >= kSharpKeeperTarget;
        const bool precisionOk = b.pairs.precision() >= 0.99, recallOk = b.pairs.recall() >= 0.99;
        std::printf("\n%s:\n", half == 0 ? "Sources of half 0 (tuned on)" : half == 1 ? "Sources of half 1 (held out)" : "All sources");
        std::printf("  bursts: %d bursts, %d stacks (%d mixing subjects, %d of them both orientations), %d bursts split\n",
                    b.bursts, b.stacks, b.mixedStacks, b.orientationMixed, b.splitBursts);
        std::printf("    with a moving subject: %d bursts, %d of them split\n", b.movingBursts, b.movingSplit);
        std::printf("    split where a frame is metered %.1f EV or more brighter than the one before: %d bursts; "
                    "burst pairs missed there %ld, elsewhere %ld\n",
                    kBrighterStep, b.brighterSplit, b.missedAtBrighter, b.missedElsewhere);
        std::printf("    sharp keeper in stacks holding sharp and soft frames: %d of %d = %5.1f%%\n", b.sharpPicks,
                    b.stacksWithBoth, 100.0 * pick);
        std::printf("      of bursts of one sensitivity:                     %d of %d = %5.1f%%  (target >= %.0f%%)  %s\n",
                    constantPicks, constantStacks, 100.0 * constantPick, 100.0 * kSharpKeeperTarget,
                    constantPick >= kSharpKeeperTarget ? "ok" : "FAILS");
        std::printf("      with sensitivity steps between frames:            %d of %d = %5.1f%%  (target >= %.0f%%)  %s\n",
                    b.stepSharpPicks, b.stepStacksWithBoth, 100.0 * stepPick, 100.0 * kSharpKeeperTarget,
                    stepPick >= kSharpKeeperTarget ? "ok" : "FAILS");
        // How near the stacks came to a soft keeper: counts of stacks whose
        // margin is below each bound, and two percentiles.
        const auto margins = [](const char* what, const std::vector<double>& m) {
            const auto below = [&](double bound) { return int(std::count_if(m.begin(), m.end(), [&](double v) { return v < bound; })); };
            std::printf("      %s: best sharp over best soft score below 0 / 0.01 / 0.02 / 0.04: %d / %d / %d / %d;"
                        " p10 %.4f p50 %.4f\n",
                        what, below(0.0), below(0.01), below(0.02), below(0.04), percentile(m, 0.1), percentile(m, 0.5));
        };
        margins("margins, one sensitivity    ", b.margins);
        margins("margins, sensitivity steps  ", b.stepMargins);
        std::printf("    of the soft keepers, clearly better exposed than every sharp frame of their stack: %d\n",
                    b.betterExposedSoftPicks);
        std::printf("    of the soft keepers, hardly softer (edges under %.0f %% wider than the sharp frames'): %d\n",
                    100.0 * (kVisiblyWider - 1.0), b.hardlySofterSoftPicks);
        std::printf("    of the soft keepers, focus judged elsewhere in the frame than on every sharp frame: %d\n",
                    b.elsewhereSoftPicks);
        std::printf("    of the soft keepers, ranked first for their exposure (focus no higher than a sharp frame's): %d\n",
                    b.exposureSoftPicks);
        {
            // The sources with soft keepers, most first.
            std::vector<std::pair<int, int>> counted;
            for (const auto& [source, counts] : b.bySource)
                if (counts.second > 0)
                    counted.emplace_back(source, counts.second);
            std::stable_sort(counted.begin(), counted.end(), [](const auto& a, const auto& c) { return a.second > c.second; });
            std::string line;
            for (const auto& [source, soft] : counted) {
                char count[64];
                std::snprintf(count, sizeof count, " %d of %d", soft, b.bySource.at(source).first);
                line += line.empty() ? " " : "; ";
                line += std::to_string(source) + " " + sourceLabel(sources[std::size_t(source)].path) + count;
            }
            std::printf("    soft keepers by source (of its stacks holding sharp and soft frames):%s\n",
                        line.empty() ? " none" : line.c_str());
        }
        if (options.sameArea)
            std::printf("    sharp keeper with every frame judged on the head's area: %d of %d one sensitivity, %d of %d steps\n",
                        b.sameAreaSharpPicks - b.stepSameAreaSharpPicks, constantStacks, b.stepSameAreaSharpPicks,
                        b.stepStacksWithBoth);
        std::printf("    sharp keeper of each whole burst:                      %d of %d = %5.1f%%\n", b.sharpBurstPicks,
                    b.burstsWithBoth, 100.0 * burstPick);
        std::printf("    pairwise precision %.4f (target >= 0.99)  %s   recall %.4f (target >= 0.99)  %s\n",
                    b.pairs.precision(), precisionOk ? "ok" : "FAILS", b.pairs.recall(), recallOk ? "ok" : "FAILS");
        // The counts, so that the figures of several draws can be pooled.
        std::printf("    pairs: %ld in one stack, %ld of them of one burst; %ld of one burst in all\n", b.pairs.predicted,
                    b.pairs.truePositive, b.pairs.truth);
        std::printf("    distances: frame to first p50 %.3f p90 %.3f p99 %.3f max %.3f; to the one before p99 %.3f;"
                    " close-up to its burst p1 %.3f p5 %.3f\n",
                    percentile(b.toFirst, 0.5), percentile(b.toFirst, 0.9), percentile(b.toFirst, 0.99),
                    percentile(b.toFirst, 1.0), percentile(b.toPrevious, 0.99), percentile(b.closeUps, 0.01),
                    percentile(b.closeUps, 0.05));
        std::printf("  walks: %zu frames, %d stacks (%d mixing subjects)\n", select(Library::walks, half).size(), w.stacks,
                    w.mixedStacks);
        std::printf("    pairwise precision %.4f (target >= 0.97)  %s   recall %.4f\n", w.pairs.precision(),
                    w.pairs.precision() >= 0.97 ? "ok" : "FAILS", w.pairs.recall());
        if (half == 1 || options.onlyHalf >= 0)
            ok = pickOk && precisionOk && recallOk && w.pairs.precision() >= 0.97;
        if (half >= 0) {
            mistakes[half] = b.mistakes;
            mistakes[half].insert(mistakes[half].end(), w.mistakes.begin(), w.mistakes.end());
        }
    }
    if (!options.scales.empty()) {
        std::printf("\nPrint scale swept (every distance times the factor, the stacking values as they are):\n");
        for (const double scale : options.scales) {
            for (int half : halves) {
                if (half < 0)
                    continue;
                const Evaluation b = evaluate(frames, select(Library::bursts, half), indexOf, assets, false, scale);
                const Evaluation w = evaluate(frames, select(Library::walks, half), indexOf, assets, false, scale);
                std::printf("  x %.3f half %d: bursts precision %.4f recall %.4f (pairs: %ld in one stack, %ld of them of one "
                            "burst; %ld of one burst in all); walks precision %.4f\n",
                            scale, half, b.pairs.precision(), b.pairs.recall(), b.pairs.predicted, b.pairs.truePositive,
                            b.pairs.truth, w.pairs.precision());
            }
        }
    }
    if (options.listMistakes) {
        for (const auto& [half, lines] : mistakes) {
            std::printf("\nMistakes in half %d:\n", half);
            for (const auto& m : lines)
                std::printf("  %s\n", m.c_str());
        }
    }
    const char* what = options.onlyHalf == 0 ? "half 0 (tuned on) stacking targets" : "held-out stacking targets";
    std::printf("\n%s: %s\n", what, ok ? "all met" : "NOT all met");
    return ok ? 0 : 2;
}

} // namespace pq::calibrate
