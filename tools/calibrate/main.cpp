// pelloquintar-calibrate: fits the feature-print model on real photographs and
// reports how far apart re-takes, burst frames, different crops of one scene
// and unrelated photos end up.
//
// The photographs come from Debian packages installed by hand on the
// developer's machine (see photos.txt); nothing here is needed by the build's
// tests. The source photographs are split three ways: the mean is fitted on
// one third, the scale chosen on another, and the figures reported on photos
// used for neither.
#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include "platform/core/ownthread.h"
#include "platform/vision/featureprint.h"
#include "platform/vision/featureprint_descriptor.h"
#include "platform/vision/featureprint_model.h"
#include "tools/calibrate/shots.h"
#include "tools/calibrate/stacks.h"

namespace pq::calibrate {
namespace {

using Descriptor = std::optional<std::vector<float>>;

// Sources are kept at twice the analysis size, so a shot framing half of the picture can still be
// rendered at 512 pixels from about as many source pixels.
constexpr int kSourceLongSide = 1024;
constexpr int kAnalysisLongSide = 512;
// Run deals the photographs out as k % kSplits and gives the thirds their roles by the same
// modulus, but the line that prints the split sizes names 0, 1 and 2 outright. Another number of
// splits needs that line changed too.
constexpr int kSplits = 3;

// ---------------------------------------------------------------------------
// Distance families and their targets

enum class Target { None, AtMost, Above };

// One row of the target table. The threshold applies to distances that already carry the model's
// scale, and share is a fraction from 0 to 1, so 0.005 stands for half a percent. The group is
// compared as text, so its spelling decides which families collect pools as re-takes and which way
// round --worst sorts.
struct FamilyInfo {
    const char* name;
    const char* group; // retake, burst, negative, real
    Target target;
    double threshold; // distance
    double share;     // required share (AtMost: share <= threshold at least; Above: share > threshold at least)
    bool maximumShare = false; // the share is a ceiling (negatives within a threshold)
};

// These values index kFamilies as well as the byFamily and named arrays in Distances, so a new
// family needs its row at the same position in the table. kFamilyCount has to stay last because it
// sizes all three.
enum Family : int {
    kShift, kZoom, kRotation, kExposure, kWhiteBalance, kNoise, kBlur, kJpeg, kSubjectMotion, kCombined,
    kBurstNext, kBurstFirst, kPan, kExposureStep, kCrops, kCropsHalf, kCloseUp, kDifferent, kRealPair, kRelated, kVideoNext,
    kFamilyCount
};

// The AtMost rows read in two ways. A burst row passes when at least the given share lies within
// the threshold; a row ending in true passes when at most that share does, so no more than 5% of
// the crops may come within 0.56. The targets on the single re-take rows don't affect the result,
// since report judges the re-takes as one pool.
const FamilyInfo kFamilies[kFamilyCount] = {
    {"retake: shift <=4%", "retake", Target::AtMost, 0.56, 0.95},
    {"retake: zoom <=6%", "retake", Target::AtMost, 0.56, 0.95},
    {"retake: rotation <=3deg", "retake", Target::AtMost, 0.56, 0.95},
    {"retake: exposure <=0.4EV", "retake", Target::AtMost, 0.56, 0.95},
    {"retake: white balance <=10%", "retake", Target::AtMost, 0.56, 0.95},
    {"retake: noise sigma 2-5", "retake", Target::AtMost, 0.56, 0.95},
    {"retake: blur sigma 0.6-1.6", "retake", Target::AtMost, 0.56, 0.95},
    {"retake: JPEG q40-80", "retake", Target::AtMost, 0.56, 0.95},
    {"retake: subject motion", "retake", Target::AtMost, 0.56, 0.95},
    {"retake: all combined", "retake", Target::AtMost, 0.56, 0.95},
    {"burst: consecutive frames", "burst", Target::AtMost, 0.40, 0.90},
    {"burst: frame to first", "burst", Target::AtMost, 0.56, 0.95},
    {"burst: panned 2-8% from first", "burst", Target::AtMost, 0.64, 0.99},
    {"burst: exposure step 0.8-1.2EV", "burst", Target::AtMost, 0.56, 0.95},
    {"negative: crops of one scene", "negative", Target::AtMost, 0.56, 0.05, true},
    {"info: crops half overlapping", "info", Target::None, 0.56, 0.0},
    {"negative: close-up 35-50%", "negative", Target::AtMost, 0.56, 0.05, true},
    {"negative: different photos", "negative", Target::AtMost, 0.64, 0.005, true},
    {"real second shots (info)", "real", Target::None, 0.56, 0.0},
    {"real photos of one event (info)", "real", Target::None, 0.64, 0.0},
    {"real video frames 0.5 s apart", "real", Target::AtMost, 0.40, 0.90},
};

// ---------------------------------------------------------------------------
// Inputs

struct Photo {
    std::string path;
    cv::Mat source; // RGB, long side at most kSourceLongSide
    // Set in run once the unreadable photographs are gone. It belongs to the whole photograph, so
    // views of one scene can't land in both the fitting and the reporting third.
    int split = 0;
};

struct Inputs {
    std::vector<std::string> photos;
    std::vector<std::pair<std::string, std::string>> pairs;
    std::vector<std::pair<std::string, std::string>> related;
    std::vector<std::pair<std::string, int>> videos; // path, frame step
};

// Reads one entry per line, with fields separated by white space, so a path can't contain a space.
// Blank lines, lines starting with # and unknown kinds are passed over, and so is an entry with
// too few paths. Only a list that can't be opened throws.
Inputs readList(const std::string& path) {
    Inputs inputs;
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string kind;
        if (!(fields >> kind) || kind.starts_with('#')) continue;
        if (kind == "photo") {
            std::string p;
            if (fields >> p) inputs.photos.push_back(p);
        } else if (kind == "pair") {
            std::string a, b;
            if (fields >> a >> b) inputs.pairs.emplace_back(a, b);
        } else if (kind == "related") {
            std::string a, b;
            if (fields >> a >> b) inputs.related.emplace_back(a, b);
        } else if (kind == "video") {
            std::string p;
            int step = 5;
            if (fields >> p) {
                // With no step on the line the extraction stops before touching the variable, so
                // the 5 stays. Text that isn't a number stores 0, and the clamp below turns that,
                // or a step of 0 or less, into 1; run computes index % step and must not divide by
                // zero.
                fields >> step;
                inputs.videos.emplace_back(p, std::max(1, step));
            }
        }
    }
    return inputs;
}

// Gives an empty matrix when the file can't be decoded, and callers test for that instead of
// catching an exception. The early return also matters because cvtColor throws on an empty image.
// OpenCV decodes to blue-green-red order, while the rest of the tool works in RGB.
cv::Mat loadRgb(const std::string& path, int longSide) {
    cv::Mat bgr = cv::imread(path, cv::IMREAD_COLOR);
    if (bgr.empty()) return {};
    cv::Mat rgb;
    cv::cvtColor(bgr, rgb, cv::COLOR_BGR2RGB);
    return fitLongSide(rgb, longSide);
}

// Expects three 8-bit channels. Rows are copied one at a time because a cv::Mat may have padding
// between rows, while the bitmap is packed: row y starts at byte y * width * 3.
vision::Bitmap toBitmap(const cv::Mat& rgb) {
    vision::Bitmap bitmap;
    bitmap.width = rgb.cols;
    bitmap.height = rgb.rows;
    bitmap.rgb.resize(std::size_t(rgb.cols) * rgb.rows * 3);
    for (int y = 0; y < rgb.rows; ++y)
        std::copy_n(rgb.ptr<std::uint8_t>(y), std::size_t(rgb.cols) * 3, bitmap.rgb.data() + std::size_t(y) * rgb.cols * 3);
    return bitmap;
}

// Runs work once for each index below count. The threads draw indices from a shared counter, so a
// slow item doesn't hold up the others, and the order of completion is open. Work must therefore
// write only to its own slot or to atomics. A thread count of zero or less becomes one.
void parallelFor(std::size_t count, int threads, const std::function<void(std::size_t)>& work) {
    std::atomic<std::size_t> next{0};
    std::vector<platform::OwnThread> pool;
    for (int t = 0; t < std::max(1, threads); ++t) {
        pool.emplace_back([&] {
            for (std::size_t i = next++; i < count; i = next++) work(i);
        });
    }
    // The threads hold references to the counter, to count and to work, so they have to finish
    // before this function returns.
    for (auto& t : pool) t.join();
}

// ---------------------------------------------------------------------------
// Views and pairs

struct View {
    // Decides how run gets the pixels: an index of 0 or more renders the shot from that
    // photograph's source, while -1 takes the image stored here and ignores the shot.
    int photo = -1;  // index into photos, or -1 for a view of a file
    Shot shot;
    cv::Mat image;   // for views of files: the decoded 512-pixel image
};

struct Pair {
    Family family;
    // Indices rather than pointers, because the list of views keeps growing, and may move in
    // memory, while pairs are being added.
    std::size_t a, b; // view indices
    int split;        // -1: not a split's (real pairs)
};

// One generator is passed through the planning of all photographs, so an extra or missing draw for
// one photograph changes the random values of everything planned after it. Figures from before and
// after such an edit then come from different views, even with the same seed.
class Rng {
public:
    explicit Rng(std::uint64_t seed) : m_engine(seed) {}
    double uniform(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(m_engine); }
    double normal(double sigma) { return std::normal_distribution<double>(0.0, sigma)(m_engine); }
    bool chance(double p) { return uniform(0.0, 1.0) < p; }
    std::uint64_t bits() { return m_engine(); }
    // Draws a magnitude between lo and hi and gives it either sign, which keeps the change away
    // from zero. For the zoom family, 0.02 to 0.06 gives factors of 0.94 to 0.98 or 1.02 to 1.06,
    // so no pair in it is almost unchanged.
    double signedIn(double lo, double hi) { return (chance(0.5) ? 1.0 : -1.0) * uniform(lo, hi); }

private:
    std::mt19937_64 m_engine;
};

// The work list that planPhoto fills and run renders. Views and pairs are flat lists over all
// photographs, while the two nested lists are indexed by photograph and must be sized before
// planPhoto assigns to them.
struct Plan {
    std::vector<View> views;
    std::vector<Pair> pairs;
    std::vector<std::vector<std::size_t>> meanViews;      // per photo: views the mean is fitted on
    std::vector<std::vector<std::size_t>> unrelatedViews; // per photo: views compared across photos
};

Subject randomSubject(Rng& rng) {
    Subject s;
    s.size = rng.uniform(0.15, 0.25);
    s.fromX = rng.uniform(0.2, 0.8);
    s.fromY = rng.uniform(0.2, 0.8);
    // The end position is kept in a narrower range than the start. The motion step in planPhoto
    // adds at most 0.12 to it, so it stays between 0.18 and 0.82 there without a clamp.
    s.toX = rng.uniform(0.3, 0.7);
    s.toY = rng.uniform(0.3, 0.7);
    return s;
}

// Adds 65 views and 63 pairs for one photograph, all pairs carrying its split. Nothing is rendered
// here: a view is only a description, which run turns into pixels later. Pairs across photographs
// aren't planned either; collect forms those from unrelatedViews.
void planPhoto(Plan& plan, int photo, int split, Rng& rng) {
    // Returns the new view's index, which is what pairs and the per-photograph lists store.
    auto add = [&](const Shot& shot) {
        plan.views.push_back(View{photo, shot, {}});
        return plan.views.size() - 1;
    };
    auto pair = [&](Family f, std::size_t a, std::size_t b) { plan.pairs.push_back(Pair{f, a, b, split}); };

    const Shot base;
    const std::size_t baseView = add(base);

    // One perturbation at a time, at up to the largest magnitude a re-take sees.
    auto single = [&](Family f, auto&& change) {
        // Two samples per family, each compared with the unchanged base view and not with each
        // other, so a distance shows the effect of one change alone.
        for (int k = 0; k < 2; ++k) {
            Shot s = base;
            s.seed = rng.bits();
            change(s);
            pair(f, baseView, add(s));
        }
    };
    single(kShift, [&](Shot& s) {
        // Offsets are multiplied by the frame so that 0.04 means 4% of what the shot shows, not 4%
        // of the source photograph.
        s.centreX += s.frame * rng.uniform(-0.04, 0.04);
        s.centreY += s.frame * rng.uniform(-0.04, 0.04);
    });
    single(kZoom, [&](Shot& s) { s.zoom = 1.0 + rng.signedIn(0.02, 0.06); });
    single(kRotation, [&](Shot& s) { s.angle = rng.signedIn(1.0, 3.0); });
    single(kExposure, [&](Shot& s) { s.ev = rng.signedIn(0.15, 0.4); });
    single(kWhiteBalance, [&](Shot& s) {
        s.gainR = 1.0 + rng.uniform(-0.1, 0.1);
        s.gainB = 1.0 + rng.uniform(-0.1, 0.1);
    });
    single(kNoise, [&](Shot& s) { s.noise = rng.uniform(2.0, 5.0); });
    single(kBlur, [&](Shot& s) { s.blur = rng.uniform(0.6, 1.6); });
    single(kJpeg, [&](Shot& s) { s.jpegQuality = int(rng.uniform(40, 80)); });

    // A subject moving between two shots of a still camera.
    for (int k = 0; k < 2; ++k) {
        Shot a = base;
        a.subject = randomSubject(rng);
        // The second shot is copied after the subject has been drawn, so both share its size and
        // start, and only the end position and the seed differ. The two are compared with each
        // other, not with the base view, which lacks this subject.
        Shot b = a;
        const double step = rng.uniform(0.06, 0.12);
        const double dir = rng.uniform(0.0, 2.0 * 3.141592653589793);
        b.subject->toX += step * std::cos(dir);
        b.subject->toY += step * std::sin(dir);
        b.seed = rng.bits();
        // C++ leaves open which of the two add calls runs first. That can swap the two indices but
        // not the result, as the distance is the same both ways round.
        pair(kSubjectMotion, add(a), add(b));
    }

    // Everything at once, each at a random magnitude within the re-take range.
    std::vector<std::size_t> combined;
    // The first two of these also stand for the photograph in comparisons with other photographs,
    // so at least two must be made.
    for (int k = 0; k < 6; ++k) {
        Shot s = base;
        s.centreX += s.frame * rng.uniform(-0.04, 0.04);
        s.centreY += s.frame * rng.uniform(-0.04, 0.04);
        s.zoom = 1.0 + rng.uniform(-0.05, 0.05);
        s.angle = rng.uniform(-3.0, 3.0);
        s.ev = rng.uniform(-0.4, 0.4);
        s.gainR = 1.0 + rng.uniform(-0.08, 0.08);
        s.gainB = 1.0 + rng.uniform(-0.08, 0.08);
        s.noise = rng.uniform(0.0, 3.0);
        s.blur = rng.chance(0.4) ? rng.uniform(0.5, 1.2) : 0.0;
        s.jpegQuality = int(rng.uniform(60, 95));
        s.seed = rng.bits();
        combined.push_back(add(s));
        pair(kCombined, baseView, combined.back());
    }

    // Bursts: a hand-held camera drifting a little between frames, auto
    // exposure breathing, fresh noise, and sometimes a subject walking.
    for (int burst = 0; burst < 2; ++burst) {
        Shot s = base;
        s.centreX += s.frame * rng.uniform(-0.02, 0.02);
        s.centreY += s.frame * rng.uniform(-0.02, 0.02);
        s.angle = rng.uniform(-1.0, 1.0);
        const bool moving = rng.chance(0.5);
        double dir = rng.uniform(0.0, 2.0 * 3.141592653589793);
        if (moving) s.subject = randomSubject(rng);
        std::vector<std::size_t> frames;
        for (int f = 0; f < 6; ++f) {
            // The first frame keeps the starting pose. From then on the changes to s add up as a
            // random walk: a centre step of sigma 0.006 spreads to about 0.013 after five steps
            // (0.006 times the square root of 5), so later frames tend to lie further from the
            // head than from their neighbour.
            if (f > 0) {
                s.centreX += s.frame * rng.normal(0.006);
                s.centreY += s.frame * rng.normal(0.006);
                s.angle += rng.normal(0.3);
                s.zoom *= 1.0 + rng.normal(0.003);
                // The subject is optional and set only when moving was drawn, so the dereferences
                // below depend on this test.
                if (moving) {
                    dir += rng.normal(0.3);
                    const double step = rng.uniform(0.02, 0.04);
                    // The walk has no natural limit, and the clamp keeps the subject's end
                    // position within 0.1 to 0.9 however often it steps the same way.
                    s.subject->toX = std::clamp(s.subject->toX + step * std::cos(dir), 0.1, 0.9);
                    s.subject->toY = std::clamp(s.subject->toY + step * std::sin(dir), 0.1, 0.9);
                }
            }
            // Exposure, colour gains, noise and quality are set on a copy, so they vary around
            // their usual values from frame to frame. Setting them on s would be the place to look
            // if they should accumulate like the drift does.
            Shot frame = s;
            frame.ev = rng.normal(0.05);
            frame.gainR = 1.0 + rng.normal(0.01);
            frame.gainB = 1.0 + rng.normal(0.01);
            frame.noise = rng.uniform(1.0, 2.5);
            frame.jpegQuality = int(rng.uniform(85, 95));
            frame.seed = rng.bits();
            frames.push_back(add(frame));
        }
        // Six frames give five neighbouring pairs and five pairs with the head. The first two
        // frames count in both families, since there the head is also the frame before.
        for (std::size_t f = 1; f < frames.size(); ++f) {
            pair(kBurstNext, frames[f - 1], frames[f]);
            pair(kBurstFirst, frames[0], frames[f]);
        }
    }

    // A hand-held burst's last frame against its first: the camera panned 2
    // to 8 % of the frame and rolled a little; and frames a stop apart, as
    // when the camera meters again within a burst.
    for (int k = 0; k < 4; ++k) {
        Shot s = base;
        // Length and direction are drawn separately, so the camera moves by 2 to 8% of the frame
        // whichever way it goes. Drawing x and y on their own would let diagonal pans reach about
        // 11%.
        const double pan = rng.uniform(0.02, 0.08), direction = rng.uniform(0.0, 2.0 * 3.141592653589793);
        s.centreX += s.frame * pan * std::cos(direction);
        s.centreY += s.frame * pan * std::sin(direction);
        s.angle = rng.uniform(-1.5, 1.5);
        s.ev = rng.normal(0.08);
        s.noise = rng.uniform(1.0, 3.0);
        s.jpegQuality = int(rng.uniform(85, 95));
        s.seed = rng.bits();
        pair(kPan, baseView, add(s));
    }
    for (int k = 0; k < 4; ++k) {
        Shot s = base;
        // The sign is random but the size is at least 0.8, so these pairs hold a real jump in
        // exposure; the small drift and noise keep them from being otherwise identical frames.
        s.ev = rng.signedIn(0.8, 1.2);
        s.centreX += s.frame * rng.normal(0.01);
        s.centreY += s.frame * rng.normal(0.01);
        s.noise = rng.uniform(1.0, 3.0);
        s.jpegQuality = int(rng.uniform(85, 95));
        s.seed = rng.bits();
        pair(kExposureStep, baseView, add(s));
    }
    // A close-up of a detail, taken after the whole scene.
    for (int k = 0; k < 4; ++k) {
        Shot s = base;
        // With the centre between 0.3 and 0.7 and a frame of at most 0.5, the close-up reaches
        // from 0.05 to 0.95 at the outermost, so it stays inside the photograph.
        s.frame = rng.uniform(0.35, 0.5);
        s.centreX = rng.uniform(0.3, 0.7);
        s.centreY = rng.uniform(0.3, 0.7);
        s.seed = rng.bits();
        pair(kCloseUp, baseView, add(s));
    }

    // Different framings of one place: crops that share about a quarter of
    // their width (or height), and the whole scene against its centre.
    auto crop = [&](double cx, double cy, double frame) {
        Shot s = base;
        s.centreX = cx;
        s.centreY = cy;
        s.frame = frame;
        return add(s);
    };
    std::vector<std::size_t> cropViews;
    // Centres at 0.3 and 0.7 with a width of 0.55 cover 0.025 to 0.575 and 0.425 to 0.975. They
    // share 0.15, or about 27% of a crop's width. The diagonal pairs share that much both ways,
    // which is only about 7% of the area.
    const double f = 0.55, lo = 0.3, hi = 0.7;
    const std::pair<cv::Point2d, cv::Point2d> cropPairs[] = {
        {{lo, 0.5}, {hi, 0.5}}, {{0.5, lo}, {0.5, hi}}, {{lo, lo}, {hi, hi}}, {{hi, lo}, {lo, hi}}};
    for (const auto& [p, q] : cropPairs) {
        const std::size_t a = crop(p.x, p.y, f), b = crop(q.x, q.y, f);
        pair(kCrops, a, b);
        cropViews.push_back(a);
        cropViews.push_back(b);
    }
    {
        // The tight crop lies wholly inside the wide one but shows only 16% of its area (0.4 times
        // 0.4). It counts as a different framing and has to stay apart like the other crops.
        const std::size_t wide = crop(0.5, 0.5, 1.0), tight = crop(0.5, 0.5, 0.4);
        pair(kCrops, wide, tight);
        cropViews.push_back(wide);
        cropViews.push_back(tight);
    }
    // Information only: crops sharing half their width.
    pair(kCropsHalf, crop(0.35, 0.5, 0.6), crop(0.65, 0.5, 0.6));
    // Centres 0.3 apart with a width of 0.6 leave 0.3 in common, half of each crop. The family has
    // no target, so it affects neither the scale nor the verdict.
    pair(kCropsHalf, crop(0.5, 0.35, 0.6), crop(0.5, 0.65, 0.6));

    // The mean is fitted on the ten crop views and the base view. The perturbed shots are left
    // out, so noise, blur or exposure changes don't pull on it.
    std::vector<std::size_t> meanViews = cropViews;
    meanViews.push_back(baseView);
    plan.meanViews[photo] = meanViews;
    // Three views per photograph give nine distances for each pair of photographs, and two of the
    // three carry re-take changes, so the comparison isn't limited to unaltered images.
    plan.unrelatedViews[photo] = {baseView, combined[0], combined[1]};
}

// ---------------------------------------------------------------------------
// Statistics

double percentile(const std::vector<double>& sorted, double q) {
    // The input must be sorted in ascending order. The result is interpolated between neighbours:
    // for 1, 2, 3, 4 and q = 0.5 the position is 1.5, which gives 2.5. An empty list gives NaN,
    // which chooseScale relies on to leave a family out.
    if (sorted.empty()) return NAN;
    const double pos = q * double(sorted.size() - 1);
    const std::size_t i = std::size_t(pos);
    if (i + 1 >= sorted.size()) return sorted.back();
    return sorted[i] + (pos - double(i)) * (sorted[i + 1] - sorted[i]);
}

double shareAtMost(const std::vector<double>& sorted, double t) {
    if (sorted.empty()) return NAN;
    // Counts values equal to the threshold as within it: for 0.40, 0.56 and 0.60 with a threshold
    // of 0.56 the share is two thirds. The list must be sorted for the binary search.
    return double(std::upper_bound(sorted.begin(), sorted.end(), t) - sorted.begin()) / double(sorted.size());
}

using Model = vision::FeaturePrintModel;

// Frames of one burst (drifting, re-metered, a subject moving; a soft frame
// hardly changes the small image the print is made from) differ from their
// first frame mostly along a few directions of the print; a print
// keeps sqrt(a / (v + a)) of its component along a direction of variance v, a
// being the mean variance over all dimensions. More directions take in more
// of a burst's variation, but the scale the calibration photographs allow
// then rises, and a pan, spread over many directions, stands further apart.
constexpr int kDirections = 8;

// The directions and factors from the differences of burst frames from their
// heads (unit prints, float32, written by --stacks --positives).
void fitDirections(const std::string& path, Model& model) {
    const std::size_t n = vision::kFeaturePrintDimensions;
    std::ifstream file(path, std::ios::binary);
    if (!file) throw std::runtime_error("cannot read " + path);
    cv::Mat covariance = cv::Mat::zeros(int(n), int(n), CV_64F);
    std::vector<float> d(n);
    long count = 0;
    // The file is a plain run of prints without a header. An incomplete record at the end makes
    // the read fail and is left out.
    while (file.read(reinterpret_cast<char*>(d.data()), std::streamsize(n * sizeof(float)))) {
        const cv::Mat row = cv::Mat(1, int(n), CV_32F, d.data());
        cv::Mat r64;
        row.convertTo(r64, CV_64F);
        // A row's transpose times the row adds one outer product. No mean is subtracted, so a
        // difference that recurs in all bursts counts as variation to be shrunk, too.
        covariance += r64.t() * r64;
        ++count;
    }
    // Also stops an empty file before the division by the count below.
    if (count < 100) throw std::runtime_error(path + ": too few differences to fit directions on");
    covariance /= double(count);
    cv::Mat values, vectors;
    cv::eigen(covariance, values, vectors); // descending
    // The trace is the sum of the eigenvalues, so this is the mean variance over all dimensions
    // without summing them one by one.
    const double average = cv::trace(covariance)[0] / double(n);
    model.directions.clear();
    model.factors.clear();
    for (int k = 0; k < kDirections; ++k) {
        // Rounding can leave a tiny negative eigenvalue, which is raised to zero. A variance of
        // three times the average gives the factor sqrt(1 / 4) = 0.5, one equal to the average
        // gives about 0.71, and zero gives 1, which leaves the component as it is.
        const double v = std::max(values.at<double>(k), 0.0);
        model.factors.push_back(float(std::sqrt(average / (v + average))));
        // OpenCV stores eigenvectors as rows, in the order of the eigenvalues. They are appended
        // end to end, so component i of direction k is at k * n + i and factor k belongs to it.
        for (std::size_t i = 0; i < n; ++i) model.directions.push_back(float(vectors.at<double>(k, int(i))));
    }
    std::printf("directions fitted on %ld burst differences: variance %.4g .. %.4g against %.4g on average; factors %.3f .. %.3f\n",
                count, values.at<double>(0), values.at<double>(kDirections - 1), average, model.factors.front(),
                model.factors.back());
}

std::vector<float> fitMean(const std::vector<Descriptor>& raw, const Plan& plan, const std::vector<Photo>& photos,
                           int split) {
    std::vector<double> sum(vision::kFeaturePrintDimensions, 0.0);
    int count = 0;
    // Averages within a photograph first and then over photographs, so the result is a mean of
    // means. A photograph of another split, or one whose views all lack a descriptor, adds
    // nothing; if none is left, the mean is all zeros.
    for (std::size_t p = 0; p < photos.size(); ++p) {
        if (photos[p].split != split) continue;
        std::vector<double> photoSum(vision::kFeaturePrintDimensions, 0.0);
        int n = 0;
        for (std::size_t v : plan.meanViews[p]) {
            if (!raw[v]) continue;
            for (std::size_t i = 0; i < photoSum.size(); ++i) photoSum[i] += (*raw[v])[i];
            ++n;
        }
        if (n == 0) continue;
        // Every photo weighs the same, whatever number of its views have content.
        for (std::size_t i = 0; i < sum.size(); ++i) sum[i] += photoSum[i] / n;
        ++count;
    }
    std::vector<float> mean(sum.size(), 0.0f);
    for (std::size_t i = 0; i < sum.size(); ++i) mean[i] = float(sum[i] / std::max(1, count));
    return mean;
}

// Prints of every view at scale 1: distances scale linearly.
std::vector<Descriptor> unitPrints(const std::vector<Descriptor>& raw, const Model& model) {
    // Entries keep the positions of the views, and a view without a descriptor stays empty, so the
    // indices in the plan remain valid. The prints depend on the mean, so run makes them again for
    // each rotation.
    std::vector<Descriptor> prints(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i]) prints[i] = vision::finishFeatureDescriptor(*raw[i], model.mean, 1.0f, model.directions, model.factors);
    }
    return prints;
}

// The distance of the stacking: float32 differences summed in double.
double distance(const std::vector<float>& a, const std::vector<float>& b) {
    double sum = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // The subtraction is done in float before widening, so the rounding matches the stacking.
        // Widening the operands first would give slightly different values near a threshold.
        const double d = double(b[i] - a[i]);
        sum += d * d;
    }
    return std::sqrt(sum);
}

struct Named {
    double d;
    std::size_t a, b;
};

struct Distances {
    // Collect sorts these lists but leaves named in the order of collection, so the same position
    // in the two doesn't mean the same pair.
    std::array<std::vector<double>, kFamilyCount> byFamily;
    std::array<std::vector<Named>, kFamilyCount> named;
    std::vector<double> retakes; // every re-take family together
    int missing = 0;
};

// Gathers the distances of one split, or with a split of -1 those of the real pairs and video
// frames. The prints are at scale 1 and the scale is multiplied in here. A pair with a missing
// print is counted and left out, not taken as near or far.
Distances collect(const std::vector<Descriptor>& prints, const Plan& plan, const std::vector<Photo>& photos, int split,
                  double scale) {
    Distances d;
    auto add = [&](Family f, std::size_t a, std::size_t b) {
        if (!prints[a] || !prints[b]) {
            ++d.missing;
            return;
        }
        const double v = scale * distance(*prints[a], *prints[b]);
        d.byFamily[f].push_back(v);
        d.named[f].push_back(Named{v, a, b});
        if (kFamilies[f].group == std::string("retake")) d.retakes.push_back(v);
    };
    for (const Pair& p : plan.pairs) {
        if (p.split == split || (split < 0 && p.split < 0)) add(p.family, p.a, p.b);
    }
    // Pairs of unrelated photographs are formed here and stay within the split. Starting q after p
    // takes each pair once: ten photographs give 45 pairs and, with three views each, up to 405
    // distances. The work grows with the square of the number of photographs.
    if (split >= 0) {
        for (std::size_t p = 0; p < photos.size(); ++p) {
            if (photos[p].split != split) continue;
            for (std::size_t q = p + 1; q < photos.size(); ++q) {
                if (photos[q].split != split) continue;
                for (std::size_t a : plan.unrelatedViews[p])
                    for (std::size_t b : plan.unrelatedViews[q]) add(kDifferent, a, b);
            }
        }
    }
    for (auto& v : d.byFamily) std::sort(v.begin(), v.end());
    std::sort(d.retakes.begin(), d.retakes.end());
    return d;
}

struct ScaleChoice {
    double lower = 0.0, upper = 0.0, scale = 1.0;
    std::vector<std::string> bounds;
};

// Every family's target turns into a bound on the scale, as distances grow
// linearly with it; the scale is the geometric middle of the window. The
// bounds follow the stacking: a frame joins within 0.56 of the stack's
// head, or within 0.64 when it is within 0.40 of the frame before. A pan
// drifts frame by frame, so a panned frame may reach 0.64; an exposure step
// jumps, and a crop or close-up is as far from the frame before as from the
// head, so these meet 0.56.
ScaleChoice chooseScale(const Distances& unit) {
    ScaleChoice c;
    c.lower = 0.0;
    c.upper = INFINITY;
    // The wanted scale times the percentile must be at most t, so the bound is t divided by the
    // percentile: a 95th percentile of 0.70 against 0.56 allows a scale of up to 0.80. The
    // smallest such bound wins. For an empty family the bound is NaN, and std::min with the old
    // value first keeps the old value.
    auto upper = [&](const char* what, const std::vector<double>& v, double q, double t) {
        const double b = t / percentile(v, q);
        c.bounds.push_back(std::string(what) + ": scale <= " + std::to_string(b));
        c.upper = std::min(c.upper, b);
    };
    // The mirror image for photos that must stay apart: a low percentile has to reach t, so the
    // largest bound wins. NaN is again ignored because the old value comes first.
    auto lower = [&](const char* what, const std::vector<double>& v, double q, double t) {
        const double b = t / percentile(v, q);
        c.bounds.push_back(std::string(what) + ": scale >= " + std::to_string(b));
        c.lower = std::max(c.lower, b);
    };
    upper("re-takes p95 <= 0.56", unit.retakes, 0.95, 0.56);
    upper("burst consecutive p90 <= 0.40", unit.byFamily[kBurstNext], 0.90, 0.40);
    upper("panned p99 <= 0.64", unit.byFamily[kPan], 0.99, 0.64);
    upper("exposure step p95 <= 0.56", unit.byFamily[kExposureStep], 0.95, 0.56);
    // A subject moving through a burst changes more than a pan: its frames
    // must stay within the head's reach too.
    upper("burst frame to first p95 <= 0.56", unit.byFamily[kBurstFirst], 0.95, 0.56);
    upper("subject motion p95 <= 0.56", unit.byFamily[kSubjectMotion], 0.95, 0.56);
    // The low percentiles mirror the shares in the table. Half a percent of unrelated pairs may
    // lie within 0.64, and 5% of the crops and close-ups within 0.56. Changing a target in one
    // place calls for the same change in the other.
    lower("different photos p0.5 > 0.64", unit.byFamily[kDifferent], 0.005, 0.64);
    lower("crops p5 > 0.56", unit.byFamily[kCrops], 0.05, 0.56);
    lower("close-ups p5 > 0.56", unit.byFamily[kCloseUp], 0.05, 0.56);
    // Leaves 70% of the unrelated pairs beyond 1.25, the figure that report checks in its extra
    // row.
    lower("unrelated p30 > 1.25", unit.byFamily[kDifferent], 0.30, 1.25);
    // The geometric middle leaves the same relative room on both sides: a window from 0.80 to 1.25
    // gives 1.0. The lower bound isn't compared with the upper one, so a middle comes out even
    // when no scale meets them all; the printed window shows that case.
    c.scale = std::sqrt(c.lower * c.upper);
    return c;
}

// Saves computing the distances again. A positive factor keeps the lists sorted, as percentile and
// shareAtMost need. The named distances are copied without scaling, so only the family lists and
// the re-takes may be read from the result.
Distances rescale(const Distances& d, double factor) {
    Distances out = d;
    for (auto& v : out.byFamily)
        for (double& x : v) x *= factor;
    for (double& x : out.retakes) x *= factor;
    return out;
}

struct Verdict {
    double share = NAN;
    bool pass = true;
    std::string text;
};

Verdict judge(const FamilyInfo& info, const std::vector<double>& v) {
    Verdict r;
    // A family without pairs passes with an empty text and a share of NaN, so a list without
    // videos or real pairs doesn't count as a failure.
    if (v.empty()) return r;
    char buf[128];
    if (info.target == Target::None) {
        r.share = shareAtMost(v, info.threshold);
        std::snprintf(buf, sizeof buf, "<=%.2f: %6.2f%% (information)", info.threshold, 100 * r.share);
        r.text = buf;
        return r;
    }
    if (info.maximumShare) {
        r.share = shareAtMost(v, info.threshold);
        // Here the share is a ceiling: 8 of 200 close-ups within 0.56 is 4%, which passes against
        // 5%. In the branch below it is a floor, and the comparison turns round.
        r.pass = r.share <= info.share;
        std::snprintf(buf, sizeof buf, "<=%.2f: %6.2f%% (target <=%.1f%%)", info.threshold, 100 * r.share, 100 * info.share);
    } else {
        r.share = shareAtMost(v, info.threshold);
        r.pass = r.share >= info.share;
        std::snprintf(buf, sizeof buf, "<=%.2f: %6.2f%% (target >=%.0f%%)", info.threshold, 100 * r.share, 100 * info.share);
    }
    r.text = buf;
    return r;
}

void printRow(const char* name, const std::vector<double>& v, const std::string& verdict, const char* mark) {
    std::printf("  %-32s %6zu", name, v.size());
    for (double q : {0.01, 0.05, 0.10, 0.25, 0.50, 0.75, 0.90, 0.95, 0.99}) std::printf(" %5.3f", percentile(v, q));
    std::printf("  %s  %s\n", verdict.c_str(), mark);
}

const char* mark(const FamilyInfo& info, bool pass) {
    if (info.target == Target::None) return "";
    return pass ? "ok" : "FAILS";
}

// Prints one row per family that has pairs and returns whether all judged targets are met. The
// lists must be sorted. The flag adds the extra row for unrelated photographs, which is judged on
// the same distances as the family row but against 1.25.
bool report(const Distances& d, bool includeSplitFamilies) {
    std::printf("  %-32s %6s %5s %5s %5s %5s %5s %5s %5s %5s %5s\n", "family", "pairs", "p1", "p5", "p10", "p25", "p50",
                "p75", "p90", "p95", "p99");
    bool ok = true;
    for (int f = 0; f < kFamilyCount; ++f) {
        const auto& v = d.byFamily[f];
        if (v.empty()) continue;
        const Verdict verdict = judge(kFamilies[f], v);
        // Single re-take families are diagnostics; the target is on all re-takes together.
        const bool counts = kFamilies[f].group != std::string("retake");
        printRow(kFamilies[f].name, v, counts ? verdict.text : std::string(), counts ? mark(kFamilies[f], verdict.pass) : "");
        if (counts) ok = ok && verdict.pass;
        if (f == kDifferent && includeSplitFamilies) {
            char buf[96];
            const double above = 1.0 - shareAtMost(v, 1.25);
            std::snprintf(buf, sizeof buf, ">1.25: %6.2f%% (target >=70%%)", 100 * above);
            printRow("unrelated photos", v, buf, above >= 0.70 ? "ok" : "FAILS");
            ok = ok && above >= 0.70;
        }
    }
    if (!d.retakes.empty()) {
        // This row isn't in kFamilies because it pools several families. Its 0.56 and 0.95 are the
        // same numbers as the re-take bound in chooseScale and need to change together with it.
        FamilyInfo all{"all re-takes", "retake", Target::AtMost, 0.56, 0.95};
        const Verdict verdict = judge(all, d.retakes);
        printRow("re-takes, all kinds", d.retakes, verdict.text, mark(all, verdict.pass));
        ok = ok && verdict.pass;
    }
    if (d.missing) std::printf("  (%d pairs skipped: a view without print)\n", d.missing);
    return ok;
}

struct Options {
    std::string list = PQ_CALIBRATE_DEFAULT_LIST;
    std::string writeModel;
    bool embedded = false;
    int worst = 0;
    int threads = 3;
    std::uint64_t seed = 20240611;
    std::string stacksFolder; // not empty: the stacking and keeper report instead
    std::uint64_t draw = 0;
    int onlyHalf = -1;
    bool mistakes = false;
    bool breakdown = false;
    bool sameArea = false;
    bool factors = false;
    std::vector<double> scales;
    std::string positives;
};

// "0.9,0.95,1" as factors; each must be a positive number.
std::vector<double> parseFactors(const std::string& text) {
    std::vector<double> factors;
    std::size_t at = 0;
    // The comparison includes the end of the text on purpose. After a trailing comma, as in "1,",
    // one empty item is still read and refused, and an empty text is refused the same way.
    while (at <= text.size()) {
        const std::size_t end = std::min(text.find(',', at), text.size());
        const std::string item = text.substr(at, end - at);
        std::size_t used = 0;
        double f = 0.0;
        try {
            f = std::stod(item, &used);
        } catch (const std::exception&) {
            used = 0;
        }
        // The number of characters used must cover the whole item, so "0.9x" is refused although
        // stod reads 0.9 from it. The finite test is needed because stod also accepts "inf", which
        // is greater than zero.
        if (used == 0 || used != item.size() || !(f > 0.0) || !std::isfinite(f))
            throw std::runtime_error("--scales takes positive factors separated by commas, not \"" + text + "\"");
        factors.push_back(f);
        at = end + 1;
    }
    return factors;
}

// Returns 0 when the held-out targets are met, 2 when they aren't and 1 when the work couldn't be
// done. The order matters: splits are dealt before views are planned, and all descriptors are
// computed once before the rotations, which differ only in how they use them.
int run(const Options& options) {
    const Inputs inputs = readList(options.list);
    // The stack report takes only the photographs from the list, and its result becomes the exit
    // status. Nothing of the model fitting below runs in that mode.
    if (!options.stacksFolder.empty()) {
        StackReportOptions stacks;
        stacks.photos = inputs.photos;
        stacks.folder = options.stacksFolder;
        stacks.threads = options.threads;
        stacks.seed = options.seed;
        stacks.draw = options.draw;
        stacks.onlyHalf = options.onlyHalf;
        stacks.listMistakes = options.mistakes;
        stacks.breakdown = options.breakdown;
        stacks.sameArea = options.sameArea;
        stacks.factors = options.factors;
        stacks.scales = options.scales;
        stacks.positives = options.positives;
        return runStackReport(stacks);
    }

    // Sources.
    std::vector<Photo> photos(inputs.photos.size());
    // The list has its full size before the threads start, so each one fills its own element and
    // nothing moves.
    parallelFor(photos.size(), options.threads, [&](std::size_t i) {
        photos[i].path = inputs.photos[i];
        photos[i].source = loadRgb(inputs.photos[i], kSourceLongSide);
    });
    // Done before the split so that the thirds stay even. It also means that one missing file
    // changes the shuffle's input, and with it which photographs end up in which third.
    std::erase_if(photos, [](const Photo& p) {
        if (p.source.empty()) std::fprintf(stderr, "skipped (cannot read): %s\n", p.path.c_str());
        return p.source.empty();
    });
    if (photos.size() < 3 * kSplits) {
        std::fprintf(stderr, "too few photographs (%zu); install the packages named in %s\n", photos.size(),
                     options.list.c_str());
        return 1;
    }
    {
        // A fixed shuffle, then thirds: fit, scale, test.
        std::vector<std::size_t> order(photos.size());
        for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
        std::mt19937_64 engine(options.seed);
        std::shuffle(order.begin(), order.end(), engine);
        // Dealing out the shuffled order in turn keeps the thirds within one photograph of each
        // other: ten give 4, 3 and 3.
        for (std::size_t k = 0; k < order.size(); ++k) photos[order[k]].split = int(k % kSplits);
    }

    // Views and pairs.
    Plan plan;
    plan.meanViews.resize(photos.size());
    plan.unrelatedViews.resize(photos.size());
    // Planning runs on one thread, so the draws come in a fixed order and the views don't depend
    // on --threads. The generator starts from the seed afresh instead of going on from the
    // shuffle's state.
    Rng rng(options.seed);
    for (std::size_t p = 0; p < photos.size(); ++p) planPhoto(plan, int(p), photos[p].split, rng);
    auto filePair = [&](Family family, const std::string& a, const std::string& b) {
        cv::Mat ia = loadRgb(a, kAnalysisLongSide), ib = loadRgb(b, kAnalysisLongSide);
        // Both files are checked before anything is added, so an unreadable one leaves no view
        // without a partner.
        if (ia.empty() || ib.empty()) {
            std::fprintf(stderr, "skipped pair (cannot read): %s %s\n", a.c_str(), b.c_str());
            return;
        }
        plan.views.push_back(View{-1, {}, ia});
        plan.views.push_back(View{-1, {}, ib});
        plan.pairs.push_back(Pair{family, plan.views.size() - 2, plan.views.size() - 1, -1});
    };
    for (const auto& [a, b] : inputs.pairs) filePair(kRealPair, a, b);
    for (const auto& [a, b] : inputs.related) filePair(kRelated, a, b);
    for (const auto& [path, step] : inputs.videos) {
        cv::VideoCapture capture(path);
        if (!capture.isOpened()) {
            std::fprintf(stderr, "skipped video (cannot open): %s\n", path.c_str());
            continue;
        }
        cv::Mat frame;
        // Marks that no frame has been kept yet. It is reset for each video, so the last frame of
        // one is never paired with the first of the next.
        std::size_t previous = SIZE_MAX;
        // Looks at no more than the first 400 frames. With a step of 5 that keeps frames 0, 5 and
        // so on up to 395: 80 views and 79 pairs.
        for (int index = 0; capture.read(frame) && index < 400; ++index) {
            if (index % step != 0) continue;
            // A new matrix for each kept frame, because the capture reuses its own buffer and the
            // view has to hold on to its pixels until the descriptors are computed.
            cv::Mat rgb;
            cv::cvtColor(frame, rgb, cv::COLOR_BGR2RGB);
            plan.views.push_back(View{-1, {}, fitLongSide(rgb, kAnalysisLongSide)});
            const std::size_t current = plan.views.size() - 1;
            if (previous != SIZE_MAX) plan.pairs.push_back(Pair{kVideoNext, previous, current, -1});
            previous = current;
        }
    }

    std::fprintf(stderr, "%zu photographs, %zu views, %zu pairs; computing descriptors...\n", photos.size(),
                 plan.views.size(), plan.pairs.size());
    std::vector<Descriptor> raw(plan.views.size());
    std::atomic<std::size_t> done{0};
    parallelFor(plan.views.size(), options.threads, [&](std::size_t i) {
        const View& v = plan.views[i];
        // Shots are rendered here, inside the worker, and dropped after the descriptor is made.
        // Rendering them all beforehand would hold 65 images per photograph in memory.
        const cv::Mat image = v.photo >= 0 ? renderShot(photos[v.photo].source, v.shot, kAnalysisLongSide) : v.image;
        raw[i] = vision::computeFeatureDescriptor(toBitmap(image));
        // The value returned by the atomic increment is used, so each multiple of 500 is seen by
        // exactly one thread and reported once.
        const std::size_t n = ++done;
        if (n % 500 == 0) std::fprintf(stderr, "  %zu/%zu\n", n, plan.views.size());
    });

    std::printf("Feature print calibration, revision %lld, %zu dimensions\n",
                static_cast<long long>(vision::kFeaturePrintRevision), vision::kFeaturePrintDimensions);
    std::printf("%zu source photographs (split %d/%d/%d), %zu views\n", photos.size(),
                int(std::count_if(photos.begin(), photos.end(), [](const Photo& p) { return p.split == 0; })),
                int(std::count_if(photos.begin(), photos.end(), [](const Photo& p) { return p.split == 1; })),
                int(std::count_if(photos.begin(), photos.end(), [](const Photo& p) { return p.split == 2; })),
                plan.views.size());

    bool committedOk = true;
    Model committed, fitted;
    // The directions come from a file of their own and not from the thirds, so all rotations share
    // them and only the mean and the scale are fitted again. Without --positives both lists stay
    // empty.
    if (!options.positives.empty() && !options.embedded) fitDirections(options.positives, fitted);
    // Rotation 0 is the committed model; the other two rotate the roles of
    // the thirds to show how much the figures depend on the draw.
    for (int rotation = 0; rotation < kSplits; ++rotation) {
        // The roles run 0, 1, 2, then 1, 2, 0, then 2, 0, 1, so each third is held out once and is
        // never also the one fitted on or scaled on in that rotation.
        const int fitSplit = rotation, scaleSplit = (rotation + 1) % kSplits, testSplit = (rotation + 2) % kSplits;
        Model model;
        if (options.embedded) {
            const auto& m = vision::featurePrintModel();
            if (!m) {
                std::fprintf(stderr, "the embedded model is unusable\n");
                return 1;
            }
            model.mean = m->mean;
            model.scale = m->scale;
            model.directions = m->directions;
            model.factors = m->factors;
        } else {
            model.mean = fitMean(raw, plan, photos, fitSplit);
            model.directions = fitted.directions;
            model.factors = fitted.factors;
        }
        const auto prints = unitPrints(raw, model);
        const Distances scaleUnit = collect(prints, plan, photos, scaleSplit, 1.0);
        // The window is worked out for the embedded model as well, so its bounds can be compared
        // with the scale it has; only a fitted model takes the scale over.
        const ScaleChoice choice = chooseScale(scaleUnit);
        if (!options.embedded) model.scale = float(choice.scale);

        std::printf("\n=== %s: mean fitted on third %d, scale chosen on third %d, report on third %d\n",
                    rotation == 0 ? "Committed model" : "Check with the thirds' roles rotated", fitSplit, scaleSplit,
                    testSplit);
        std::printf("scale window on third %d: %.3f .. %.3f -> scale %.3f%s\n", scaleSplit, choice.lower, choice.upper,
                    model.scale, options.embedded ? " (embedded model's scale used)" : "");
        if (rotation == 0) {
            for (const auto& b : choice.bounds) std::printf("  %s\n", b.c_str());
            std::printf("\nOn the scale third %d (scale %.3f):\n", scaleSplit, model.scale);
            report(rescale(scaleUnit, model.scale), true);
        }
        std::printf("\nHeld out, third %d (scale %.3f):\n", testSplit, model.scale);
        const Distances test = collect(prints, plan, photos, testSplit, model.scale);
        const bool ok = report(test, true);
        if (options.worst > 0) {
            auto name = [&](std::size_t view) {
                const int p = plan.views[view].photo;
                if (p < 0) return std::string("(file)");
                const std::string& path = photos[std::size_t(p)].path;
                // Without a slash find_last_of returns npos, and adding one wraps to 0, so the
                // whole path is kept.
                return path.substr(path.find_last_of('/') + 1);
            };
            for (int f : {int(kCrops), int(kCloseUp), int(kDifferent), int(kCombined), int(kPan), int(kExposureStep), int(kBurstNext)}) {
                auto v = test.named[f];
                const bool negative = kFamilies[f].group == std::string("negative");
                // Worst means nearest for families that should stay apart and furthest for those
                // that should stay together, so the order depends on the group.
                std::sort(v.begin(), v.end(), [&](const Named& x, const Named& y) { return negative ? x.d < y.d : x.d > y.d; });
                std::printf("  worst of %s:", kFamilies[f].name);
                for (int k = 0; k < options.worst && k < int(v.size()); ++k)
                    std::printf(" %.3f %s~%s[%zu,%zu];", v[k].d, name(v[k].a).c_str(), name(v[k].b).c_str(), v[k].a, v[k].b);
                std::printf("\n");
            }
        }
        if (rotation == 0) {
            // Only rotation 0 decides the exit status and the model that is written. The rotated
            // checks may print FAILS without changing either, and the verdict on real pairs below
            // is likewise only shown.
            committedOk = ok;
            committed = model;
            std::printf("\nReal pairs and video frames (files of the list, scale %.3f):\n", model.scale);
            report(collect(prints, plan, photos, -1, model.scale), false);
        }
        if (options.embedded) break;
    }

    // The file is written even when a held-out target was missed; the exit status of 2 is what
    // tells a script so. With --embedded nothing has been fitted, and the option has no effect.
    if (!options.writeModel.empty() && !options.embedded) {
        vision::FeaturePrintModel out = committed;
        out.revision = vision::kFeaturePrintRevision;
        const auto bytes = vision::serializeFeaturePrintModel(out);
        std::ofstream file(options.writeModel, std::ios::binary);
        file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        // A file that couldn't be opened is caught here too, since writing to a failed stream
        // leaves it failed.
        if (!file) {
            std::fprintf(stderr, "cannot write %s\n", options.writeModel.c_str());
            return 1;
        }
        std::printf("\nwrote %s (%zu bytes)\n", options.writeModel.c_str(), bytes.size());
    }
    std::printf("\n%s\n", committedOk ? "held-out targets: all met" : "held-out targets: NOT all met");
    return committedOk ? 0 : 2;
}

} // namespace
} // namespace pq::calibrate

int main(int argc, char** argv) {
    pq::calibrate::Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Takes the next argument and moves i past it, so the loop doesn't read the value as an
        // option. Exceptions from here and from the number parsing end in the handler below, which
        // prints the message and exits with 1.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) throw std::runtime_error("missing value after " + arg);
            return argv[++i];
        };
        try {
            if (arg == "--list") options.list = value();
            else if (arg == "--write-model") options.writeModel = value();
            else if (arg == "--embedded") options.embedded = true;
            else if (arg == "--worst") options.worst = std::stoi(value());
            else if (arg == "--threads") options.threads = std::stoi(value());
            else if (arg == "--seed") options.seed = std::stoull(value());
            else if (arg == "--stacks") options.stacksFolder = value();
            else if (arg == "--mistakes") options.mistakes = true;
            else if (arg == "--breakdown") options.mistakes = options.breakdown = true;
            else if (arg == "--same-area") options.sameArea = true;
            else if (arg == "--factors") options.factors = true;
            else if (arg == "--scales") options.scales = pq::calibrate::parseFactors(value());
            else if (arg == "--draw") options.draw = std::stoull(value());
            else if (arg == "--positives") options.positives = value();
            else if (arg == "--half") {
                options.onlyHalf = std::stoi(value());
                if (options.onlyHalf != 0 && options.onlyHalf != 1) throw std::runtime_error("--half takes 0 or 1");
            }
            else {
                std::fprintf(stderr,
                             "usage: pelloquintar-calibrate [--list FILE] [--write-model FILE] [--embedded]\n"
                             "                              [--threads N] [--seed N] [--worst N] [--positives FILE]\n"
                             "       pelloquintar-calibrate --stacks FOLDER [--mistakes|--breakdown] [--threads N] [--seed N]\n"
                             "                              [--draw N] [--half 0|1] [--scales F,F,...] [--positives FILE]\n"
                             "       pelloquintar-calibrate --stacks FOLDER --factors [--half 0|1] [--threads N]\n"
                             "  fits the feature-print model (mean on one third of the photographs, scale on\n"
                             "  another) and reports distance percentiles on the third used for neither;\n"
                             "  --embedded reports the model built into the library instead of fitting one;\n"
                             "  --worst N lists the N worst pairs of the main families on the held-out third;\n"
                             "  --positives FILE (with --write-model) fits the directions the print is shrunk\n"
                             "  along on the burst differences in FILE;\n"
                             "  --stacks writes camera-like bursts and walks into FOLDER (once), analyses them\n"
                             "  as the application does and reports keepers and stacks; --mistakes lists them,\n"
                             "  --breakdown with the focus (and where it was judged) and exposure of each\n"
                             "  frame of a soft keeper's stack;\n"
                             "  --draw N (N > 0) makes new frames from the same halves of the sources (a fresh\n"
                             "  held-out set; use a folder of its own); --half 0 analyses and reports the half\n"
                             "  tuned on alone, so a fresh draw's held-out half stays unseen until the end;\n"
                             "  --positives FILE appends how each burst frame of half 0 differs from its\n"
                             "  burst's first frame to FILE;\n"
                             "  --scales F,F,... also reports burst precision and recall with every distance\n"
                             "  times each factor (a change of the print's scale);\n"
                             "  --factors changes a frame one way at a time (noise, a sub-pixel shift, a pan,\n"
                             "  a roll, exposure, JPEG quality) and reports what each does to the focus and\n"
                             "  the score against a soft frame, on the sources of half 0 (or --half).\n");
                // An unknown option prints the same usage text as --help but exits with 1, so a
                // mistyped command fails in a script.
                return arg == "--help" ? 0 : 1;
            }
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
            return 1;
        }
    }
    try {
        return pq::calibrate::run(options);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "error: %s\n", e.what());
        return 1;
    }
}
