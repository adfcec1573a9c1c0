/*
 * Compares the program's own BRISQUE features and score with those of OpenCV's quality module,
 * which must match bit for bit on images of many sizes and contents. Both sides read the same
 * model and range files, and both get the same matrix.
 */
#include "platform/vision/brisque.h"

#include <cmath>
#include <cstring>
#include <string>

#include <gtest/gtest.h>
#include <opencv2/quality/qualitybrisque.hpp>

#include "platform/vision/opencvsupport.h"
#include "platform/vision/opencvvisionservice.h"
#include "platform/vision/support/analysisimages.h"

namespace pq::vision::detail {
namespace {

using namespace test;

// The matrix first only borrows the bitmap's memory, so clone() is needed to give it pixels of its
// own that outlast the bitmap and can be written without touching it.
cv::Mat matOf(const Bitmap& bitmap)
{
    return cv::Mat(bitmap.height, bitmap.width, CV_8UC3, const_cast<std::uint8_t*>(bitmap.rgb.data())).clone();
}

// Equal bit for bit; NaN counts as equal to NaN.
bool sameFloat(float a, float b)
{
    // Comparing bytes is stricter than ==, which would accept 0.0 for -0.0.
    return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b));
}

TEST(Brisque, FeaturesAndScoreAreOpenCvsOnImagesOfEveryShape)
{
    const std::string data = kDefaultOpenCvDataDirectory;
    const auto reference = cv::quality::QualityBRISQUE::create(data + "/" + kBrisqueModel, data + "/" + kBrisqueRange);
    const BrisqueModel& model = BrisqueModel::forDirectory(data);
    Bitmap speckled = uniform(64, 48, 120, 120, 120);
    // A step of 7 is no multiple of the 3 channels, so the changed bytes 0, 7 and 14 fall on the
    // first, second and third channel in turn.
    for (int i = 0; i < 64 * 48 * 3; i += 7)
        speckled.rgb[std::size_t(i)] = std::uint8_t(i % 251);
    // One after another on this thread, so the working buffers are reused
    // across sizes and orientations, growing and shrinking.
    const struct {
        const char* name;
        Bitmap image;
    } cases[] = {
        {"portrait photo", facePhoto()},
        {"blurred photo", blurred(facePhoto(), 3)},
        {"dark photo", exposed(facePhoto(), 0.4)},
        {"upright page", documentPhoto(384, 512)},
        {"large landscape", resized(facePhoto(), 700, 530)},
        {"odd sizes", resized(skyOverMeadow(), 37, 23)},
        {"night", nightStreet()},
        {"screenshot", screenshot()},
        {"speckled", speckled},
        {"uniform", uniform(40, 30, 90, 90, 90)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const cv::Mat image = matOf(c.image);
        cv::Mat expected;
        cv::quality::QualityBRISQUE::computeFeatures(image, expected);
        const BrisqueFeatures features = brisqueFeatures(image);
        // Has to hold before the loop, which uses one index for both.
        ASSERT_EQ(expected.total(), features.size());
        for (std::size_t i = 0; i < features.size(); ++i)
            EXPECT_TRUE(sameFloat(features[i], expected.at<float>(int(i)))) << "feature " << i << ": " << features[i]
                                                                            << " instead of " << expected.at<float>(int(i));
        // The score is computed from the features above, while the reference starts from the image
        // again.
        const float score = model.score(features);
        EXPECT_TRUE(sameFloat(score, float(reference->compute(image)[0]))) << score;
    }
}

TEST(Brisque, MissingModelFilesFailEachTimeTheyAreAskedFor)
{
    // The second attempt shows that a failed load leaves nothing behind that a later request would
    // be given as a model.
    for (int attempt = 0; attempt < 2; ++attempt)
        EXPECT_THROW(BrisqueModel::forDirectory("/nonexistent/opencv-data"), VisionFailure);
}

} // namespace
} // namespace pq::vision::detail
