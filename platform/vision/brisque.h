// BRISQUE, the no-reference quality score the aesthetics request leans on,
// computed the way OpenCV's quality module computes it (same features, same
// model, same score) but in fewer passes over per-thread buffers that are
// reused from photo to photo. Private to this folder.
//
// Threads: a BrisqueModel is loaded once per process and data directory and
// only read afterwards, by any number of threads at once; brisqueFeatures
// and brisqueScore keep their working buffers per thread.
#pragma once

#include <array>
#include <string>

#include <opencv2/core.hpp>
#include <opencv2/ml.hpp>

namespace pq::vision::detail {

inline constexpr int kBrisqueFeatureCount = 36;
using BrisqueFeatures = std::array<float, kBrisqueFeatureCount>;

// The trained support-vector regression and the feature ranges it was
// trained on.
class BrisqueModel {
public:
    // The model of the directory's quality/ files, loaded on first use.
    // Throws VisionFailure when they are missing or unreadable (and tries
    // again on the next call).
    static const BrisqueModel& forDirectory(const std::string& dataDirectory);

    BrisqueModel(cv::Ptr<cv::ml::SVM> svm, cv::Mat range) : m_svm(std::move(svm)), m_range(std::move(range)) { }

    // Score of the features: about 0 for pristine natural images, up to 100
    // for badly distorted ones.
    float score(const BrisqueFeatures& features) const;

private:
    cv::Ptr<cv::ml::SVM> m_svm;
    cv::Mat m_range; // CV_32F, 2 x kBrisqueFeatureCount: minimum and maximum per feature
};

// The 36 features of an 8-bit three-channel image, read in blue-green-red
// order the way OpenCV's implementation reads any three-channel image.
BrisqueFeatures brisqueFeatures(const cv::Mat& image);

inline float brisqueScore(const cv::Mat& image, const BrisqueModel& model)
{
    return model.score(brisqueFeatures(image));
}

} // namespace pq::vision::detail
