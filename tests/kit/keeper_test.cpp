/*
 * Runs tables of example photo groups through AssetCulling, checking which photo is kept and which
 * ones become the covers of a stack. A Photo row is split in two: make turns most of it into an
 * asset, while marksOf collects the favourite and hidden flags by uri. Both halves must come from
 * the same rows, since the marks find their photos only through the uri. The parameterised tests
 * compare the returned uris with the row's expectation and also check that the picks are the very
 * objects passed in.
 */
#include <limits>

#include <gtest/gtest.h>

#include "kit/assetculling.h"
#include "kit/support/assets.h"

using namespace pq::kit;

namespace {

// One candidate; a record is made only when one of its fields is set. The
// favourite and hidden flags are the review's marks, handed beside.
struct Photo {
    std::string uri;
    // Becomes the creation date. Rows that leave it out share date 0 and so tie on age.
    double t = 0;
    // Only true becomes a mark; false and unset give the same marks.
    std::optional<bool> favorite = {};
    std::optional<double> aesthetics = {};
    std::optional<double> faceQuality = {};
    std::optional<double> quality = {};
    bool prefersAsKeeper = false;
    bool sourceFavorite = false;
    bool panorama = false;
    std::optional<PixelSize> size = {};
    bool hidden = false;
};

AssetRef make(const Photo& p)
{
    PlainAsset::Fields f;
    f.uri = p.uri;
    f.creationDate = Date{p.t};
    // Without any of the three scores the asset carries no record at all, so rows that give only a
    // uri and a date also cover photos lacking an ImageInfo.
    if (p.aesthetics || p.faceQuality || p.quality) {
        auto info = std::make_shared<ImageInfo>();
        info->aestheticsScore = p.aesthetics;
        info->faceCaptureQuality = p.faceQuality;
        // The record's quality score is not optional, so a row that sets only aesthetics gets
        // quality 0.0, the same as an explicit zero.
        info->qualityScore = p.quality.value_or(0.0);
        f.imageInfo = info;
    }
    f.prefersAsKeeper = p.prefersAsKeeper;
    f.isSourceFavorite = p.sourceFavorite;
    f.isPanorama = p.panorama;
    f.pixelSize = p.size;
    return PlainAsset::make(std::move(f));
}

AssetList makeAll(const std::vector<Photo>& photos)
{
    return test::assetsOf(photos, make);
}

PhotoMarks marksOf(const std::vector<Photo>& photos)
{
    PhotoMarks marks;
    for (const Photo& p : photos) {
        if (p.hidden)
            marks.hidden.insert(p.uri);
        // Comparing with true matters: testing the optional alone would ask whether it is set, and
        // a declined favourite would be marked as one.
        if (p.favorite == true)
            marks.favorite.insert(p.uri);
    }
    return marks;
}

// Every ordered comparison with NaN is false, so a plain less-than ranking would give answers that
// depend on input order.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct Case {
    const char* name;
    std::vector<Photo> photos;
    // Empty when no pick is expected; keeper rows name at most one uri.
    std::vector<std::string> expected; // uris, in the order returned
};

// GoogleTest accepts only letters, digits and underscores in parameter names and needs them unique
// within a table, so two case names must differ in more than punctuation.
std::string caseName(const testing::TestParamInfo<Case>& info)
{
    std::string name = info.param.name;
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return name;
}

// The rows fix this order: marked favourite, keeper preference, source favourite, then scores.
// Favourites are separated by aesthetics, face quality, quality score, later date and smaller uri.
// Keeper preferences go by date alone: p2 at date 5 wins with 0.1 over p1 with 0.9. Unmarked
// photos go by aesthetics, then a quality score above 0, then date. In "newest when nothing
// ranks", a and c share date 1 and c wins, unlike the smaller-uri rule among favourites.
const Case keeperCases[] = {
    {"empty list", {}, {}},
    {"user favourite beats a better score", {{.uri = "fav", .favorite = true, .aesthetics = 0.2}, {.uri = "pretty", .t = 1, .aesthetics = 0.9}}, {"fav"}},
    {"best aesthetics among favourites",
     {{.uri = "a", .favorite = true, .aesthetics = 0.5}, {.uri = "b", .t = 1, .favorite = true, .aesthetics = 0.3}},
     {"a"}},
    {"absent aesthetics ranks lowest",
     {{.uri = "a", .t = 1, .favorite = true, .faceQuality = 0.9}, {.uri = "b", .favorite = true, .aesthetics = -5}},
     {"b"}},
    {"then face capture quality",
     {{.uri = "a", .favorite = true, .aesthetics = 0.5, .faceQuality = 0.8},
      {.uri = "b", .t = 1, .favorite = true, .aesthetics = 0.5, .faceQuality = 0.4}},
     {"a"}},
    {"then quality score",
     {{.uri = "a", .favorite = true, .aesthetics = 0.5, .faceQuality = 0.4, .quality = 0.9},
      {.uri = "b", .t = 1, .favorite = true, .aesthetics = 0.5, .faceQuality = 0.4, .quality = 0.1}},
     {"a"}},
    {"then the later photo",
     {{.uri = "b", .t = 1, .favorite = true, .aesthetics = 0.5}, {.uri = "a", .t = 2, .favorite = true, .aesthetics = 0.5}},
     {"a"}},
    {"then the smaller uri",
     {{.uri = "b", .favorite = true, .aesthetics = 0.5}, {.uri = "a", .favorite = true, .aesthetics = 0.5}},
     {"a"}},
    {"user favourite beats the keeper preference and the source favourite",
     {{.uri = "fav", .favorite = true}, {.uri = "pref", .t = 1, .prefersAsKeeper = true},
      {.uri = "src", .t = 2, .sourceFavorite = true}},
     {"fav"}},
    {"keeper preference beats the source favourite and scores",
     {{.uri = "pref", .prefersAsKeeper = true}, {.uri = "src", .t = 1, .sourceFavorite = true},
      {.uri = "pretty", .t = 2, .aesthetics = 0.9}},
     {"pref"}},
    {"source favourite beats scores",
     {{.uri = "src", .sourceFavorite = true}, {.uri = "pretty", .t = 1, .aesthetics = 0.9}},
     {"src"}},
    {"newest of several keeper preferences",
     {{.uri = "p2", .t = 5, .aesthetics = 0.1, .prefersAsKeeper = true},
      {.uri = "p1", .t = 1, .aesthetics = 0.9, .prefersAsKeeper = true}},
     {"p2"}},
    {"a declined favourite is no favourite",
     {{.uri = "declined", .favorite = false, .aesthetics = 0.9}, {.uri = "b", .t = 1, .aesthetics = 0.1}},
     {"declined"}},
    {"aesthetics before quality score",
     {{.uri = "a", .aesthetics = 0.1}, {.uri = "b", .t = 1, .quality = 0.9}},
     {"a"}},
    {"quality score above 0 when nobody has aesthetics",
     {{.uri = "a", .quality = 0.5}, {.uri = "b", .t = 1, .quality = 0.0}, {.uri = "c", .t = 2}},
     {"a"}},
    {"newest when nothing ranks", {{.uri = "a", .t = 1}, {.uri = "c", .t = 1}, {.uri = "b", .t = 0}}, {"c"}},
    // A score that is not a number must not beat every real score (nor make
    // the pick depend on which photo came first).
    {"aesthetics that is not a number ranks lowest",
     {{.uri = "nan", .aesthetics = kNaN}, {.uri = "b", .t = 1, .aesthetics = 0.2}},
     {"b"}},
    {"aesthetics that is not a number ranks lowest, later photo",
     {{.uri = "b", .aesthetics = 0.2}, {.uri = "nan", .t = 1, .aesthetics = kNaN}},
     {"b"}},
    {"face capture quality that is not a number ranks lowest",
     {{.uri = "nan", .favorite = true, .aesthetics = 0.5, .faceQuality = kNaN},
      {.uri = "b", .t = 1, .favorite = true, .aesthetics = 0.5, .faceQuality = 0.1}},
     {"b"}},
    {"quality score that is not a number ranks lowest",
     {{.uri = "nan", .favorite = true, .quality = kNaN}, {.uri = "b", .t = 1, .favorite = true, .quality = -1}},
     {"b"}},
};

// A cover is the best visible photo plus the best wide one, returned in date order, or a single
// photo when both are the same. Wide means flagged as a panorama or wider than 2.2 times the
// height: 2200 by 1000 is exactly 2.2 and fails, 2201 by 1000 passes. Hidden photos count only
// when the whole stack is hidden.
const Case coverCases[] = {
    {"empty stack", {}, {}},
    {"a single hidden photo", {{.uri = "a", .hidden = true}}, {"a"}},
    {"one keeper", {{.uri = "a", .aesthetics = 0.2}, {.uri = "b", .t = 1, .aesthetics = 0.7}}, {"b"}},
    {"a panorama beside the best photo, in date order",
     {{.uri = "pano", .aesthetics = 0.1, .panorama = true}, {.uri = "a", .t = 1, .aesthetics = 0.3},
      {.uri = "best", .t = 2, .aesthetics = 0.9}, {.uri = "c", .t = 3, .aesthetics = 0.5}},
     {"pano", "best"}},
    {"a panorama that is the best stands alone",
     {{.uri = "pano", .aesthetics = 0.9, .panorama = true}, {.uri = "a", .t = 1, .aesthetics = 0.3}},
     {"pano"}},
    {"best of several wide pictures",
     {{.uri = "w1", .aesthetics = 0.2, .size = PixelSize{3000, 1000}},
      {.uri = "w2", .t = 1, .aesthetics = 0.3, .size = PixelSize{3000, 1000}},
      {.uri = "best", .t = 2, .aesthetics = 0.9}},
     {"w2", "best"}},
    {"width exactly 2.2 times the height is not wide",
     {{.uri = "w", .aesthetics = 0.1, .size = PixelSize{2200, 1000}}, {.uri = "best", .t = 1, .aesthetics = 0.9}},
     {"best"}},
    {"slightly wider is",
     {{.uri = "w", .aesthetics = 0.1, .size = PixelSize{2201, 1000}}, {.uri = "best", .t = 1, .aesthetics = 0.9}},
     {"w", "best"}},
    {"hidden photos are passed over",
     {{.uri = "fav", .favorite = true, .hidden = true}, {.uri = "b", .t = 1, .aesthetics = 0.1},
      {.uri = "c", .t = 2, .aesthetics = 0.2}},
     {"c"}},
    {"a hidden wide picture is passed over",
     {{.uri = "pano", .panorama = true, .hidden = true}, {.uri = "b", .t = 1}},
     {"b"}},
    {"all hidden: chosen from all",
     {{.uri = "a", .aesthetics = 0.9, .hidden = true}, {.uri = "b", .t = 1, .aesthetics = 0.1, .hidden = true}},
     {"a"}},
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

// Separate fixtures let each table be bound to its own test.
class PickKeeper : public testing::TestWithParam<Case> {};
class CoverPicks : public testing::TestWithParam<Case> {};

} // namespace

TEST_P(PickKeeper, Ladder)
{
    const auto assets = makeAll(GetParam().photos);
    const AssetRef pick = AssetCulling::pickKeeper(assets, marksOf(GetParam().photos));
    // Turns a null pick into an empty list, so the row without photos is compared like the others.
    EXPECT_EQ(pick ? std::vector<std::string>{pick->uri()} : std::vector<std::string>{}, GetParam().expected);
    // The pick is one of the given objects.
    if (pick) {
        // Looks for the same object, so a new asset with an equal uri would not pass.
        EXPECT_NE(std::find(assets.begin(), assets.end(), pick), assets.end());
    }
}

// Runs Ladder once per row, listed under names such as Examples/PickKeeper.Ladder/empty_list.
INSTANTIATE_TEST_SUITE_P(Examples, PickKeeper, testing::ValuesIn(keeperCases), caseName);

TEST_P(CoverPicks, Keepers)
{
    const auto assets = makeAll(GetParam().photos);
    const AssetList picks = AssetCulling::coverPicks(assets, marksOf(GetParam().photos));
    // The order counts here: "pano" before "best" follows their dates, not their scores.
    EXPECT_EQ(test::uris(picks), GetParam().expected);
    for (const auto& p : picks)
        EXPECT_NE(std::find(assets.begin(), assets.end(), p), assets.end());
}

INSTANTIATE_TEST_SUITE_P(Examples, CoverPicks, testing::ValuesIn(coverCases), caseName);

TEST(CoverPicks, TellsAssetsApartByIdentity)
{
    // The wide keeper has the first keeper's uri and date but is another
    // object: both are recommended.
    const AssetList members = {make({.uri = "x", .aesthetics = 0.9}), make({.uri = "x", .aesthetics = 0.1, .panorama = true})};
    // The first member leads with 0.9 and the second is the only wide one. Matching by uri would
    // take the second for the photo already chosen and return one pick.
    const AssetList picks = AssetCulling::coverPicks(members);
    // Has to stop the test on failure, because the next line indexes both picks.
    ASSERT_EQ(picks.size(), 2u);
    EXPECT_NE(picks[0], picks[1]);
}
