/*
 * Checks how ImageInfo records are written to and read from JSON, how the base64 helpers encode
 * bytes, and how the distance between two feature prints is computed. The JSON tests judge a round
 * trip by comparing JSON values, not records, and expect ImageInfoJsonError both for unusable
 * input and for numbers JSON cannot hold. The distance tests build prints from floats or raw bytes
 * and expect an empty result, not an error, when two prints cannot be compared. Each test builds
 * its own records, so their order does not matter.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "kit/imageinfo.h"
#include "kit/support/assets.h"

using namespace pq::kit;
using nlohmann::json;

TEST(ImageInfoJson, EmptyRecordWritesExactlyTheThreeRequiredKeys)
{
    const json j = ImageInfo{}.toJson();
    // Unset optionals must leave no trace here, not even a null, so a new optional field should
    // not change this text.
    EXPECT_EQ(j, json::parse(R"({"quality_score": 0.0, "face_rects": [], "is_hidden": false})"));
    EXPECT_EQ(j.size(), 3u);
}

TEST(ImageInfoJson, FullRecordRoundTrips)
{
    ImageInfo info;
    info.qualityScore = 0.25;
    info.faceRects = {Rect{1, 2, 3, 4}, Rect{0.1, 0.2, 0.3, 0.4}};
    info.isHidden = true;
    // Present but false: it has to be written as false rather than dropped like an unset value.
    info.isFavorite = false;
    info.aestheticsScore = -0.5;
    info.isUtility = true;
    const float comps[] = {1.5f, -2.0f, 0.0f};
    info.featurePrint = packFeaturePrint(comps, 3);
    info.featurePrintRevision = 1001;
    info.salientRect = Rect{0, 0, 1, 0.5};
    info.faceCaptureQuality = 0.7;
    info.sceneLabels = std::vector<std::string>{"sky", "people"};
    info.analysisVersion = 2;

    const json j = info.toJson();
    // A rect is written as two pairs, not four flat numbers; the flat form is among the rejected
    // inputs further down.
    EXPECT_EQ(j["face_rects"][0], json::parse("[[1, 2], [3, 4]]"));
    EXPECT_EQ(j["is_favorite"], false);
    EXPECT_EQ(j["feature_print"], base64Encode(*info.featurePrint));

    // Going through dump() and parse() sends the record through text, so fractions such as 0.1
    // must survive printing too.
    const ImageInfo back = ImageInfo::fromJson(json::parse(j.dump()));
    EXPECT_EQ(back.toJson(), j);
    EXPECT_EQ(unpackFeaturePrint(*back.featurePrint), std::vector<float>({1.5f, -2.0f, 0.0f}));
}

TEST(ImageInfoJson, AbsentOptionalsWriteNoKeyAndNullReadsAsAbsent)
{
    ImageInfo info;
    EXPECT_FALSE(info.toJson().contains("is_favorite"));
    // Besides the null, this input has an unknown key, which is ignored, and an integer 0 where a
    // fraction is usual, which is accepted.
    const ImageInfo read = ImageInfo::fromJson(
        json::parse(R"({"quality_score": 0, "face_rects": [], "is_hidden": false, "is_favorite": null, "extra": 1})"));
    EXPECT_FALSE(read.isFavorite.has_value());
    EXPECT_EQ(read.toJson(), ImageInfo{}.toJson());
}

TEST(ImageInfoJson, RejectsMissingOrIllTypedKeys)
{
    // From the third text on, each breaks a single key and keeps the others valid, so a failure
    // points at one check. Null is refused for is_hidden because that key is required, while an
    // optional key may be null.
    const char* bad[] = {
        "{}",
        "[]",
        R"({"face_rects": [], "is_hidden": false})",
        R"({"quality_score": "0", "face_rects": [], "is_hidden": false})",
        R"({"quality_score": 0, "face_rects": {}, "is_hidden": false})",
        R"({"quality_score": 0, "face_rects": [[1, 2, 3, 4]], "is_hidden": false})",
        R"({"quality_score": 0, "face_rects": [], "is_hidden": 0})",
        R"({"quality_score": 0, "face_rects": [], "is_hidden": null})",
        R"({"quality_score": 0, "face_rects": [], "is_hidden": false, "is_favorite": "yes"})",
        R"({"quality_score": 0, "face_rects": [], "is_hidden": false, "feature_print": "abc"})",
        R"({"quality_score": 0, "face_rects": [], "is_hidden": false, "feature_print": 12})",
        R"({"quality_score": 0, "face_rects": [], "is_hidden": false, "feature_print_revision": 1.5})",
        R"({"quality_score": 0, "face_rects": [], "is_hidden": false, "scene_labels": ["a", 1]})",
        R"({"quality_score": 0, "face_rects": [], "is_hidden": false, "salient_rect": [1, 2]})",
    };
    // Each text is well-formed JSON, so the exception must come from fromJson; a parse error has
    // another type and would fail the test.
    for (const char* text : bad)
        EXPECT_THROW(ImageInfo::fromJson(json::parse(text)), ImageInfoJsonError) << text;
}

TEST(ImageInfoJson, NonFiniteFloatsFailToEncode)
{
    ImageInfo info;
    // The JSON library prints non-finite numbers as null, so without a check the score would be
    // lost silently.
    info.aestheticsScore = std::numeric_limits<double>::quiet_NaN();
    EXPECT_THROW(info.toJson(), ImageInfoJsonError);
    ImageInfo faces;
    faces.faceRects = {Rect{0, 0, std::numeric_limits<double>::infinity(), 1}};
    EXPECT_THROW(faces.toJson(), ImageInfoJsonError);
}

TEST(Base64, MatchesTheStandardAlphabetWithPadding)
{
    // The lengths cover two, one and no padding characters. The bytes ff fe split into the six-bit
    // values 63, 63 and 56, giving "//4=" and reaching the end of the alphabet.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"\xff\xfe", "//4="}};
    for (const auto& [plain, encoded] : cases) {
        const std::vector<std::uint8_t> bytes(plain.begin(), plain.end());
        EXPECT_EQ(base64Encode(bytes), encoded);
        EXPECT_EQ(base64Decode(encoded), bytes);
    }
    // Rejected in turn for a length that is not a multiple of four, padding before a data
    // character, and a character outside the alphabet.
    EXPECT_FALSE(base64Decode("Zg="));
    EXPECT_FALSE(base64Decode("Z=g="));
    EXPECT_FALSE(base64Decode("Zm9v*A=="));
}

TEST(FeatureDistance, CasesItCannotJudgeYieldNothing)
{
    auto a = test::infoWithPrint({0, 0});
    auto rev1 = test::infoWithPrint({0, 0}, 1);
    ImageInfo noPrint;
    ImageInfo empty;
    empty.featurePrint = std::vector<std::uint8_t>{};
    empty.featurePrintRevision = 2;
    // Copied from a, so the bytes match and only the missing revision can prevent a comparison.
    ImageInfo noRevision = *a;
    noRevision.featurePrintRevision.reset();
    auto longer = test::infoWithPrint({0, 0, 0});

    EXPECT_FALSE(ImageInfo::featurePrintDistance(nullptr, a.get()));
    EXPECT_FALSE(ImageInfo::featurePrintDistance(a.get(), nullptr));
    EXPECT_FALSE(ImageInfo::featurePrintDistance(a.get(), &noPrint));
    EXPECT_FALSE(ImageInfo::featurePrintDistance(a.get(), rev1.get()));
    EXPECT_FALSE(ImageInfo::featurePrintDistance(a.get(), &noRevision));
    EXPECT_FALSE(ImageInfo::featurePrintDistance(a.get(), longer.get()));
    EXPECT_FALSE(ImageInfo::featurePrintDistance(&empty, &empty));
}

TEST(FeatureDistance, EuclideanOverWholeComponents)
{
    auto zero = test::infoWithPrint({0, 0});
    auto threeFour = test::infoWithPrint({3, 4});
    // The differences 3 and 4 give sqrt(9 + 16) = 5, which is exact in floating point.
    EXPECT_EQ(ImageInfo::featurePrintDistance(zero.get(), threeFour.get()), 5.0);
    EXPECT_EQ(ImageInfo::featurePrintDistance(threeFour.get(), zero.get()), 5.0);
    EXPECT_EQ(ImageInfo::featurePrintDistance(threeFour.get(), threeFour.get()), 0.0);

    ImageInfo three;
    // Three bytes hold no whole float, yet the distance is 0 rather than nothing; only a print
    // with no bytes at all is refused.
    three.featurePrint = std::vector<std::uint8_t>{1, 2, 3};
    three.featurePrintRevision = 2;
    ImageInfo threeOther = three;
    threeOther.featurePrint = std::vector<std::uint8_t>{9, 9, 9};
    EXPECT_EQ(ImageInfo::featurePrintDistance(&three, &threeOther), 0.0);

    // Trailing bytes beyond whole floats are ignored.
    ImageInfo trailingA = *zero, trailingB = *threeFour;
    trailingA.featurePrint->push_back(7);
    trailingB.featurePrint->push_back(200);
    EXPECT_EQ(ImageInfo::featurePrintDistance(&trailingA, &trailingB), 5.0);
}

TEST(FeatureDistance, BlockedLoopCoversEveryComponent)
{
    // Lengths that exercise the 16-, 4- and 1-wide steps and their seams.
    for (std::size_t n : {1u, 3u, 4u, 15u, 16u, 17u, 21u, 35u, 256u, 768u}) {
        std::vector<float> a(n), b(n);
        double expected = 0.0;
        for (std::size_t i = 0; i < n; ++i) {
            a[i] = static_cast<float>(std::sin(i * 0.7));
            b[i] = static_cast<float>(std::cos(i * 1.3));
            // Subtracts in float and widens afterwards; subtracting in double would round
            // differently and could exceed the 1e-12 tolerance.
            const double d = static_cast<double>(b[i] - a[i]);
            expected += d * d;
        }
        ImageInfo x, y;
        x.featurePrint = packFeaturePrint(a.data(), n);
        y.featurePrint = packFeaturePrint(b.data(), n);
        x.featurePrintRevision = y.featurePrintRevision = 3;
        // Misaligned storage must read the same.
        ImageInfo shifted = x;
        shifted.featurePrint->insert(shifted.featurePrint->begin(), 0);
        shifted.featurePrint->erase(shifted.featurePrint->begin());
        EXPECT_NEAR(*ImageInfo::featurePrintDistance(&x, &y), std::sqrt(expected), 1e-12) << n;
        EXPECT_NEAR(*ImageInfo::featurePrintDistance(&shifted, &y), std::sqrt(expected), 1e-12) << n;
    }
}
