/*
 * Holds rgbToLab to OpenCV's own RGB to Lab conversion on float images, with no tolerance. Both
 * tests build inputs and pass them to one helper, which converts each image both ways and compares
 * pixel by pixel. Conversion in place is checked separately, against our own result written to
 * another image.
 */
#include "platform/vision/labcolour.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>

#include <opencv2/imgproc.hpp>

namespace pq::vision::detail {
namespace {

// Our conversion and OpenCV's, bit for bit: the feature prints stored in
// every library are made of these values.
void expectSameAsOpenCv(const cv::Mat& rgb)
{
    cv::Mat ours, theirs;
    rgbToLab(rgb, ours);
    cv::cvtColor(rgb, theirs, cv::COLOR_RGB2Lab);
    ASSERT_EQ(ours.size(), theirs.size());
    ASSERT_EQ(ours.type(), theirs.type());
    int differing = 0;
    for (int y = 0; y < rgb.rows; ++y) {
        for (int x = 0; x < rgb.cols; ++x) {
            const auto& a = ours.at<cv::Vec3f>(y, x);
            const auto& b = theirs.at<cv::Vec3f>(y, x);
            // Comparing bytes is stricter than ==: 0.0 and -0.0 count as different. The count
            // rises on every mismatch, but only the first five are printed.
            if (std::memcmp(&a, &b, sizeof a) != 0 && ++differing <= 5) {
                const auto& in = rgb.at<cv::Vec3f>(y, x);
                ADD_FAILURE() << "RGB " << in << ": ours " << a << ", OpenCV's " << b;
            }
        }
    }
    EXPECT_EQ(differing, 0);
}

TEST(LabColour, EveryGridPointAndEveryByteValueAsOpenCvConvertsThem)
{
    // The grid's own points read its values unblended: each one is checked.
    constexpr int side = 33;
    // Red and green share the row, blue is the column: r = 1, g = 2, b = 3 lands in row 35, column
    // 3. Dividing by 32 is exact in float, and index 32 gives exactly 1.
    cv::Mat grid(side * side, side, CV_32FC3);
    for (int r = 0; r < side; ++r) {
        for (int g = 0; g < side; ++g) {
            for (int b = 0; b < side; ++b)
                grid.at<cv::Vec3f>(r * side + g, b) = cv::Vec3f(float(r) / 32.0f, float(g) / 32.0f, float(b) / 32.0f);
        }
    }
    expectSameAsOpenCv(grid);

    // What the feature print converts: bytes scaled to [0, 1], greys and
    // random colours.
    cv::Mat bytes(256, 1, CV_8UC3);
    for (int v = 0; v < 256; ++v)
        bytes.at<cv::Vec3b>(v, 0) = cv::Vec3b(std::uint8_t(v), std::uint8_t(v), std::uint8_t(255 - v));
    cv::Mat random(512, 512, CV_8UC3);
    // The upper bound is exclusive, so 256 lets 255 occur.
    cv::randu(random, cv::Scalar::all(0), cv::Scalar::all(256));
    for (const cv::Mat* image : {&bytes, &random}) {
        cv::Mat scaled;
        image->convertTo(scaled, CV_32FC3, 1.0 / 255.0);
        expectSameAsOpenCv(scaled);
    }
}

TEST(LabColour, ValuesOutsideTheUnitRangeAreClippedAndInPlaceWorks)
{
    std::mt19937 random(7);
    // About a third of the values fall outside [0, 1].
    std::uniform_real_distribution<float> wide(-0.25f, 1.25f);
    cv::Mat rgb(64, 64, CV_32FC3);
    for (auto it = rgb.begin<cv::Vec3f>(); it != rgb.end<cv::Vec3f>(); ++it)
        *it = cv::Vec3f(wide(random), wide(random), wide(random));
    expectSameAsOpenCv(rgb);

    cv::Mat expected;
    rgbToLab(rgb, expected);
    cv::Mat same = rgb.clone();
    rgbToLab(same, same);
    EXPECT_EQ(cv::norm(same, expected, cv::NORM_INF), 0.0);
}

} // namespace
} // namespace pq::vision::detail
