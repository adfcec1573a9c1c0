#include "platform/vision/featureprint_descriptor.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "platform/vision/labcolour.h"
#include "platform/vision/opencvsupport.h"

namespace pq::vision {
namespace {

using detail::PlaneBuffer;

// The whole frame squashed to a small square: the print compares composition,
// not pixels, and the filters below cost little at this size.
constexpr int kSide = 128;
// Reflective padding keeps the frequency-domain filters from wrapping the
// opposite edge into the border cells.
constexpr int kPad = 16;
constexpr int kPadded = kSide + 2 * kPad;

constexpr int kGrid = 4;
constexpr int kCells = kGrid * kGrid;
// Soft cells: a shift of a few per cent moves energy gradually between cells.
// Much wider ones would blur a crop or close-up of the scene into the frame
// it came from.
constexpr double kCellSigma = 0.6;

constexpr int kScales = 4;
constexpr int kOrientations = 6;
constexpr std::array<double, kScales> kWavelengths = {4.0, 8.0, 16.0, 32.0};
// Each filter's response is computed on a window of the spectrum around the
// filter's pass band, shifted to the origin: the shift only turns the phase
// of the response, so its magnitude comes out the same, sampled on a coarser
// grid (window side w gives a sample every kPadded / w pixels). The windows
// hold the pass bands down to a few per cent of their peak, and the soft
// cells pool far coarser than the coarser sampling.
constexpr std::array<int, kScales> kWindowSides = {80, 48, 24, 16};
const double kLogRadialSigma = std::log(2.0) / (2.0 * std::sqrt(2.0 * std::log(2.0)));
constexpr double kAngularSigma = 0.6 * std::numbers::pi / kOrientations;

constexpr int kEdgeBins = 8;

constexpr std::size_t kTextureSize = std::size_t(kScales) * kOrientations * kCells; // 384
constexpr std::size_t kEdgeSize = std::size_t(kEdgeBins) * kCells;                  // 128
constexpr std::size_t kColourSize = 3 * kCells;                                     // 48
static_assert(kTextureSize + kEdgeSize + kColourSize == kFeaturePrintDimensions);

// Texture and colour layout weigh most: colour survives drift and
// re-encoding best, texture tells apart different framings of one scene
// once its layout is balanced (balanceLayout).
constexpr float kTextureWeight = 1.0f;
constexpr float kEdgeWeight = 0.45f;
constexpr float kColourWeight = 0.75f;

// Below this variation over the cells, relative to the channel means, a
// block's layout is not stretched further: what is left is noise.
constexpr double kLayoutVariationFloor = 0.6;

// Below this spread (8-bit levels, on the small square) an image is taken as
// uniform: what is left is quantisation and noise.
constexpr double kUniformStdDev = 1.0;

// Pooling weights of the soft grid along one axis: row j holds the Gaussian
// window of cell j at each sample, truncated to the frame and normalised to
// sum 1. Sample n sits at frame coordinate first + n * spacing.
cv::Mat poolingWeights(int samples, double first, double spacing) {
    const double cell = double(kSide) / kGrid;
    const double sigma = kCellSigma * cell;
    cv::Mat weights(kGrid, samples, CV_32F, cv::Scalar(0));
    for (int j = 0; j < kGrid; ++j) {
        const double centre = (j + 0.5) * cell;
        double sum = 0.0;
        for (int n = 0; n < samples; ++n) {
            const double x = first + n * spacing;
            if (x < 0.0 || x >= kSide) continue;
            const double w = std::exp(-0.5 * (x - centre) * (x - centre) / (sigma * sigma));
            weights.at<float>(j, n) = float(w);
            sum += w;
        }
        weights.row(j) /= sum;
    }
    return weights;
}

// Pools a map on the soft grid: weights * map * weights^T, cell (row, column).
// Rows are folded in first, so the inner loops run over contiguous memory.
void pool(const cv::Mat& map, const cv::Mat& weights, float* out) {
    CV_DbgAssert(map.type() == CV_32F && map.rows == weights.cols && map.cols == weights.cols);
    const int n = map.cols;
    float columns[kGrid][kPadded] = {};
    CV_Assert(n <= kPadded);
    for (int y = 0; y < map.rows; ++y) {
        const float* row = map.ptr<float>(y);
        for (int i = 0; i < kGrid; ++i) {
            const float wy = weights.at<float>(i, y);
            if (wy == 0.0f) continue;
            float* acc = columns[i];
            for (int x = 0; x < n; ++x) acc[x] += wy * row[x];
        }
    }
    for (int i = 0; i < kGrid; ++i) {
        for (int j = 0; j < kGrid; ++j) {
            const float* w = weights.ptr<float>(j);
            float s = 0.0f;
            for (int x = 0; x < n; ++x) s += columns[i][x] * w[x];
            out[i * kGrid + j] = s;
        }
    }
}

// One log-Gabor filter on its spectrum window, in the window's DFT order.
struct WindowedFilter {
    std::vector<int> rows, columns; // where window row/column k reads the full spectrum
    cv::Mat gain;                   // CV_32F, side x side
};

struct ScaleBank {
    int side = 0;
    std::array<WindowedFilter, kOrientations> filters;
    cv::Mat pooling;
};

struct Banks {
    std::array<ScaleBank, kScales> scales;
    cv::Mat framePooling;
};

// A frequency index of the padded spectrum, wrapped to [-kPadded/2, kPadded/2).
int wrapped(int k) {
    k %= kPadded;
    if (k < -kPadded / 2) k += kPadded;
    if (k >= kPadded / 2) k -= kPadded;
    return k;
}

double logGabor(double fx, double fy, double f0, double theta) {
    const double r = std::hypot(fx, fy);
    if (r <= 0.0) return 0.0;
    const double lr = std::log(r / f0);
    const double radial = std::exp(-lr * lr / (2.0 * kLogRadialSigma * kLogRadialSigma));
    const double d = std::remainder(std::atan2(fy, fx) - theta, 2.0 * std::numbers::pi);
    return radial * std::exp(-d * d / (2.0 * kAngularSigma * kAngularSigma));
}

const Banks& banks() {
    static const Banks instance = [] {
        Banks b;
        for (int s = 0; s < kScales; ++s) {
            ScaleBank& bank = b.scales[s];
            const int m = kWindowSides[s];
            bank.side = m;
            const double f0 = 1.0 / kWavelengths[s];
            // Radially the pass band runs from 0.4 f0 to 2.5 f0 (or the Nyquist
            // frequency); the window is centred on the middle of that range.
            const double centre = 0.5 * (0.4 * f0 + std::min(2.5 * f0, 0.5));
            for (int o = 0; o < kOrientations; ++o) {
                const double theta = o * std::numbers::pi / kOrientations;
                const int cx = int(std::lround(centre * std::cos(theta) * kPadded));
                const int cy = int(std::lround(centre * std::sin(theta) * kPadded));
                WindowedFilter& filter = bank.filters[o];
                filter.rows.resize(m);
                filter.columns.resize(m);
                std::vector<int> fy(m), fx(m);
                for (int k = 0; k < m; ++k) {
                    const int offset = k < m / 2 ? k : k - m;
                    fy[k] = wrapped(cy + offset);
                    fx[k] = wrapped(cx + offset);
                    filter.rows[k] = (fy[k] + kPadded) % kPadded;
                    filter.columns[k] = (fx[k] + kPadded) % kPadded;
                }
                filter.gain.create(m, m, CV_32F);
                for (int ky = 0; ky < m; ++ky)
                    for (int kx = 0; kx < m; ++kx)
                        filter.gain.at<float>(ky, kx) =
                            float(logGabor(double(fx[kx]) / kPadded, double(fy[ky]) / kPadded, f0, theta));
            }
            // Window sample n is padded pixel n * kPadded / m.
            bank.pooling = poolingWeights(m, 0.5 - kPad, double(kPadded) / m);
        }
        b.framePooling = poolingWeights(kSide, 0.5, 1.0);
        return b;
    }();
    return instance;
}

// Square roots of the non-negative values, to temper strong energies.
void takeRoots(float* begin, float* end) {
    for (float* p = begin; p != end; ++p) *p = std::sqrt(std::max(*p, 0.0f));
}

// A block of `channels` channels, each pooled on the kCells cells, as the
// channel means over the cells plus the cells' deviations from them, the
// deviations stretched to unit length (to at most 1 / kLayoutVariationFloor
// times their length, for a calm layout). A camera that pans moves a calm
// scene's layout as much as a busy one's, relative to how much either
// varies: stretched, the frames of every scene drift apart about equally
// with the pan, while a close-up or another framing rearranges the layout
// as a whole.
void balanceLayout(float* block, int channels) {
    std::array<double, kScales * kOrientations> means{};
    double meanSquares = 0.0, deviationSquares = 0.0;
    for (int c = 0; c < channels; ++c) {
        const float* cells = block + c * kCells;
        double sum = 0.0;
        for (int k = 0; k < kCells; ++k) sum += cells[k];
        means[c] = sum / kCells;
        meanSquares += kCells * means[c] * means[c];
        for (int k = 0; k < kCells; ++k) deviationSquares += (cells[k] - means[c]) * (cells[k] - means[c]);
    }
    const double meanLength = std::sqrt(meanSquares);
    if (meanLength <= 0.0) return;
    const double stretch = 1.0 / std::max(std::sqrt(deviationSquares), kLayoutVariationFloor * meanLength);
    for (int c = 0; c < channels; ++c) {
        float* cells = block + c * kCells;
        for (int k = 0; k < kCells; ++k)
            cells[k] = float(means[c] / meanLength + (cells[k] - means[c]) * stretch);
    }
}

// Unit length times the block's weight.
void weighBlock(float* begin, float* end, float weight) {
    double sum = 0.0;
    for (const float* p = begin; p != end; ++p) sum += double(*p) * *p;
    if (sum <= 1e-24) return;
    const float factor = float(weight / std::sqrt(sum));
    for (float* p = begin; p != end; ++p) *p *= factor;
}

// What one thread keeps from print to print: every plane below has the same
// size for every image.
struct Buffers {
    PlaneBuffer small, lab, lightness, localMean, squares, localSquare, normalised;
    PlaneBuffer padded, spectrum;
    std::array<PlaneBuffer, kScales> product, response, energy;
    PlaneBuffer gx, gy;
    std::vector<float> edgeColumns;
    std::array<PlaneBuffer, 3> channels;
};

Buffers& buffers() {
    thread_local Buffers instance;
    return instance;
}

void textureBlock(const cv::Mat& normalised, float* out) {
    const Banks& b = banks();
    Buffers& buf = buffers();
    cv::Mat padded = buf.padded.get(kPadded, kPadded, CV_32F);
    cv::copyMakeBorder(normalised, padded, kPad, kPad, kPad, kPad, cv::BORDER_REFLECT_101);
    cv::Mat spectrum = buf.spectrum.get(kPadded, kPadded, CV_32FC2);
    cv::dft(padded, spectrum, cv::DFT_COMPLEX_OUTPUT);
    const float norm = 1.0f / float(kPadded * kPadded);

    for (int s = 0; s < kScales; ++s) {
        const ScaleBank& bank = b.scales[s];
        const int m = bank.side;
        cv::Mat product = buf.product[s].get(m, m, CV_32FC2);
        cv::Mat response = buf.response[s].get(m, m, CV_32FC2);
        cv::Mat energy = buf.energy[s].get(m, m, CV_32F);
        for (int o = 0; o < kOrientations; ++o) {
            const WindowedFilter& filter = bank.filters[o];
            for (int y = 0; y < m; ++y) {
                const cv::Vec2f* src = spectrum.ptr<cv::Vec2f>(filter.rows[y]);
                const float* g = filter.gain.ptr<float>(y);
                cv::Vec2f* p = product.ptr<cv::Vec2f>(y);
                for (int x = 0; x < m; ++x) p[x] = src[filter.columns[x]] * (g[x] * norm);
            }
            cv::idft(product, response, cv::DFT_COMPLEX_OUTPUT);
            for (int y = 0; y < m; ++y) {
                const cv::Vec2f* r = response.ptr<cv::Vec2f>(y);
                float* e = energy.ptr<float>(y);
                for (int x = 0; x < m; ++x) e[x] = std::sqrt(r[x][0] * r[x][0] + r[x][1] * r[x][1]);
            }
            pool(energy, bank.pooling, out + (s * kOrientations + o) * kCells);
        }
    }
}

void edgeBlock(const cv::Mat& normalised, float* out) {
    Buffers& buf = buffers();
    cv::Mat gx = buf.gx.get(kSide, kSide, CV_32F);
    cv::Mat gy = buf.gy.get(kSide, kSide, CV_32F);
    cv::Sobel(normalised, gx, CV_32F, 1, 0, 3, 1.0, 0.0, cv::BORDER_REFLECT_101);
    cv::Sobel(normalised, gy, CV_32F, 0, 1, 3, 1.0, 0.0, cv::BORDER_REFLECT_101);
    const cv::Mat& weights = banks().framePooling;
    // Pooled like pool() does, but each pixel feeds only its two bins.
    std::vector<float>& columns = buf.edgeColumns;
    columns.assign(std::size_t(kEdgeBins) * kGrid * kSide, 0.0f);
    const float binWidth = float(std::numbers::pi / kEdgeBins);
    for (int y = 0; y < kSide; ++y) {
        const float* px = gx.ptr<float>(y);
        const float* py = gy.ptr<float>(y);
        float wy[kGrid];
        for (int i = 0; i < kGrid; ++i) wy[i] = weights.at<float>(i, y);
        for (int x = 0; x < kSide; ++x) {
            const float magnitude = std::sqrt(px[x] * px[x] + py[x] * py[x]);
            if (magnitude <= 0.0f) continue;
            float angle = std::atan2(py[x], px[x]);
            if (angle < 0.0f) angle += float(std::numbers::pi);
            // Linear interpolation between the two nearest bin centres, wrapping at pi.
            const float t = angle / binWidth - 0.5f;
            const float lower = std::floor(t);
            const float frac = t - lower;
            int b0 = int(lower) % kEdgeBins;
            if (b0 < 0) b0 += kEdgeBins;
            const int b1 = (b0 + 1) % kEdgeBins;
            const float v0 = magnitude * (1.0f - frac), v1 = magnitude * frac;
            for (int i = 0; i < kGrid; ++i) {
                columns[(std::size_t(b0) * kGrid + i) * kSide + x] += wy[i] * v0;
                columns[(std::size_t(b1) * kGrid + i) * kSide + x] += wy[i] * v1;
            }
        }
    }
    for (int b = 0; b < kEdgeBins; ++b) {
        for (int i = 0; i < kGrid; ++i) {
            const float* column = &columns[(std::size_t(b) * kGrid + i) * kSide];
            for (int j = 0; j < kGrid; ++j) {
                const float* w = weights.ptr<float>(j);
                float s = 0.0f;
                for (int x = 0; x < kSide; ++x) s += column[x] * w[x];
                out[b * kCells + i * kGrid + j] = s;
            }
        }
    }
}

void colourBlock(const cv::Mat& lab, float* out) {
    Buffers& buf = buffers();
    std::array<cv::Mat, 3> channels;
    for (int c = 0; c < 3; ++c) channels[c] = buf.channels[c].get(kSide, kSide, CV_32F);
    cv::split(lab, channels.data());
    const std::array<float, 3> ranges = {100.0f, 127.0f, 127.0f};
    const cv::Mat& weights = banks().framePooling;
    for (int c = 0; c < 3; ++c) {
        channels[c] *= 1.0f / ranges[c];
        pool(channels[c], weights, out + c * kCells);
    }
}

} // namespace

std::optional<std::vector<float>> computeFeatureDescriptor(const Bitmap& image) {
    if (image.isEmpty()) return std::nullopt;
    detail::prepareProcess();
    Buffers& buf = buffers();
    const cv::Mat rgb(image.height, image.width, CV_8UC3, const_cast<std::uint8_t*>(image.rgb.data()),
                      std::size_t(image.width) * 3);
    cv::Mat small = buf.small.get(kSide, kSide, CV_8UC3);
    cv::resize(rgb, small, cv::Size(kSide, kSide), 0.0, 0.0, cv::INTER_AREA);

    cv::Scalar mean, stddev;
    cv::meanStdDev(small, mean, stddev);
    if (std::max({stddev[0], stddev[1], stddev[2]}) < kUniformStdDev) return std::nullopt;

    cv::Mat lab = buf.lab.get(kSide, kSide, CV_32FC3);
    small.convertTo(lab, CV_32FC3, 1.0 / 255.0);
    detail::rgbToLab(lab, lab);

    // Local contrast normalisation of L*: exposure and most of a colour cast go.
    cv::Mat lightness = buf.lightness.get(kSide, kSide, CV_32F);
    cv::extractChannel(lab, lightness, 0);
    cv::Mat localMean = buf.localMean.get(kSide, kSide, CV_32F);
    cv::Mat squares = buf.squares.get(kSide, kSide, CV_32F);
    cv::Mat localSquare = buf.localSquare.get(kSide, kSide, CV_32F);
    cv::GaussianBlur(lightness, localMean, cv::Size(), 4.0, 4.0, cv::BORDER_REFLECT_101);
    cv::multiply(lightness, lightness, squares);
    cv::GaussianBlur(squares, localSquare, cv::Size(), 4.0, 4.0, cv::BORDER_REFLECT_101);
    cv::Mat normalised = buf.normalised.get(kSide, kSide, CV_32F);
    for (int y = 0; y < kSide; ++y) {
        const float* l = lightness.ptr<float>(y);
        const float* m = localMean.ptr<float>(y);
        const float* q = localSquare.ptr<float>(y);
        float* n = normalised.ptr<float>(y);
        for (int x = 0; x < kSide; ++x) {
            const float variance = std::max(q[x] - m[x] * m[x], 0.0f);
            n[x] = (l[x] - m[x]) / std::max(std::sqrt(variance), 2.0f);
        }
    }

    std::vector<float> descriptor(kFeaturePrintDimensions, 0.0f);
    float* texture = descriptor.data();
    float* edges = texture + kTextureSize;
    float* colour = edges + kEdgeSize;
    textureBlock(normalised, texture);
    edgeBlock(normalised, edges);
    colourBlock(lab, colour);
    // Roots for the energies and the lightness; a* and b* stay linear, as a
    // root near neutral grey would blow a slight colour cast up.
    takeRoots(texture, colour + kCells);
    balanceLayout(texture, kScales * kOrientations);
    balanceLayout(edges, kEdgeBins);
    balanceLayout(colour, 3);
    weighBlock(texture, edges, kTextureWeight);
    weighBlock(edges, colour, kEdgeWeight);
    weighBlock(colour, colour + kColourSize, kColourWeight);

    for (float v : descriptor) {
        if (!std::isfinite(v)) return std::nullopt;
    }
    return descriptor;
}

std::optional<std::vector<float>> finishFeatureDescriptor(std::span<const float> descriptor,
                                                          std::span<const float> mean, float scale,
                                                          std::span<const float> directions,
                                                          std::span<const float> factors) {
    const std::size_t n = descriptor.size();
    if (mean.size() != n || n == 0 || directions.size() != factors.size() * n) return std::nullopt;
    std::vector<double> unit(n);
    double sum = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        unit[i] = double(descriptor[i]) - mean[i];
        sum += unit[i] * unit[i];
    }
    if (!(sum > 1e-12) || !std::isfinite(sum)) return std::nullopt;
    const double length = std::sqrt(sum);
    for (double& v : unit) v /= length;
    // Orthonormal directions: each is taken down on its own.
    for (std::size_t k = 0; k < factors.size(); ++k) {
        const float* u = directions.data() + k * n;
        double along = 0.0;
        for (std::size_t i = 0; i < n; ++i) along += u[i] * unit[i];
        const double cut = (1.0 - factors[k]) * along;
        for (std::size_t i = 0; i < n; ++i) unit[i] -= cut * u[i];
    }
    std::vector<float> finished(n);
    for (std::size_t i = 0; i < n; ++i) finished[i] = float(unit[i] * scale);
    return finished;
}

} // namespace pq::vision
