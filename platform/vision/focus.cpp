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
#include <jerror.h>
#include <opencv2/imgproc.hpp>

namespace pq::vision::detail {

namespace {

// The share of the crop's pixels, strongest edges first, that the edge
// width is measured on.
constexpr double kEdgeShare = 0.05;
// Counted edges rise this far above the noise of the gradient they are
// found on.
constexpr double kEdgeOverNoise = 3.0;
// The share of the gradient's power across an edge taken from its power
// along it: about half the noise goes, and a blur still shows.
constexpr double kAcrossShare = 0.5;
// Spread of the further blur the edge width is read against.
constexpr double kSoftBlur = 1.0;
// Spread of the Gaussian blur, on top of the softened image's, of the image
// that tells where the edges are and which way they run: wide enough that
// a frame's noise hardly moves either.
constexpr double kGuideBlur = 3.0;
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

// The variance of a filter's response to white noise after a Gaussian blur
// of spread `sigma` (none at 0), in units of the noise's variance: the sum
// of the squares of the two kernels combined.
double blurredNoiseGain(const cv::Mat& kernel, double sigma)
{
    cv::Mat gauss(1, 1, CV_64F, cv::Scalar(1.0));
    if (sigma > 0.0) {
        const int half = int(std::ceil(3.0 * sigma));
        const cv::Mat g = cv::getGaussianKernel(2 * half + 1, sigma, CV_64F);
        gauss = g * g.t();
    }
    cv::Mat combined = cv::Mat::zeros(gauss.rows + kernel.rows - 1, gauss.cols + kernel.cols - 1, CV_64F);
    for (int y = 0; y < kernel.rows; ++y) {
        for (int x = 0; x < kernel.cols; ++x)
            combined(cv::Rect(x, y, gauss.cols, gauss.rows)) += kernel.at<double>(y, x) * gauss;
    }
    return cv::sum(combined.mul(combined))[0];
}

const cv::Mat& sobelKernel()
{
    static const cv::Mat k = (cv::Mat_<double>(3, 3) << -1, 0, 1, -2, 0, 2, -1, 0, 1);
    return k;
}

// A second difference across and down, of neighbouring pixels (step 1) or
// of every other pixel (step 2): both cancel every plane and gradient, and
// white noise gives both the same response.
cv::Mat secondDifferenceKernel(int step)
{
    cv::Mat d = cv::Mat::zeros(1, 2 * step + 1, CV_64F);
    d.at<double>(0, 0) = 1.0;
    d.at<double>(0, step) = -2.0;
    d.at<double>(0, 2 * step) = 1.0;
    return d.t() * d;
}

double blurredSobelNoiseGain(double sigma) { return blurredNoiseGain(sobelKernel(), sigma); }

// A camera's noise is not drawn pixel by pixel: demosaicing spreads each
// pixel's noise over its neighbours, and a JPEG keeps less of its finest
// part. It is modelled as white noise blurred by a Gaussian of spread s,
// told from the ratio of the two second differences' responses: the wider
// one keeps more of such noise. For each s, tabulated, what each filter the
// width is measured with gets of it, in units of the white noise's variance.
struct GrainModel {
    static constexpr double kStep = 0.05;
    static constexpr int kCount = 31; // spreads 0 to 1.5 pixels
    struct Row {
        double ratio;       // second difference of step 2 over step 1, standard deviations
        double nearGain;    // of the step-1 second difference
        double sobelGain;   // of a Sobel component of the image
        double softGain;    // of one of the softened image
        double guideGain;   // of one of the guide
    };
    std::array<Row, kCount> rows{};

    GrainModel(double softBlur, double guideBlur)
    {
        const cv::Mat near = secondDifferenceKernel(1), far = secondDifferenceKernel(2);
        for (int i = 0; i < kCount; ++i) {
            const double s = i * kStep;
            Row& r = rows[std::size_t(i)];
            r.nearGain = blurredNoiseGain(near, s);
            r.ratio = std::sqrt(blurredNoiseGain(far, s) / r.nearGain);
            r.sobelGain = blurredSobelNoiseGain(s);
            r.softGain = blurredSobelNoiseGain(std::hypot(softBlur, s));
            r.guideGain = blurredSobelNoiseGain(std::sqrt(softBlur * softBlur + guideBlur * guideBlur + s * s));
        }
    }

    // The row of the observed ratio, interpolated; the ratio rises with the
    // spread, and is held to the table's ends.
    Row fit(double ratio) const
    {
        if (!(ratio > rows.front().ratio))
            return rows.front();
        for (std::size_t i = 1; i < rows.size(); ++i) {
            if (ratio <= rows[i].ratio) {
                const Row& a = rows[i - 1];
                const Row& b = rows[i];
                const double t = (ratio - a.ratio) / (b.ratio - a.ratio);
                const auto mix = [t](double u, double v) { return u + t * (v - u); };
                return {ratio, mix(a.nearGain, b.nearGain), mix(a.sobelGain, b.sobelGain), mix(a.softGain, b.softGain),
                        mix(a.guideGain, b.guideGain)};
            }
        }
        return rows.back();
    }
};

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// The decoder's input, a quarter of a megabyte at a time. The stdio source
// hands it 4 KiB, and its Huffman decoder takes its fast path only while a
// whole MCU's worst case (3 KiB for 4:2:0) is buffered: with 4 KiB, three
// MCUs in four went the slow way.
struct FileSource {
    jpeg_source_mgr base;
    std::FILE* file = nullptr;
    std::vector<JOCTET>* buffer = nullptr;
};

constexpr std::size_t kSourceBufferSize = std::size_t(1) << 18;

void initSource(j_decompress_ptr) { }

boolean fillInputBuffer(j_decompress_ptr info)
{
    auto* source = reinterpret_cast<FileSource*>(info->src);
    std::size_t read = std::fread(source->buffer->data(), 1, source->buffer->size(), source->file);
    if (read == 0) {
        // A truncated file ends as if it were complete, as the stdio source
        // does; the rows it lacks come out grey.
        WARNMS(info, JWRN_JPEG_EOF);
        (*source->buffer)[0] = JOCTET(0xFF);
        (*source->buffer)[1] = JOCTET(JPEG_EOI);
        read = 2;
    }
    source->base.next_input_byte = source->buffer->data();
    source->base.bytes_in_buffer = read;
    return TRUE;
}

void skipInputData(j_decompress_ptr info, long count)
{
    auto* source = reinterpret_cast<FileSource*>(info->src);
    if (count <= 0)
        return;
    while (std::size_t(count) > source->base.bytes_in_buffer) {
        count -= long(source->base.bytes_in_buffer);
        fillInputBuffer(info);
    }
    source->base.next_input_byte += count;
    source->base.bytes_in_buffer -= std::size_t(count);
}

void termSource(j_decompress_ptr) { }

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
    thread_local std::vector<JOCTET> buffer(kSourceBufferSize);
    jpeg_decompress_struct info{};
    ErrorManager errors{};
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = failDecoding;
    errors.base.emit_message = ignoreMessage;
    jpeg_create_decompress(&info);
    FileSource input{};
    input.base.init_source = initSource;
    input.base.fill_input_buffer = fillInputBuffer;
    input.base.skip_input_data = skipInputData;
    input.base.resync_to_restart = jpeg_resync_to_restart;
    input.base.term_source = termSource;
    input.file = file.get();
    input.buffer = &buffer;
    info.src = &input.base;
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
    thread_local PlaneBuffer softBuffer, guideBuffer, gxBuffer, gyBuffer, nearBuffer, farBuffer, lengthBuffer;
    cv::Mat soft = softBuffer.get(gray.size(), CV_8U);
    cv::GaussianBlur(gray, soft, cv::Size(7, 7), kSoftBlur, kSoftBlur, cv::BORDER_REFLECT_101);
    cv::Mat guide = guideBuffer.get(gray.size(), CV_8U);
    cv::GaussianBlur(soft, guide, cv::Size(0, 0), kGuideBlur, kGuideBlur, cv::BORDER_REFLECT_101);
    cv::Mat gx = gxBuffer.get(gray.size(), CV_16S), gy = gyBuffer.get(gray.size(), CV_16S);
    cv::Sobel(guide, gx, CV_16S, 1, 0);
    cv::Sobel(guide, gy, CV_16S, 0, 1);
    const cv::Rect inner(3, 3, gray.cols - 6, gray.rows - 6);

    // The strongest edges of the guide: where an edge is, whatever the focus
    // and the noise. A Sobel length reaches 1443; rounded, it is never half
    // way between two whole numbers.
    cv::Mat length = lengthBuffer.get(gray.size(), CV_16U);
    gradientLengths(gx, gy, length, cv::Range(inner.y, inner.y + inner.height));
    std::array<int, 1444> histogram{};
    for (int y = inner.y; y < inner.y + inner.height; ++y) {
        const std::uint16_t* l = length.ptr<std::uint16_t>(y);
        for (int x = inner.x; x < inner.x + inner.width; ++x)
            ++histogram[l[x]];
    }
    int bin = 1443;
    for (int seen = 0; bin > 1; --bin) {
        seen += histogram[std::size_t(bin)];
        if (seen >= kEdgeShare * inner.area())
            break;
    }
    // The median length: the pixels at or below it are the quieter half.
    int quiet = 0;
    for (int seen = histogram[0]; quiet < 1443 && seen < inner.area() / 2; seen += histogram[std::size_t(++quiet)]) { }

    // The noise (Immerkaer's estimate): the mean response to a kernel that
    // cancels every plane and gradient, a second difference across and
    // down, here of neighbouring pixels and of every other pixel, read on
    // the quieter half of the crop, away from the edges. It keeps noise from
    // counting as edges on the guide, where hardly any of it is left, and
    // tells how much power noise adds to the gradients below; the two
    // responses' ratio tells how far the noise spreads over neighbouring
    // pixels, which raises that power (GrainModel).
    cv::Mat nearResponse = nearBuffer.get(gray.size(), CV_16S), farResponse = farBuffer.get(gray.size(), CV_16S);
    static const cv::Mat nearDifference = (cv::Mat_<float>(3, 1) << 1, -2, 1);
    static const cv::Mat farDifference = (cv::Mat_<float>(5, 1) << 1, 0, -2, 0, 1);
    cv::sepFilter2D(gray, nearResponse, CV_16S, nearDifference, nearDifference);
    cv::sepFilter2D(gray, farResponse, CV_16S, farDifference, farDifference);
    double nearSum = 0.0, farSum = 0.0;
    long quietPixels = 0;
    for (int y = inner.y; y < inner.y + inner.height; ++y) {
        const std::uint16_t* l = length.ptr<std::uint16_t>(y);
        const std::int16_t* n = nearResponse.ptr<std::int16_t>(y);
        const std::int16_t* f = farResponse.ptr<std::int16_t>(y);
        for (int x = inner.x; x < inner.x + inner.width; ++x) {
            if (l[x] > quiet)
                continue;
            nearSum += std::abs(int(n[x]));
            farSum += std::abs(int(f[x]));
            ++quietPixels;
        }
    }
    static const GrainModel grain(kSoftBlur, kGuideBlur);
    const double nearSpread = std::sqrt(M_PI / 2.0) * nearSum / double(std::max(quietPixels, 1L));
    const double farSpread = std::sqrt(M_PI / 2.0) * farSum / double(std::max(quietPixels, 1L));
    const GrainModel::Row noise = grain.fit(nearSpread > 0.0 ? farSpread / nearSpread : 1.0);
    // The variance of the white noise that, so spread, gives the response.
    const double whiteVariance = nearSpread * nearSpread / noise.nearGain;
    const int threshold = std::max(
        {bin, int(std::lround(kEdgeOverNoise * std::sqrt(2.0 * whiteVariance * noise.guideGain))), 1});

    // Noise adds as much power to a gradient along the edge's direction as
    // across it, whatever a JPEG kept of it, and an edge's own gradient runs
    // along. At every edge pixel a share of the power across is taken from
    // the power along, for the sharp gradient and the softened one alike.
    // Not all of it: the power across is also the texture beside the edge,
    // which a blur, and a streak along the edge above all, takes away, so
    // taking all of it out made a soft frame read as crisp as a sharp one.
    // The rest of the noise's power, what it adds along less the share taken
    // across, is taken out by the estimate: a white noise of spread sigma
    // gives each Sobel component of the sharp image 12 sigma^2 (the squares
    // of its weights) and of the softened one what its blur leaves, and
    // noise spread over neighbouring pixels gives both more. Without it a
    // frame with four times the noise read a little crisper, about half what
    // a blur of 0.4 pixels takes away; with the noise taken as white, a
    // camera's grain still made a frame with a slight blur and six times the
    // noise read crisper than the sharp one.
    // Each pixel counts by the square of the guide's length, so clear edges
    // outweigh faint ones. The Sobel gradients of the two are taken at the
    // edge pixels alone, a twentieth of the crop.
    const auto sobel = [](const cv::Mat& image, int x, int y, int& dx, int& dy) {
        const std::uint8_t* a = image.ptr<std::uint8_t>(y - 1);
        const std::uint8_t* b = image.ptr<std::uint8_t>(y);
        const std::uint8_t* c = image.ptr<std::uint8_t>(y + 1);
        dx = (a[x + 1] - a[x - 1]) + 2 * (b[x + 1] - b[x - 1]) + (c[x + 1] - c[x - 1]);
        dy = (c[x - 1] + 2 * c[x] + c[x + 1]) - (a[x - 1] + 2 * a[x] + a[x + 1]);
    };
    double sumFine = 0.0, sumCoarse = 0.0, guidePower = 0.0;
    for (int y = inner.y; y < inner.y + inner.height; ++y) {
        const std::uint16_t* l = length.ptr<std::uint16_t>(y);
        const std::int16_t* ux = gx.ptr<std::int16_t>(y);
        const std::int16_t* uy = gy.ptr<std::int16_t>(y);
        for (int x = inner.x; x < inner.x + inner.width; ++x) {
            if (l[x] < threshold)
                continue;
            int ax, ay, bx, by;
            sobel(gray, x, y, ax, ay);
            sobel(soft, x, y, bx, by);
            const double u = ux[x], v = uy[x];
            const double fineAlong = ax * u + ay * v, fineAcross = ay * u - ax * v;
            const double coarseAlong = bx * u + by * v, coarseAcross = by * u - bx * v;
            // (u, v) unnormalised: the squares come weighted by the squared
            // length already.
            guidePower += u * u + v * v;
            sumFine += fineAlong * fineAlong - kAcrossShare * fineAcross * fineAcross;
            sumCoarse += coarseAlong * coarseAlong - kAcrossShare * coarseAcross * coarseAcross;
        }
    }
    const double noisePower = (1.0 - kAcrossShare) * whiteVariance * guidePower;
    sumFine -= noisePower * noise.sobelGain;
    sumCoarse -= noisePower * noise.softGain;
    if (sumCoarse <= 0.0)
        return std::nullopt;
    // An edge of spread w shows a gradient sqrt(w^2 + 1) / w times the one it
    // keeps after a further blur of one pixel.
    const double ratio = std::max(std::sqrt(std::max(0.0, sumFine) / sumCoarse), 1.0 + 1e-6);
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
    if (!width)
        return 0.0;
    return focusOfWidth(*width, longSide);
}

double focusOfWidth(double width, int longSide)
{
    if (longSide <= 0)
        return 0.0;
    const double atReference = width * kReferenceSide / longSide;
    return clamp01(std::log(kSoftWidth / atReference) / std::log(kSoftWidth / kCrispWidth));
}

} // namespace pq::vision::detail
