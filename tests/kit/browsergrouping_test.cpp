/*
 * Checks how photos are sorted into titled groups along one axis, such as day, country or camera,
 * and that the same photo gets the same key whether it is bucketed alone or as part of a list.
 * Tests build small in-memory assets, run them through a bucket or partition call, and compare
 * ids, titles, members and order. Time zone and locale are process-wide state that date keys and
 * titles depend on, so the fixture saves them, sets a known pair before each test and puts them
 * back afterwards. The table of axes is shared state too: one test extends it for the length of a
 * block and then checks that the extra row is gone.
 */
#include <atomic>
#include <clocale>
#include <map>
#include <memory>
#include <set>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <unicode/locid.h>
#include <unicode/timezone.h>

#include "kit/browsergrouping.h"
#include "kit/calendar.h"
#include "kit/support/assets.h"
#include "kit/support/weekdaychoice.h"
#include "platform/core/ownthread.h"

using namespace pq::kit;

namespace {

using Axis = BrowserRegroupAxis;

// 2024-03-05T12:00:00Z
constexpr double kMarch5Noon = 1709640000;
// Seconds in a day. In UTC there are no clock changes, so adding this to a noon moves exactly one
// calendar day and stays at noon.
constexpr double kDay = 86400;

// Optional place facts for a test photo. The member order matters because the tests fill it with
// positional braces and leave off the tail: {at(1, 1), "Paris"} sets the position and city and
// keeps the country empty and the screenshot flag false.
struct Place {
    std::optional<GeoLocation> location = std::nullopt;
    std::optional<std::string> city = std::nullopt;
    std::optional<std::string> country = std::nullopt;
    bool screenshot = false;
};

// Builds an asset from the few facts grouping looks at. The place and the camera are taken by
// value, so their strings can be moved into the fields without touching the caller's table rows.
std::shared_ptr<PlainAsset> photo(const std::string& uri, double seconds, Place place = {},
                                  std::optional<std::string> camera = std::nullopt)
{
    PlainAsset::Fields f;
    f.uri = uri;
    f.creationDate = Date{seconds};
    f.location = place.location;
    f.locationCity = std::move(place.city);
    f.locationCountry = std::move(place.country);
    f.isScreenshot = place.screenshot;
    f.cameraModel = std::move(camera);
    return PlainAsset::make(std::move(f));
}

// Makes a position whose third value is the same for every test point, so two points can differ
// only in latitude and longitude.
GeoLocation at(double latitude, double longitude)
{
    return GeoLocation{latitude, longitude, 10};
}

// Takes out the ids in group order without sorting, so a comparison against a list checks the
// order of the groups as well as their keys.
std::vector<std::string> ids(const std::vector<BrowserAssetGroup>& groups)
{
    std::vector<std::string> out;
    for (const auto& g : groups)
        out.push_back(g.id);
    return out;
}

// The one set of clustering options used throughout. It is returned by reference, and the threaded
// test at the end reads it from several threads at once.
const EventClusterOptions& options()
{
    return EventClusterOptions::defaults();
}

// Every test starts in UTC with American English and leaves the process's
// defaults as it found them.
class BrowserGrouping : public ::testing::Test {
protected:
    // The old defaults must be read before setDefaults replaces them, or TearDown would restore
    // the test's own values. createDefault hands over ownership of the zone, hence the unique_ptr.
    // toUTF8String appends to its target, which works because GoogleTest builds a new fixture,
    // with an empty m_zone, for each test.
    void SetUp() override
    {
        std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createDefault());
        icu::UnicodeString id;
        zone->getID(id);
        id.toUTF8String(m_zone);
        m_locale = icu::Locale::getDefault().getName();
        calendar::setDefaults("UTC", "en_US");
    }
    // GoogleTest runs this even after a failed ASSERT, so tests may change zone and locale freely
    // and return early without leaking them into the next test.
    void TearDown() override { calendar::setDefaults(m_zone, m_locale); }

private:
    std::string m_zone;
    std::string m_locale;
};

} // namespace

// Pins the fixed facts of each axis: its stored name, title, drill-down axis, key prefix and
// flags. The rows stand in the order of allCases, because the loop compares the two by index.
TEST_F(BrowserGrouping, AxisVocabulary)
{
    struct Case {
        Axis axis;
        const char* raw;
        const char* title;
        // The axis to use for a finer split of one group. Having one does not mean a lone group is
        // split automatically: year has month here, yet its expands flag is false.
        std::optional<Axis> drillDown;
        std::optional<std::string_view> prefix;
        // Whether the axis belongs to selectableAxes. City is the exception in this table; it is
        // reached by drilling down from country.
        bool selectable;
        bool expands;
    } cases[] = {
        {Axis::kitDefault, "kitDefault", "Smart groups", std::nullopt, std::nullopt, true, false},
        {Axis::year, "year", "Year", Axis::month, "year:", true, false},
        {Axis::month, "month", "Month", Axis::day, "month:", true, false},
        {Axis::day, "day", "Day", std::nullopt, "day:", true, false},
        {Axis::location, "location", "Location", Axis::day, "loc:", true, true},
        {Axis::country, "country", "Country", Axis::city, "country:", true, true},
        {Axis::city, "city", "City", std::nullopt, "city:", false, false},
        {Axis::cameraModel, "cameraModel", "Camera", Axis::month, "cam:", true, true},
    };
    // Has to be fatal: the loop below indexes allCases with the table's size and would run past
    // its end if the table were longer.
    ASSERT_EQ(BrowserRegroupAxes::allCases.size(), std::size(cases));
    // Collected in table order, so the final comparison fails on a changed order of selectableAxes
    // as well as on a missing or extra axis.
    std::vector<Axis> expectedSelectable;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.raw);
        EXPECT_EQ(BrowserRegroupAxes::allCases[i], c.axis);
        EXPECT_EQ(rawValue(c.axis), c.raw);
        EXPECT_EQ(browserRegroupAxisFromRaw(c.raw), c.axis);
        EXPECT_EQ(title(c.axis), c.title);
        EXPECT_EQ(drillDownAxis(c.axis), c.drillDown);
        EXPECT_EQ(keyPrefix(c.axis), c.prefix);
        EXPECT_EQ(expandsSingleBucket(c.axis), c.expands);
        if (c.selectable)
            expectedSelectable.push_back(c.axis);

        // Goes through JSON in both directions, so the stored form is the raw name and not the
        // enum's number.
        nlohmann::json json = c.axis;
        EXPECT_EQ(json, nlohmann::json(c.raw));
        EXPECT_EQ(json.get<Axis>(), c.axis);
    }
    EXPECT_EQ(std::vector<Axis>(BrowserRegroupAxes::selectableAxes.begin(), BrowserRegroupAxes::selectableAxes.end()),
              expectedSelectable);
}

// Names must match exactly. The list tries a wrong capital, blanks before and after, a key prefix
// without its colon and the empty string, so no trimming, case folding or prefix matching may
// creep in.
TEST_F(BrowserGrouping, UnknownRawValuesAreRefused)
{
    for (const char* raw : {"", "Year", "kitdefault", "year ", " city", "camera", "loc", "smart"}) {
        SCOPED_TRACE(raw);
        EXPECT_EQ(browserRegroupAxisFromRaw(raw), std::nullopt);
        // The two readers report the same refusal differently: the plain lookup returns an empty
        // optional, while JSON reading throws.
        EXPECT_THROW(nlohmann::json(raw).get<Axis>(), nlohmann::json::exception);
    }
    // Values that are not strings must fail too; a number is not taken as the enum's value and
    // null does not become a default axis.
    EXPECT_THROW(nlohmann::json(3).get<Axis>(), nlohmann::json::exception);
    EXPECT_THROW(nlohmann::json(nullptr).get<Axis>(), nlohmann::json::exception);
}

// Nothing falls back to a product's choice: an axis without a row is an error.
TEST_F(BrowserGrouping, AnAxisTheTableDoesNotKnowIsAnError)
{
    const auto unknown = static_cast<Axis>(40);
    const AssetList assets{photo("a", kMarch5Noon, {}, "Cam")};
    EXPECT_THROW(BrowserAssetGroup::partition(assets, unknown, options()), std::out_of_range);
    // With an empty list there is nothing to bucket, yet the axis must still be looked up. An
    // early return for empty input placed before that lookup would hide the bad axis and break
    // this line.
    EXPECT_THROW(BrowserAssetGroup::partition({}, unknown, options()), std::out_of_range);
    EXPECT_THROW(BrowserAssetGroup::partitionExpandingSingleBucket(assets, unknown, options()), std::out_of_range);
    EXPECT_THROW(BrowserAxisBucket::bucket(*assets.front(), unknown), std::out_of_range);
    EXPECT_THROW(rawValue(unknown), std::out_of_range);
    EXPECT_THROW(title(unknown), std::out_of_range);
    EXPECT_THROW(nlohmann::json json = unknown, std::out_of_range);
}

// A row and its key function make a choice: its partition, buckets, key and
// texts, while the row is in the table.
TEST_F(BrowserGrouping, AnAddedChoiceIsReadAsTheProductsAre)
{
    // Tuesday 5 and Wednesday 6 March 2024, Tuesday 12 March.
    const AssetList assets{photo("tue", kMarch5Noon), photo("wed", kMarch5Noon + kDay),
                           photo("tue2", kMarch5Noon + 7 * kDay)};
    {
        // The row stays registered for as long as this object lives. The enclosing block ends its
        // life before the last checks, which need the table to be back at its own rows.
        const AddedRegroupChoice added(test::weekdayChoice());
        const Axis weekday = added.id();
        EXPECT_EQ(rawValue(weekday), "weekday");
        EXPECT_EQ(browserRegroupAxisFromRaw("weekday"), weekday);
        EXPECT_EQ(title(weekday), "Weekday");
        EXPECT_EQ(keyPrefix(weekday), "weekday:");
        EXPECT_EQ(drillDownAxis(weekday), std::nullopt);
        EXPECT_EQ(nlohmann::json("weekday").get<Axis>(), weekday);
        // The key function numbers the days from the asset's date: Tuesday 5 March gives 1, so
        // Wednesday 6 March gives 2.
        EXPECT_EQ(BrowserAxisBucket::bucket(*assets[1], weekday), (BrowserAxisBucket{"weekday:2", "Wednesday"}));

        // Tuesday leads although its first photo is the oldest, because groups are ordered by
        // their latest member: 12 March for Tuesday against 6 March for Wednesday.
        const auto groups = BrowserAssetGroup::partition(assets, weekday, options());
        ASSERT_EQ(groups.size(), 2u);
        EXPECT_EQ(groups[0].id, "weekday:1");
        EXPECT_EQ(groups[0].title, "Tuesday");
        EXPECT_EQ(groups[0].memberAssetURIs, (UriList{"tue", "tue2"}));
        EXPECT_EQ(groups[1].id, "weekday:2");
        EXPECT_EQ(groups[1].title, "Wednesday");
        EXPECT_EQ(BrowserAssetGroup::partitionExpandingSingleBucket(assets, weekday, options()).first, groups);

        // An added row goes after the built-in ones, so all() grows by one and ends with it, while
        // keyList below stays unchanged.
        const auto all = BrowserRegroupChoices::all();
        ASSERT_EQ(all.size(), browserRegroupChoices.size() + 1);
        EXPECT_EQ(all.back().storedKey, "weekday");
        // The product's menus and the command line list only the product's.
        EXPECT_EQ(BrowserRegroupChoices::keyList(false),
                  "kitDefault, year, month, day, location, country, city, cameraModel");
        // Passing true leaves out the axes that are not selectable, which drops city from the list
        // above.
        EXPECT_EQ(BrowserRegroupChoices::keyList(true), "kitDefault, year, month, day, location, country, cameraModel");

        // Both the id and the stored key must be unused. The first attempt repeats both, the
        // second has a new id but the key of the row added above, and the third has a new id with
        // the key of a built-in axis. Each is refused by an exception.
        auto taken = test::weekdayChoice();
        EXPECT_THROW(AddedRegroupChoice{taken}, std::invalid_argument);
        taken.id = static_cast<Axis>(41);
        EXPECT_THROW(AddedRegroupChoice{taken}, std::invalid_argument);
        taken.storedKey = "month";
        EXPECT_THROW(AddedRegroupChoice{taken}, std::invalid_argument);
    }
    // The block has ended, so the name, the id and the row count must all be as they were before
    // the row was added.
    EXPECT_EQ(browserRegroupAxisFromRaw("weekday"), std::nullopt);
    EXPECT_THROW(BrowserAssetGroup::partition(assets, test::kWeekdayAxis, options()), std::out_of_range);
    EXPECT_EQ(BrowserRegroupChoices::all().size(), browserRegroupChoices.size());
}

// Event groups are named by a signature over their member uris, so a single photo cannot tell its
// group. Callers must handle the empty optional on this axis.
TEST_F(BrowserGrouping, KitDefaultHasNoBucketAndNoPrefix)
{
    EXPECT_EQ(BrowserAxisBucket::bucket(*photo("a", kMarch5Noon), Axis::kitDefault), std::nullopt);
    EXPECT_EQ(keyPrefix(Axis::kitDefault), std::nullopt);
}

// Each coordinate is divided by 0.25, rounded to the nearest whole number and multiplied back.
// 37.125 is 148.5 steps, which rounds to 149 and gives 37.25, while 37.124 is 148.496 steps and
// gives 37.00. The sign survives rounding to zero, so -0.1 gives -0.00 and is a different cell
// from 0.00. Near the edge -179.99 becomes -180.00 and is not folded over to 180.00.
TEST_F(BrowserGrouping, LocationKeysSnapToQuarterDegreesWithHalvesAwayFromZero)
{
    struct Case {
        std::optional<GeoLocation> location;
        // Only matters when there is no position; it then decides between the screenshots key and
        // the none key.
        bool screenshot;
        const char* key;
    } cases[] = {
        {at(37.125, 0.3), false, "loc:37.25,0.25"},
        {at(-37.125, -0.3), false, "loc:-37.25,-0.25"},
        {at(37.124, 0.37), false, "loc:37.00,0.25"},
        {at(0.1, 0.0), false, "loc:0.00,0.00"},
        {at(-0.1, 0.0), false, "loc:-0.00,0.00"},
        {at(-0.124999, -0.01), false, "loc:-0.00,-0.00"},
        {at(-0.125, 0.125), false, "loc:-0.25,0.25"},
        {at(48.8566, 2.3522), false, "loc:48.75,2.25"},
        {at(52.52, 13.405), false, "loc:52.50,13.50"},
        {at(-33.8688, 151.2093), false, "loc:-33.75,151.25"},
        {at(89.99, -179.99), false, "loc:90.00,-180.00"},
        {at(10, 20), true, "loc:10.00,20.00"}, // a placed screenshot is an ordinary photo
        {std::nullopt, true, "loc:screenshots"},
        {std::nullopt, false, "loc:none"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        auto bucket = BrowserAxisBucket::bucket(*photo("a", kMarch5Noon, {c.location, {}, {}, c.screenshot}),
                                                Axis::location);
        // Fatal because the next line reads through the optional.
        ASSERT_TRUE(bucket);
        EXPECT_EQ(bucket->id, c.key);
    }
}

// Names are trimmed, then lowercased for the key, while the title keeps the trimmed spelling. A
// city key always holds both parts around a bar when at least one is known, so Paris without a
// country gives "city:paris|" and France without a city gives "city:|france". With neither, the
// key is "city:unknown". Blank includes the no-break space, and letters outside ASCII are
// lowercased too, as in Türkiye.
TEST_F(BrowserGrouping, PlaceBucketsOfSingleAssets)
{
    struct Case {
        Place place;
        const char* locationTitle;
        // Depends on the country name alone: a photo with a city but no country counts as unknown
        // here, although its location title still shows the city.
        const char* countryId;
        const char* countryTitle;
        const char* cityId;
        const char* cityTitle;
    } cases[] = {
        {{at(48.85, 2.35), "Paris", "France"}, "Paris, France", "country:france", "France", "city:paris|france",
         "Paris, France"},
        {{at(48.85, 2.35), " Paris \n", "\tFrance "}, "Paris, France", "country:france", "France",
         "city:paris|france", "Paris, France"},
        {{at(48.85, 2.35), "Paris", std::nullopt}, "Paris", "country:unknown", "Unnamed Location", "city:paris|",
         "Paris"},
        {{at(48.85, 2.35), "   ", "France"}, "France", "country:france", "France", "city:|france", "France"},
        {{at(48.85, 2.35), std::nullopt, std::nullopt}, "Unnamed Location", "country:unknown", "Unnamed Location",
         "city:unknown", "Unnamed Location"},
        {{at(48.85, 2.35), "", "\u00a0"}, "Unnamed Location", "country:unknown", "Unnamed Location", "city:unknown",
         "Unnamed Location"},
        {{at(41.0, 29.0), "ISTANBUL", "TÜRKIYE"}, "ISTANBUL, TÜRKIYE", "country:türkiye", "TÜRKIYE",
         "city:istanbul|türkiye", "ISTANBUL, TÜRKIYE"},
        {{at(1, 1), "Zürich", "Schweiz", true}, "Zürich, Schweiz", "country:schweiz", "Schweiz",
         "city:zürich|schweiz", "Zürich, Schweiz"},
        // Without a position the names are not read at all.
        {{std::nullopt, "Paris", "France", true}, "Screenshots", "country:screenshots", "Screenshots",
         "city:screenshots", "Screenshots"},
        {{std::nullopt, "Paris", "France", false}, "No location", "country:none", "No location", "city:none",
         "No location"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cityId);
        const auto a = photo("a", kMarch5Noon, c.place);
        const auto location = BrowserAxisBucket::bucket(*a, Axis::location);
        ASSERT_TRUE(location);
        EXPECT_EQ(location->title, c.locationTitle);
        EXPECT_EQ(BrowserAxisBucket::bucket(*a, Axis::country), (BrowserAxisBucket{c.countryId, c.countryTitle}));
        EXPECT_EQ(BrowserAxisBucket::bucket(*a, Axis::city), (BrowserAxisBucket{c.cityId, c.cityTitle}));
    }
    EXPECT_EQ(BrowserAxisBucket::screenshotsTitle, "Screenshots");
    EXPECT_EQ(BrowserAxisBucket::screenshotsLocationKey, "loc:screenshots");
    EXPECT_EQ(BrowserAxisBucket::unnamedLocationTitle, "Unnamed Location");
}

// The key is the trimmed, lowercased model, and the title is the trimmed model as written. Missing
// and blank models share one key, and a camera whose model really reads "unknown" falls into that
// same bucket.
TEST_F(BrowserGrouping, CameraBuckets)
{
    struct Case {
        std::optional<std::string> model;
        const char* id;
        const char* title;
    } cases[] = {
        {"Model X", "cam:model x", "Model X"},
        {"model x", "cam:model x", "model x"},
        {"  Model X\n", "cam:model x", "Model X"},
        {std::nullopt, "cam:unknown", "Unknown camera"},
        {"", "cam:unknown", "Unknown camera"},
        {" \t ", "cam:unknown", "Unknown camera"},
        {"unknown", "cam:unknown", "Unknown camera"},
        // Only the exact text names the unknown camera; the key folds case.
        {"Unknown", "cam:unknown", "Unknown"},
        {"ILCE-7M4", "cam:ilce-7m4", "ILCE-7M4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(BrowserAxisBucket::bucket(*photo("a", kMarch5Noon, {}, c.model), Axis::cameraModel),
                  (BrowserAxisBucket{c.id, c.title}));
    }
}

// The instant is turned into a calendar date in the current default zone before the key is made.
// 23:30 UTC on 31 December is 08:30 on 1 January in Tokyo but 18:30 on 31 December in New York, so
// one timestamp can give two different years.
TEST_F(BrowserGrouping, DateBuckets)
{
    struct Case {
        double seconds;
        const char* zone;
        // The year key carries the plain number, so year 800 gives "year:800". The month and day
        // keys pad the same year to 0800.
        const char* year;
        const char* month;
        const char* day;
        const char* dayTitle;
    } cases[] = {
        {kMarch5Noon, "UTC", "year:2024", "month:2024-03", "day:2024-03-05", "Mar 5, 2024"},
        // 2024-12-31T23:30:00Z: the next day, month and year east of UTC.
        {1735687800, "UTC", "year:2024", "month:2024-12", "day:2024-12-31", "Dec 31, 2024"},
        {1735687800, "Asia/Tokyo", "year:2025", "month:2025-01", "day:2025-01-01", "Jan 1, 2025"},
        {1735687800, "America/New_York", "year:2024", "month:2024-12", "day:2024-12-31", "Dec 31, 2024"},
        // 0800-06-15T12:00:00Z (proleptic): the year is padded to four digits;
        // the calendar counts such early days in the Julian way.
        {-36907272000, "UTC", "year:800", "month:0800-06", "day:0800-06-11", "Jun 11, 800"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + c.day);
        calendar::setDefaults(c.zone, "en_US");
        const auto a = photo("a", c.seconds);
        EXPECT_EQ(BrowserAxisBucket::bucket(*a, Axis::year)->id, c.year);
        EXPECT_EQ(BrowserAxisBucket::bucket(*a, Axis::month)->id, c.month);
        const auto day = BrowserAxisBucket::bucket(*a, Axis::day);
        EXPECT_EQ(day->id, c.day);
        EXPECT_EQ(day->title, c.dayTitle);
    }
    // The title checks that follow need a fixed zone and language whatever the last row of the
    // table used.
    calendar::setDefaults("UTC", "en_US");
    const auto a = photo("a", kMarch5Noon);
    EXPECT_EQ(BrowserAxisBucket::bucket(*a, Axis::year)->title, "2024");
    EXPECT_EQ(BrowserAxisBucket::bucket(*a, Axis::month)->title, "March 2024");
}

TEST_F(BrowserGrouping, SamePhotoFallsOnAnotherDayInTokyo)
{
    // 2024-12-31T23:30:00Z
    const AssetList assets{photo("a", 1735687800), photo("b", 1735687800 - 3600)};
    calendar::setDefaults("UTC");
    EXPECT_EQ(ids(BrowserAssetGroup::partition(assets, Axis::day, options())),
              (std::vector<std::string>{"day:2024-12-31"}));
    calendar::setDefaults("Asia/Tokyo");
    EXPECT_EQ(ids(BrowserAssetGroup::partition(assets, Axis::day, options())),
              (std::vector<std::string>{"day:2025-01-01"}));
    EXPECT_EQ(ids(BrowserAssetGroup::partition(assets, Axis::year, options())),
              (std::vector<std::string>{"year:2025"}));
}

// Keys are stored and compared, so they must stay the same when the user changes language; only
// the titles may be translated. The second photo lies 40 days after 5 March, on 14 April, which
// gives two months.
TEST_F(BrowserGrouping, TitlesFollowTheLocaleWhileIdsDoNot)
{
    const AssetList assets{photo("a", kMarch5Noon), photo("b", kMarch5Noon + 40 * kDay)};
    struct Case {
        const char* locale;
        std::vector<std::string> monthTitles; // newest first
    } cases[] = {
        {"en_US", {"April 2024", "March 2024"}},
        {"fr_FR", {"avril 2024", "mars 2024"}},
        {"de_DE", {"April 2024", "März 2024"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        calendar::setDefaults("UTC", c.locale);
        const auto groups = BrowserAssetGroup::partition(assets, Axis::month, options());
        ASSERT_EQ(groups.size(), 2u);
        EXPECT_EQ(ids(groups), (std::vector<std::string>{"month:2024-04", "month:2024-03"}));
        EXPECT_EQ(groups[0].title, c.monthTitles[0]);
        EXPECT_EQ(groups[1].title, c.monthTitles[1]);
        // The first photo is the March one, hence title index 1. Its bucket made alone must carry
        // the same text as its group in the partition.
        EXPECT_EQ(BrowserAxisBucket::bucket(*assets[0], Axis::month),
                  (BrowserAxisBucket{"month:2024-03", c.monthTitles[1]}));
    }
    calendar::setDefaults("UTC", "fr_FR");
    EXPECT_EQ(BrowserAxisBucket::bucket(*assets[0], Axis::day)->title, "5 mars 2024");
}

// The year number comes from the calendar the locale selects, not from a fixed Gregorian one. The
// Buddhist year is 2024 + 543 = 2567, and the Japanese year counts within the era, which makes
// 2024 the year 6. The Thai locale selects the Buddhist calendar without being told to.
TEST_F(BrowserGrouping, YearsAreTheCalendarsOwn)
{
    const auto a = photo("a", kMarch5Noon);
    struct Case {
        const char* locale;
        const char* year;
    } cases[] = {
        {"th_TH", "year:2567"},
        {"en_US@calendar=buddhist", "year:2567"},
        {"en_US@calendar=gregorian", "year:2024"},
        {"en_US@calendar=japanese", "year:6"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        calendar::setDefaults("UTC", c.locale);
        // Both routes are checked, because a bucket made alone and a partition must read the year
        // from the same calendar.
        EXPECT_EQ(BrowserAxisBucket::bucket(*a, Axis::year)->id, c.year);
        EXPECT_EQ(ids(BrowserAssetGroup::partition({a}, Axis::year, options())), (std::vector<std::string>{c.year}));
    }
}

// Guards against building or remembering a day title from the month and day numbers alone, which
// would give both days the same text.
TEST_F(BrowserGrouping, LeapMonthDaysKeepTheirOwnTitles)
{
    // 2023-02-25 and 2023-03-27 are the sixth day of the second month and of
    // its leap repetition in the Chinese calendar: same numbers, other days.
    calendar::setDefaults("UTC", "en_US@calendar=chinese");
    const auto regular = BrowserAxisBucket::bucket(*photo("a", 1677326400), Axis::day);
    const auto leap = BrowserAxisBucket::bucket(*photo("b", 1679918400), Axis::day);
    EXPECT_NE(regular->title, leap->title);
}

TEST_F(BrowserGrouping, PlaceKeysDoNotDependOnTheLocale)
{
    const AssetList assets{
        photo("a", kMarch5Noon, {at(52.52, 13.405), "Berlin", "Deutschland"}),
        photo("b", kMarch5Noon + 1, {at(-0.1, -78.47), "Quito", "Ecuador"}),
        photo("c", kMarch5Noon + 2, {at(41.01, 28.97), "İSTANBUL", "TÜRKİYE"}),
        photo("d", kMarch5Noon + 3, {at(39.93, 32.86), "ISPARTA", "TURKEY"}),
    };
    // Gathers twelve single-asset keys first, four photos on each of three axes, then the
    // partition ids. Index 1 is therefore the location of the second photo, and index 11 the city
    // of the fourth.
    auto keys = [&] {
        std::vector<std::string> out;
        for (Axis axis : {Axis::location, Axis::country, Axis::city})
            for (const auto& a : assets)
                out.push_back(BrowserAxisBucket::bucket(*a, axis)->id);
        for (Axis axis : {Axis::location, Axis::country, Axis::city})
            for (const auto& id : ids(BrowserAssetGroup::partition(assets, axis, options())))
                out.push_back(id);
        return out;
    };
    // Copied into a string because a later setlocale call may overwrite the text its returned
    // pointer refers to.
    const std::string savedLocale = std::setlocale(LC_ALL, nullptr);
    std::setlocale(LC_ALL, "C");
    calendar::setDefaults("UTC", "en_US_POSIX");
    const auto inC = keys();
    EXPECT_EQ(inC[0], "loc:52.50,13.50");
    EXPECT_EQ(inC[1], "loc:-0.00,-78.50");
    EXPECT_EQ(inC[11], "city:isparta|turkey");

    for (const char* locale : {"de_DE", "tr_TR", "ar_EG", "fr_FR"}) {
        SCOPED_TRACE(locale);
        calendar::setDefaults("UTC", locale);
        // setlocale returns null and changes nothing when the machine lacks the locale. The keys
        // are then still checked under the changed calendar locale, and the failure message says
        // which case ran.
        const bool haveCLocale = std::setlocale(LC_ALL, (std::string(locale) + ".UTF-8").c_str()) != nullptr;
        EXPECT_EQ(keys(), inC) << (haveCLocale ? "with" : "without") << " the C library's locale";
        // Returns to C before the next round, so a locale that is not installed is not tested
        // under the one before it.
        std::setlocale(LC_ALL, "C");
    }
    // The fixture restores only the calendar defaults, so the C library's locale has to be put
    // back here.
    std::setlocale(LC_ALL, savedLocale.c_str());
}

// A group sorts its input by date and then uri, whatever order it arrives in. Members run oldest
// first, while covers are the newest three in reverse, so a to e gives covers e, d, c. The default
// id is the first uri, the last uri and the count.
TEST_F(BrowserGrouping, GroupFromAssets)
{
    const auto a = photo("a", kMarch5Noon);
    // Two photos with one date are ordered by uri.
    const AssetList five{photo("e", kMarch5Noon + 4 * kDay), photo("c", kMarch5Noon + 2 * kDay),
                         photo("d", kMarch5Noon + 2 * kDay), photo("b", kMarch5Noon + kDay), a};

    const BrowserAssetGroup one({a});
    // The arguments are id, title, start, end, members and covers. A group within one day is
    // titled with a single date and not a span.
    EXPECT_EQ(one, BrowserAssetGroup("a|a|1", "Mar 5, 2024", Date{kMarch5Noon}, Date{kMarch5Noon}, {"a"}, {"a"}));
    EXPECT_EQ(one.memberCount(), 1);

    const BrowserAssetGroup group(five);
    EXPECT_EQ(group.memberAssetURIs, (std::vector<std::string>{"a", "b", "c", "d", "e"}));
    EXPECT_EQ(group.coverAssetURIs, (std::vector<std::string>{"e", "d", "c"}));
    EXPECT_EQ(group.id, "a|e|5");
    EXPECT_EQ(group.title, "Mar 5, 2024 \u2013 Mar 9, 2024");
    EXPECT_EQ(group.startDate, Date{kMarch5Noon});
    EXPECT_EQ(group.endDate, Date{kMarch5Noon + 4 * kDay});

    // The title comes before the id in this constructor, and both replace the derived values.
    const BrowserAssetGroup named(five, "Holiday", "custom");
    EXPECT_EQ(named.id, "custom");
    EXPECT_EQ(named.title, "Holiday");

    // An empty group is valid: both dates fall back to the epoch, the title is made from that
    // date, and the empty-set sign stands in for the missing first and last uri.
    const BrowserAssetGroup none(AssetList{});
    EXPECT_EQ(none.id, "\u2205|\u2205|0");
    EXPECT_EQ(none.startDate, Date::epoch());
    EXPECT_EQ(none.endDate, Date::epoch());
    EXPECT_TRUE(none.memberAssetURIs.empty());
    EXPECT_TRUE(none.coverAssetURIs.empty());
    EXPECT_EQ(none.title, "Jan 1, 1970");

    // The date-span title is made in the user's time zone.
    calendar::setDefaults("Asia/Tokyo");
    EXPECT_EQ(BrowserAssetGroup({photo("x", 1735687800)}).title, "Jan 1, 2025");
}

// The signature keeps the order it is given, so reversing the list changes it. Members between the
// two ends count only towards the number. A bar inside a uri is not escaped, so the text is an
// identifier and cannot be split back into its parts.
TEST_F(BrowserGrouping, UriListSignature)
{
    struct Case {
        std::vector<std::string> uris;
        const char* signature;
    } cases[] = {
        {{}, "\u2205|\u2205|0"},
        {{"a"}, "a|a|1"},
        {{"a", "b", "c"}, "a|c|3"},
        {{"c", "b", "a"}, "c|a|3"},
        {{"file:///x|y", "z"}, "file:///x|y|z|2"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BrowserAssetGroup::uriListSignature(c.uris), c.signature);
}

// The expanding variant must return the requested axis unchanged when there are no groups: a
// drill-down needs exactly one group, not fewer than two.
TEST_F(BrowserGrouping, EmptyListGivesNoGroupsOnEveryAxis)
{
    for (Axis axis : BrowserRegroupAxes::allCases) {
        SCOPED_TRACE(rawValue(axis));
        EXPECT_TRUE(BrowserAssetGroup::partition({}, axis, options()).empty());
        const auto [groups, used] = BrowserAssetGroup::partitionExpandingSingleBucket({}, axis, options());
        EXPECT_TRUE(groups.empty());
        EXPECT_EQ(used, axis);
    }
}

TEST_F(BrowserGrouping, BucketIdsMatchPartitionIds)
{
    AssetList assets;
    const Place places[] = {
        {at(48.85, 2.35), "Paris", "France"}, {at(48.86, 2.34), " paris", "FRANCE"}, {at(-0.01, 0.01)},
        {std::nullopt, {}, {}, true},         {std::nullopt},                        {at(35.68, 139.69), {}, "Japan"},
    };
    const std::optional<std::string> cameras[] = {"Model X", "model x", std::nullopt, "unknown", "Other"};
    // Six places and five cameras have no common factor, so 60 photos meet each of the 30 pairs
    // twice. The 9.7-hour step also spreads them over many days at different hours.
    for (int i = 0; i < 60; ++i)
        assets.push_back(photo("p" + std::to_string(i), kMarch5Noon + i * 9.7 * 3600, places[i % 6], cameras[i % 5]));
    for (Axis axis : BrowserRegroupAxes::allCases) {
        // This axis has no prefix and no single-asset bucket, so the dereferences below would have
        // nothing to read.
        if (axis == Axis::kitDefault)
            continue;
        SCOPED_TRACE(rawValue(axis));
        const auto groups = BrowserAssetGroup::partition(assets, axis, options());
        std::map<std::string, std::string> groupOf;
        size_t total = 0;
        for (const auto& g : groups) {
            EXPECT_TRUE(g.id.starts_with(*keyPrefix(axis)));
            for (const auto& uri : g.memberAssetURIs)
                groupOf[uri] = g.id;
            // Summed apart from the map, because the map would hide a photo listed in two groups
            // by overwriting its entry. With the total equal to the input size and every photo
            // found under its own key, each one is in exactly one group.
            total += g.memberAssetURIs.size();
        }
        EXPECT_EQ(total, assets.size());
        for (const auto& a : assets)
            EXPECT_EQ(BrowserAxisBucket::bucket(*a, axis)->id, groupOf[a->uri()]);
    }
}

// Groups are sorted by latest member, newest first. Cells 10,10 and 20,20 both end at t + 100, so
// the tie goes to the cell met first when photos are read by date and uri: a comes before b at
// time t. Comparing the last members instead would put y before z and swap the two groups.
TEST_F(BrowserGrouping, PartitionOrdersByEndDateAndKeepsFirstMetOrderOnTies)
{
    const double t = kMarch5Noon;
    // Two cells end at the same instant; the cell met first in date order leads.
    const AssetList assets{
        photo("z", t + 100, {at(10, 10)}), photo("b", t, {at(20, 20)}), photo("a", t, {at(10, 10)}),
        photo("y", t + 100, {at(20, 20)}), photo("c", t + 5000, {at(30, 30)}),
    };
    const auto groups = BrowserAssetGroup::partition(assets, Axis::location, options());
    EXPECT_EQ(ids(groups), (std::vector<std::string>{"loc:30.00,30.00", "loc:10.00,10.00", "loc:20.00,20.00"}));
    EXPECT_EQ(groups[1].memberAssetURIs, (std::vector<std::string>{"a", "z"}));
    EXPECT_EQ(groups[2].memberAssetURIs, (std::vector<std::string>{"b", "y"}));

    // The input is out of order on purpose. 40 days before 5 March 2024 is 25 January, because
    // February has 29 days that year.
    const auto days = BrowserAssetGroup::partition(
        {photo("a", t), photo("b", t + 3 * kDay), photo("c", t + kDay), photo("d", t - 40 * kDay)}, Axis::day,
        options());
    EXPECT_EQ(ids(days), (std::vector<std::string>{"day:2024-03-08", "day:2024-03-06", "day:2024-03-05",
                                                   "day:2024-01-25"}));
    EXPECT_EQ(days[0].title, "Mar 8, 2024");
}

TEST_F(BrowserGrouping, DateGroupTitleIsTheEarliestMembersDate)
{
    calendar::setDefaults("UTC", "en_US");
    const auto groups = BrowserAssetGroup::partition(
        {photo("late", kMarch5Noon + 3 * kDay), photo("early", kMarch5Noon - 2 * kDay)}, Axis::month, options());
    ASSERT_EQ(groups.size(), 1u);
    // Compares the whole group: it starts on 3 March and ends on 8 March, with members oldest
    // first and covers newest first, although the later photo was passed in first.
    EXPECT_EQ(groups[0], BrowserAssetGroup("month:2024-03", "March 2024", Date{kMarch5Noon - 2 * kDay},
                                           Date{kMarch5Noon + 3 * kDay}, {"early", "late"}, {"late", "early"}));
}

// The title comes from the earliest member that has a usable name, not simply from the earliest
// member. In the first row all three points snap to cell 48.75,2.25; the first photo has no name,
// so Paris, one second later, wins over Versailles. A cell without any name falls back to the
// unnamed title.
TEST_F(BrowserGrouping, LocationGroupTitles)
{
    const double t = kMarch5Noon;
    struct Case {
        const char* name;
        AssetList assets;
        const char* title;
    } cases[] = {
        {"a later member names the cell",
         {photo("a", t, {at(48.85, 2.35)}), photo("b", t + 1, {at(48.80, 2.30), "Paris", "France"}),
          photo("c", t + 2, {at(48.81, 2.31), "Versailles", "France"})},
         "Paris, France"},
        {"a country alone names it", {photo("a", t, {at(48.85, 2.35), " ", "France"})}, "France"},
        {"nobody names it", {photo("a", t, {at(48.85, 2.35)}), photo("b", t + 1, {at(48.8, 2.3)})}, "Unnamed Location"},
        {"screenshots", {photo("a", t, {std::nullopt, "Paris", "France", true})}, "Screenshots"},
        {"no position", {photo("a", t, {std::nullopt, "Paris", "France"})}, "No location"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto groups = BrowserAssetGroup::partition(c.assets, Axis::location, options());
        ASSERT_EQ(groups.size(), 1u);
        EXPECT_EQ(groups[0].title, c.title);
    }
    // A member without names keeps its own title when bucketed alone.
    EXPECT_EQ(BrowserAxisBucket::bucket(*cases[0].assets[0], Axis::location)->title, "Unnamed Location");
}

// Grouping compares the folded keys, so different spellings meet in one group. The title then
// comes from the earliest member, trimmed but with its own capitals, which is why "  Paris " gives
// "Paris, France".
TEST_F(BrowserGrouping, NamesDifferingInBlanksOrCaseShareAGroup)
{
    const double t = kMarch5Noon;
    const AssetList assets{
        photo("1", t, {at(48.85, 2.35), "  Paris ", "France"}, "Model X"),
        photo("2", t + 1, {at(48.86, 2.34), "paris", "france"}, "model x"),
        photo("3", t + 2, {at(48.87, 2.33), "Paris", "FRANCE"}, "MODEL X "),
    };
    struct Case {
        Axis axis;
        const char* id;
        const char* title;
    } cases[] = {
        {Axis::city, "city:paris|france", "Paris, France"},
        {Axis::country, "country:france", "France"},
        {Axis::cameraModel, "cam:model x", "Model X"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const auto groups = BrowserAssetGroup::partition(assets, c.axis, options());
        ASSERT_EQ(groups.size(), 1u);
        EXPECT_EQ(groups[0].id, c.id);
        EXPECT_EQ(groups[0].title, c.title);
        EXPECT_EQ(groups[0].memberAssetURIs, (std::vector<std::string>{"1", "2", "3"}));
    }
}

// When an axis that allows it yields exactly one group, the list is partitioned again by its
// drill-down axis: location by day, country by city, camera by month. Year also has a drill-down
// axis but does not allow this, so a lone year stays.
TEST_F(BrowserGrouping, SingleBucketExpansion)
{
    const double t = kMarch5Noon;
    // One position, one country and no camera, but two cities and dates 40 days apart. Each
    // expanding axis thus gives a single group that its drill-down axis can split in two.
    const AssetList noCamera{photo("a", t, {at(1, 1), "Paris", "France"}), photo("b", t + 40 * kDay, {at(1, 1), "Lyon", "France"})};
    const AssetList twoCameras{photo("a", t, {}, "One"), photo("b", t + 1, {}, "Two")};
    struct Case {
        const char* name;
        AssetList assets;
        Axis axis;
        Axis usedAxis;
        std::vector<std::string> ids;
    } cases[] = {
        {"no camera reported", noCamera, Axis::cameraModel, Axis::month, {"month:2024-04", "month:2024-03"}},
        {"one cell", noCamera, Axis::location, Axis::day, {"day:2024-04-14", "day:2024-03-05"}},
        {"one country", noCamera, Axis::country, Axis::city, {"city:lyon|france", "city:paris|france"}},
        {"one year is kept", noCamera, Axis::year, Axis::year, {"year:2024"}},
        {"one month is kept", noCamera, Axis::month, Axis::month, {"month:2024-04", "month:2024-03"}},
        {"two cameras are kept", twoCameras, Axis::cameraModel, Axis::cameraModel, {"cam:two", "cam:one"}},
        // The expansion happens once: one city of one country stays one group.
        {"expands once", {twoCameras[0]}, Axis::country, Axis::city, {"city:none"}},
    };
    EXPECT_EQ(ids(BrowserAssetGroup::partition(noCamera, Axis::cameraModel, options())),
              (std::vector<std::string>{"cam:unknown"}));
    EXPECT_EQ(BrowserAssetGroup::partition(noCamera, Axis::cameraModel, options())[0].title, "Unknown camera");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The second value is the axis the groups were really made on. A caller needs it because
        // the ids then carry that axis's prefix and not the requested one's.
        const auto [groups, used] = BrowserAssetGroup::partitionExpandingSingleBucket(c.assets, c.axis, options());
        EXPECT_EQ(used, c.usedAxis);
        EXPECT_EQ(ids(groups), c.ids);
    }
}

// The number of events is left to the clustering options, so the checks hold for any split: ids
// match the signature, end dates never increase, and each photo appears once. The newest outing is
// 14 days after 5 March, so the first title is 19 March.
TEST_F(BrowserGrouping, KitDefaultGroupsAreEventsNamedBySignature)
{
    AssetList assets;
    // Three outings a week apart, a few photos each.
    for (int event = 0; event < 3; ++event)
        for (int i = 0; i < 4; ++i)
            assets.push_back(photo("e" + std::to_string(event) + "-" + std::to_string(i),
                                   kMarch5Noon + event * 7 * kDay + i * 60));
    const auto groups = BrowserAssetGroup::partition(assets, Axis::kitDefault, options());
    // Fatal because front() is read further down and needs at least one group.
    ASSERT_FALSE(groups.empty());
    std::set<std::string> seen;
    for (size_t i = 0; i < groups.size(); ++i) {
        const auto& g = groups[i];
        EXPECT_EQ(g.id, BrowserAssetGroup::uriListSignature(g.memberAssetURIs));
        if (i > 0) {
            EXPECT_GE(groups[i - 1].endDate, g.endDate);
        }
        // insert reports false for a uri already seen, which catches a photo placed in two events.
        // The size check after the loop catches one that was left out.
        for (const auto& uri : g.memberAssetURIs)
            EXPECT_TRUE(seen.insert(uri).second);
    }
    EXPECT_EQ(seen.size(), assets.size());
    EXPECT_EQ(groups.front().title, "Mar 19, 2024");

    // One short outing: one group, titled by its day.
    const auto one = BrowserAssetGroup::partition({assets[0], assets[1]}, Axis::kitDefault, options());
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].id, "e0-0|e0-1|2");
    EXPECT_EQ(one[0].title, "Mar 5, 2024");
}

// Runs the same partitions on four threads over shared, unchanging assets and options. Shared
// state inside the partition code, such as a formatter or cache, must not alter any result.
TEST_F(BrowserGrouping, PartitionsRunOnSeveralThreadsAtOnce)
{
    AssetList assets;
    for (int i = 0; i < 2000; ++i)
        assets.push_back(photo("p" + std::to_string(i), kMarch5Noon + i * 5000.0, {at(i % 7, i % 11), "C", "D"},
                               "Cam " + std::to_string(i % 3)));
    // Computed on this thread before the others start, so it serves as the reference and is only
    // read from then on.
    std::vector<std::vector<BrowserAssetGroup>> expected;
    for (Axis axis : BrowserRegroupAxes::allCases)
        expected.push_back(BrowserAssetGroup::partition(assets, axis, options()));
    std::vector<pq::platform::OwnThread> threads;
    std::atomic<int> mismatches{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            // Differences are counted in an atomic, as several threads may find one at the same
            // moment, and are judged once at the end. Each thread walks the axes in the same
            // order, which makes overlapping work on one axis likely.
            for (size_t i = 0; i < BrowserRegroupAxes::allCases.size(); ++i)
                if (BrowserAssetGroup::partition(assets, BrowserRegroupAxes::allCases[i], options()) != expected[i])
                    ++mismatches;
        });
    // The lambdas hold references to locals of this test, so the threads must finish before the
    // count is read, before those locals go away and before TearDown changes the process defaults.
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(mismatches, 0);
}
