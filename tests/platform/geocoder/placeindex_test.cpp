// The place index on small hand-made lists: the choice of the locality by
// population and distance, the search across cell edges, the antimeridian
// and the poles, the naming of sections, parts and quarters of cities, and
// the checks that refuse a damaged index.
#include <cmath>
#include <cstring>
#include <map>
#include <numbers>

#include <gtest/gtest.h>

#include "platform/geocoder/embeddedindex.h"
#include "platform/geocoder/geocodererror.h"
#include "platform/geocoder/placeindex.h"
#include "platform/geocoder/placeindexbuilder.h"
#include "platform/geocoder/placeindexformat.h"

namespace pq::geocoder {
namespace {

// An entry that leaves out the last two fields is a French place with default details: no people,
// no codes and not a section. Such a place gets the smallest reach, 221 m.
struct Entry {
    const char* name;
    double latitude;
    double longitude;
    const char* country = "FR";
    PlaceDetails details = {};
};

// Builds an index in memory from the entries. The five countries are named first, so a test can
// use their codes freely. A refused entry is reported by name but does not stop the build, so
// later checks in the test may then fail as well.
std::vector<std::byte> indexOf(const std::vector<Entry>& entries)
{
    PlaceIndexBuilder builder;
    builder.addCountry("FR", "France");
    builder.addCountry("US", "United States");
    builder.addCountry("CH", "Switzerland");
    builder.addCountry("DE", "Germany");
    builder.addCountry("IT", "Italy");
    // addPlace also returns true for entries that build() later leaves out, such as a section
    // without a city. This check covers the form of an entry, not whether it ends up in the index.
    for (const auto& e : entries)
        EXPECT_TRUE(builder.addPlace(e.name, e.latitude, e.longitude, e.country, e.details)) << e.name;
    return builder.build();
}

// The name of the locality, or "" for none.
std::string nameAt(const std::vector<std::byte>& bytes, double latitude, double longitude, double maxMetres = 30'000)
{
    // The index is opened anew on each call, so its checks on the bytes run each time too.
    const PlaceIndex index(bytes);
    const auto hit = index.locality(latitude, longitude, maxMetres);
    return hit ? std::string(index.name(hit->place)) : std::string();
}

// The admin codes run from the first order to the fourth. An empty code means the list does not
// tell that level, which matters when parts are matched to their city.
PlaceDetails people(std::uint64_t population, std::array<std::string, 4> adminCodes = {})
{
    return PlaceDetails{.population = population, .section = false, .adminCodes = std::move(adminCodes)};
}

// Differs from people() just in the flag. A section is stored under the name of a city that holds
// it, or left out, while an ordinary place is kept under its own name or a city's.
PlaceDetails section(std::uint64_t population, std::array<std::string, 4> adminCodes = {})
{
    return PlaceDetails{.population = population, .section = true, .adminCodes = std::move(adminCodes)};
}

// A position so many metres east of a point on the equator.
double eastOfZero(double metres) { return metres / PlaceIndex::kEarthRadiusMetres * 180 / std::numbers::pi; }

// With no population given, all three places reach 221 m. The asked points below lie outside those
// reaches or at a centre, so the order is plainly that of distance.
TEST(PlaceIndex, AmongLikePlacesTheNearestWithinTheDistance)
{
    const auto bytes = indexOf({{"North", 0.1, 0}, {"Far east", 0, 0.3}, {"Farther", 1, 1}});
    const PlaceIndex index(bytes);
    ASSERT_EQ(index.placeCount(), 3u);

    const auto hit = index.locality(0, 0, 30'000);
    ASSERT_TRUE(hit);
    EXPECT_EQ(index.name(hit->place), "North");
    EXPECT_NEAR(hit->metres, 11'119.5, 1); // a tenth of a degree of a great circle
    EXPECT_DOUBLE_EQ(index.latitude(hit->place), 0.1);
    EXPECT_EQ(index.countryCode(index.countryOf(hit->place)), "FR");
    EXPECT_EQ(index.countryEnglishName(index.countryOf(hit->place)), "France");

    // North lies 11,119.5 m away, so a limit of 11,200 m includes it and one of 11,000 m does not.
    EXPECT_EQ(nameAt(bytes, 0, 0, 11'200), "North");
    EXPECT_EQ(nameAt(bytes, 0, 0, 11'000), "");
    // Far east is 0.05 degree away, about 5.6 km, and North about 0.27 degree, about 30 km.
    EXPECT_EQ(nameAt(bytes, 0, 0.25), "Far east");
    EXPECT_EQ(nameAt(bytes, 0, 0, 0), "");
    EXPECT_EQ(nameAt(bytes, 0.1, 0, 0), "North"); // the distance is inclusive
    EXPECT_EQ(nameAt(bytes, -45, 100), "");
}

// Inside a reach the score is the distance divided by the reach, and the lowest score wins. At
// 5,200 m the city scores 5,200 / 14,000 = 0.37 and the hamlet 200 / 313 = 0.64, so the city wins
// although the hamlet's centre is much nearer.
TEST(PlaceIndex, ABigCityHoldsWhatLiesWithinItsReach)
{
    // The city reaches 14 km, the hamlet 313 m.
    const auto bytes = indexOf({{"Metropolis", 0, 0, "FR", people(4'000'000)}, {"Hamlet", 0, eastOfZero(5'000), "FR", people(2'000)}});
    const PlaceIndex index(bytes);
    const std::pair<double, const char*> cases[] = {
        {0, "Metropolis"},
        {4'500, "Metropolis"},
        {5'000, "Hamlet"},     // its very centre
        {5'200, "Metropolis"}, // 200 m from the hamlet, but deep inside the city
        {13'900, "Metropolis"},
        {14'500, "Metropolis"}, // just past the city's reach, far from the hamlet's
        {40'000, ""},
    };
    for (const auto& [metres, expected] : cases)
        EXPECT_EQ(nameAt(bytes, 0, eastOfZero(metres)), expected) << metres;

    // The score is 7,000 / 14,000 = 0.5. The metres in the hit stay the true distance to the
    // centre and are not scaled by the reach.
    const auto hit = index.locality(0, eastOfZero(7'000), 30'000);
    ASSERT_TRUE(hit);
    EXPECT_NEAR(hit->metres, 7'000, 1);
    EXPECT_NEAR(hit->score, 0.5, 1e-3); // halfway to the edge of its reach
    EXPECT_EQ(index.reachMetres(hit->place), 14'000);
}

// Shows where the name changes between two overlapping reaches. At 7,500 m the town is 1,500 m
// off, outside its 1.2 km, so the city holds the point. At 8,500 m the town scores 500 / 1,212 =
// 0.41 against the city's 8,500 / 9,899 = 0.86. At 11,000 m neither reaches, and the town's edge
// is nearer: 0.8 km against 1.1 km.
TEST(PlaceIndex, ATownOfItsOwnKeepsItsNameAroundItsCentre)
{
    // The city reaches 9.9 km, the town 9 km from it 1.2 km.
    const auto bytes = indexOf({{"City", 0, 0, "FR", people(2'000'000)}, {"Town", 0, eastOfZero(9'000), "FR", people(30'000)}});
    const std::pair<double, const char*> cases[] = {
        {4'500, "City"}, {7'500, "City"}, {8'500, "Town"}, {9'000, "Town"}, {9'800, "Town"}, {11'000, "Town"},
    };
    for (const auto& [metres, expected] : cases)
        EXPECT_EQ(nameAt(bytes, 0, eastOfZero(metres)), expected) << metres;
}

// Beyond every reach the distance to the edge decides, that is, metres minus reach, and no longer
// the ratio used inside.
TEST(PlaceIndex, OutsideEveryReachTheNearestEdgeWins)
{
    // The village reaches 221 m, the town 2.2 km.
    const auto bytes = indexOf({{"Village", 0, eastOfZero(3'000), "FR", people(1'000)},
                                {"Town", 0, eastOfZero(-4'600), "FR", people(100'000)}});
    // The village's edge is 3,000 - 221 = 2,779 m away and the town's 4,600 - 2,214 = 2,386 m, so
    // the town wins although its centre is farther.
    EXPECT_EQ(nameAt(bytes, 0, 0), "Town");
    // The edges are now 1,779 m and 3,386 m away. The ratio of distance to reach would still
    // favour the town, 2.5 against 9, so this line tells the two rules apart.
    EXPECT_EQ(nameAt(bytes, 0, eastOfZero(1'000)), "Village");
}

// The distance limit applies to points outside a place's reach. Inside its reach a place answers
// even beyond the limit, so the search must look farther than the limit when big cities are about.
TEST(PlaceIndex, BigCitiesAnswerAsFarAsTheyReach)
{
    // The megacity reaches 31.3 km, beyond the 30 km within which any place answers.
    const auto bytes = indexOf({{"Megacity", 0, 0, "FR", people(20'000'000)}, {"Village", 10, 0, "FR", people(1'000)}});
    // 31,000 m is past the limit of 30,000 m but within the reach of 31,305 m. 32,000 m is past
    // both.
    EXPECT_EQ(nameAt(bytes, 0, eastOfZero(31'000)), "Megacity");
    EXPECT_EQ(nameAt(bytes, 0, eastOfZero(32'000)), "");
    // At 10 degrees north a degree of longitude is shorter by the cosine of the latitude, so the
    // offset is divided by it to give the wanted metres on the ground.
    EXPECT_EQ(nameAt(bytes, 10, eastOfZero(29'000) / std::cos(10 * std::numbers::pi / 180)), "Village");
    EXPECT_EQ(nameAt(bytes, 10, eastOfZero(31'000) / std::cos(10 * std::numbers::pi / 180)), "");
    // With a short limit only what lies inside a reach answers.
    EXPECT_EQ(nameAt(bytes, 0, eastOfZero(20'000), 100), "Megacity");
    // 150 m is over the limit of 100 m but within the village's 221 m. At 1,000 m both bounds are
    // passed.
    EXPECT_EQ(nameAt(bytes, 10, eastOfZero(150), 100), "Village");
    EXPECT_EQ(nameAt(bytes, 10, eastOfZero(1'000), 100), "");
}

// The reach is 7 m times the square root of the population, rounded to whole metres. Four times
// the people thus double the reach: one million gives 7,000 m and four million 14,000 m.
TEST(PlaceIndexBuilder, ReachGrowsWithPopulation)
{
    // Populations below 1,000 count as 1,000, which gives 221 m, so no place has a reach of zero.
    // 200 million would give 98,995 m and is held at 65,535, the most that 16 bits can store;
    // without that bound the value would wrap to a small reach.
    const std::pair<std::uint64_t, std::uint16_t> cases[] = {
        {0, 221},        {500, 221},          {1'000, 221},          {20'000, 990},
        {1'000'000, 7'000}, {8'000'000, 19'799}, {20'000'000, 31'305}, {200'000'000, 65'535},
    };
    for (const auto& [population, metres] : cases)
        EXPECT_EQ(PlaceIndexBuilder::reachMetres(population), metres) << population;
}

// A section belongs to a city when the codes the city gives agree with its own and it lies near
// enough. The distance allowed is larger than the city's reach: Spandau is kept at 14.6 km
// although Berlin reaches 12.9 km.
TEST(PlaceIndexBuilder, NamesSectionsAfterTheCityTheyBelongTo)
{
    const std::array<std::string, 4> berlin = {"16", "00", "11000", "11000000"};
    const std::array<std::string, 4> potsdam = {"11", "00", "12054", "12054000"};
    // "Not Berlin's" lies close to Berlin but differs in the third code. Exchange Place is only
    // about 2.3 km from New York City but in another state. Being near is therefore not enough.
    const auto bytes = indexOf({
        {"Berlin", 52.52437, 13.41053, "DE", people(3'400'000, berlin)}, // reaches 12.9 km
        {"Mitte", 52.52003, 13.40489, "DE", section(100'000, berlin)},
        {"Spandau", 52.5511, 13.1999, "DE", section(240'000, berlin)}, // 14.6 km out
        {"Far quarter", 52.80, 13.41, "DE", section(1'000, berlin)},   // 31 km out: left out
        {"Not Berlin's", 52.50, 13.45, "DE", section(1'000, {"16", "00", "12000", ""})}, // left out
        {"Potsdam", 52.39887, 13.06566, "DE", people(180'000, potsdam)},
        {"Babelsberg", 52.39, 13.09, "DE", section(50'000, potsdam)},
        // A city that names only its state holds the sections of that state.
        {"New York City", 40.71427, -74.00597, "US", people(8'800'000, {"NY", "", "", ""})},
        {"Times Square", 40.75636, -73.98644, "US", section(20'000, {"NY", "061", "", ""})},
        {"Exchange Place", 40.7163, -74.0330, "US", section(5'000, {"NJ", "017", "", ""})}, // left out
    });
    // Ten entries go in and the three marked as left out are missing: a section without a city is
    // dropped, not stored under its own name.
    const PlaceIndex index(bytes);
    EXPECT_EQ(index.placeCount(), 7u);
    const std::tuple<double, double, const char*> cases[] = {
        {52.52003, 13.40489, "Berlin"},  {52.5511, 13.1999, "Berlin"},       {52.39, 13.09, "Potsdam"},
        {40.75636, -73.98644, "New York City"}, {52.80, 13.41, ""},
    };
    // The limit of 1 m keeps out places that merely lie near. An answer comes from an entry at
    // that very point or from a city whose reach covers it. "Far quarter" has neither, so nothing
    // is found there.
    for (const auto& [latitude, longitude, expected] : cases) {
        const auto hit = index.locality(latitude, longitude, 1);
        EXPECT_EQ(hit ? index.name(hit->place) : "", expected) << latitude << ", " << longitude;
    }
    // The section's own position still counts: it answers at its centre,
    // which lies far from the city's.
    const auto spandau = index.locality(52.5511, 13.1999, 1);
    ASSERT_TRUE(spandau);
    EXPECT_NEAR(spandau->metres, 0, 1);
}

// Ordinary places take the name of a more populous place when both give the same codes down to the
// municipality and lie near enough. Unlike sections, those that fail the test stay in the index
// under their own names, as Lido does for its distance and Fiumicino for its code.
TEST(PlaceIndexBuilder, NamesPartsOfACitysMunicipalityAfterIt)
{
    const std::array<std::string, 4> rome = {"07", "RM", "058091", ""};
    const auto bytes = indexOf({
        {"Rome", 41.89193, 12.51133, "IT", people(2'300'000, rome)}, // reaches 10.6 km
        {"Acilia", 41.78, 12.35, "IT", people(60'000, rome)},       // 18 km out, in Rome's municipality
        {"Lido", 41.73, 12.28, "IT", people(80'000, rome)},         // 27 km out: too far
        {"Fiumicino", 41.77, 12.24, "IT", people(80'000, {"07", "RM", "058120", ""})},
        // Without a third-order code the list does not tell a municipality.
        {"Los Angeles", 34.05223, -118.24368, "US", people(3'900'000, {"CA", "037", "", ""})},
        {"Santa Monica", 34.0195, -118.4912, "US", people(93'000, {"CA", "037", "", ""})},
        {"West Hollywood", 34.09, -118.3617, "US", people(35'000, {"CA", "037", "", ""})},
        // Of two places of one municipality the less populous takes the other's name.
        {"Big village", 45.0, 5.0, "FR", people(2'000, {"84", "38", "381", "38001"})},
        {"Small village", 45.001, 5.001, "FR", people(900, {"84", "38", "381", "38001"})},
    });
    // All nine entries are kept; this rule changes names and never drops a place.
    const PlaceIndex index(bytes);
    EXPECT_EQ(index.placeCount(), 9u);
    const std::tuple<double, double, const char*> cases[] = {
        {41.78, 12.35, "Rome"},          {41.73, 12.28, "Lido"},       {41.77, 12.24, "Fiumicino"},
        {34.0195, -118.4912, "Santa Monica"}, {34.09, -118.3617, "West Hollywood"},
        {45.0, 5.0, "Big village"},      {45.001, 5.001, "Big village"},
    };
    // Acilia, Lido and Fiumicino lie outside Rome's 10.6 km reach, so with a limit of 1 m Rome's
    // own entry cannot answer for them. The name found at Acilia is the one stored there.
    for (const auto& [latitude, longitude, expected] : cases) {
        const auto hit = index.locality(latitude, longitude, 1);
        ASSERT_TRUE(hit) << expected;
        EXPECT_EQ(index.name(hit->place), expected) << latitude << ", " << longitude;
    }
}

TEST(PlaceIndex, SearchesNeighbouringCells)
{
    // 0.25 degree is a cell edge: the nearest place lies across it, a farther
    // one in the asked position's own cell.
    const auto bytes = indexOf({{"Across the edge", 0.2501, 0.2501}, {"Same cell", 0.01, 0.01}});
    // The two points are about 31 m apart but in different cells, both in latitude and in
    // longitude. A search of the asked cell alone would miss the place.
    EXPECT_EQ(nameAt(bytes, 0.2499, 0.2499), "Across the edge");
    // Now the place in the same cell is nearer, about 14 km against 24 km, though both are within
    // the limit.
    EXPECT_EQ(nameAt(bytes, 0.1, 0.1), "Same cell");
    // Up to three cells away on every side.
    const auto lonely = indexOf({{"Lonely", 0.7, -0.2}});
    // These two distances, about 29.9 km and 39.3 km, lie just inside their limits, so a search
    // that stops a little early would fail here.
    EXPECT_EQ(nameAt(lonely, 0.45, -0.3, 30'000), "Lonely");
    EXPECT_EQ(nameAt(lonely, 0.45, 0.05, 40'000), "Lonely");
}

// The place is 1.5 degrees, or six cells of 0.25 degree, east of the asked point and still within
// 30 km. The number of cells searched east and west must therefore grow with the latitude.
TEST(PlaceIndex, ReachesFartherInLongitudeNearThePoles)
{
    // At 80 degrees north a degree of longitude is 19 km.
    const auto bytes = indexOf({{"Arctic", 80, 1.5}});
    const PlaceIndex index(bytes);
    const auto hit = index.locality(80, 0, 30'000);
    ASSERT_TRUE(hit);
    EXPECT_NEAR(hit->metres, 28'960, 50);
    // 1.6 degrees away is about 30.9 km here, just over the limit.
    EXPECT_EQ(nameAt(bytes, 80, 3.1), "");
}

// Longitudes must wrap: -179.9 is the same as 180.1, so the two places are 0.15 degree apart and
// the name changes midway, at 180.025 or -179.975. That is why -179.99 still answers with the
// western place and -179.93 with the eastern one.
TEST(PlaceIndex, FindsPlacesAcrossTheAntimeridian)
{
    const auto bytes = indexOf({{"West of the line", 10, 179.95}, {"East of the line", 10, -179.9}});
    const std::pair<double, const char*> cases[] = {
        {179.90, "West of the line"}, {179.99, "West of the line"}, {180, "West of the line"},
        {-180, "West of the line"},   {-179.99, "West of the line"}, {-179.93, "East of the line"},
        {-179.8, "East of the line"},
    };
    for (const auto& [longitude, expected] : cases)
        EXPECT_EQ(nameAt(bytes, 10, longitude), expected) << longitude;

    // A place stored at 180 is found from both sides.
    const auto onTheLine = indexOf({{"On the line", -16.8, 180}});
    // 180 and -180 name the same meridian, so whichever end of the grid holds the place, a search
    // from the other end must get there.
    EXPECT_EQ(nameAt(onTheLine, -16.8, -179.9), "On the line");
    EXPECT_EQ(nameAt(onTheLine, -16.8, 179.9), "On the line");
}

// Close to a pole, places on opposite meridians are neighbours, so the search has to take in all
// longitudes there. Here -80 is exactly opposite 100.
TEST(PlaceIndex, FindsPlacesAcrossThePoles)
{
    const auto bytes = indexOf({{"Near the north pole", 89.9, 100}, {"South pole", -90, 0}});
    const PlaceIndex index(bytes);
    // Over the pole: 0.05 + 0.1 degree of a meridian.
    const auto hit = index.locality(89.95, -80, 30'000);
    ASSERT_TRUE(hit);
    EXPECT_EQ(index.name(hit->place), "Near the north pole");
    EXPECT_NEAR(hit->metres, 16'679, 2);
    // At the pole itself the longitude means nothing, so 0 and -180 must give the same answer,
    // 11.1 km away.
    EXPECT_EQ(nameAt(bytes, 90, 0), "Near the north pole");
    EXPECT_EQ(nameAt(bytes, 90, -180), "Near the north pole");
    EXPECT_EQ(nameAt(bytes, -89.9, 123), "South pole");
    EXPECT_EQ(nameAt(bytes, -90, 45), "South pole");
    // A whole 0.9 degree of latitude, about 100 km, separates this point from the place. Searching
    // all longitudes must not loosen the distance limit.
    EXPECT_EQ(nameAt(bytes, 89, 100), "");
}

// All three places lie a tenth of a degree from the origin. The test does not say which one wins,
// only that the choice does not hang on the order of input or change between calls.
TEST(PlaceIndex, EqualDistancesGiveTheSameAnswerWhateverTheInputOrder)
{
    const std::vector<Entry> entries = {{"East", 0, 0.1}, {"West", 0, -0.1}, {"North", 0.1, 0}};
    const std::vector<Entry> reversed(entries.rbegin(), entries.rend());
    const auto a = indexOf(entries);
    const auto b = indexOf(reversed);
    // The builder puts the places in an order of its own, so the same set of entries gives the
    // same bytes.
    EXPECT_EQ(a, b);
    const auto answer = nameAt(a, 0, 0);
    EXPECT_EQ(nameAt(b, 0, 0), answer);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(nameAt(a, 0, 0), answer);
}

// These entries have neither codes nor section flags, so the name alone marks a quarter: a city's
// name followed by a number, a bracket or a slash. A place of that name must also exist nearby in
// the same country.
TEST(PlaceIndexBuilder, NamesCityQuartersAfterTheirCity)
{
    // "Stadt Winterthur (Kreis 1)" keeps its name because no "Stadt Winterthur" is listed, yet it
    // serves as the city for the entry with "/ Lind". Lyon 08 is about 20 km from Lyon, which is
    // too far. "Marseille Nord" goes on with a plain word, which does not count as a separator.
    const auto bytes = indexOf({
        {"Paris", 48.85341, 2.3488},
        {"Paris 04 Hôtel-de-Ville", 48.8546, 2.35752},
        {"Paris 11e Arrondissement", 48.8571, 2.3795},
        {"Zürich", 47.36667, 8.55, "CH"},
        {"Zürich (Kreis 7) / Hottingen", 47.36794, 8.56385, "CH"},
        {"Uster", 47.34713, 8.72091, "CH"},
        {"Uster / Gschwader", 47.35585, 8.72803, "CH"},
        {"Stadt Winterthur (Kreis 1)", 47.50, 8.72, "CH"},
        {"Stadt Winterthur (Kreis 1) / Lind", 47.505, 8.725, "CH"},
        // Not quarters: too far, another country, no separator, no such city.
        {"Lyon", 45.76, 4.84},
        {"Lyon 08", 45.76, 5.10},
        {"Paris 2", 33.66, -95.55, "US"},
        {"Marseille", 43.2965, 5.3698},
        {"Marseille Nord", 43.33, 5.37},
        {"Unidad Minera 11 de Julio", 43.0, 5.0},
    });
    const PlaceIndex index(bytes);
    // Names repeat after the renaming, so entries are told apart by position. Rounding to whole
    // numbers makes a coordinate read from the index match the literal in the test: 2.35752
    // becomes 23575 in both.
    std::multimap<std::pair<int, int>, std::string> names; // by position, 1e-4 degree
    for (std::uint32_t p = 0; p < index.placeCount(); ++p)
        names.emplace(std::pair(int(std::lround(index.latitude(p) * 1e4)), int(std::lround(index.longitude(p) * 1e4))),
                      std::string(index.name(p)));
    // Returns "?" when no place is stored at the position, so a dropped entry shows up as a wrong
    // name and not as a crash.
    const auto storedName = [&](double latitude, double longitude) {
        const auto found = names.find(std::pair(int(std::lround(latitude * 1e4)), int(std::lround(longitude * 1e4))));
        return found == names.end() ? std::string("?") : found->second;
    };
    EXPECT_EQ(storedName(48.8546, 2.35752), "Paris");
    EXPECT_EQ(storedName(48.8571, 2.3795), "Paris");
    EXPECT_EQ(storedName(47.36794, 8.56385), "Zürich");
    EXPECT_EQ(storedName(47.35585, 8.72803), "Uster");
    EXPECT_EQ(storedName(47.505, 8.725), "Stadt Winterthur (Kreis 1)");
    EXPECT_EQ(storedName(45.76, 5.10), "Lyon 08");
    EXPECT_EQ(storedName(33.66, -95.55), "Paris 2");
    EXPECT_EQ(storedName(43.33, 5.37), "Marseille Nord");
    EXPECT_EQ(storedName(43.0, 5.0), "Unidad Minera 11 de Julio");
    // So the middle of Paris is Paris, whichever quarter is nearest.
    EXPECT_EQ(nameAt(bytes, 48.8566, 2.3522), "Paris");
}

// A refused entry returns false and leaves nothing behind in the builder, which the count of zero
// confirms after all the refusals.
TEST(PlaceIndexBuilder, RefusesUnusableEntries)
{
    PlaceIndexBuilder builder;
    EXPECT_FALSE(builder.addPlace("", 1, 1, "FR"));
    EXPECT_FALSE(builder.addPlace(" \t", 1, 1, "FR"));
    // The explicit length keeps the zero byte in the string. Names in the pool end at a zero byte,
    // so this one would be read back as "A".
    EXPECT_FALSE(builder.addPlace(std::string("A\0B", 3), 1, 1, "FR"));
    EXPECT_FALSE(builder.addPlace("A", std::nan(""), 1, "FR"));
    EXPECT_FALSE(builder.addPlace("A", 1, INFINITY, "FR"));
    // Just past the bounds. The limits themselves are valid: other tests store places at latitude
    // -90 and longitude 180.
    EXPECT_FALSE(builder.addPlace("A", 90.01, 1, "FR"));
    EXPECT_FALSE(builder.addPlace("A", 1, -180.01, "FR"));
    EXPECT_FALSE(builder.addPlace("A", 1, 1, "F"));
    EXPECT_FALSE(builder.addPlace("A", 1, 1, "F1"));
    EXPECT_FALSE(builder.addPlace("A", 1, 1, ""));
    EXPECT_FALSE(builder.addCountry("FRA", "France"));
    EXPECT_EQ(builder.placeCount(), 0u);

    // The name is trimmed and the country code put in upper case, so "fr" and "FR" are one
    // country.
    EXPECT_TRUE(builder.addPlace("  Nice \n", 43.7, 7.27, "fr"));
    EXPECT_TRUE(builder.addPlace("Pristina", 42.67, 21.17, "XK"));
    // A country may be named after its places have been added, and the last name given wins.
    EXPECT_TRUE(builder.addCountry("FR", "Wrong"));
    EXPECT_TRUE(builder.addCountry("fr", "France"));
    const auto bytes = builder.build();
    const PlaceIndex index(bytes);
    ASSERT_EQ(index.placeCount(), 2u);
    // XK counts as a country although addCountry was never called for it; its place alone brought
    // it in.
    ASSERT_EQ(index.countryCount(), 2u);
    const auto nice = index.locality(43.7, 7.27, 1)->place;
    EXPECT_EQ(index.name(nice), "Nice");
    EXPECT_EQ(index.countryCode(index.countryOf(nice)), "FR");
    EXPECT_EQ(index.countryEnglishName(index.countryOf(nice)), "France");
    // A country nobody named has no name.
    const auto pristina = index.locality(42.67, 21.17, 1)->place;
    EXPECT_EQ(index.countryCode(index.countryOf(pristina)), "XK");
    EXPECT_EQ(index.countryEnglishName(index.countryOf(pristina)), "");
}

// An index without places is valid and opens without an error. The limit of 10,000 km covers about
// half the globe, so the empty answer is not due to distance.
TEST(PlaceIndex, AnEmptyIndexFindsNothing)
{
    const auto bytes = PlaceIndexBuilder().build();
    const PlaceIndex index(bytes);
    EXPECT_EQ(index.placeCount(), 0u);
    EXPECT_FALSE(index.locality(0, 0, 1e7));
}

// Damaged blocks: each case changes one thing in a good index.
TEST(PlaceIndex, RefusesDamagedIndexes)
{
    // A and B share one cell of 0.25 degree and C lies in another. This gives the two cells that
    // the cases on cell order and cell starts rely on.
    const auto good = indexOf({{"A", 10, 10}, {"B", 10.1, 10.1}, {"C", -20, 30, "US"}});
    ASSERT_NO_THROW(PlaceIndex{good});
    format::Header header;
    std::memcpy(&header, good.data(), sizeof header);
    const auto layout = format::layoutOf(header);
    // The layout computed from the header must cover the block exactly. Otherwise the offsets used
    // below could hit other fields than the case names say.
    ASSERT_EQ(layout.total, good.size());

    // Each call changes a fresh copy, so the damage of one case does not carry over into the next.
    const auto poke32 = [&](std::uint64_t offset, std::uint32_t value) {
        auto bytes = good;
        std::memcpy(bytes.data() + offset, &value, 4);
        return bytes;
    };
    const auto poke16 = [&](std::uint64_t offset, std::uint16_t value) {
        auto bytes = good;
        std::memcpy(bytes.data() + offset, &value, 2);
        return bytes;
    };
    std::uint32_t secondCell;
    ASSERT_EQ(header.cellCount, 2u);
    // Writing this id over the first one makes the two equal, which shows that cell ids must rise
    // strictly and may not repeat.
    std::memcpy(&secondCell, good.data() + layout.cellIds + 4, 4);
    const auto cut = [&](std::size_t size) { return std::vector<std::byte>(good.begin(), good.begin() + size); };
    auto unterminatedPool = good;
    // The name pool is the last part of the block, so its closing zero byte is also the block's
    // last byte.
    unterminatedPool.back() = std::byte{'x'};
    auto lowerCaseCountry = good;
    lowerCaseCountry[layout.countries] = std::byte{'f'};

    // Several values are the first ones out of range: the pool size as a name offset, and tiers
    // times cells per tier as a cell id. The huge cell count is 2^30; at 4 bytes an id that is
    // 2^32, which wraps to 0 in 32-bit sizes, so the length check needs wider numbers. A place
    // reference holds the name offset in its low bits and the country above them. The places here
    // reach 221 m, and 5,000 m does not fit their tier.
    const std::pair<const char*, std::vector<std::byte>> cases[] = {
        {"empty", {}},
        {"header cut short", cut(20)},
        {"body cut short", cut(good.size() - 1)},
        {"wrong magic", poke32(0, 0x12345678)},
        {"other version", poke32(8, format::kVersion + 1)},
        {"more places than stored", poke32(12, header.placeCount + 1)},
        {"huge cell count", poke32(16, 0x40000000)},
        {"too many countries", poke32(20, 300)},
        {"cells out of order", poke32(layout.cellIds, secondCell)},
        {"cell id beyond the grid", poke32(layout.cellIds + 4 * (header.cellCount - 1), format::kTiers * format::kCellsPerTier)},
        {"cell starts past the places", poke32(layout.cellStarts + 4, header.placeCount + 5)},
        {"last cell start not the place count", poke32(layout.cellStarts + 4 * header.cellCount, 1)},
        {"place in the wrong cell", poke32(layout.latitudes, std::uint32_t(-45 * format::kUnitsPerDegree))},
        {"latitude beyond the pole", poke32(layout.latitudes, std::uint32_t(91 * format::kUnitsPerDegree))},
        {"name outside the pool", poke32(layout.placeRefs, header.namePoolSize)},
        {"unknown country", poke32(layout.placeRefs, 7u << format::kNameOffsetBits)},
        {"country name outside the pool", poke32(layout.countries + 4, header.namePoolSize + 3)},
        {"pool not terminated", unterminatedPool},
        {"country code not upper case", lowerCaseCountry},
        {"reach of nothing", poke16(layout.reaches, 0)},
        {"reach beyond its tier", poke16(layout.reaches, 5'000)},
    };
    for (const auto& [name, bytes] : cases) {
        // An accepted block is recorded as a failure without leaving the loop, so the remaining
        // cases still run. An exception of another type is not caught here and fails the test.
        try {
            PlaceIndex index(bytes);
            ADD_FAILURE() << name << ": accepted";
        } catch (const GeocoderException& error) {
            EXPECT_EQ(error.error(), GeocoderError::indexUnusable) << name;
        }
    }
}

// Checks the index built into the program against rough lower bounds, so that it can be renewed
// without changing the test. An unnamed country would point to a code used by a place but missing
// from the list of countries.
TEST(PlaceIndex, EmbeddedIndexHoldsTheWorldsPlacesWithNamedCountries)
{
    const PlaceIndex index(embeddedPlaceIndex());
    EXPECT_GT(index.placeCount(), 150'000u);
    EXPECT_GT(index.countryCount(), 240u);
    for (std::uint32_t c = 0; c < index.countryCount(); ++c)
        EXPECT_FALSE(index.countryEnglishName(c).empty()) << index.countryCode(c);
}

} // namespace
} // namespace pq::geocoder
