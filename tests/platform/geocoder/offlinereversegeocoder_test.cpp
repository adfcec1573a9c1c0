// The offline geocoder on the real, embedded GeoNames index: known places,
// districts of big cities on every continent named after their city, towns
// beside big cities named for themselves, borders, the antimeridian, the
// poles and the open sea; country names in other languages; positions that
// are not coordinates; a damaged index; and requests from many threads at
// once.
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <span>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "platform/geocoder/geocodererror.h"
#include "platform/geocoder/offlinereversegeocoder.h"
#include "support/mofile.h"

namespace pq::geocoder {
namespace {

namespace fs = std::filesystem;

// The explicit empty list keeps country names in English whatever language the machine is set to.
OfflineGeocoderOptions english() { return OfflineGeocoderOptions{.languages = {}}; }

// Lets a test state up front that a catalogue is installed, so a failure points at the setup and
// not at the geocoder.
bool hasSystemCatalogue(const char* language)
{
    return fs::exists(fs::path("/usr/share/locale") / language / "LC_MESSAGES" / "iso_3166-1.mo");
}

// One row of expectations, filled by position. Rows without a place stop after the city and take
// the defaults; rows that give a code must also fill in the country, if only with "".
struct Case {
    const char* what;
    double latitude;
    double longitude;
    const char* city;      // nullptr: no place
    const char* country = "";
    const char* code = "";
};

TEST(OfflineReverseGeocoder, KnownPlacesBordersPolesAndOpenSea)
{
    // Neighbouring rows probe borders: Valga and Valka are about 1.5 km apart yet belong to
    // different countries. The pairs at longitude 179.99 and -179.99, and at 0 and 180 on the
    // north pole, check that the edges of the coordinate range get the same treatment from both
    // sides.
    const Case cases[] = {
        {"Paris, amid its arrondissements", 48.8566, 2.3522, "Paris", "France", "FR"},
        {"Tokyo", 35.6895, 139.6917, "Tokyo", "Japan", "JP"},
        {"Sydney", -33.8688, 151.2093, "Sydney", "Australia", "AU"},
        {"New York", 40.7128, -74.006, "New York City", "United States", "US"},
        {"a small town", 46.3683, 14.1146, "Bled", "Slovenia", "SI"},
        {"a village of 780", 47.5622, 13.6493, "Hallstatt", "Austria", "AT"},
        {"Valga, 1 km from the border", 57.7769, 26.0400, "Valga", "Estonia", "EE"},
        {"Valka, across it", 57.7752, 26.0150, "Valka", "Latvia", "LV"},
        {"Kehl on the Rhine", 48.5730, 7.8000, "Kehl", "Germany", "DE"},
        {"Strasbourg across the river", 48.5839, 7.7455, "Strasbourg", "France", "FR"},
        {"Baarle-Nassau", 51.4400, 4.9280, "Baarle-Nassau", "Netherlands", "NL"},
        {"Baarle-Hertog", 51.4050, 4.8920, "Baarle-Hertog", "Belgium", "BE"},
        {"Kosovo, which ISO 3166-1 lacks", 42.6629, 21.1655, "Pristina", "Kosovo", "XK"},
        {"Bolivia by its short name", -16.4955, -68.1336, "La Paz", "Bolivia", "BO"},
        {"the far north", 78.2200, 15.6500, "Longyearbyen", "Svalbard and Jan Mayen", "SJ"},
        {"Alaska's north coast", 71.2900, -156.7900, "Barrow", "United States", "US"},
        {"a station on the Antarctic coast", -77.85, 166.67, "McMurdo Station", "Antarctica", "AQ"},
        {"Chukotka, near the antimeridian", 66.3200, -179.2000, "Egvekinot", "Russian Federation", "RU"},
        {"the antimeridian off Fiji", -16.78, 179.99, nullptr},
        {"and on its other side", -16.78, -179.99, nullptr},
        {"the north pole", 90, 0, nullptr},
        {"the north pole, other meridian", 90, 180, nullptr},
        {"the south pole", -90, 0, nullptr},
        {"the Antarctic plateau", -80, 30, nullptr},
        {"the Ross Ice Shelf", -81, -175, nullptr},
        {"the Sahara", 23, 12, nullptr},
        {"the mid-Atlantic", 0, -30, nullptr},
        {"the south Pacific", -40, -120, nullptr},
        {"the north Atlantic", 35, -40, nullptr},
    };
    // One geocoder answers every row, so an earlier request must not affect a later one.
    OfflineReverseGeocoder geocoder(english());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto place = geocoder.reverseGeocode(c.latitude, c.longitude);
        if (!c.city) {
            // The streamed city is evaluated only when the comparison fails, and then place holds
            // a value, so the dereference never meets an empty optional.
            EXPECT_EQ(place, std::nullopt) << place->city;
            continue;
        }
        // A fatal assertion leaves the whole test, not just this row; going on would dereference
        // an empty optional.
        ASSERT_TRUE(place);
        EXPECT_EQ(place->city, c.city);
        EXPECT_EQ(place->country, c.country);
        EXPECT_EQ(place->countryCode, c.code);
        // The answer is a nearby place and need not lie on the position, but in these rows it is
        // at most 30 km away.
        EXPECT_LE(place->distanceMetres, 30'000);
    }
}

// Shared by the two city lists below. It compares the city and the country code but not the
// country name, which those rows leave empty. A fatal failure returns from this helper only, so
// the remaining rows are skipped while the calling test carries on.
void expectCities(OfflineReverseGeocoder& geocoder, std::span<const Case> cases)
{
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto place = geocoder.reverseGeocode(c.latitude, c.longitude);
        ASSERT_TRUE(place);
        EXPECT_EQ(place->city, c.city);
        EXPECT_EQ(place->countryCode, c.code);
    }
}

TEST(OfflineReverseGeocoder, NamesTheCityNotItsDistrict)
{
    // The nearest entry in the index can be a section of a city, as with Mitte in Berlin, so
    // picking the closest point is not enough. Several landmarks per city check that the name
    // holds across its area and not just near its centre.
    const Case cases[] = {
        // Europe
        {"Brandenburg Gate", 52.5163, 13.3777, "Berlin", "", "DE"},
        {"Berlin-Mitte", 52.52, 13.405, "Berlin", "", "DE"},
        {"Trevi fountain", 41.9009, 12.4833, "Rome", "", "IT"},
        {"Colosseum", 41.8902, 12.4922, "Rome", "", "IT"},
        {"Sagrada Família", 41.4036, 2.1744, "Barcelona", "", "ES"},
        {"Eiffel Tower", 48.8584, 2.2945, "Paris", "", "FR"},
        {"Montmartre", 48.8867, 2.3431, "Paris", "", "FR"},
        {"Westminster", 51.5007, -0.1246, "London", "", "GB"},
        {"Camden Market", 51.5415, -0.1466, "London", "", "GB"},
        {"Retiro", 40.4153, -3.6845, "Madrid", "", "ES"},
        {"Schönbrunn", 48.1845, 16.3122, "Vienna", "", "AT"},
        {"Hagia Sophia", 41.0086, 28.9802, "Istanbul", "", "TR"},
        // North America
        {"Times Square", 40.7580, -73.9855, "New York City", "", "US"},
        {"Brooklyn Bridge", 40.7061, -73.9969, "New York City", "", "US"},
        {"the Hollywood sign", 34.1341, -118.3215, "Los Angeles", "", "US"},
        {"Fisherman's Wharf", 37.8080, -122.4177, "San Francisco", "", "US"},
        {"Wrigley Field", 41.9484, -87.6553, "Chicago", "", "US"},
        {"Chapultepec", 19.4204, -99.1819, "Mexico City", "", "MX"},
        {"CN Tower", 43.6426, -79.3871, "Toronto", "", "CA"},
        // South America
        {"Copacabana", -22.9711, -43.1822, "Rio de Janeiro", "", "BR"},
        {"La Boca", -34.6345, -58.3631, "Buenos Aires", "", "AR"},
        {"Avenida Paulista", -23.5614, -46.6559, "São Paulo", "", "BR"},
        {"Miraflores", -12.1211, -77.0297, "Lima", "", "PE"},
        // Asia
        {"Shibuya crossing", 35.6595, 139.7005, "Tokyo", "", "JP"},
        {"Sensō-ji", 35.7148, 139.7967, "Tokyo", "", "JP"},
        {"Gangnam", 37.4979, 127.0276, "Seoul", "", "KR"},
        {"the Bund", 31.2400, 121.4900, "Shanghai", "", "CN"},
        {"Bandra", 19.0596, 72.8295, "Mumbai", "", "IN"},
        // Africa
        {"Tahrir Square", 30.0444, 31.2357, "Cairo", "", "EG"},
        {"V&A Waterfront", -33.9036, 18.4208, "Cape Town", "", "ZA"},
        {"Victoria Island", 6.4281, 3.4219, "Lagos", "", "NG"},
        {"Nairobi's centre", -1.2864, 36.8172, "Nairobi", "", "KE"},
        // Oceania
        {"The Rocks", -33.8599, 151.2090, "Sydney", "", "AU"},
        {"Sydney Opera House", -33.8568, 151.2153, "Sydney", "", "AU"},
        {"Bondi Beach", -33.8908, 151.2743, "Sydney", "", "AU"},
        {"St Kilda", -37.8676, 144.9741, "Melbourne", "", "AU"},
        {"Sky Tower", -36.8485, 174.7622, "Auckland", "", "NZ"},
    };
    OfflineReverseGeocoder geocoder(english());
    expectCities(geocoder, cases);
}

TEST(OfflineReverseGeocoder, TownsBesideBigCitiesKeepTheirOwnName)
{
    // The counterpart to the district list: a rule that absorbs too much passes that one and fails
    // here. Boulogne-Billancourt lies about 8 km from the point listed for Paris, inside the 10 km
    // that Paris reaches, and must still keep its own name. Change the rule only with both lists
    // passing.
    const Case cases[] = {
        {"Saint-Cloud beside Paris", 48.8460, 2.2100, "Saint-Cloud", "", "FR"},
        {"Boulogne-Billancourt", 48.8352, 2.2410, "Boulogne-Billancourt", "", "FR"},
        {"Vincennes", 48.8474, 2.4396, "Vincennes", "", "FR"},
        {"Versailles", 48.8049, 2.1204, "Versailles", "", "FR"},
        {"Jersey City beside New York", 40.7220, -74.0700, "Jersey City", "", "US"},
        {"Hoboken", 40.7440, -74.0324, "Hoboken", "", "US"},
        {"Santa Monica beside Los Angeles", 34.0100, -118.4960, "Santa Monica", "", "US"},
        {"Beverly Hills", 34.0696, -118.4053, "Beverly Hills", "", "US"},
        {"Cambridge beside Boston", 42.3770, -71.1167, "Cambridge", "", "US"},
        {"Oakland across the bay", 37.8044, -122.2712, "Oakland", "", "US"},
        {"L'Hospitalet beside Barcelona", 41.3597, 2.0997, "L'Hospitalet de Llobregat", "", "ES"},
        {"Potsdam beside Berlin", 52.4043, 13.0385, "Potsdam", "", "DE"},
        {"Monza beside Milan", 45.5845, 9.2744, "Monza", "", "IT"},
        {"Giza beside Cairo", 29.9792, 31.1342, "Giza", "", "EG"},
    };
    OfflineReverseGeocoder geocoder(english());
    expectCities(geocoder, cases);
}

TEST(OfflineReverseGeocoder, APositionExactlyOnAPlace)
{
    const std::tuple<double, double, const char*> cases[] = {
        {48.85341, 2.3488, "Paris"},
        {48.84598, 2.20289, "Saint-Cloud"},
        {40.72816, -74.07764, "Jersey City"},
        {52.52003, 13.40489, "Berlin"}, // where the list puts the section Mitte
        {46.36917, 14.11361, "Bled"},
    };
    OfflineReverseGeocoder geocoder(english());
    for (const auto& [latitude, longitude, city] : cases) {
        const auto place = geocoder.reverseGeocode(latitude, longitude);
        ASSERT_TRUE(place) << city;
        EXPECT_EQ(place->city, city);
        // One step in the fifth decimal of latitude is about 1.1 m, so a limit of 1 cm also
        // catches coordinates that are off by a single step. In the Berlin row the name comes from
        // the city while the distance stays that of the matching point.
        EXPECT_LT(place->distanceMetres, 0.01) << city;
    }
}

TEST(OfflineReverseGeocoder, ReportsTheDistanceAndHonoursTheLimit)
{
    OfflineReverseGeocoder geocoder(english());
    const auto paris = geocoder.reverseGeocode(48.8566, 2.3522);
    ASSERT_TRUE(paris);
    EXPECT_LT(paris->distanceMetres, 1'000);

    // Labasa lies 79 km away, across the antimeridian.
    OfflineReverseGeocoder farReaching(OfflineGeocoderOptions{.languages = {}, .maxDistanceMetres = 100'000});
    // With the default limit the same position has no place, as the first test shows; only the
    // wider limit lets it answer.
    const auto fiji = farReaching.reverseGeocode(-16.78, -179.99);
    ASSERT_TRUE(fiji);
    EXPECT_EQ(fiji->city, "Labasa");
    EXPECT_EQ(fiji->country, "Fiji");
    // The position and Labasa have longitudes of opposite sign, so a distance taken from their
    // plain difference would go almost right round the globe.
    EXPECT_NEAR(fiji->distanceMetres, 78'650, 500);

    // With a short limit only a place whose built-up area holds the
    // position answers: Paris reaches 10 km, Bled 520 m.
    OfflineReverseGeocoder nearOnly(OfflineGeocoderOptions{.languages = {}, .maxDistanceMetres = 100});
    // This position is some 430 m from the point listed for Paris, well over the 100 m limit, so
    // it is the city's reach that makes it answer.
    EXPECT_EQ(nearOnly.reverseGeocode(48.8566, 2.3522)->city, "Paris");
    // About 19 km from the point listed for Paris, this is beyond both its reach and the limit.
    EXPECT_EQ(nearOnly.reverseGeocode(48.90, 2.60), std::nullopt);
    // Moving 0.02 degrees east puts the position about 1.6 km from Bled's point, three times its
    // reach.
    EXPECT_EQ(nearOnly.reverseGeocode(46.3683, 14.1146 + 0.02), std::nullopt);
}

TEST(OfflineReverseGeocoder, NamesCountriesInTheUsersLanguage)
{
    // scripts/setup installs iso-codes, which ships the catalogues.
    ASSERT_TRUE(hasSystemCatalogue("de") && hasSystemCatalogue("fr"));
    // The last two rows check the order of the list: xx has no catalogue, so French answers, while
    // en_US ends the search before French is tried. Kosovo keeps its English name.
    const std::tuple<std::vector<std::string>, double, double, const char*> cases[] = {
        {{"de_DE.UTF-8"}, 48.8566, 2.3522, "Frankreich"},
        {{"de"}, 48.5730, 7.8000, "Deutschland"},
        {{"de"}, 57.7752, 26.0150, "Lettland"},
        {{"de"}, 66.3200, -179.2000, "Russische Föderation"},
        {{"de"}, 42.6629, 21.1655, "Kosovo"},
        {{"fr_FR"}, 48.5730, 7.8000, "Allemagne"},
        {{"xx", "fr"}, 35.6895, 139.6917, "Japon"},
        {{"en_US", "fr"}, 35.6895, 139.6917, "Japan"},
    };
    for (const auto& [languages, latitude, longitude, country] : cases) {
        // The languages are given at construction, so each row needs its own geocoder.
        OfflineReverseGeocoder geocoder(OfflineGeocoderOptions{.languages = languages});
        const auto place = geocoder.reverseGeocode(latitude, longitude);
        ASSERT_TRUE(place);
        // Calling front() requires a language in every row; an empty list here would be undefined
        // behaviour.
        EXPECT_EQ(place->country, country) << languages.front();
    }
}

TEST(OfflineReverseGeocoder, ReadsCountryNamesFromTheGivenLocaleFolder)
{
    // The process id keeps test programs that run at the same time from sharing the folder.
    const fs::path root = fs::temp_directory_path() / ("pq-geocoder-locale-" + std::to_string(::getpid()));
    fs::create_directories(root / "nl" / "LC_MESSAGES");
    // The stream is a temporary, so the catalogue is written out and closed before the geocoder is
    // created.
    std::ofstream(root / "nl" / "LC_MESSAGES" / "iso_3166-1.mo", std::ios::binary)
        << testing::moFile({{"France", "Frankrijk"}});
    // The folder is named plain nl, so nl_NL.UTF-8 must first lose its codeset and territory to
    // find it.
    OfflineReverseGeocoder geocoder(OfflineGeocoderOptions{.languages = {"nl_NL.UTF-8"}, .localeFolder = root});
    EXPECT_EQ(geocoder.reverseGeocode(48.8566, 2.3522)->country, "Frankrijk");
    EXPECT_EQ(geocoder.reverseGeocode(35.6895, 139.6917)->country, "Japan"); // untranslated stays English
    fs::remove_all(root);
}

TEST(OfflineReverseGeocoder, RefusesPositionsThatAreNotCoordinates)
{
    const double nan = std::nan("");
    const double inf = INFINITY;
    // NaN compares false with everything, so a test such as latitude > 90 alone would let it
    // through; it is tried in each position and in both. The values just past 90 and 180 check
    // that the range ends exactly there, without tolerance or wrapping.
    const std::pair<double, double> invalid[] = {
        {nan, 0},   {0, nan},      {nan, nan},         {inf, 0},   {0, -inf},
        {90.000001, 0}, {-90.5, 0}, {0, 180.000001}, {0, -181}, {1e308, 1e308},
    };
    OfflineReverseGeocoder geocoder(english());
    for (const auto& [latitude, longitude] : invalid) {
        try {
            geocoder.reverseGeocode(latitude, longitude);
            // This failure is not fatal, so the remaining positions are still tried and one run
            // shows all that were accepted.
            ADD_FAILURE() << latitude << ", " << longitude << " accepted";
        } catch (const GeocoderException& error) {
            EXPECT_EQ(error.error(), GeocoderError::invalidCoordinate);
            // The wording is fixed as well as the error code, so changing the message means
            // changing this test.
            EXPECT_STREQ(error.what(), "The position is not a valid coordinate.");
        }
    }
    // The edges themselves are coordinates, and the geocoder still works.
    EXPECT_NO_THROW(geocoder.reverseGeocode(90, 180));
    EXPECT_NO_THROW(geocoder.reverseGeocode(-90, -180));
    // An ordinary request after the refusals shows that they left nothing behind in the geocoder.
    EXPECT_EQ(geocoder.reverseGeocode(48.8566, 2.3522)->city, "Paris");
}

TEST(OfflineReverseGeocoder, ADamagedIndexFailsEveryRequest)
{
    // The index is given and not empty, so it must be refused for its content.
    const std::vector<std::byte> garbage(4096, std::byte{0x5a});
    OfflineReverseGeocoder geocoder(OfflineGeocoderOptions{.languages = {}, .index = garbage});
    // The second round checks that the failure lasts: a first failed attempt must not leave the
    // geocoder looking loaded.
    for (int i = 0; i < 2; ++i) {
        try {
            geocoder.reverseGeocode(48.8566, 2.3522);
            ADD_FAILURE() << "a damaged index answered";
        } catch (const GeocoderException& error) {
            EXPECT_EQ(error.error(), GeocoderError::indexUnusable);
        }
    }
    // Both the position and the index are bad here. Either error is accepted, so the order of the
    // two checks is left open.
    EXPECT_THROW(geocoder.reverseGeocode(std::nan(""), 0), GeocoderException);
}

TEST(OfflineReverseGeocoder, ConcurrentRequestsGetTheSameAnswersAsSequentialOnes)
{
    // Spreads 200 repeatable positions over the globe. Latitude runs from -60 to at most 69 + 2.22
    // = 71.22 and longitude from -180 to at most 179 + 0.44 = 179.44, so all are valid. For i = 4
    // the result is -40.52, 32.44. An exception from an invalid one would escape its thread and
    // end the program.
    std::vector<std::pair<double, double>> positions;
    for (int i = 0; i < 200; ++i)
        positions.emplace_back(-60 + (i * 37) % 130 + 0.37 * (i % 7), -180 + (i * 53) % 360 + 0.11 * (i % 5));
    // Many of the spread positions may have no place, so one with a known answer is added.
    positions.emplace_back(48.8566, 2.3522);

    OfflineReverseGeocoder sequential(english());
    std::vector<std::optional<Place>> expected;
    for (const auto& [latitude, longitude] : positions)
        expected.push_back(sequential.reverseGeocode(latitude, longitude));
    // Guards against a comparison that would pass because both sides found nothing.
    EXPECT_EQ(expected.back()->city, "Paris");

    // A fresh geocoder, so that its first requests race to load the index.
    OfflineReverseGeocoder shared(english());
    // The six outer slots exist before any thread starts, and each thread writes only to its own,
    // so the answers need no lock.
    std::vector<std::vector<std::optional<Place>>> answers(6);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < answers.size(); ++t) {
        // The loop goes on changing t while threads run, so each takes a copy; the rest is shared
        // by reference and outlives them because they are joined below.
        threads.emplace_back([&, t] {
            for (std::size_t i = 0; i < positions.size(); ++i) {
                // Each thread starts 31 positions after the previous one and wraps round, so
                // different requests overlap. With 201 positions, thread 1 starts at 31 and thread
                // 5 at 155, and each still visits every position once.
                const auto k = (i + t * 31) % positions.size();
                // Only the first pass changes the size; it must come before the indexed write
                // below.
                answers[t].resize(positions.size());
                answers[t][k] = shared.reverseGeocode(positions[k].first, positions[k].second);
            }
        });
    }
    // All threads must have finished before their answers are read.
    for (auto& thread : threads)
        thread.join();
    // Answers are stored under k, the index of the position, so they line up with expected
    // whatever order a thread asked in.
    for (const auto& a : answers)
        EXPECT_EQ(a, expected);
}

} // namespace
} // namespace pq::geocoder
