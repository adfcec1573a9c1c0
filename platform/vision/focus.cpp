#include "platform/vision/focus.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <memory>
#include <vector>

#include <jpeglib.h>
#include <opencv2/imgproc.hpp>

namespace pq::vision::detail {

namespace {

// The share of the crop's pixels, strongest edges first, that the edge
// width is measured on.
constexpr double kEdgeShare = 0.05;
// Counted edges rise this far above the noise: a Sobel gradient of white
// noise of sigma s has components of sigma s * sqrt(12).
constexpr double kEdgeOverNoise = 6.0 * 3.4641;
// The variance of a 3x3 Sobel component of white noise, in units of the
// noise's variance: the sum of the kernel's squares.
constexpr double kSobelNoiseGain = 12.0;
// Edge widths at a long side of kReferenceSide pixels (12 megapixels) of a
// crisp subject and of one without fine detail: the focus runs from 1 to 0
// between them on a logarithmic scale. The span is wide, so that slightly
// soft and crisp frames of a burst never meet at either end.
constexpr double kReferenceSide = 4000.0;
constexpr double kCrispWidth = 0.4;
constexpr double kSoftWidth = 32.0;

struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf exit;
};

[[noreturn]] void failDecoding(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->exit, 1);
}

void ignoreMessage(j_common_ptr, int) { }

// The same for the Sobel component of the image softened as edgeWidth
// softens it (a 7x7 Gaussian of sigma 1): the sum of the squares of the two
// kernels combined.
double softenedSobelNoiseGain()
{
    static const double gain = [] {
        const cv::Mat g = cv::getGaussianKernel(7, 1.0, CV_64F);
        const cv::Mat gauss = g * g.t();
        const cv::Mat sobel = (cv::Mat_<double>(3, 3) << -1, 0, 1, -2, 0, 2, -1, 0, 1);
        cv::Mat combined = cv::Mat::zeros(9, 9, CV_64F);
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < 3; ++x)
                combined(cv::Rect(x, y, 7, 7)) += sobel.at<double>(y, x) * gauss;
        }
        return cv::sum(combined.mul(combined))[0];
    }();
    return gain;
}

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// Where a point of the upright image lies in the stored pixels, as fractions.
cv::Point2d storedPoint(cv::Point2d upright, int orientation)
{
    const double u = upright.x, v = upright.y;
    switch (orientation) {
    case 2: return {1 - u, v};
    case 3: return {1 - u, 1 - v};
    case 4: return {u, 1 - v};
    case 5: return {v, u};
    case 6: return {v, 1 - u};
    case 7: return {1 - v, 1 - u};
    case 8: return {1 - v, u};
    default: return {u, v};
    }
}

// The decoder's part: everything that may jump back on an error lives in
// here, without objects that need destroying.
bool decodeCrop(jpeg_decompress_struct& info, ErrorManager& errors, cv::Point2d centre, FocusCrop& crop)
{
    cv::Mat& out = crop.gray;
    if (setjmp(errors.exit))
        return false;
    jpeg_read_header(&info, TRUE);
    // A progressive file is decoded whole before any row comes out.
    if (info.progressive_mode || std::max(info.image_width, info.image_height) <= unsigned(kWorkingSide) * 2
        || std::min(info.image_width, info.image_height) < 64)
        return false;
    info.out_color_space = JCS_GRAYSCALE;
    info.dct_method = JDCT_ISLOW;
    jpeg_start_decompress(&info);
    const int width = int(info.output_width), height = int(info.output_height);
    crop.longSide = std::max(width, height);
    const int side = std::min({kFocusCropSide, width, height});
    const int x = std::clamp(int(std::lround(centre.x * width - side / 2.0)), 0, width - side);
    const int y = std::clamp(int(std::lround(centre.y * height - side / 2.0)), 0, height - side);
    JDIMENSION cropX = JDIMENSION(x), cropWidth = JDIMENSION(side);
    // The decoder widens the crop to its block boundaries.
    jpeg_crop_scanline(&info, &cropX, &cropWidth);
    if (jpeg_skip_scanlines(&info, JDIMENSION(y)) != JDIMENSION(y))
        return false;
    out.create(side, int(cropWidth), CV_8U);
    for (int row = 0; row < side; ++row) {
        JSAMPROW line = out.ptr<std::uint8_t>(row);
        if (jpeg_read_scanlines(&info, &line, 1) != 1)
            return false;
    }
    // The rows below the crop are never decoded.
    jpeg_abort_decompress(&info);
    const int offset = x - int(cropX);
    out = out(cv::Rect(offset, 0, side, side));
    return true;
}

} // namespace

std::optional<FocusCrop> readFocusCrop(const BitmapSource& source, cv::Point2d centre)
{
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(source.path.c_str(), "rb"));
    if (!file)
        return std::nullopt;
    // The decoder asks for 4 KiB at a time: one system call each without a
    // larger buffer, some 500 for a 12-megapixel photo.
    thread_local std::vector<char> buffer(std::size_t(1) << 18);
    std::setvbuf(file.get(), buffer.data(), _IOFBF, buffer.size());
    jpeg_decompress_struct info{};
    ErrorManager errors{};
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = failDecoding;
    errors.base.emit_message = ignoreMessage;
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, file.get());
    FocusCrop crop;
    const bool decoded = decodeCrop(info, errors, storedPoint(centre, source.orientation), crop);
    jpeg_destroy_decompress(&info);
    if (!decoded)
        return std::nullopt;
    return crop;
}

std::optional<double> edgeWidth(const cv::Mat& gray)
{
    if (gray.rows < 16 || gray.cols < 16)
        return std::nullopt;
    // Integer filters where they can be: the crop is read for every photo.
    thread_local PlaneBuffer softBuffer, gxBuffer, gyBuffer, fineBuffer, coarseBuffer, noiseBuffer;
    cv::Mat soft = softBuffer.get(gray.size(), CV_8U);
    cv::GaussianBlur(gray, soft, cv::Size(7, 7), 1.0, 1.0, cv::BORDER_REFLECT_101);
    cv::Mat gx = gxBuffer.get(gray.size(), CV_16S);
    cv::Mat gy = gyBuffer.get(gray.size(), CV_16S);
    // The length of the 3x3 Sobel gradient: noise across an edge adds less
    // to it than to the sum of the two components.
    auto gradient = [&](const cv::Mat& image, cv::Mat& out) {
        cv::Sobel(image, gx, CV_16S, 1, 0);
        cv::Sobel(image, gy, CV_16S, 0, 1);
        for (int y = 0; y < image.rows; ++y) {
            const std::int16_t* px = gx.ptr<std::int16_t>(y);
            const std::int16_t* py = gy.ptr<std::int16_t>(y);
            std::uint16_t* o = out.ptr<std::uint16_t>(y);
            for (int x = 0; x < image.cols; ++x) {
                const float a = px[x], b = py[x];
                o[x] = std::uint16_t(std::sqrt(a * a + b * b) + 0.5f);
            }
        }
    };
    cv::Mat fine = fineBuffer.get(gray.size(), CV_16U);
    cv::Mat coarse = coarseBuffer.get(gray.size(), CV_16U);
    gradient(gray, fine);
    gradient(soft, coarse);
    const cv::Rect inner(2, 2, gray.cols - 4, gray.rows - 4);

    // The noise (Immerkaer's estimate): the mean response to a kernel that
    // cancels every plane and gradient.
    cv::Mat noise = noiseBuffer.get(gray.size(), CV_16S);
    static const cv::Mat kernel = (cv::Mat_<float>(3, 3) << 1, -2, 1, -2, 4, -2, 1, -2, 1);
    cv::filter2D(gray, noise, CV_16S, kernel);
    std::int64_t response = 0;
    for (int y = inner.y; y < inner.y + inner.height; ++y) {
        const std::int16_t* n = noise.ptr<std::int16_t>(y);
        for (int x = inner.x; x < inner.x + inner.width; ++x)
            response += std::abs(int(n[x]));
    }
    const double sigma = std::sqrt(M_PI / 2.0) * double(response) / (6.0 * inner.area());

    // The strongest edges of the softened image: where an edge is, whatever
    // the focus, without the noise of the sharp one.
    // A Sobel length reaches 1443; the histogram bins it by 16.
    std::array<int, 256> histogram{};
    for (int y = inner.y; y < inner.y + inner.height; ++y) {
        const std::uint16_t* c = coarse.ptr<std::uint16_t>(y);
        for (int x = inner.x; x < inner.x + inner.width; ++x)
            ++histogram[std::min(255, c[x] >> 4)];
    }
    int bin = 255;
    for (int seen = 0; bin > 1; --bin) {
        seen += histogram[std::size_t(bin)];
        if (seen >= kEdgeShare * inner.area())
            break;
    }
    const int threshold = std::max(bin << 4, int(std::lround(kEdgeOverNoise * sigma)));
    // Noise lengthens a gradient, the sharp one far more than the softened
    // one: a frame whose edges are weak against its noise (a soft frame,
    // a dark one at a high sensitivity) would read as crisp. Each length
    // gives up the noise's expected share (its square adds the noise's
    // power in both components).
    const double fineNoise = 2.0 * kSobelNoiseGain * sigma * sigma;
    const double coarseNoise = 2.0 * softenedSobelNoiseGain() * sigma * sigma;
    double sumFine = 0.0, sumCoarse = 0.0;
    for (int y = inner.y; y < inner.y + inner.height; ++y) {
        const std::uint16_t* c = coarse.ptr<std::uint16_t>(y);
        const std::uint16_t* f = fine.ptr<std::uint16_t>(y);
        for (int x = inner.x; x < inner.x + inner.width; ++x) {
            if (c[x] >= threshold) {
                const double fx = f[x], cx = c[x];
                sumFine += std::sqrt(std::max(0.0, fx * fx - fineNoise));
                sumCoarse += std::sqrt(std::max(0.0, cx * cx - coarseNoise));
            }
        }
    }
    if (sumCoarse <= 0.0)
        return std::nullopt;
    // An edge of spread w shows a gradient sqrt(w^2 + 1) / w times the one it
    // keeps after a further blur of one pixel.
    const double ratio = std::max(sumFine / sumCoarse, 1.0 + 1e-6);
    return 1.0 / std::sqrt(ratio * ratio - 1.0);
}

double measureFocus(const Bitmap& bitmap, const WorkingImage& image, cv::Point2d subjectCentre)
{
    std::optional<double> width;
    int longSide = 0;
    if (bitmap.source) {
        if (const auto crop = readFocusCrop(*bitmap.source, subjectCentre)) {
            width = edgeWidth(crop->gray);
            longSide = crop->longSide;
        }
    }
    if (!width) {
        width = edgeWidth(image.gray);
        longSide = std::max(image.width(), image.height());
    }
    if (!width || longSide <= 0)
        return 0.0;
    const double atReference = *width * kReferenceSide / longSide;
    return clamp01(std::log(kSoftWidth / atReference) / std::log(kSoftWidth / kCrispWidth));
}

} // namespace pq::vision::detail
