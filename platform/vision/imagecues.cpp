#include "platform/vision/imagecues.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include <opencv2/imgproc.hpp>

namespace pq::vision::detail {

namespace {

// How many pixels of the gray image have each level.
using Histogram = std::array<int, 256>;

const Histogram& grayHistogram(const WorkingImage& image)
{
    thread_local LastImageMemo<Histogram> memo;
    return memo.get(image, [&] {
        Histogram histogram{};
        for (int y = 0; y < image.gray.rows; ++y) {
            const std::uint8_t* row = image.gray.ptr<std::uint8_t>(y);
            for (int x = 0; x < image.gray.cols; ++x)
                ++histogram[row[x]];
        }
        return histogram;
    });
}

int countLevels(const Histogram& histogram, int from, int to)
{
    int count = 0;
    for (int v = from; v <= to; ++v)
        count += histogram[v];
    return count;
}

ToneCues computeTone(const WorkingImage& image)
{
    ToneCues cues;
    cv::Scalar mean, stdDev;
    cv::meanStdDev(image.gray, mean, stdDev);
    cues.meanLuma = mean[0] / 255.0;
    cues.lumaStdDev = stdDev[0] / 255.0;

    const double pixels = double(image.gray.total());
    const Histogram& histogram = grayHistogram(image);
    cues.shadowClip = countLevels(histogram, 0, 3) / pixels;
    cues.highlightClip = countLevels(histogram, 252, 255) / pixels;

    thread_local PlaneBuffer laplacianBuffer;
    cv::Mat laplacian = laplacianBuffer.get(image.gray.size(), CV_32F);
    cv::Laplacian(image.gray, laplacian, CV_32F);
    cv::meanStdDev(laplacian, mean, stdDev);
    cues.laplacianVariance = stdDev[0] * stdDev[0];
    return cues;
}

struct UtilityBuffers {
    PlaneBuffer low, high, gradient, strokes;
};

// A component's bounding box and pixel count.
struct Component {
    int left = 0, top = 0, right = 0, bottom = 0; // inclusive
    int area = 0;
};

// The 8-connected components of a binary image, in no particular order:
// runs of set pixels, joined to the runs of the row above that touch them
// (diagonals too). Only boxes and areas, without the label image and
// centroids cv::connectedComponentsWithStats makes.
const std::vector<Component>& connectedComponents(const cv::Mat& binary)
{
    struct Run {
        int x0, x1, y;
        int parent;
    };
    thread_local std::vector<Run> runs;
    thread_local std::vector<Component> components;
    thread_local std::vector<int> slot;
    runs.clear();
    components.clear();
    const auto root = [](int i) {
        while (runs[std::size_t(i)].parent != i) {
            int& p = runs[std::size_t(i)].parent;
            p = runs[std::size_t(p)].parent;
            i = p;
        }
        return i;
    };
    std::size_t above = 0, aboveEnd = 0;
    for (int y = 0; y < binary.rows; ++y) {
        const std::uint8_t* row = binary.ptr<std::uint8_t>(y);
        const std::size_t rowStart = runs.size();
        for (int x = 0; x < binary.cols;) {
            if (!row[x]) {
                ++x;
                continue;
            }
            const int x0 = x;
            while (x < binary.cols && row[x])
                ++x;
            const int index = int(runs.size());
            runs.push_back({x0, x - 1, y, index});
            // Runs above that end before this one begins (diagonal
            // included) touch no later run of this row either.
            while (above < aboveEnd && runs[above].x1 + 1 < x0)
                ++above;
            for (std::size_t k = above; k < aboveEnd && runs[k].x0 <= x; ++k) {
                const int a = root(index), b = root(int(k));
                if (a != b)
                    runs[std::size_t(std::max(a, b))].parent = std::min(a, b);
            }
        }
        above = rowStart;
        aboveEnd = runs.size();
    }
    slot.assign(runs.size(), -1);
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const Run& run = runs[i];
        const std::size_t r = std::size_t(root(int(i)));
        if (slot[r] < 0) {
            slot[r] = int(components.size());
            components.push_back({run.x0, run.y, run.x1, run.y, 0});
        }
        Component& c = components[std::size_t(slot[r])];
        c.left = std::min(c.left, run.x0);
        c.right = std::max(c.right, run.x1);
        c.top = std::min(c.top, run.y);
        c.bottom = std::max(c.bottom, run.y);
        c.area += run.x1 - run.x0 + 1;
    }
    return components;
}

UtilityCues computeUtility(const WorkingImage& image)
{
    thread_local UtilityBuffers buffers;
    UtilityCues cues;
    const double pixels = double(image.gray.total());
    const int rows = image.height();
    const int cols = image.width();

    // Rendered pixels (screens, exports) hold exactly uniform patches;
    // photographs almost never do outside clipped highlights and shadows. A
    // pixel is flat when the 5 x 5 patch around it holds one value in each
    // channel: its minimum equals its maximum.
    const cv::Mat kernel5 = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(5, 5));
    cv::Mat low = buffers.low.get(rows, cols, CV_8UC3);
    cv::Mat high = buffers.high.get(rows, cols, CV_8UC3);
    cv::erode(image.rgb, low, kernel5);
    cv::dilate(image.rgb, high, kernel5);

    // Colourfulness (max minus min of the three channels) and flatness in
    // one pass.
    int lowChroma = 0;
    int flat = 0;
    for (int y = 0; y < rows; ++y) {
        const std::uint8_t* p = image.rgb.ptr<std::uint8_t>(y);
        const std::uint8_t* lo = low.ptr<std::uint8_t>(y);
        const std::uint8_t* hi = high.ptr<std::uint8_t>(y);
        for (int x = 0; x < 3 * cols; x += 3) {
            const int top = std::max({p[x], p[x + 1], p[x + 2]});
            const int bottom = std::min({p[x], p[x + 1], p[x + 2]});
            lowChroma += top - bottom < 20;
            flat += lo[x] == hi[x] && lo[x + 1] == hi[x + 1] && lo[x + 2] == hi[x + 2];
        }
    }
    cues.lowChromaFraction = lowChroma / pixels;
    cues.flatFraction = flat / pixels;

    // Rendered interfaces are drawn along rows and columns: across their
    // strong edges the perpendicular gradient is exactly zero. Sensor noise
    // makes that rare in photographs.
    const cv::Mat& gx = sobelPlanes(image).gx;
    const cv::Mat& gy = sobelPlanes(image).gy;
    int strongCount = 0;
    int alignedCount = 0;
    for (int y = 0; y < rows; ++y) {
        const std::int16_t* dx = gx.ptr<std::int16_t>(y);
        const std::int16_t* dy = gy.ptr<std::int16_t>(y);
        for (int x = 0; x < cols; ++x) {
            const int ax = std::abs(int(dx[x]));
            const int ay = std::abs(int(dy[x]));
            if (ax > 80 || ay > 80) {
                ++strongCount;
                alignedCount += ax == 0 || ay == 0;
            }
        }
    }
    if (strongCount > 0)
        cues.axisAlignedEdges = alignedCount / double(strongCount);

    // Paper: a page is mostly its bright ground, with dark strokes on it.
    {
        const Histogram& histogram = grayHistogram(image);
        int level = 255;
        for (double seen = 0; level > 0; --level) {
            seen += histogram[level];
            if (seen >= 0.1 * pixels)
                break;
        }
        if (level >= 110)
            cues.paperFraction = countLevels(histogram, std::max(0, level - 35), 255) / pixels;
    }

    // Text: strokes with strong local contrast that a short horizontal
    // closing joins into wide, low blocks of words and lines.
    cv::Mat gradient = buffers.gradient.get(rows, cols, CV_8U);
    cv::morphologyEx(image.gray, gradient, cv::MORPH_GRADIENT, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3)));
    // Otsu adapts to soft scans and anti-aliased screen text; the bounds keep
    // it off the sensor noise of smooth photos and off the strongest edges.
    cv::Mat strokes = buffers.strokes.get(rows, cols, CV_8U);
    const double otsu = cv::threshold(gradient, strokes, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
    cv::threshold(gradient, strokes, std::clamp(otsu, 25.0, 80.0), 255, cv::THRESH_BINARY);
    cv::morphologyEx(strokes, strokes, cv::MORPH_CLOSE, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(9, 1)));
    // Whole-number areas: the sum is exact in any order.
    double textArea = 0.0;
    const int maxHeight = std::max(8, image.height() / 12);
    for (const Component& component : connectedComponents(strokes)) {
        const int w = component.right - component.left + 1;
        const int h = component.bottom - component.top + 1;
        const int area = component.area;
        if (h < 3 || h > maxHeight || w < 2 * h || w > image.width() * 0.95)
            continue;
        if (area < 0.3 * w * h)
            continue;
        ++cues.textLines;
        textArea += double(w) * h;
    }
    cues.textCoverage = textArea / pixels;

    // A document: text on a colourless, mostly bright ground. A screenshot:
    // exactly uniform areas bounded by exactly straight edges.
    cues.documentScore = clamp01((cues.textCoverage - 0.02) / 0.08) * clamp01((cues.lowChromaFraction - 0.5) / 0.35)
        * clamp01((cues.paperFraction - 0.3) / 0.3);
    cues.screenshotScore = std::sqrt(clamp01((cues.flatFraction - 0.15) / 0.3) * clamp01((cues.axisAlignedEdges - 0.04) / 0.16));
    return cues;
}

} // namespace

const SobelPlanes& sobelPlanes(const WorkingImage& image)
{
    thread_local LastImageMemo<SobelPlanes> memo;
    thread_local PlaneBuffer gxBuffer, gyBuffer;
    return memo.get(image, [&] {
        SobelPlanes planes{gxBuffer.get(image.gray.size(), CV_16S), gyBuffer.get(image.gray.size(), CV_16S)};
        cv::Sobel(image.gray, planes.gx, CV_16S, 1, 0);
        cv::Sobel(image.gray, planes.gy, CV_16S, 0, 1);
        return planes;
    });
}

const ToneCues& measureTone(const WorkingImage& image)
{
    thread_local LastImageMemo<ToneCues> memo;
    return memo.get(image, [&] { return computeTone(image); });
}

const UtilityCues& measureUtility(const WorkingImage& image)
{
    thread_local LastImageMemo<UtilityCues> memo;
    return memo.get(image, [&] { return computeUtility(image); });
}

bool isNearlyUniform(const WorkingImage& image)
{
    thread_local LastImageMemo<bool> memo;
    return memo.get(image, [&] {
        cv::Scalar mean, stdDev;
        cv::meanStdDev(image.rgb, mean, stdDev);
        return std::max({stdDev[0], stdDev[1], stdDev[2]}) < 2.0;
    });
}

} // namespace pq::vision::detail
