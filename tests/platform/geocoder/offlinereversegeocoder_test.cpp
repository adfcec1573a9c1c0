// The offline geocoder on the real, embedded GeoNames index: known places,
// borders, the antimeridian, the poles and the open sea; country names in
// other languages; positions that are not coordinates; a damaged index; and
// requests from many threads at once.
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "platform/geocoder/geocodererror.h"
#include "platform/geocoder/offlinereversegeocoder.h"
#include "support/mofile.h"

namespace pq::geocoder {
namespace {

namespace fs = std::filesystem;

OfflineGeocoderOptions english() { return OfflineGeocoderOptions{.languages = {}}; }

bool hasSystemCatalogue(const char* language)
{
    return fs::exists(fs::path("/usr/share/locale") / language / "LC_MESSAGES" / "iso_3166-1.mo");
}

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
    const Case cases[] = {
        {"Paris, amid its arrondissements", 48.8566, 2.3522, "Paris", "France", "FR"},
        {"Tokyo", 35.6895, 139.6917, "Tokyo", "Japan", "JP"},
        {"Sydney", -33.8688, 151.2093, "Sydney", "Australia", "AU"},
        {"New York", 40.7128, -74.006, "New York City", "United States", "US"},
        {"a small town", 46.3683, 14.1146, "Bled", "Slovenia", "SI"},
        {"a town of 750 named after its neighbour", 47.5622, 13.6493, "Gosau", "Austria", "AT"},
        {"Valga, 1 km from the border", 57.7769, 26.0400, "Valga", "Estonia", "EE"},
        {"Valka, across it", 57.7752, 26.0150, "Valka", "Latvia", "LV"},
        {"Kehl on the Rhine", 48.5730, 7.8000, "Kehl", "Germany", "DE"},
        {"Strasbourg across the river", 48.5839, 7.7455, "Strasbourg", "France", "FR"},
        {"Baarle-Nassau", 51.4400, 4.9280, "Baarle-Nassau", "Netherlands", "NL"},
        {"Baarle-Hertog", 51.4050, 4.8920, "Baarle-Hertog", "Belgium", "BE"},
        {"Kosovo, which ISO 3166-1 lacks", 42.6629, 21.1655, "Pristina", "Kosovo", "XK"},
        {"Bolivia by its short name", -16.4955, -68.1336, "La Paz", "Bolivia", "BO"},
        {"the far north", 78.2200, 15.6500, "Longyearbyen", "Svalbard and Jan Mayen", "SJ"},
        {"Alaska's north coast", 71.2900, -156.7900, "Utqiagvik", "United States", "US"},
        {"Chukotka, near the antimeridian", 66.3200, -179.2000, "Egvekinot", "Russian Federation", "RU"},
        {"the antimeridian off Fiji", -16.78, 179.99, nullptr},
        {"and on its other side", -16.78, -179.99, nullptr},
        {"the north pole", 90, 0, nullptr},
        {"the north pole, other meridian", 90, 180, nullptr},
        {"the south pole", -90, 0, nullptr},
        {"McMurdo Sound", -77.85, 166.67, nullptr},
        {"the mid-Atlantic", 0, -30, nullptr},
        {"the south Pacific", -40, -120, nullptr},
        {"the north Atlantic", 35, -40, nullptr},
    };
    OfflineReverseGeocoder geocoder(english());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto place = geocoder.reverseGeocode(c.latitude, c.longitude);
        if (!c.city) {
            EXPECT_EQ(place, std::nullopt) << place->city;
            continue;
        }
        ASSERT_TRUE(place);
        EXPECT_EQ(place->city, c.city);
        EXPECT_EQ(place->country, c.country);
        EXPECT_EQ(place->countryCode, c.code);
        EXPECT_LE(place->distanceMetres, 30'000);
    }
}

TEST(OfflineReverseGeocoder, ReportsTheDistanceAndHonoursTheLimit)
{
    OfflineReverseGeocoder geocoder(english());
    const auto paris = geocoder.reverseGeocode(48.8566, 2.3522);
    ASSERT_TRUE(paris);
    EXPECT_LT(paris->distanceMetres, 1'000);

    // Savusavu lies 72 km away, across the antimeridian.
    OfflineReverseGeocoder farReaching(OfflineGeocoderOptions{.languages = {}, .maxDistanceMetres = 100'000});
    const auto fiji = farReaching.reverseGeocode(-16.78, -179.99);
    ASSERT_TRUE(fiji);
    EXPECT_EQ(fiji->city, "Savusavu");
    EXPECT_EQ(fiji->country, "Fiji");
    EXPECT_NEAR(fiji->distanceMetres, 71'800, 500);

    OfflineReverseGeocoder nearOnly(OfflineGeocoderOptions{.languages = {}, .maxDistanceMetres = 100});
    EXPECT_EQ(nearOnly.reverseGeocode(48.8566, 2.3522), std::nullopt);
}

TEST(OfflineReverseGeocoder, NamesCountriesInTheUsersLanguage)
{
    // scripts/setup installs iso-codes, which ships the catalogues.
    ASSERT_TRUE(hasSystemCatalogue("de") && hasSystemCatalogue("fr"));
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
        OfflineReverseGeocoder geocoder(OfflineGeocoderOptions{.languages = languages});
        const auto place = geocoder.reverseGeocode(latitude, longitude);
        ASSERT_TRUE(place);
        EXPECT_EQ(place->country, country) << languages.front();
    }
}

TEST(OfflineReverseGeocoder, ReadsCountryNamesFromTheGivenLocaleFolder)
{
    const fs::path root = fs::temp_directory_path() / ("pq-geocoder-locale-" + std::to_string(::getpid()));
    fs::create_directories(root / "nl" / "LC_MESSAGES");
    std::ofstream(root / "nl" / "LC_MESSAGES" / "iso_3166-1.mo", std::ios::binary)
        << testing::moFile({{"France", "Frankrijk"}});
    OfflineReverseGeocoder geocoder(OfflineGeocoderOptions{.languages = {"nl_NL.UTF-8"}, .localeFolder = root});
    EXPECT_EQ(geocoder.reverseGeocode(48.8566, 2.3522)->country, "Frankrijk");
    EXPECT_EQ(geocoder.reverseGeocode(35.6895, 139.6917)->country, "Japan"); // untranslated stays English
    fs::remove_all(root);
}

TEST(OfflineReverseGeocoder, RefusesPositionsThatAreNotCoordinates)
{
    const double nan = std::nan("");
    const double inf = INFINITY;
    const std::pair<double, double> invalid[] = {
        {nan, 0},   {0, nan},      {nan, nan},         {inf, 0},   {0, -inf},
        {90.000001, 0}, {-90.5, 0}, {0, 180.000001}, {0, -181}, {1e308, 1e308},
    };
    OfflineReverseGeocoder geocoder(english());
    for (const auto& [latitude, longitude] : invalid) {
        try {
            geocoder.reverseGeocode(latitude, longitude);
            ADD_FAILURE() << latitude << ", " << longitude << " accepted";
        } catch (const GeocoderException& error) {
            EXPECT_EQ(error.error(), GeocoderError::invalidCoordinate);
            EXPECT_STREQ(error.what(), "The position is not a valid coordinate.");
        }
    }
    // The edges themselves are coordinates, and the geocoder still works.
    EXPECT_NO_THROW(geocoder.reverseGeocode(90, 180));
    EXPECT_NO_THROW(geocoder.reverseGeocode(-90, -180));
    EXPECT_EQ(geocoder.reverseGeocode(48.8566, 2.3522)->city, "Paris");
}

TEST(OfflineReverseGeocoder, ADamagedIndexFailsEveryRequest)
{
    const std::vector<std::byte> garbage(4096, std::byte{0x5a});
    OfflineReverseGeocoder geocoder(OfflineGeocoderOptions{.languages = {}, .index = garbage});
    for (int i = 0; i < 2; ++i) {
        try {
            geocoder.reverseGeocode(48.8566, 2.3522);
            ADD_FAILURE() << "a damaged index answered";
        } catch (const GeocoderException& error) {
            EXPECT_EQ(error.error(), GeocoderError::indexUnusable);
        }
    }
    EXPECT_THROW(geocoder.reverseGeocode(std::nan(""), 0), GeocoderException);
}

TEST(OfflineReverseGeocoder, ConcurrentRequestsGetTheSameAnswersAsSequentialOnes)
{
    std::vector<std::pair<double, double>> positions;
    for (int i = 0; i < 200; ++i)
        positions.emplace_back(-60 + (i * 37) % 130 + 0.37 * (i % 7), -180 + (i * 53) % 360 + 0.11 * (i % 5));
    positions.emplace_back(48.8566, 2.3522);

    OfflineReverseGeocoder sequential(english());
    std::vector<std::optional<Place>> expected;
    for (const auto& [latitude, longitude] : positions)
        expected.push_back(sequential.reverseGeocode(latitude, longitude));
    EXPECT_EQ(expected.back()->city, "Paris");

    // A fresh geocoder, so that its first requests race to load the index.
    OfflineReverseGeocoder shared(english());
    std::vector<std::vector<std::optional<Place>>> answers(6);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < answers.size(); ++t) {
        threads.emplace_back([&, t] {
            for (std::size_t i = 0; i < positions.size(); ++i) {
                const auto k = (i + t * 31) % positions.size();
                answers[t].resize(positions.size());
                answers[t][k] = shared.reverseGeocode(positions[k].first, positions[k].second);
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    for (const auto& a : answers)
        EXPECT_EQ(a, expected);
}

} // namespace
} // namespace pq::geocoder
