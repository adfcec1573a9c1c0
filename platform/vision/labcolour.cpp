#include "platform/vision/labcolour.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include <opencv2/core/softfloat.hpp>

namespace pq::vision::detail {

namespace {

// OpenCV converts float sRGB through a grid of 33 values per channel,
// stored in steps of 1/16384, read trilinearly in sixteenths of a cell.
// Every step below rounds as OpenCV's does (single precision where it
// works in single, double where it works in double), so the L*a*b* values
// and every feature print made of them stay as they were.
constexpr int kGridSide = 33;
constexpr int kBase = 1 << 14;
constexpr int kCellShift = 9;     // 16384 / 32 steps per cell
constexpr int kFractionShift = 5; // sixteenths of a cell
constexpr int kFractions = 16;
constexpr int kWeightShift = 12;  // the three weights' product, 16^3

// sRGB's decoding curve on a grid value, in double, rounded to single.
// OpenCV's own power and cube root: the libm ones round differently in a
// few last places, which moves some grid values by a step.
float linearised(float v)
{
    const double x = v;
    const double threshold = 809.0 / 20000.0;
    const double shift = 11.0 / 200.0;
    if (x <= threshold)
        return float(x / (323.0 / 25.0));
    return float(double(cv::pow(cv::softdouble((x + shift) / (1.0 + shift)), cv::softdouble(12.0 / 5.0))));
}

struct Grid {
    // L*, a* and b* (the latter two offset by 128, all scaled to kBase) of
    // grid point (blue, green, red), blue running fastest.
    std::array<std::int16_t, kGridSide * kGridSide * kGridSide * 3> values;
};

Grid makeGrid()
{
    const double matrix[3][3] = {{0.412453, 0.357580, 0.180423},
                                 {0.212671, 0.715160, 0.072169},
                                 {0.019334, 0.119193, 0.950227}};
    const double white[3] = {0.950456, 1.0, 1.088754};
    // Each row divided by the white point's component; columns blue, green, red.
    float c[3][3];
    for (int row = 0; row < 3; ++row) {
        const double scale = 1.0 / white[row];
        for (int k = 0; k < 3; ++k)
            c[row][k] = float(matrix[row][2 - k] * scale);
    }
    const float threshold = 216.0f / 24389.0f; // (6/29)^3
    const float slope = 841.0f / 108.0f;
    const float offset = 16.0f / 116.0f;
    const float kappa = 24389.0f / 27.0f;
    auto f = [&](float t) { return t > threshold ? float(cv::cbrt(cv::softfloat(t))) : std::fma(t, slope, offset); };
    auto toBase = [](float v, float span) { return std::int16_t(std::lrint(float(kBase) * v / span)); };

    std::array<float, kGridSide> linear{};
    for (int i = 0; i < kGridSide; ++i)
        linear[std::size_t(i)] = linearised(float(i) / float(kGridSide - 1));

    Grid grid{};
    for (int r = 0; r < kGridSide; ++r) {
        for (int g = 0; g < kGridSide; ++g) {
            for (int b = 0; b < kGridSide; ++b) {
                const float lb = linear[std::size_t(b)], lg = linear[std::size_t(g)], lr = linear[std::size_t(r)];
                float xyz[3];
                for (int row = 0; row < 3; ++row) {
                    // Three roundings, left to right: no fused multiply-add.
                    const float pb = lb * c[row][0];
                    const float pg = lg * c[row][1];
                    const float pr = lr * c[row][2];
                    const float sum = pb + pg;
                    xyz[row] = sum + pr;
                }
                const float fx = f(xyz[0]), fy = f(xyz[1]), fz = f(xyz[2]);
                const float lightness = xyz[1] > threshold ? 116.0f * fy - 16.0f : kappa * xyz[1];
                const float a = 500.0f * (fx - fy);
                const float bb = 200.0f * (fy - fz);
                const std::size_t at = std::size_t(((r * kGridSide + g) * kGridSide + b) * 3);
                grid.values[at] = toBase(lightness, 100.0f);
                grid.values[at + 1] = toBase(a + 128.0f, 256.0f);
                grid.values[at + 2] = toBase(bb + 128.0f, 256.0f);
            }
        }
    }
    return grid;
}

const Grid& grid()
{
    static const Grid made = makeGrid();
    return made;
}

int toSteps(float v)
{
    return int(std::lrint(std::clamp(v, 0.0f, 1.0f) * float(kBase)));
}

} // namespace

void rgbToLab(const cv::Mat& rgb, cv::Mat& lab)
{
    CV_Assert(rgb.type() == CV_32FC3);
    const Grid& table = grid();
    lab.create(rgb.size(), CV_32FC3);
    for (int y = 0; y < rgb.rows; ++y) {
        const float* in = rgb.ptr<float>(y);
        float* out = lab.ptr<float>(y);
        for (int x = 0; x < rgb.cols; ++x, in += 3, out += 3) {
            const int steps[3] = {toSteps(in[2]), toSteps(in[1]), toSteps(in[0])}; // blue, green, red
            int cell[3], fraction[3];
            for (int k = 0; k < 3; ++k) {
                cell[k] = steps[k] >> kCellShift;
                fraction[k] = (steps[k] >> kFractionShift) & (kFractions - 1);
            }
            int sums[3] = {0, 0, 0};
            for (int corner = 0; corner < 8; ++corner) {
                int weight = 1, index = 0;
                for (int k = 2; k >= 0; --k) {
                    const int up = (corner >> (2 - k)) & 1;
                    weight *= up ? fraction[k] : kFractions - fraction[k];
                    index = index * kGridSide + std::min(cell[k] + up, kGridSide - 1);
                }
                const std::int16_t* v = &table.values[std::size_t(index) * 3];
                for (int c = 0; c < 3; ++c)
                    sums[c] += v[c] * weight;
            }
            const int half = 1 << (kWeightShift - 1);
            const int l = (sums[0] + half) >> kWeightShift;
            const int a = (sums[1] + half) >> kWeightShift;
            const int b = (sums[2] + half) >> kWeightShift;
            // Exact in single precision: the steps are multiples of 1/64 at most.
            out[0] = float(l) * (100.0f / float(kBase));
            out[1] = float(a) * (256.0f / float(kBase)) - 128.0f;
            out[2] = float(b) * (256.0f / float(kBase)) - 128.0f;
        }
    }
}

} // namespace pq::vision::detail
