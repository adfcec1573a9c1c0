#include "platform/vision/brisque.h"

#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include <opencv2/core/hal/intrin.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/quality/quality_utils.hpp>

#include "platform/vision/opencvsupport.h"

namespace pq::vision::detail {

namespace {

// The shape of the generalised Gaussian is searched on a fixed grid of
// shapes, each with its moment ratio Γ(2/s)² / (Γ(1/s) Γ(3/s)). The grid is
// the same for every fit, so the ratios are computed once instead of four
// Gamma functions per grid point per fit.
struct ShapeGrid {
    std::vector<double> shapes;
    std::vector<double> ratios;
};

const ShapeGrid& shapeGrid()
{
    static const ShapeGrid grid = [] {
        ShapeGrid g;
        // The shape is stepped the way the model's features were made, so
        // every grid point is the same double.
        for (double shape = 0.2; shape < 10; shape += 0.001) {
            g.shapes.push_back(shape);
            g.ratios.push_back(std::tgamma(2 / shape) * std::tgamma(2 / shape)
                               / (std::tgamma(1 / shape) * std::tgamma(3 / shape)));
        }
        return g;
    }();
    return grid;
}

// Sums of an asymmetric generalised Gaussian fit, gathered in image order.
struct AggdSums {
    long negatives = 0;
    long positives = 0;
    double negativeSquares = 0.0;
    double positiveSquares = 0.0;
    double absolute = 0.0;

    // Zeros (and NaN) add to no sum.
    void add(double v)
    {
        if (v > 0) {
            ++positives;
            positiveSquares += v * v;
            absolute += v;
        } else if (v < 0) {
            ++negatives;
            negativeSquares += v * v;
            absolute -= v;
        }
    }
};

struct AggdFit {
    double leftSigma = 0.0;
    double rightSigma = 0.0;
    double shape = 0.0;
};

AggdFit fit(const AggdSums& s, long total)
{
    AggdFit f;
    f.leftSigma = std::pow(s.negativeSquares / s.negatives, 0.5);
    f.rightSigma = std::pow(s.positiveSquares / s.positives, 0.5);
    const double gammaHat = f.leftSigma / f.rightSigma;
    const double rHat = std::pow(s.absolute / total, 2.0) / ((s.negativeSquares + s.positiveSquares) / total);
    const double rHatNorm = rHat * (std::pow(gammaHat, 3) + 1) * (gammaHat + 1) / std::pow(std::pow(gammaHat, 2) + 1, 2);
    // The first grid point after which the distance to the measured ratio
    // grows again.
    const ShapeGrid& grid = shapeGrid();
    double best = 0.0;
    double bestDistance = 1e10;
    for (std::size_t k = 0; k < grid.shapes.size(); ++k) {
        const double distance = std::abs(grid.ratios[k] - rHatNorm);
        if (distance > bestDistance)
            break;
        bestDistance = distance;
        best = grid.shapes[k];
    }
    f.shape = best;
    return f;
}

// Per scale: the local mean, the squares, their local mean and the
// normalised (MSCN) coefficients.
struct ScaleBuffers {
    PlaneBuffer mean, squares, spread, normalised;
};

struct Buffers {
    PlaneBuffer gray, full, half;
    ScaleBuffers scales[2];
};

// The features of one scale: the fit of the normalised coefficients and of
// their products with the right, lower, lower-right and upper-right
// neighbour, all gathered in one pass.
void scaleFeatures(const cv::Mat& image, ScaleBuffers& b, float* out)
{
    const int rows = image.rows;
    const int cols = image.cols;
    cv::Mat mean = b.mean.get(rows, cols, CV_32F);
    cv::Mat squares = b.squares.get(rows, cols, CV_32F);
    cv::Mat spread = b.spread.get(rows, cols, CV_32F);
    cv::Mat normalised = b.normalised.get(rows, cols, CV_32F);

    const cv::Size window(7, 7);
    const double sigma = 7.0 / 6.0;
    cv::GaussianBlur(image, mean, window, sigma, 0.0, cv::BORDER_REPLICATE);
    cv::multiply(image, image, squares);
    cv::GaussianBlur(squares, spread, window, sigma, 0.0, cv::BORDER_REPLICATE);
    // (v - mu) / (sqrt(blur(v²) - mu²) + 1/255) in one pass, each step
    // rounded as the separate passes would round it (no fused multiply-add).
    const float floor = float(1.0 / 255);
    for (int y = 0; y < rows; ++y) {
        const float* v = image.ptr<float>(y);
        const float* m = mean.ptr<float>(y);
        const float* s = spread.ptr<float>(y);
        float* n = normalised.ptr<float>(y);
        int x = 0;
#if CV_SIMD128
        const cv::v_float32x4 floors = cv::v_setall_f32(floor);
        for (; x + 4 <= cols; x += 4) {
            const cv::v_float32x4 mu = cv::v_load(m + x);
            const cv::v_float32x4 deviation = cv::v_sqrt(cv::v_load(s + x) - mu * mu) + floors;
            cv::v_store(n + x, (cv::v_load(v + x) - mu) / deviation);
        }
#endif
        for (; x < cols; ++x) {
            const float square = m[x] * m[x];
            const float deviation = std::sqrt(s[x] - square) + floor;
            n[x] = (v[x] - m[x]) / deviation;
        }
    }

    // Neighbours as (row, column) offsets; a neighbour outside the image
    // makes a product of zero, which every fit skips.
    AggdSums coefficients;
    AggdSums products[4];
    for (int y = 0; y < rows; ++y) {
        const float* n = normalised.ptr<float>(y);
        const float* below = y + 1 < rows ? normalised.ptr<float>(y + 1) : nullptr;
        const float* above = y > 0 ? normalised.ptr<float>(y - 1) : nullptr;
        for (int x = 0; x < cols; ++x) {
            const float v = n[x];
            coefficients.add(v);
            const bool right = x + 1 < cols;
            products[0].add(right ? v * n[x + 1] : 0.0f);
            products[1].add(below ? v * below[x] : 0.0f);
            products[2].add(below && right ? v * below[x + 1] : 0.0f);
            products[3].add(above && right ? v * above[x + 1] : 0.0f);
        }
    }
    const long total = long(rows) * cols;
    const AggdFit c = fit(coefficients, total);
    out[0] = float(c.shape);
    out[1] = float(c.leftSigma * c.leftSigma + c.rightSigma * c.rightSigma) / 2;
    for (int k = 0; k < 4; ++k) {
        const AggdFit p = fit(products[k], total);
        const double constant = std::sqrt(std::tgamma(1 / p.shape)) / std::sqrt(std::tgamma(3 / p.shape));
        const double meanParameter
            = (p.rightSigma - p.leftSigma) * (std::tgamma(2 / p.shape) / std::tgamma(1 / p.shape)) * constant;
        float* o = out + 2 + 4 * k;
        o[0] = float(p.shape);
        o[1] = float(meanParameter);
        o[2] = float(std::pow(p.leftSigma, 2));
        o[3] = float(std::pow(p.rightSigma, 2));
    }
}

} // namespace

BrisqueFeatures brisqueFeatures(const cv::Mat& image)
{
    CV_Assert(image.type() == CV_8UC3);
    thread_local Buffers buffers;
    cv::Mat gray = buffers.gray.get(image.rows, image.cols, CV_8U);
    cv::cvtColor(image, gray, cv::COLOR_BGR2GRAY);
    cv::Mat full = buffers.full.get(image.rows, image.cols, CV_32F);
    gray.convertTo(full, CV_32F, 1.0 / 255.0);
    cv::Mat half = buffers.half.get(image.rows / 2, image.cols / 2, CV_32F);
    cv::resize(full, half, half.size(), 0.0, 0.0, cv::INTER_CUBIC);

    BrisqueFeatures features{};
    scaleFeatures(full, buffers.scales[0], features.data());
    scaleFeatures(half, buffers.scales[1], features.data() + kBrisqueFeatureCount / 2);
    return features;
}

float BrisqueModel::score(const BrisqueFeatures& features) const
{
    BrisqueFeatures scaled = features;
    cv::Mat row(1, kBrisqueFeatureCount, CV_32F, scaled.data());
    cv::quality::quality_utils::scale(row, m_range, -1.f, 1.f);
    cv::Mat result;
    m_svm->predict(row, result);
    return std::min(std::max(result.at<float>(0), 0.f), 100.f);
}

const BrisqueModel& BrisqueModel::forDirectory(const std::string& dataDirectory)
{
    // Loading parses some megabytes of text; the model is only read after
    // that, so one copy serves every thread.
    static std::mutex mutex;
    static std::map<std::string, std::unique_ptr<const BrisqueModel>> models;
    const std::lock_guard lock(mutex);
    if (const auto it = models.find(dataDirectory); it != models.end())
        return *it->second;

    const std::filesystem::path dir(dataDirectory);
    for (const char* file : {kBrisqueModel, kBrisqueRange}) {
        std::error_code ec;
        if (!std::filesystem::is_regular_file(dir / file, ec))
            throw VisionFailure("missing OpenCV data file " + (dir / file).string() + " (package opencv-data)");
    }
    cv::Ptr<cv::ml::SVM> svm;
    cv::Mat range;
    try {
        svm = cv::ml::SVM::load((dir / kBrisqueModel).string());
        range = cv::FileStorage((dir / kBrisqueRange).string(), cv::FileStorage::READ)["range"].mat();
    } catch (const cv::Exception& e) {
        throw VisionFailure("cannot read the BRISQUE model in " + dir.string() + ": " + e.what());
    }
    if (!svm || !svm->isTrained() || svm->getVarCount() != kBrisqueFeatureCount || range.type() != CV_32F
        || range.rows != 2 || range.cols != kBrisqueFeatureCount)
        throw VisionFailure("cannot read the BRISQUE model in " + dir.string());
    auto& slot = models[dataDirectory];
    slot = std::make_unique<const BrisqueModel>(std::move(svm), std::move(range));
    return *slot;
}

} // namespace pq::vision::detail
