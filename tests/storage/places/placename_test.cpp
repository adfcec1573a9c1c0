// The place-name value, trimming, cell keys and the "place-names.json" form.
#include <clocale>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "kit/placename.h"
#include "storage/places/placenamecache.h"
#include "storage/places/placenamesfile.h"

namespace pq::storage {
namespace {

using kit::PlaceName;
using kit::PlacesByCell;
using kit::trimmedPlaceName;
using std::nullopt;
using std::optional;
using std::string;

// An empty string counts as unknown, just like nullopt, so no result has a stray ", " and two
// unknown parts give nullopt instead of an empty text.
TEST(PlaceName, DisplayNameJoinsWhatIsKnown)
{
    struct Case {
        optional<string> city;
        optional<string> country;
        optional<string> expected;
    };
    const Case cases[] = {
        {"Lyon", "France", "Lyon, France"},
        {"", "France", "France"},
        {nullopt, "France", "France"},
        {"Lyon", nullopt, "Lyon"},
        {"Lyon", "", "Lyon"},
        {"", "", nullopt},
        {nullopt, nullopt, nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ((PlaceName{c.city, c.country}.displayName()), c.expected)
            << c.city.value_or("<none>") << " / " << c.country.value_or("<none>");
}

TEST(PlaceName, TrimmedPlaceNameDropsWhiteSpaceAndLineBreaksAtTheEnds)
{
    struct Case {
        optional<string> input;
        optional<string> expected;
    };
    // Trimming has to work on whole characters, not bytes. "é" is C3 A9 and the paragraph
    // separator is E2 80 A9, so removing a trailing A9 byte would cut the letter in half. Text
    // with nothing left after trimming becomes nullopt, not "".
    const Case cases[] = {
        {"  Lyon \n", "Lyon"},
        {"\tSaint-\xC3\x89tienne\r\n", "Saint-\xC3\x89tienne"},
        {"New York", "New York"},                       // inner blanks stay
        {"\xC2\xA0Z\xC3\xBCrich\xE3\x80\x80", "Z\xC3\xBCrich"}, // no-break space, ideographic space
        {"\xE2\x80\xA8Oslo\xE2\x80\xA9", "Oslo"},       // line and paragraph separators
        {" \n\t\r ", nullopt},
        {"", nullopt},
        {nullopt, nullopt},
        {" \xFF ", "\xFF"},                              // broken text is kept, not cut
        {"\xC3\xA9 ", "\xC3\xA9"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(trimmedPlaceName(c.input), c.expected) << c.input.value_or("<none>");
}

TEST(PlaceNameCacheKeys, CellKeyTable)
{
    struct Case {
        double latitude;
        double longitude;
        const char* expected;
    };
    // Each coordinate is rounded to the nearest multiple of 0.25 and written with two decimals.
    // For 48.8566, 48.8566 / 0.25 is about 195.4, which rounds to 195 and gives 48.75; 2.3522 /
    // 0.25 is about 9.4, giving 9 and 2.25.
    const Case cases[] = {
        {48.8566, 2.3522, "48.75,2.25"},
        {0.0, 0.0, "0.00,0.00"},
        // A little less than an eighth above a multiple belongs to it ...
        {48.374, 2.124, "48.25,2.00"},
        // ... exactly an eighth above goes to the next multiple (halves away from zero).
        {48.375, 2.125, "48.50,2.25"},
        {0.125, 0.125, "0.25,0.25"},
        {-0.125, -0.125, "-0.25,-0.25"},
        {-48.375, -2.125, "-48.50,-2.25"},
        // Just below zero rounds to a negative zero, which keeps its sign.
        {-0.1, 0.1, "-0.00,0.00"},
        {0.1, -0.01, "0.00,-0.00"},
        {-0.124, -0.124, "-0.00,-0.00"},
        {90.0, 180.0, "90.00,180.00"},
        {-89.9, -179.9, "-90.00,-180.00"},
        {35.6762, 139.6503, "35.75,139.75"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PlaceNameCache::cellKey(c.latitude, c.longitude), c.expected) << c.latitude << "," << c.longitude;

    // The location's third value, 5, has no influence: the key equals that of the first case in
    // the table.
    EXPECT_EQ(PlaceNameCache::cellKey(kit::GeoLocation{48.8566, 2.3522, 5}), "48.75,2.25");
    // The third argument is the grid step. With 1.0 the value 1.3 goes to 1, still written with
    // two decimals.
    EXPECT_EQ(PlaceNameCache::cellKey(1.3, 1.3, 1.0), "1.00,1.00");
}

// Keys are stored in a file and compared as text, so they must not change with the locale. A
// decimal comma would also clash with the comma between the two numbers.
TEST(PlaceNameCacheKeys, CellKeyIgnoresTheProcessLocale)
{
    const string before = PlaceNameCache::cellKey(-48.375, 2.3522);
    // Called with a null locale, this only asks for the current one. The text it points to may be
    // overwritten by the next setlocale call, hence the copy in saved.
    const char* old = std::setlocale(LC_ALL, nullptr);
    const string saved = old ? old : "C";
    // scripts/setup installs locales-all.
    ASSERT_TRUE(std::setlocale(LC_ALL, "de_DE.UTF-8") || std::setlocale(LC_ALL, "fr_FR.UTF-8"));
    const string during = PlaceNameCache::cellKey(-48.375, 2.3522);
    // Restored before the comparisons, so that a mismatch does not leave a foreign locale behind
    // for later tests.
    std::setlocale(LC_ALL, saved.c_str());
    EXPECT_EQ(before, "-48.50,2.25");
    EXPECT_EQ(during, before);
}

TEST(PlaceNamesFile, RoundTripLeavesOutUnknownFields)
{
    // The four entries cover both names, none, city only and country only. The one without names
    // must survive as an empty object, since it still records that the cell was answered.
    const PlacesByCell places{
        {"48.75,2.25", {"Paris", "France"}},
        {"0.00,-30.00", {nullopt, nullopt}},
        {"-33.75,151.25", {"Sydney", nullopt}},
        {"64.25,-15.25", {nullopt, "Iceland"}},
    };
    const string json = encodePlaceNames(places);
    EXPECT_EQ(json.find('\n'), string::npos) << "written compactly";
    EXPECT_NE(json.find("\"0.00,-30.00\":{}"), string::npos) << json;
    EXPECT_NE(json.find("\"-33.75,151.25\":{\"city\":\"Sydney\"}"), string::npos) << json;
    // Decoding the shortened form gives back the nullopt fields, so leaving them out loses
    // nothing.
    EXPECT_EQ(decodePlaceNames(json), places);
}

TEST(PlaceNamesFile, DecodingAcceptsNullAndAbsentAndRefusesOtherShapes)
{
    // A null city reads like an absent one, and the unfamiliar key "extra" is skipped whatever its
    // type.
    EXPECT_EQ(decodePlaceNames(R"({"1.00,1.00":{"city":null,"country":"Chad","extra":3}})"),
              (PlacesByCell{{"1.00,1.00", {nullopt, "Chad"}}}));
    EXPECT_EQ(decodePlaceNames("{}"), PlacesByCell{});
    // One wrong entry refuses the whole text; no partial map is returned. "null" and "[]" are
    // valid JSON but not objects, and the last text breaks off in the middle.
    for (const char* bad : {"", "[]", "null", R"({"1.00,1.00":"Chad"})", R"({"1.00,1.00":{"city":5}})",
                            R"({"1.00,1.00":{"country":["Chad"]}})", R"({"a":{}, )"}) {
        EXPECT_EQ(decodePlaceNames(bad), nullopt) << bad;
    }
}

TEST(PlaceNamesFile, ReadTellsMissingFromDamaged)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("place-names.json");
    // The folder exists but the file does not, which is the normal state at a first start and must
    // not look like damage.
    EXPECT_EQ(readPlaceNamesFile(path).status, PlaceNamesFileRead::Status::missing);

    writePlaceNamesFile(path, {{"48.75,2.25", {"Paris", "France"}}});
    const auto read = readPlaceNamesFile(path);
    EXPECT_EQ(read.status, PlaceNamesFileRead::Status::ok);
    EXPECT_EQ(read.places, (PlacesByCell{{"48.75,2.25", {"Paris", "France"}}}));

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Well-formed JSON with a number where a name belongs: damage covers a wrong shape as well as
    // text that cannot be parsed.
    file.write(R"({"48.75,2.25":{"city":1}})");
    // Closing flushes the buffered text, so the read below sees the full content.
    file.close();
    EXPECT_EQ(readPlaceNamesFile(path).status, PlaceNamesFileRead::Status::damaged);
}

} // namespace
} // namespace pq::storage
