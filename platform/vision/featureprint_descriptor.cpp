#include "platform/vision/featureprint_descriptor.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

namespace pq::vision {
namespace {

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
constexpr double kCellSigma = 0.75;

constexpr int kScales = 4;
constexpr int kOrientations = 6;
constexpr std::array<double, kScales> kWavelengths = {4.0, 8.0, 16.0, 32.0};
// Side of the spectrum window each scale is computed on: the coarse filters
// have no energy near the Nyquist frequency, so their responses are taken on
// a smaller grid (the window reaches at least 2.5 times the centre frequency).
constexpr std::array<int, kScales> kScaleSides = {kPadded, 100, 50, 32};
// One octave of bandwidth: sigma/f0 = exp(-ln 2 / (2 sqrt(2 ln 2))).
const double kLogRadialSigma = std::log(2.0) / (2.0 * std::sqrt(2.0 * std::log(2.0)));
constexpr double kAngularSigma = 0.6 * std::numbers::pi / kOrientations;

constexpr int kEdgeBins = 8;

constexpr std::size_t kTextureSize = std::size_t(kScales) * kOrientations * kCells; // 384
constexpr std::size_t kEdgeSize = std::size_t(kEdgeBins) * kCells;                  // 128
constexpr std::size_t kColourSize = 3 * kCells;                                     // 48
static_assert(kTextureSize + kEdgeSize + kColourSize == kFeaturePrintDimensions);

// Colour layout weighs most: it survives drift and re-encoding best and
// tells apart different framings of one scene, whose textures look alike.
constexpr float kTextureWeight = 0.6f;
constexpr float kEdgeWeight = 0.45f;
constexpr float kColourWeight = 0.75f;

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
void pool(const cv::Mat& map, const cv::Mat& weights, float* out) {
    CV_DbgAssert(map.type() == CV_32F && map.rows == weights.cols && map.cols == weights.cols);
    const int n = map.cols;
    std::array<float, kGrid> rowSums{};
    std::array<float, kCells> cells{};
    for (int y = 0; y < map.rows; ++y) {
        const float* row = map.ptr<float>(y);
        for (int j = 0; j < kGrid; ++j) {
            const float* w = weights.ptr<float>(j);
            float s = 0.0f;
            for (int x = 0; x < n; ++x) s += row[x] * w[x];
            rowSums[j] = s;
        }
        for (int i = 0; i < kGrid; ++i) {
            const float wy = weights.at<float>(i, y);
            if (wy == 0.0f) continue;
            for (int j = 0; j < kGrid; ++j) cells[i * kGrid + j] += wy * rowSums[j];
        }
    }
    std::copy(cells.begin(), cells.end(), out);
}

// Log-Gabor filters of one scale, one per orientation, laid out like the
// spectrum window of that scale (standard DFT order).
struct ScaleBank {
    int side = 0;
    std::array<cv::Mat, kOrientations> filters; // CV_32F, side x side
    cv::Mat pooling;
    // Where window row/column k reads the full spectrum.
    std::vector<int> sourceIndex;
};

struct Banks {
    std::array<ScaleBank, kScales> scales;
    cv::Mat framePooling;
};

const Banks& banks() {
    static const Banks instance = [] {
        Banks b;
        for (int s = 0; s < kScales; ++s) {
            ScaleBank& bank = b.scales[s];
            const int m = kScaleSides[s];
            bank.side = m;
            bank.sourceIndex.resize(m);
            std::vector<double> freq(m);
            for (int k = 0; k < m; ++k) {
                const int f = k < m / 2 ? k : k - m;
                freq[k] = double(f) / kPadded;
                bank.sourceIndex[k] = (f + kPadded) % kPadded;
            }
            const double f0 = 1.0 / kWavelengths[s];
            for (int o = 0; o < kOrientations; ++o) {
                const double theta = o * std::numbers::pi / kOrientations;
                cv::Mat filter(m, m, CV_32F);
                for (int ky = 0; ky < m; ++ky) {
                    for (int kx = 0; kx < m; ++kx) {
                        const double fy = freq[ky];
                        const double fx = freq[kx];
                        const double r = std::hypot(fx, fy);
                        double g = 0.0;
                        if (r > 0.0) {
                            const double lr = std::log(r / f0);
                            const double radial = std::exp(-lr * lr / (2.0 * kLogRadialSigma * kLogRadialSigma));
                            double d = std::atan2(fy, fx) - theta;
                            d = std::remainder(d, 2.0 * std::numbers::pi);
                            const double angular = std::exp(-d * d / (2.0 * kAngularSigma * kAngularSigma));
                            g = radial * angular;
                        }
                        filter.at<float>(ky, kx) = float(g);
                    }
                }
                bank.filters[o] = filter;
            }
            // Window sample n is padded pixel n * kPadded / m.
            const double spacing = double(kPadded) / m;
            bank.pooling = poolingWeights(m, 0.5 - kPad, spacing);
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

// Unit length times the block's weight.
void weighBlock(float* begin, float* end, float weight) {
    double sum = 0.0;
    for (const float* p = begin; p != end; ++p) sum += double(*p) * *p;
    if (sum <= 1e-24) return;
    const float factor = float(weight / std::sqrt(sum));
    for (float* p = begin; p != end; ++p) *p *= factor;
}

void textureBlock(const cv::Mat& normalised, float* out) {
    const Banks& b = banks();
    cv::Mat padded;
    cv::copyMakeBorder(normalised, padded, kPad, kPad, kPad, kPad, cv::BORDER_REFLECT_101);
    cv::Mat spectrum;
    cv::dft(padded, spectrum, cv::DFT_COMPLEX_OUTPUT);
    const float norm = 1.0f / float(kPadded * kPadded);

    cv::Mat window, product, response, energy;
    for (int s = 0; s < kScales; ++s) {
        const ScaleBank& bank = b.scales[s];
        const int m = bank.side;
        if (m == kPadded) {
            window = spectrum;
        } else {
            window.create(m, m, CV_32FC2);
            for (int ky = 0; ky < m; ++ky) {
                const cv::Vec2f* src = spectrum.ptr<cv::Vec2f>(bank.sourceIndex[ky]);
                cv::Vec2f* dst = window.ptr<cv::Vec2f>(ky);
                for (int kx = 0; kx < m; ++kx) dst[kx] = src[bank.sourceIndex[kx]];
            }
        }
        energy.create(m, m, CV_32F);
        for (int o = 0; o < kOrientations; ++o) {
            const cv::Mat& filter = bank.filters[o];
            product.create(m, m, CV_32FC2);
            for (int y = 0; y < m; ++y) {
                const cv::Vec2f* w = window.ptr<cv::Vec2f>(y);
                const float* g = filter.ptr<float>(y);
                cv::Vec2f* p = product.ptr<cv::Vec2f>(y);
                for (int x = 0; x < m; ++x) p[x] = w[x] * (g[x] * norm);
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
    cv::Mat gx, gy;
    cv::Sobel(normalised, gx, CV_32F, 1, 0, 3, 1.0, 0.0, cv::BORDER_REFLECT_101);
    cv::Sobel(normalised, gy, CV_32F, 0, 1, 3, 1.0, 0.0, cv::BORDER_REFLECT_101);
    std::array<cv::Mat, kEdgeBins> bins;
    for (auto& m : bins) m = cv::Mat::zeros(kSide, kSide, CV_32F);
    const float binWidth = float(std::numbers::pi / kEdgeBins);
    for (int y = 0; y < kSide; ++y) {
        const float* px = gx.ptr<float>(y);
        const float* py = gy.ptr<float>(y);
        for (int x = 0; x < kSide; ++x) {
            const float magnitude = std::sqrt(px[x] * px[x] + py[x] * py[x]);
            if (magnitude <= 0.0f) continue;
            float angle = std::atan2(py[x], px[x]);
            if (angle < 0.0f) angle += float(std::numbers::pi);
            // Linear interpolation between the two nearest bin centres, wrapping at pi.
            float t = angle / binWidth - 0.5f;
            float lower = std::floor(t);
            const float frac = t - lower;
            int b0 = int(lower) % kEdgeBins;
            if (b0 < 0) b0 += kEdgeBins;
            const int b1 = (b0 + 1) % kEdgeBins;
            bins[b0].at<float>(y, x) += magnitude * (1.0f - frac);
            bins[b1].at<float>(y, x) += magnitude * frac;
        }
    }
    const cv::Mat& weights = banks().framePooling;
    for (int b = 0; b < kEdgeBins; ++b) pool(bins[b], weights, out + b * kCells);
}


void colourBlock(const cv::Mat& lab, float* out) {
    std::array<cv::Mat, 3> channels;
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
    const cv::Mat rgb(image.height, image.width, CV_8UC3, const_cast<std::uint8_t*>(image.rgb.data()),
                      std::size_t(image.width) * 3);
    cv::Mat small;
    cv::resize(rgb, small, cv::Size(kSide, kSide), 0.0, 0.0, cv::INTER_AREA);

    cv::Scalar mean, stddev;
    cv::meanStdDev(small, mean, stddev);
    if (std::max({stddev[0], stddev[1], stddev[2]}) < kUniformStdDev) return std::nullopt;

    cv::Mat lab;
    small.convertTo(lab, CV_32FC3, 1.0 / 255.0);
    cv::cvtColor(lab, lab, cv::COLOR_RGB2Lab);

    // Local contrast normalisation of L*: exposure and most of a colour cast go.
    cv::Mat lightness;
    cv::extractChannel(lab, lightness, 0);
    cv::Mat localMean, localSquare;
    cv::GaussianBlur(lightness, localMean, cv::Size(), 4.0, 4.0, cv::BORDER_REFLECT_101);
    cv::GaussianBlur(lightness.mul(lightness), localSquare, cv::Size(), 4.0, 4.0, cv::BORDER_REFLECT_101);
    cv::Mat normalised(kSide, kSide, CV_32F);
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
    weighBlock(texture, edges, kTextureWeight);
    weighBlock(edges, colour, kEdgeWeight);
    weighBlock(colour, colour + kColourSize, kColourWeight);

    for (float v : descriptor) {
        if (!std::isfinite(v)) return std::nullopt;
    }
    return descriptor;
}

std::optional<std::vector<float>> finishFeatureDescriptor(std::span<const float> descriptor,
                                                          std::span<const float> mean, float scale) {
    if (descriptor.size() != mean.size() || descriptor.empty()) return std::nullopt;
    std::vector<float> centred(descriptor.size());
    double sum = 0.0;
    for (std::size_t i = 0; i < descriptor.size(); ++i) {
        centred[i] = descriptor[i] - mean[i];
        sum += double(centred[i]) * centred[i];
    }
    if (!(sum > 1e-12) || !std::isfinite(sum)) return std::nullopt;
    const float factor = float(scale / std::sqrt(sum));
    for (float& v : centred) v *= factor;
    return centred;
}

} // namespace pq::vision
