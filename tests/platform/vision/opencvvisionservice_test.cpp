/*
 * Checks the image analysis of OpenCvVisionService on a face photo and on generated scenes whose
 * content is known. A request returns optional results beside an optional error, and the tests
 * keep three outcomes apart: an answer, an empty answer for an image with nothing to find, and an
 * error for bad input or missing data files. Two kinds of expectation work together: loose ranges
 * that describe sensible behaviour, and recorded numbers that pin the exact answers. The shared
 * instance remembers work per thread, so several tests switch images, overwrite pixels or run
 * threads in parallel to show that no answer carries over to another image.
 */
#include "platform/vision/opencvvisionservice.h"

#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <future>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/vision/featureprint.h"
#include "platform/vision/support/analysisimages.h"

namespace pq::vision {
namespace {

using namespace test;
using ::testing::HasSubstr;

// The instance is built on the first call and then shared by the tests and the threads they start;
// C++ guarantees that a function-local static is initialised once even when threads race for it.
// What the service remembers on the main thread therefore outlives a single test.
const OpenCvVisionService& service()
{
    static const OpenCvVisionService instance;
    return instance;
}

// Zero-sized boxes are refused, and a NaN in a field fails too, because comparisons with NaN are
// false. The 1e-9 allows for rounding when a box touches the right or top edge and x + width lands
// a hair above 1.
bool inUnitSquare(const NormalizedRect& r)
{
    return r.x >= 0.0 && r.y >= 0.0 && r.width > 0.0 && r.height > 0.0 && r.x + r.width <= 1.0 + 1e-9
        && r.y + r.height <= 1.0 + 1e-9;
}

// The -1 for a missing label would satisfy a "below 0.3" check, so the failure recorded just
// before it is what makes the test fail in that case.
float confidenceOf(const std::vector<ClassificationObservation>& labels, const std::string& identifier)
{
    for (const auto& label : labels)
        if (label.identifier == identifier)
            return label.confidence;
    ADD_FAILURE() << "no label " << identifier;
    return -1.0f;
}

// Uses EXPECT rather than ASSERT because a fatal assertion returns without a value and so only
// compiles in a void function. NAN stands for a missing score: the ordered comparisons the callers
// make with it are false, so they fail as well.
float overallScore(const Bitmap& image)
{
    auto result = service().calculateAestheticsScores(image);
    EXPECT_FALSE(result.error) << *result.error;
    EXPECT_TRUE(result.results && result.results->size() == 1);
    return result.results && !result.results->empty() ? result.results->front().overallScore : NAN;
}

TEST(OpenCvVisionService, DataFilesOfOpenCvArePresent)
{
    // Everything below needs Debian's opencv-data; say so plainly when it is missing.
    for (const char* file : {"lbpcascades/lbpcascade_frontalface.xml", "lbpcascades/lbpcascade_profileface.xml",
                             "haarcascades/haarcascade_frontalface_alt2.xml", "haarcascades/haarcascade_profileface.xml",
                             "haarcascades/haarcascade_eye.xml"})
        EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(kDefaultOpenCvDataDirectory) / file)) << file;
    EXPECT_TRUE(service().aestheticsAvailable());
}

TEST(OpenCvVisionService, FindsTheFaceOfAPortraitWithALowerLeftOrigin)
{
    const Bitmap photo = facePhoto();
    auto faces = service().detectFaceRectangles(photo);
    ASSERT_FALSE(faces.error) << *faces.error;
    ASSERT_TRUE(faces.results);
    ASSERT_EQ(faces.results->size(), 1u);
    const FaceObservation& face = faces.results->front();
    EXPECT_TRUE(inUnitSquare(face.boundingBox));
    // The rectangles request leaves the quality unset; only detectFaceCaptureQuality is expected
    // to fill it.
    EXPECT_FALSE(face.faceCaptureQuality);
    // The face sits in the upper middle of the frame, its top about a
    // quarter of the height below the top edge: measured from the bottom,
    // the top of the box is near 0.73.
    const double centreX = face.boundingBox.x + face.boundingBox.width / 2;
    const double centreY = face.boundingBox.y + face.boundingBox.height / 2;
    // The box recorded for this portrait further down is x 0.3295, y 0.2955, width 0.3352, height
    // 0.4470. That puts its centre at 0.497 across and 0.519 up, and its top at 0.742, within 0.08
    // of 0.73. With an upper-left origin y would be 0.258 and the centre 0.481, which fails the
    // check on centreY.
    EXPECT_NEAR(centreX, 0.5, 0.15);
    EXPECT_GT(centreY, 0.5);
    EXPECT_NEAR(face.boundingBox.y + face.boundingBox.height, 0.73, 0.08);
    EXPECT_NEAR(face.boundingBox.width, 0.33, 0.1);

    // Mirrored top to bottom, the box mirrors too.
    Bitmap flipped = photo;
    // Rows are packed at three bytes a pixel without padding, so whole rows can be copied: row 0
    // of the flipped image receives row height - 1 of the photo.
    const std::size_t row = std::size_t(photo.width) * 3;
    for (int y = 0; y < photo.height; ++y)
        std::memcpy(flipped.rgb.data() + y * row, photo.rgb.data() + (photo.height - 1 - y) * row, row);
    auto upsideDown = service().detectFaceRectangles(flipped);
    // Finding no face must still set results; an empty list is an answer, not an error.
    ASSERT_TRUE(upsideDown.results);
    // An upside-down face is not a face to a cascade: nothing, or a box in the lower half.
    for (const auto& f : *upsideDown.results)
        EXPECT_LT(f.boundingBox.y + f.boundingBox.height / 2, 0.5);
}

TEST(OpenCvVisionService, RatesTheCaptureOfAFaceAndLowersItWhenBlurred)
{
    auto sharp = service().detectFaceCaptureQuality(facePhoto());
    ASSERT_FALSE(sharp.error) << *sharp.error;
    ASSERT_TRUE(sharp.results);
    ASSERT_EQ(sharp.results->size(), 1u);
    ASSERT_TRUE(sharp.results->front().faceCaptureQuality);
    const float quality = *sharp.results->front().faceCaptureQuality;
    EXPECT_GE(quality, 0.6f);
    EXPECT_LE(quality, 1.0f);

    auto soft = service().detectFaceCaptureQuality(blurred(facePhoto(), 2));
    ASSERT_TRUE(soft.results);
    // The blur may cost the detection altogether, in which case the loop has nothing to check and
    // the test passes. A face that is still found must rate strictly lower than the sharp one.
    for (const auto& face : *soft.results) {
        ASSERT_TRUE(face.faceCaptureQuality);
        EXPECT_LT(*face.faceCaptureQuality, quality);
        EXPECT_GE(*face.faceCaptureQuality, 0.0f);
    }
}

TEST(OpenCvVisionService, SameFacesWhateverTheOrderOfImagesOnAThread)
{
    // Detections are kept per thread for the last image; another image in
    // between must not leak into the next answer.
    const Bitmap photo = facePhoto();
    const Bitmap grey = uniform(176, 132, 128, 128, 128);
    const Bitmap sky = skyOverMeadow(176, 132);
    // The expected counts run 1, 0, 1, 0, 1, so a detection kept from the previous image would
    // give the wrong count at the very next call. Rectangle and quality requests are mixed because
    // both must notice that the image has changed.
    EXPECT_EQ(service().detectFaceRectangles(photo).results->size(), 1u);
    EXPECT_EQ(service().detectFaceRectangles(grey).results->size(), 0u);
    EXPECT_EQ(service().detectFaceCaptureQuality(photo).results->size(), 1u);
    EXPECT_EQ(service().detectFaceCaptureQuality(sky).results->size(), 0u);
    EXPECT_EQ(service().detectFaceRectangles(photo).results->size(), 1u);
}

TEST(OpenCvVisionService, UniformImagesHaveNoFacesNoSalientObjectsAndNoPrint)
{
    for (const Bitmap& image : {uniform(200, 150, 0, 0, 0), uniform(512, 384, 128, 128, 128), uniform(64, 64, 255, 255, 255)}) {
        auto faces = service().detectFaceRectangles(image);
        ASSERT_TRUE(faces.results) << (faces.error ? *faces.error : "");
        EXPECT_TRUE(faces.results->empty());
        auto qualities = service().detectFaceCaptureQuality(image);
        ASSERT_TRUE(qualities.results);
        EXPECT_TRUE(qualities.results->empty());

        auto saliency = service().generateAttentionSaliency(image);
        ASSERT_TRUE(saliency.results);
        ASSERT_EQ(saliency.results->size(), 1u);
        // Saliency returns one observation even for a blank frame; "nothing stands out" is a list
        // that is present but empty, not an unset one.
        ASSERT_TRUE(saliency.results->front().salientObjects);
        EXPECT_TRUE(saliency.results->front().salientObjects->empty());

        auto print = service().generateFeaturePrint(image);
        // A featureless image has no print, which is reported as an empty result list without
        // failing the request. Callers must check for empty before they take the first element.
        ASSERT_TRUE(print.results) << (print.error ? *print.error : "");
        EXPECT_TRUE(print.results->empty());

        auto labels = service().classifyImage(image);
        ASSERT_TRUE(labels.results);
        for (const auto& label : *labels.results) {
            if (label.identifier == "night")
                continue; // a black frame is as dark as a scene gets
            EXPECT_LT(label.confidence, 0.3f) << label.identifier;
        }

        const float score = overallScore(image);
        // Needed beside the next check, since minus infinity would also count as less than zero.
        EXPECT_TRUE(std::isfinite(score));
        EXPECT_LT(score, 0.0f);
    }
}

TEST(OpenCvVisionService, FeaturePrintIsTheDescriptorPackedLittleEndianWithItsRevision)
{
    const Bitmap photo = facePhoto();
    auto print = service().generateFeaturePrint(photo);
    ASSERT_FALSE(print.error) << *print.error;
    ASSERT_TRUE(print.results);
    // The expected descriptor comes from computeFeaturePrint directly, so this test covers how the
    // service packs and labels the values, not whether the values are good.
    const auto expected = computeFeaturePrint(photo);
    ASSERT_TRUE(expected);
    ASSERT_EQ(print.results->size(), 1u);
    const FeaturePrintObservation& observation = print.results->front();
    EXPECT_EQ(observation.requestRevision, kFeaturePrintRevision);
    ASSERT_EQ(observation.data.size(), expected->size() * 4);
    for (std::size_t i = 0; i < expected->size(); ++i) {
        const std::uint8_t* p = observation.data.data() + 4 * i;
        // Rebuilds the word from its lowest byte up: 1.0f has the bits 0x3F800000 and must be
        // stored as 00 00 80 3F. Each byte is widened to 32 unsigned bits first, because shifting
        // a promoted int left by 24 could reach the sign bit. Comparing bits is stricter than
        // comparing floats, as it tells 0 from -0.
        const std::uint32_t bits = std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16
            | std::uint32_t(p[3]) << 24;
        ASSERT_EQ(bits, std::bit_cast<std::uint32_t>((*expected)[i])) << "component " << i;
    }
}

TEST(OpenCvVisionService, AestheticsPreferTheSharpWellExposedTake)
{
    const Bitmap photo = facePhoto();
    const float good = overallScore(photo);
    EXPECT_GE(good, -1.0f);
    EXPECT_LE(good, 1.0f);
    // An image in memory shows its focus at its own size only, so its score
    // stays modest; every worse take of it still scores lower.
    EXPECT_LT(overallScore(blurred(photo, 1)), good);
    EXPECT_LT(overallScore(blurred(photo, 3)), good);
    EXPECT_LT(overallScore(exposed(photo, 0.25)), good);
    // With a factor of 2.5 each channel value from 102 up is clamped to 255, so highlight detail
    // is lost and not merely brightened.
    EXPECT_LT(overallScore(exposed(photo, 2.5)), good);
}

TEST(OpenCvVisionService, FlagsScreenshotsAndDocumentsAsUtility)
{
    struct Case {
        const char* name;
        Bitmap image;
        bool utility;
    };
    const Case cases[] = {
        {"portrait", facePhoto(), false},
        {"sky over meadow", skyOverMeadow(), false},
        {"night street", nightStreet(), false},
        {"screenshot", screenshot(), true},
        {"photographed page", documentPhoto(), true},
    };
    for (const Case& c : cases) {
        auto result = service().calculateAestheticsScores(c.image);
        ASSERT_TRUE(result.results && result.results->size() == 1) << c.name;
        EXPECT_EQ(result.results->front().isUtility, c.utility) << c.name;
    }
}

TEST(OpenCvVisionService, ClassifiesWithTheDocumentedVocabulary)
{
    struct Case {
        const char* name;
        Bitmap image;
        std::vector<std::string> present; // at 0.3 or more
        std::vector<std::string> absent;  // below 0.3
    };
    // A label in neither list is left unchecked on purpose of the row: the screenshot row omits
    // "document", which the recorded answers give 0.95 there, the same as "screenshot".
    const Case cases[] = {
        {"portrait", facePhoto(), {"people"}, {"document", "screenshot", "night", "vegetation"}},
        {"sky over meadow", skyOverMeadow(), {"sky", "vegetation"}, {"people", "document", "screenshot", "night"}},
        {"night street", nightStreet(), {"night"}, {"sky", "vegetation", "document", "screenshot"}},
        {"screenshot", screenshot(), {"screenshot"}, {"people", "sky", "vegetation", "night"}},
        {"photographed page", documentPhoto(), {"document"}, {"people", "sky", "vegetation", "night", "screenshot"}},
    };
    for (const Case& c : cases) {
        auto result = service().classifyImage(c.image);
        ASSERT_TRUE(result.results) << c.name << ": " << (result.error ? *result.error : "");
        std::vector<std::string> identifiers;
        for (const auto& label : *result.results) {
            identifiers.push_back(label.identifier);
            EXPECT_GE(label.confidence, 0.0f);
            EXPECT_LT(label.confidence, 1.0f);
        }
        // All six labels come back for each image in this fixed order, those at zero confidence
        // included. The recorded answers compare confidences by position, so a reordered or
        // dropped label breaks them too.
        EXPECT_THAT(identifiers, ::testing::ElementsAre("people", "document", "screenshot", "sky", "vegetation", "night"));
        for (const auto& id : c.present)
            EXPECT_GE(confidenceOf(*result.results, id), 0.3f) << c.name << ": " << id;
        for (const auto& id : c.absent)
            EXPECT_LT(confidenceOf(*result.results, id), 0.3f) << c.name << ": " << id;
    }
}

TEST(OpenCvVisionService, SalientObjectIsFoundWhereItIsWithALowerLeftOrigin)
{
    // A red disc in the upper left of a grey frame.
    Bitmap image = uniform(400, 300, 110, 110, 110);
    // The disc has a radius of 35 pixels, so it spans about 0.175 of the width and 0.233 of the
    // height.
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 400; ++x)
            if ((x - 90) * (x - 90) + (y - 70) * (y - 70) < 35 * 35)
                setPixel(image, x, y, 220, 30, 30);
    auto result = service().generateAttentionSaliency(image);
    ASSERT_TRUE(result.results);
    ASSERT_EQ(result.results->size(), 1u);
    const auto& objects = result.results->front().salientObjects;
    ASSERT_TRUE(objects);
    ASSERT_FALSE(objects->empty());
    const NormalizedRect& box = objects->front().boundingBox;
    EXPECT_TRUE(inUnitSquare(box));
    // Disc centre: x 90/400 = 0.225, y from the bottom 1 - 70/300 = 0.77.
    EXPECT_NEAR(box.x + box.width / 2, 0.225, 0.08);
    EXPECT_NEAR(box.y + box.height / 2, 0.77, 0.08);
    // A box around most of the frame would not locate the disc, so the width is limited as well as
    // the centre.
    EXPECT_LT(box.width, 0.5);
}

TEST(OpenCvVisionService, LargeImagesAreAnalysedAtTheWorkingSize)
{
    // Far past the analysis size: the same face, in the same normalised place.
    const Bitmap photo = facePhoto();
    // At a factor of 8 each source pixel becomes an 8 by 8 block, since sx works out as x / 8. The
    // picture is the same but its edges are blocky, so the boxes are compared within 0.06 rather
    // than exactly.
    const Bitmap large = resized(photo, photo.width * 8, photo.height * 8);
    auto small = service().detectFaceRectangles(photo);
    auto big = service().detectFaceRectangles(large);
    ASSERT_TRUE(small.results && big.results);
    ASSERT_EQ(big.results->size(), 1u);
    EXPECT_NEAR(big.results->front().boundingBox.x, small.results->front().boundingBox.x, 0.06);
    EXPECT_NEAR(big.results->front().boundingBox.y, small.results->front().boundingBox.y, 0.06);
}

TEST(OpenCvVisionService, MalformedImagesFailEveryRequestWithAnError)
{
    Bitmap empty;
    // Holds 4096 bytes where 64 x 64 pixels need 12288. A service that trusted width and height
    // would read past the end of the buffer.
    Bitmap truncated{64, 64, std::vector<std::uint8_t>(64 * 64), std::nullopt}; // a third of its pixels
    Bitmap tiny = uniform(8, 8, 10, 200, 10);
    for (const Bitmap* image : {&empty, &truncated}) {
        EXPECT_TRUE(service().generateFeaturePrint(*image).error);
        EXPECT_TRUE(service().calculateAestheticsScores(*image).error);
        EXPECT_TRUE(service().generateAttentionSaliency(*image).error);
        EXPECT_TRUE(service().detectFaceRectangles(*image).error);
        EXPECT_TRUE(service().detectFaceCaptureQuality(*image).error);
        EXPECT_TRUE(service().classifyImage(*image).error);
        // A failed request must leave results unset, so that a caller looking only at results
        // cannot take the failure for an empty answer.
        EXPECT_FALSE(service().classifyImage(*image).results);
    }
    // Strips and specks: answers or errors, never a crash.
    for (const Bitmap& image : {uniform(1, 1, 50, 60, 70), skyOverMeadow(2000, 1), skyOverMeadow(1, 1500),
                                skyOverMeadow(3, 900), screenshot(1400, 6)}) {
        const auto sizeText = std::to_string(image.width) + "x" + std::to_string(image.height);
        // The print may go either way at these sizes, but it must say which. The checks below are
        // firmer: aesthetics must refuse such images, while saliency, faces and labels must answer
        // them.
        EXPECT_TRUE(service().generateFeaturePrint(image).results || service().generateFeaturePrint(image).error) << sizeText;
        EXPECT_TRUE(service().calculateAestheticsScores(image).error) << sizeText;
        EXPECT_TRUE(service().generateAttentionSaliency(image).results) << sizeText;
        EXPECT_TRUE(service().detectFaceRectangles(image).results) << sizeText;
        EXPECT_TRUE(service().detectFaceCaptureQuality(image).results) << sizeText;
        EXPECT_TRUE(service().classifyImage(image).results) << sizeText;
    }
    // Too small to judge, but nothing breaks.
    auto aesthetics = service().calculateAestheticsScores(tiny);
    EXPECT_TRUE(aesthetics.error);
    EXPECT_TRUE(service().detectFaceRectangles(tiny).results);
    EXPECT_TRUE(service().generateAttentionSaliency(tiny).results);
    EXPECT_TRUE(service().classifyImage(tiny).results);
}

TEST(OpenCvVisionService, MissingDataFilesFailTheRequestsThatNeedThem)
{
    const std::string missing = (std::filesystem::temp_directory_path() / "pq-no-opencv-data").string();
    // Clears what an interrupted earlier run may have left, because the first half of the test
    // depends on the directory being absent.
    std::filesystem::remove_all(missing);
    // Construction has to succeed without the data files; the failure shows only when a request
    // needs them, and its message names the directory.
    const OpenCvVisionService bare(missing);
    const Bitmap photo = facePhoto();

    EXPECT_FALSE(bare.aestheticsAvailable());
    auto aesthetics = bare.calculateAestheticsScores(photo);
    ASSERT_TRUE(aesthetics.error);
    EXPECT_THAT(*aesthetics.error, HasSubstr(missing));
    EXPECT_FALSE(aesthetics.results);

    for (const auto& result : {bare.detectFaceRectangles(photo), bare.detectFaceCaptureQuality(photo)}) {
        ASSERT_TRUE(result.error);
        EXPECT_THAT(*result.error, HasSubstr(missing));
        EXPECT_FALSE(result.results);
    }
    EXPECT_TRUE(bare.classifyImage(photo).error);
    // Saliency and the print need no data files.
    EXPECT_TRUE(bare.generateAttentionSaliency(photo).results);
    EXPECT_TRUE(bare.generateFeaturePrint(photo).results);

    // A file that is there but unreadable fails the same way.
    std::filesystem::create_directories(std::filesystem::path(missing) / "lbpcascades");
    {
        // The inner block matters: the stream's destructor flushes and closes the file, so the bad
        // XML is on disk before the next service tries to load it.
        std::ofstream broken(std::filesystem::path(missing) / "lbpcascades/lbpcascade_frontalface.xml");
        broken << "<opencv_storage><cascade>nonsense";
    }
    // A new instance is used so that the result cannot depend on anything the first one kept from
    // its failed loads.
    const OpenCvVisionService broken(missing);
    auto faces = broken.detectFaceRectangles(photo);
    EXPECT_TRUE(faces.error);
    EXPECT_FALSE(faces.results);
    std::filesystem::remove_all(missing);
}

TEST(OpenCvVisionService, ThreadsShareTheServiceAndAgree)
{
    const Bitmap photo = facePhoto();
    const Bitmap sky = skyOverMeadow();
    struct Answer {
        std::vector<NormalizedRect> faces;
        float score = 0;
        std::vector<float> confidences;
    };
    auto analyse = [&](const Bitmap& image) {
        Answer a;
        // The result is held in a named variable because the loop walks a vector inside it;
        // looping straight over the temporary would leave a dangling reference before C++23.
        const auto faces = service().detectFaceRectangles(image);
        for (const auto& f : faces.results.value())
            a.faces.push_back(f.boundingBox);
        a.score = service().calculateAestheticsScores(image).results.value().front().overallScore;
        const auto labels = service().classifyImage(image);
        for (const auto& c : labels.results.value())
            a.confidences.push_back(c.confidence);
        return a;
    };
    // The reference answers are computed on the main thread before any worker starts, so the
    // workers only read them.
    const Answer photoAnswer = analyse(photo);
    const Answer skyAnswer = analyse(sky);
    std::vector<std::thread> threads;
    // Workers only count mismatches; the expectation is made once, on the main thread, after they
    // have been joined.
    std::atomic<int> disagreements{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 3; ++i) {
                // Thread 0 takes photo, sky, photo and thread 1 takes sky, photo, sky. Each thread
                // changes image at every step, and neighbouring threads work on different images.
                const bool usePhoto = (t + i) % 2 == 0;
                const Answer a = analyse(usePhoto ? photo : sky);
                const Answer& expected = usePhoto ? photoAnswer : skyAnswer;
                // Exact comparison is intended: the same image must give the same floats on
                // whichever thread it is analysed.
                if (a.faces != expected.faces || a.score != expected.score || a.confidences != expected.confidences)
                    ++disagreements;
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(disagreements.load(), 0);
}

// Everything the requests answer for one image, as the analyzer reads it.
struct Answers {
    float aesthetics = 0.0f;
    bool utility = false;
    std::vector<NormalizedRect> salient;
    std::vector<NormalizedRect> faces;
    std::vector<float> qualities;
    std::vector<float> labels; // in vocabulary order
};

// Needs an image that the requests it makes can answer: value() throws on a missing result, which
// ends the test with an exception instead of comparing defaults. The feature print is not
// collected.
Answers answersFor(const VisionService& s, const Bitmap& image)
{
    Answers a;
    const auto aesthetics = s.calculateAestheticsScores(image).results.value().front();
    a.aesthetics = aesthetics.overallScore;
    a.utility = aesthetics.isUtility;
    const auto saliency = s.generateAttentionSaliency(image);
    for (const auto& o : saliency.results.value().front().salientObjects.value())
        a.salient.push_back(o.boundingBox);
    const auto faces = s.detectFaceRectangles(image);
    for (const auto& f : faces.results.value())
        a.faces.push_back(f.boundingBox);
    const auto qualities = s.detectFaceCaptureQuality(image);
    for (const auto& f : qualities.results.value())
        a.qualities.push_back(f.faceCaptureQuality.value());
    const auto labels = s.classifyImage(image);
    for (const auto& c : labels.results.value())
        a.labels.push_back(c.confidence);
    return a;
}

void expectSameRects(const std::vector<NormalizedRect>& actual, const std::vector<NormalizedRect>& expected)
{
    // A fatal assertion leaves only this helper, so the caller goes on to its other comparisons.
    // It must come first, as the loop indexes both vectors by the size of one. Order counts: the
    // same boxes in another order do not match.
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
        // The recorded literals carry nine decimals, so 17/48 written as 0.354166667 is already
        // off by about 3e-10; 1e-8 absorbs that and still catches a real move of a box.
        EXPECT_NEAR(actual[i].x, expected[i].x, 1e-8) << i;
        EXPECT_NEAR(actual[i].y, expected[i].y, 1e-8) << i;
        EXPECT_NEAR(actual[i].width, expected[i].width, 1e-8) << i;
        EXPECT_NEAR(actual[i].height, expected[i].height, 1e-8) << i;
    }
}

void expectSameValues(const std::vector<float>& actual, const std::vector<float>& expected)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i)
        EXPECT_NEAR(actual[i], expected[i], 1e-5) << i;
}

TEST(OpenCvVisionService, AnswersForTheFixturesStayAsRecorded)
{
    // Recorded from this service. Stored records, stacks and keeper choices
    // rest on these values: work on the implementation must leave them be
    // (a little float noise aside). A deliberate change of an answer comes
    // with a new print revision, so that stored records are analysed again.
    const Bitmap portrait = facePhoto();
    // The nested braces fill Answers in member order: score, utility flag, salient boxes, face
    // boxes, qualities, labels. Reordering those members would shift the recorded values into the
    // wrong fields. In the first row the salient box with y = 0 touches the bottom edge of the
    // frame, not the top.
    const struct {
        const char* name;
        Bitmap image;
        Answers expected;
    } cases[] = {
        {"portrait", portrait,
         {-0.676714182f, false,
          {{0.1484375, 0, 0.21875, 0.354166667}, {0.3984375, 0.197916667, 0.140625, 0.0833333333}},
          {{0.329545455, 0.295454545, 0.335227273, 0.446969697}}, {1.0f}, {0.95f, 0, 0, 0, 0, 0}}},
        {"blurred portrait", blurred(portrait, 3),
         {-0.699999988f, false, {}, {{0.340909091, 0.303030303, 0.3125, 0.416666667}}, {0.588713706f},
          {0.85f, 0, 0, 0, 0, 0}}},
        {"dark portrait", exposed(portrait, 0.45),
         {-0.677057385f, false,
          {{0.1484375, 0, 0.21875, 0.354166667}, {0.390625, 0.197916667, 0.1484375, 0.0833333333}},
          {{0.335227273, 0.295454545, 0.329545455, 0.439393939}}, {0.808270097f}, {0.95f, 0, 0, 0, 0, 0}}},
        {"large portrait", resized(portrait, 1024, 1024 * portrait.height / portrait.width),
         {-0.305230439f, false,
          {{0.140625, 0, 0.2265625, 0.354166667}, {0.3984375, 0.1875, 0.1484375, 0.09375}},
          {{0.349609375, 0.333333333, 0.287109375, 0.3828125}}, {1.0f}, {0.95f, 0.0122406771f, 0, 0, 0, 0}}},
        {"sky over meadow", skyOverMeadow(),
         {-0.160094082f, false, {{0, 0.576470588, 1, 0.0352941176}}, {}, {}, {0, 0, 0, 0.95f, 0.95f, 0}}},
        {"night street", nightStreet(),
         {-0.318247885f, false, {{0.4453125, 0, 0.5546875, 0.0470588235}, {0, 0, 0.4375, 0.0470588235}}, {}, {},
          {0, 0, 0, 0, 0, 0.600000024f}}},
        {"screenshot", screenshot(),
         {-0.261092067f, true,
          {{0.4609375, 0.666666667, 0.2734375, 0.177083333}, {0.3046875, 0.666666667, 0.171875, 0.135416667},
           {0.546875, 0.5, 0.1796875, 0.104166667}},
          {}, {}, {0, 0.95f, 0.95f, 0, 0, 0}}},
        {"document", documentPhoto(), {-0.154043168f, true, {}, {}, {}, {0, 0.95f, 0, 0, 0, 0}}},
    };
    for (const auto& c : cases) {
        // Adds the case name to failures raised inside the helpers, which know only an index.
        SCOPED_TRACE(c.name);
        const Answers a = answersFor(service(), c.image);
        EXPECT_NEAR(a.aesthetics, c.expected.aesthetics, 1e-5);
        EXPECT_EQ(a.utility, c.expected.utility);
        expectSameRects(a.salient, c.expected.salient);
        expectSameRects(a.faces, c.expected.faces);
        expectSameValues(a.qualities, c.expected.qualities);
        expectSameValues(a.labels, c.expected.labels);
    }
}

TEST(OpenCvVisionService, AnImageIsMeasuredForWhatItHoldsNow)
{
    // What a thread remembers of its last image must never answer for
    // another: not for a bitmap overwritten in place with another photo,
    // nor for a copy of the last one at another address after it is gone.
    const Bitmap photo = resized(facePhoto(), 512, 384);
    // Both images are 512 x 384, or 589824 bytes of pixels, so one can later be copied over the
    // other without changing the dimensions or moving the buffer.
    const Bitmap page = screenshot(512, 384);
    // Each reference is taken on a thread of its own, so it neither uses nor alters what the main
    // thread remembers.
    const Answers photoAnswers = std::async(std::launch::async, [&] { return answersFor(service(), photo); }).get();
    const Answers pageAnswers = std::async(std::launch::async, [&] { return answersFor(service(), page); }).get();
    auto expectAnswers = [](const Answers& a, const Answers& expected) {
        EXPECT_EQ(a.aesthetics, expected.aesthetics);
        EXPECT_EQ(a.utility, expected.utility);
        expectSameRects(a.salient, expected.salient);
        expectSameRects(a.faces, expected.faces);
        EXPECT_EQ(a.qualities, expected.qualities);
        EXPECT_EQ(a.labels, expected.labels);
    };

    Bitmap reused = page;
    expectAnswers(answersFor(service(), reused), pageAnswers);
    // After this copy the address, width and height are the same as in the previous call and only
    // the pixels differ. A memory keyed on those three would return the page's answers here.
    std::copy(photo.rgb.begin(), photo.rgb.end(), reused.rgb.begin());
    expectAnswers(answersFor(service(), reused), photoAnswers);
    reused.rgb[0] ^= 1; // one pixel of difference is another image
    const Answers changed = answersFor(service(), reused);
    // Flipping the lowest bit of one channel may nudge the finer measurements, so only the labels
    // are required to stay the same.
    EXPECT_EQ(changed.labels, photoAnswers.labels);
    {
        const Bitmap gone = page;
        expectAnswers(answersFor(service(), gone), pageAnswers);
    }
    // The allocator may or may not hand this copy the block just freed; the answers must be the
    // page's in either case.
    const Bitmap copy = page;
    expectAnswers(answersFor(service(), copy), pageAnswers);
    // Confirms that the two images really are answered differently; otherwise a stale answer could
    // pass the checks above unnoticed.
    EXPECT_EQ(photoAnswers.utility, false);
    EXPECT_EQ(pageAnswers.utility, true);
}

TEST(OpenCvVisionService, ProcessServiceIsOneSharedInstance)
{
    EXPECT_EQ(openCvVisionService().get(), openCvVisionService().get());
    // Two null pointers would also compare equal, so the pointer is checked before it is used.
    ASSERT_TRUE(openCvVisionService());
    EXPECT_TRUE(openCvVisionService()->aestheticsAvailable());
}

} // namespace
} // namespace pq::vision
