/*
 * Checks how an analyzer fills an ImageInfo from the answers of a vision service, and what it
 * falls back on when an answer is missing. Most tests set the answers they need in a FakeVision,
 * run it through analyse(), then look at the resulting record and sometimes at the list of
 * requests made. The rule tested throughout is a merge: a usable new result replaces the stored
 * value, anything else leaves the existing record's value, or nothing where there was no record.
 * The last three tests run a default-constructed analyzer on actual bitmaps instead, so their
 * expectations are bounds and relations more than exact numbers.
 */
#include "kit/analyzer.h"

#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/vision/featureprint.h"
#include "platform/vision/support/analysisimages.h"

namespace pq::kit {
namespace {

using ::testing::ElementsAre;
using vision::AestheticsObservation;
using vision::Bitmap;
using vision::ClassificationObservation;
using vision::FaceObservation;
using vision::FeaturePrintObservation;
using vision::NormalizedRect;
using vision::RequestResult;
using vision::SaliencyObservation;

// A vision service that answers from tables and records what was asked.
class FakeVision : public vision::VisionService {
public:
    // The results start out as failures, so a test sets just the answers it is about and the rest
    // of the record takes the fallback path.
    RequestResult<FeaturePrintObservation> print = RequestResult<FeaturePrintObservation>::failure("no print");
    // Availability is separate from the scores: with false here the request must not be made, even
    // if scores holds a good result.
    bool aesthetics = true;
    RequestResult<AestheticsObservation> scores = RequestResult<AestheticsObservation>::failure("no aesthetics");
    RequestResult<SaliencyObservation> saliency = RequestResult<SaliencyObservation>::failure("no saliency");
    RequestResult<FaceObservation> faces = RequestResult<FaceObservation>::failure("no faces");
    RequestResult<FaceObservation> qualities = RequestResult<FaceObservation>::failure("no qualities");
    RequestResult<ClassificationObservation> labels = RequestResult<ClassificationObservation>::failure("no labels");
    // When true, a request throws instead of returning its table entry, which is a different
    // failure from a result that carries an error.
    bool throws = false;

    // Mutable because the service's methods are const. The names pile up over several analyses
    // with the same fake, so a test that checks a later run has to clear the list first.
    mutable std::vector<std::string> calls;

    RequestResult<FeaturePrintObservation> generateFeaturePrint(const Bitmap&) const override
    {
        return answer("print", print);
    }
    // Not recorded in calls: the list holds requests for work, not this question.
    bool aestheticsAvailable() const override { return aesthetics; }
    RequestResult<AestheticsObservation> calculateAestheticsScores(const Bitmap&) const override
    {
        return answer("aesthetics", scores);
    }
    RequestResult<SaliencyObservation> generateAttentionSaliency(const Bitmap&) const override
    {
        return answer("saliency", saliency);
    }
    RequestResult<FaceObservation> detectFaceRectangles(const Bitmap&) const override { return answer("faces", faces); }
    RequestResult<FaceObservation> detectFaceCaptureQuality(const Bitmap&) const override
    {
        return answer("quality", qualities);
    }
    RequestResult<ClassificationObservation> classifyImage(const Bitmap&) const override
    {
        return answer("classify", labels);
    }

private:
    template <class T>
    T answer(const char* name, const T& value) const
    {
        // Recorded before the throw, so a request that crashes still counts as asked.
        calls.push_back(name);
        if (throws)
            throw std::runtime_error("backend crashed");
        return value;
    }
};

// An empty list gives a request that succeeded but observed nothing, which the analyzer must tell
// apart from a usable answer just as it does a failure.
template <class T>
RequestResult<T> ok(std::vector<T> observations)
{
    return RequestResult<T>::success(std::move(observations));
}

NormalizedRect box(double x, double y, double w, double h) { return NormalizedRect{x, y, w, h}; }

const Bitmap& anyImage()
{
    // The fake ignores the pixels it is given, so one tiny shared picture is enough for the tests
    // that use it.
    static const Bitmap image = vision::test::uniform(8, 8, 1, 2, 3);
    return image;
}

ImageInfo analyse(const FakeVision& fake, const ImageInfo* existing = nullptr)
{
    // The fake lives on the caller's stack; the analyzer must not keep it.
    auto shared = std::shared_ptr<const vision::VisionService>(&fake, [](const vision::VisionService*) { });
    // The analyzer is a temporary that ends with this statement, and the pointer's deleter does
    // nothing, so the fake is neither freed nor referred to once the record is returned.
    return PelloquintarAnalyzer(shared).analyze(anyImage(), existing);
}

// A record whose values differ from an empty one's, so a value that was lost shows up in a
// comparison. Tests that need a gap clear that field themselves.
ImageInfo fullExisting()
{
    ImageInfo info;
    info.qualityScore = 0.7;
    info.faceRects = {Rect{0.1, 0.2, 0.3, 0.4}, Rect{0.5, 0.5, 0.2, 0.2}};
    info.isHidden = true;
    info.isFavorite = false;
    info.aestheticsScore = -0.25;
    info.isUtility = true;
    info.featurePrint = std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 7, 8};
    info.featurePrintRevision = 1;
    info.salientRect = Rect{0.25, 0.25, 0.5, 0.5};
    info.faceCaptureQuality = 0.4;
    info.sceneLabels = std::vector<std::string>{"old"};
    // Below the version the analyzer writes, so that the step from 1 to 2 can be seen.
    info.analysisVersion = 1;
    return info;
}

TEST(PelloquintarAnalyzer, NoExistingRecordAndNoResultsGiveTheEmptyRecordAtVersionTwo)
{
    FakeVision fake;
    const ImageInfo info = analyse(fake);
    EXPECT_EQ(info.qualityScore, 0.0);
    EXPECT_TRUE(info.faceRects.empty());
    EXPECT_FALSE(info.isHidden);
    EXPECT_FALSE(info.isFavorite);
    EXPECT_FALSE(info.aestheticsScore);
    EXPECT_FALSE(info.isUtility);
    EXPECT_FALSE(info.featurePrint);
    EXPECT_FALSE(info.featurePrintRevision);
    EXPECT_FALSE(info.salientRect);
    EXPECT_FALSE(info.faceCaptureQuality);
    EXPECT_FALSE(info.sceneLabels);
    // The version goes up even though no request gave anything: it says which analysis ran, not
    // that it found something.
    EXPECT_EQ(info.analysisVersion, 2);
    // The order is pinned as well as the set. A failed request does not stop those after it, and
    // "faces" appears because there is no record with rectangles to reuse.
    EXPECT_THAT(fake.calls, ElementsAre("print", "aesthetics", "saliency", "faces", "quality", "classify"));
}

TEST(PelloquintarAnalyzer, FailingRequestsKeepEveryExistingValue)
{
    // Failures of every kind: errors, empty results, a throwing backend.
    std::vector<std::function<void(FakeVision&)>> failures = {
        [](FakeVision&) { },
        [](FakeVision& f) {
            // These requests succeed but bring nothing to store. The faces answer is left out
            // because the existing record has rectangles, so that request is not made.
            f.print = ok<FeaturePrintObservation>({});
            f.scores = ok<AestheticsObservation>({});
            f.saliency = ok<SaliencyObservation>({});
            // A face was found here, but without a quality, so there is still no new value and the
            // stored 0.4 has to stay.
            f.qualities = ok<FaceObservation>({FaceObservation{box(0, 0, 0.1, 0.1), std::nullopt}});
            f.labels = ok<ClassificationObservation>({});
        },
        [](FakeVision& f) { f.throws = true; },
    };
    for (std::size_t i = 0; i < failures.size(); ++i) {
        FakeVision fake;
        failures[i](fake);
        const ImageInfo existing = fullExisting();
        const ImageInfo info = analyse(fake, &existing);
        ImageInfo expected = existing;
        expected.analysisVersion = 2;
        // Comparing the stored form covers the fields in one go, with the version as the one
        // permitted difference.
        EXPECT_EQ(info.toJson(), expected.toJson()) << "case " << i;
    }
}

TEST(PelloquintarAnalyzer, UserDecisionsAndQualityScoreAlwaysComeFromTheExistingRecord)
{
    FakeVision fake;
    // Two requests succeed here, so the run really does update the record; the user's flags and
    // the quality score must come through that unchanged.
    fake.print = ok<FeaturePrintObservation>({{{0, 0, 128, 63}, 1001}});
    fake.scores = ok<AestheticsObservation>({{0.5f, false}});
    ImageInfo existing;
    existing.isHidden = true;
    existing.isFavorite = false;
    existing.qualityScore = 0.42;
    const ImageInfo info = analyse(fake, &existing);
    EXPECT_TRUE(info.isHidden);
    EXPECT_EQ(info.isFavorite, false);
    // The fresh aesthetics score of 0.5 must not leak into this separate score.
    EXPECT_EQ(info.qualityScore, 0.42);
    EXPECT_EQ(info.analysisVersion, 2);
}

TEST(PelloquintarAnalyzer, ExistingFaceRectanglesAreKeptWithoutAskingButQualityIsMeasured)
{
    FakeVision fake;
    // A decoy: if the analyzer asked for faces in spite of the stored ones, this rectangle would
    // turn up in the record.
    fake.faces = ok<FaceObservation>({FaceObservation{box(0.9, 0.9, 0.05, 0.05), std::nullopt}});
    fake.qualities = ok<FaceObservation>({FaceObservation{box(0.1, 0.2, 0.3, 0.4), 0.8f}});
    const ImageInfo existing = fullExisting();
    const ImageInfo info = analyse(fake, &existing);
    EXPECT_EQ(info.faceRects, existing.faceRects);
    // The service measures in float and the record holds a double. 0.8f widened is not the double
    // 0.8, so the expectation has to be widened in the same way.
    EXPECT_EQ(info.faceCaptureQuality, static_cast<double>(0.8f));
    EXPECT_THAT(fake.calls, ElementsAre("print", "aesthetics", "saliency", "quality", "classify"));
}

// An empty list counts as having no rectangles, so a photo in which no face was found is asked
// about again on its next analysis.
TEST(PelloquintarAnalyzer, FaceRectanglesAreAskedForWhenTheRecordHasNone)
{
    struct Case {
        const char* name;
        bool withExisting;
        RequestResult<FaceObservation> faces;
        std::optional<std::vector<Rect>> expected; // nothing: the existing value stays
    };
    const std::vector<Case> cases = {
        {"no faces found, empty existing list", true, ok<FaceObservation>({}), std::vector<Rect>{}},
        {"no faces found, no record", false, ok<FaceObservation>({}), std::vector<Rect>{}},
        {"two faces in result order", true,
         ok<FaceObservation>({FaceObservation{box(0.6, 0.1, 0.2, 0.2), std::nullopt},
                              FaceObservation{box(0.1, 0.5, 0.1, 0.1), 0.3f}}),
         std::vector<Rect>{Rect{0.6, 0.1, 0.2, 0.2}, Rect{0.1, 0.5, 0.1, 0.1}}},
        {"request failed", true, RequestResult<FaceObservation>::failure("busy"), std::nullopt},
    };
    for (const Case& c : cases) {
        FakeVision fake;
        fake.faces = c.faces;
        ImageInfo existing = fullExisting();
        // Clearing the list is what triggers the request. It also means that "the existing value
        // stays" comes down to an empty list in the failed case.
        existing.faceRects.clear();
        const ImageInfo info = analyse(fake, c.withExisting ? &existing : nullptr);
        EXPECT_EQ(info.faceRects, c.expected.value_or(std::vector<Rect>{})) << c.name;
        EXPECT_THAT(fake.calls, ::testing::Contains("faces")) << c.name;
    }
}

TEST(PelloquintarAnalyzer, SceneLabelsKeepAtMostThreeAtConfidencePointThreeOrMore)
{
    // The nearest float under 0.3f, so the cut is tested without any tolerance.
    const float justBelow = std::nextafter(0.3f, 0.0f);
    struct Case {
        const char* name;
        std::vector<ClassificationObservation> labels;
        bool withExisting;
        std::optional<std::vector<std::string>> expected;
    };
    // In the first case the order by confidence is a 0.9, e 0.8, b 0.31, c 0.3, d 0.29. The cut
    // removes d, and the limit of three then removes c although it passes the cut. In the tie case
    // q leads with 0.7, then p and r keep their places and s is the fourth. A NaN compares false
    // with 0.3, so it must be dropped, and it could not be sorted reliably either.
    const std::vector<Case> cases = {
        {"most confident first, the one at 0.3 is fourth and cut",
         {{"a", 0.9f}, {"b", 0.31f}, {"c", 0.3f}, {"d", 0.29f}, {"e", 0.8f}},
         false,
         std::vector<std::string>{"a", "e", "b"}},
        {"0.3 exactly is kept", {{"x", 0.3f}, {"y", justBelow}}, false, std::vector<std::string>{"x"}},
        {"ties keep result order", {{"p", 0.5f}, {"q", 0.7f}, {"r", 0.5f}, {"s", 0.5f}}, false,
         std::vector<std::string>{"q", "p", "r"}},
        {"only below 0.3, no record", {{"a", 0.29f}, {"b", justBelow}}, false, std::nullopt},
        {"only below 0.3, existing labels stay", {{"a", 0.1f}}, true, std::vector<std::string>{"old"}},
        {"not a number is below the cut", {{"n", std::numeric_limits<float>::quiet_NaN()}, {"k", 0.4f}}, false,
         std::vector<std::string>{"k"}},
        {"new labels replace existing ones", {{"sky", 0.6f}}, true, std::vector<std::string>{"sky"}},
    };
    for (const Case& c : cases) {
        FakeVision fake;
        fake.labels = ok<ClassificationObservation>(c.labels);
        const ImageInfo existing = fullExisting();
        const ImageInfo info = analyse(fake, c.withExisting ? &existing : nullptr);
        // Compares optionals, so a result with no label above the cut must leave the field unset,
        // not hold an empty list.
        EXPECT_EQ(info.sceneLabels, c.expected) << c.name;
    }
}

TEST(PelloquintarAnalyzer, SalientRectangleIsTheUnionOfAllSalientObjects)
{
    struct Case {
        const char* name;
        RequestResult<SaliencyObservation> saliency;
        std::optional<Rect> expected; // nothing: the existing rectangle stays
    };
    using Objects = std::vector<vision::RectangleObservation>;
    // For the three objects the left edge is min(0.1, 0.5, 0.3) = 0.1 and the lower edge min(0.1,
    // 0.6, 0.05) = 0.05. The far edges are max(0.3, 0.6, 0.4) = 0.6 and max(0.3, 0.9, 0.15) = 0.9,
    // which gives a width of 0.5 and a height of 0.85. The second observation spans the whole
    // image and would make the union 1 by 1, so it shows that just the first observation is read.
    const std::vector<Case> cases = {
        {"three objects",
         ok<SaliencyObservation>({SaliencyObservation{Objects{{box(0.1, 0.1, 0.2, 0.2)}, {box(0.5, 0.6, 0.1, 0.3)},
                                                              {box(0.3, 0.05, 0.1, 0.1)}}},
                                  SaliencyObservation{Objects{{box(0.0, 0.0, 1.0, 1.0)}}}}),
         Rect{0.1, 0.05, 0.5, 0.85}},
        {"one object", ok<SaliencyObservation>({SaliencyObservation{Objects{{box(0.2, 0.3, 0.4, 0.5)}}}}),
         Rect{0.2, 0.3, 0.4, 0.5}},
        {"no salient object", ok<SaliencyObservation>({SaliencyObservation{Objects{}}}), std::nullopt},
        {"objects absent", ok<SaliencyObservation>({SaliencyObservation{std::nullopt}}), std::nullopt},
        {"no observation", ok<SaliencyObservation>({}), std::nullopt},
    };
    for (const Case& c : cases) {
        FakeVision fake;
        fake.saliency = c.saliency;
        const ImageInfo existing = fullExisting();
        const ImageInfo info = analyse(fake, &existing);
        // Has to stop the test, since the lines below dereference the rectangle.
        ASSERT_TRUE(info.salientRect) << c.name;
        const Rect expected = c.expected.value_or(*existing.salientRect);
        // A tolerance is needed because the union adds and subtracts doubles, and 0.6 - 0.1 need
        // not come out as exactly 0.5.
        EXPECT_NEAR(info.salientRect->x, expected.x, 1e-12) << c.name;
        EXPECT_NEAR(info.salientRect->y, expected.y, 1e-12) << c.name;
        EXPECT_NEAR(info.salientRect->width, expected.width, 1e-12) << c.name;
        EXPECT_NEAR(info.salientRect->height, expected.height, 1e-12) << c.name;
    }
}

TEST(PelloquintarAnalyzer, FaceCaptureQualityIsTheBestOfTheFacesThatHaveOne)
{
    FakeVision fake;
    fake.qualities = ok<FaceObservation>({FaceObservation{box(0, 0, 0.1, 0.1), 0.2f},
                                          FaceObservation{box(0.2, 0, 0.1, 0.1), 0.7f},
                                          FaceObservation{box(0.4, 0, 0.1, 0.1), std::nullopt}});
    // The faces request still fails in this fake, so the quality does not depend on rectangles
    // having been found.
    EXPECT_EQ(analyse(fake).faceCaptureQuality, static_cast<double>(0.7f));

    fake.qualities = ok<FaceObservation>({FaceObservation{box(0, 0, 0.1, 0.1), std::nullopt}});
    const ImageInfo existing = fullExisting();
    // With no measured face there is no best value: the stored 0.4 stays, and without a record the
    // field is unset.
    EXPECT_EQ(analyse(fake, &existing).faceCaptureQuality, 0.4);
    EXPECT_FALSE(analyse(fake).faceCaptureQuality);
}

TEST(PelloquintarAnalyzer, AestheticsOnlyWhereAvailableAndWidenedFromFloat)
{
    FakeVision fake;
    // The second observation has the higher score, so taking the best instead of the first would
    // give 0.9 and fail.
    fake.scores = ok<AestheticsObservation>({{0.1f, true}, {0.9f, false}});
    const ImageInfo existing = fullExisting();

    ImageInfo info = analyse(fake, &existing);
    EXPECT_EQ(info.aestheticsScore, static_cast<double>(0.1f));
    EXPECT_EQ(info.isUtility, true);

    fake.aesthetics = false;
    // Drops the "aesthetics" entry of the first run, which would otherwise spoil the check below.
    fake.calls.clear();
    info = analyse(fake, &existing);
    EXPECT_EQ(info.aestheticsScore, -0.25);
    EXPECT_EQ(info.isUtility, true);
    EXPECT_THAT(fake.calls, ::testing::Not(::testing::Contains("aesthetics")));
    EXPECT_FALSE(analyse(fake).aestheticsScore);
    EXPECT_FALSE(analyse(fake).isUtility);

    // A score that could never be stored is no score.
    fake.aesthetics = true;
    fake.scores = ok<AestheticsObservation>({{std::numeric_limits<float>::quiet_NaN(), false}});
    info = analyse(fake, &existing);
    EXPECT_EQ(info.aestheticsScore, -0.25);
    // The NaN observation says false, so true here shows that the whole observation was rejected
    // and not just its score.
    EXPECT_EQ(info.isUtility, true);
    EXPECT_NO_THROW(info.toJson());
}

TEST(PelloquintarAnalyzer, PrintAndRevisionAreReplacedTogether)
{
    const ImageInfo existing = fullExisting();
    FakeVision fake;
    // No new print: both the bytes and their revision come from the record.
    EXPECT_EQ(analyse(fake, &existing).featurePrint, existing.featurePrint);
    EXPECT_EQ(analyse(fake, &existing).featurePrintRevision, 1);

    const std::vector<std::uint8_t> bytes{0, 0, 128, 63, 0, 0, 0, 64};
    // Again the first observation counts. Its bytes and revision must arrive as a pair, since a
    // new print under the old revision would be labelled as something it is not.
    fake.print = ok<FeaturePrintObservation>({{bytes, 1001}, {{9, 9, 9, 9}, 7}});
    const ImageInfo info = analyse(fake, &existing);
    EXPECT_EQ(info.featurePrint, bytes);
    EXPECT_EQ(info.featurePrintRevision, 1001);
}

TEST(PelloquintarAnalyzer, ResultsAreReadEvenWhenTheRequestAlsoReportedAnError)
{
    FakeVision fake;
    // Holds observations and an error at once. The analyzer has to judge by the observations, or a
    // partial failure would throw away usable labels.
    fake.labels = RequestResult<ClassificationObservation>{std::vector<ClassificationObservation>{{"sky", 0.5f}},
                                                           std::string("partial failure")};
    EXPECT_EQ(analyse(fake).sceneLabels, (std::vector<std::string>{"sky"}));
}

TEST(PelloquintarAnalyzer, ResultRoundTripsThroughTheStoredForm)
{
    FakeVision fake;
    // The fractions used below, such as 0.25 and 0.125, are exact in binary, so widening from
    // float leaves their text short; 0.1f would print with a long tail of digits.
    fake.print = ok<FeaturePrintObservation>({{{0, 0, 128, 63}, 1001}});
    fake.scores = ok<AestheticsObservation>({{0.25f, false}});
    fake.saliency = ok<SaliencyObservation>({SaliencyObservation{std::vector<vision::RectangleObservation>{{box(0.25, 0.5, 0.25, 0.25)}}}});
    fake.faces = ok<FaceObservation>({FaceObservation{box(0.5, 0.5, 0.125, 0.25), std::nullopt}});
    fake.qualities = ok<FaceObservation>({FaceObservation{box(0.5, 0.5, 0.125, 0.25), 0.5f}});
    fake.labels = ok<ClassificationObservation>({{"people", 0.75f}});
    const ImageInfo info = analyse(fake);
    EXPECT_EQ(ImageInfo::fromJson(info.toJson()).toJson(), info.toJson());
    // Pins the stored text itself, because a round trip alone would also pass if both directions
    // changed together. Keys come out in alphabetical order, a rectangle is written as [[x, y],
    // [width, height]], and is_favorite is absent because no decision was recorded.
    EXPECT_EQ(info.toJson().dump(),
              R"({"aesthetics_score":0.25,"analysis_version":2,"face_capture_quality":0.5,"face_rects":[[[0.5,0.5],[0.125,0.25]]],)"
              R"("feature_print":"AACAPw==","feature_print_revision":1001,"is_hidden":false,"is_utility":false,)"
              R"("quality_score":0.0,"salient_rect":[[0.25,0.5],[0.25,0.25]],"scene_labels":["people"]})");
}

// The OpenCV service on real pictures.

TEST(PelloquintarAnalyzerOnOpenCv, PortraitGetsItsFaceScoresAndLabels)
{
    const Bitmap photo = vision::test::facePhoto();
    // Without a service argument the analyzer brings its own, and the null record means that faces
    // are detected afresh.
    const ImageInfo info = PelloquintarAnalyzer().analyze(photo, nullptr);
    EXPECT_EQ(info.analysisVersion, 2);
    // Must stop the test on failure, because the next check indexes the first face.
    ASSERT_EQ(info.faceRects.size(), 1u);
    // Lower-left origin: the face is in the upper half.
    EXPECT_GT(info.faceRects[0].y + info.faceRects[0].height / 2, 0.5);
    ASSERT_TRUE(info.faceCaptureQuality);
    EXPECT_GT(*info.faceCaptureQuality, 0.5);
    ASSERT_TRUE(info.aestheticsScore);
    EXPECT_GE(*info.aestheticsScore, -1.0);
    EXPECT_LE(*info.aestheticsScore, 1.0);
    EXPECT_EQ(info.isUtility, false);
    EXPECT_TRUE(info.salientRect);
    ASSERT_TRUE(info.sceneLabels);
    EXPECT_EQ(info.sceneLabels->front(), "people");
    ASSERT_TRUE(info.featurePrint);
    EXPECT_FALSE(info.featurePrint->empty());
    EXPECT_EQ(info.featurePrint->size() % 4, 0u);
    EXPECT_EQ(info.featurePrintRevision, vision::kFeaturePrintRevision);
    // The stored print is the descriptor itself: at distance 0 from a fresh one.
    ImageInfo fresh;
    const auto components = vision::computeFeaturePrint(photo);
    ASSERT_TRUE(components);
    // Packs a separately computed descriptor into a second record, so the two can be compared by
    // the record's own distance function. A distance of exactly 0 also needs the computation to be
    // repeatable for the same picture.
    fresh.featurePrint = packFeaturePrint(components->data(), components->size());
    fresh.featurePrintRevision = vision::kFeaturePrintRevision;
    EXPECT_EQ(ImageInfo::featurePrintDistance(&info, &fresh), 0.0);
    EXPECT_NO_THROW(info.toJson());

    // A second run upgrading the first keeps its faces and measures again.
    ImageInfo rated = info;
    // The copy carries the detected faces, so the second run reuses them, while the quality is
    // measured again and must come out identical.
    rated.isFavorite = true;
    const ImageInfo again = PelloquintarAnalyzer().analyze(photo, &rated);
    EXPECT_EQ(again.faceRects, info.faceRects);
    EXPECT_EQ(again.isFavorite, true);
    EXPECT_EQ(again.faceCaptureQuality, info.faceCaptureQuality);
}

TEST(PelloquintarAnalyzerOnOpenCv, UniformImageHasNoFacesNoPrintNoSalientRegionNoLabels)
{
    // A flat grey picture gives the detectors nothing to find, yet it still gets an aesthetics
    // score, and a negative one.
    const ImageInfo info = PelloquintarAnalyzer().analyze(vision::test::uniform(160, 120, 128, 128, 128), nullptr);
    EXPECT_EQ(info.analysisVersion, 2);
    EXPECT_TRUE(info.faceRects.empty());
    EXPECT_FALSE(info.faceCaptureQuality);
    EXPECT_FALSE(info.featurePrint);
    EXPECT_FALSE(info.featurePrintRevision);
    EXPECT_FALSE(info.salientRect);
    EXPECT_FALSE(info.sceneLabels);
    ASSERT_TRUE(info.aestheticsScore);
    EXPECT_LT(*info.aestheticsScore, 0.0);
}

TEST(PelloquintarAnalyzerOnOpenCv, EmptyImageYieldsTheExistingRecordAtVersionTwo)
{
    ImageInfo existing = fullExisting();
    const ImageInfo info = PelloquintarAnalyzer().analyze(Bitmap{}, &existing);
    // Raised after the analysis, so the record passed in was still at version 1 and the 2 in the
    // result is the analyzer's own doing.
    existing.analysisVersion = 2;
    EXPECT_EQ(info.toJson(), existing.toJson());
}

} // namespace
} // namespace pq::kit
