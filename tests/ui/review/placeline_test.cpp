/*
 * Checks how free-form country text becomes a two-letter region code and how a city and country
 * become one display line. Most cases run against tables for fixed locales, so the expected names
 * don't depend on the machine's language settings. The code lookup is tested first because the
 * abbreviated line shows its results: "France" gives "FR", hence "Paris, FR".
 */
#include "ui/review/placeline.h"

#include <vector>

#include <gtest/gtest.h>

#include "platform/core/ownthread.h"

namespace pq::ui::review {
namespace {

// Built on the first call and then shared by the tests in this process.
const RegionNameTable& english()
{
    static const RegionNameTable table("en_US");
    return table;
}

const RegionNameTable& german()
{
    static const RegionNameTable table("de_DE");
    return table;
}

TEST(RegionNameTable, HoldsTwoLetterRegionsOnly)
{
    const auto& codes = english().isoRegionCodes();
    EXPECT_GT(codes.size(), 200u);
    for (const auto& code : codes)
        EXPECT_EQ(code.size(), 2u) << code;
    EXPECT_TRUE(codes.contains("FR"));
    // Since "UK" is no code here, "uk" in the next test can reach "GB" only through an alias.
    EXPECT_FALSE(codes.contains("UK"));
}

TEST(NormalizedRegionCode, Table)
{
    struct Case {
        const char* country;
        std::optional<std::string> expected;
    };
    // Case and outer blanks don't count. "zz" has the shape of a code but isn't in the table, so
    // it gives no result.
    const Case cases[] = {
        {"us", "US"},             // a code, directly
        {" fr ", "FR"},
        {"U.S.A.", "US"},         // alias
        {"Holland", "NL"},        // alias
        {"uk", "GB"},             // not a region code, but an alias
        {"United Kingdom", "GB"}, // English name
        {"JAPAN", "JP"},
        {"Atlantis", std::nullopt},
        {"zz", std::nullopt},
        {"   ", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(normalizedRegionCode(c.country, english()), c.expected) << c.country;
}

TEST(NormalizedRegionCode, NamesInTheUsersLanguageAndInEnglish)
{
    EXPECT_EQ(normalizedRegionCode("Deutschland", german()), "DE");
    EXPECT_EQ(normalizedRegionCode("Germany", german()), "DE");
    EXPECT_EQ(normalizedRegionCode("Österreich", german()), "AT");
    // The capital Ö needs case folding beyond ASCII to match the name.
    EXPECT_EQ(normalizedRegionCode("ÖSTERREICH", german()), "AT");
    EXPECT_EQ(normalizedRegionCode("Deutschland", english()), std::nullopt);
}

TEST(PlaceLine, Table)
{
    using Opt = std::optional<std::string>;
    struct Case {
        Opt city;
        Opt country;
        bool abbreviate;
        Opt expected;
    };
    // A country without a code keeps its own text even when abbreviating. A blank part drops out
    // along with the comma, and two blank parts give nullopt, not an empty string.
    const Case cases[] = {
        {"Paris", "France", true, "Paris, FR"},
        {"Paris", "France", false, "Paris, France"},
        {"Paris", "Atlantis", true, "Paris, Atlantis"},
        {"   ", std::nullopt, true, std::nullopt},
        {"   ", "Japan", true, "JP"},
        {std::nullopt, std::nullopt, false, std::nullopt},
        {"Rome", "", true, "Rome"},
        {"  Lyon \n", "France", true, "Lyon, FR"},
        // No-break spaces and line separators are white space too.
        {"\u00A0Lyon\u2028", "\tFrance\r\n", false, "Lyon, France"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(placeLine(c.city, c.country, c.abbreviate, english()), c.expected)
            << c.city.value_or("<none>") << " / " << c.country.value_or("<none>");
}

TEST(PlaceLine, TheUsersTableIsBuiltOnceAcrossThreads)
{
    // A fresh table, so the threads below make its first lookups, possibly at the same time.
    const RegionNameTable users;
    std::vector<std::optional<std::string>> results(8);
    std::vector<platform::OwnThread> threads;
    // Each thread writes only its own slot of the presized vector, so the results need no lock.
    for (std::size_t i = 0; i < results.size(); ++i)
        threads.emplace_back([&results, &users, i] { results[i] = placeLine("Osaka", "jp", true, users); });
    // Joining comes before the reads, which would otherwise race with the writes.
    for (auto& t : threads)
        t.join();
    for (const auto& r : results)
        EXPECT_EQ(r, "Osaka, JP");
    EXPECT_EQ(&users.countryCodeByName(), &users.countryCodeByName());
}

TEST(PlaceLine, WithoutATableTheCountryStaysAsGiven)
{
    EXPECT_EQ(placeLine(std::string(" Lyon "), std::string("France")), "Lyon, France");
    // The code stays in lower case, as nothing is looked up.
    EXPECT_EQ(placeLine(std::nullopt, std::string("jp")), "jp");
}

} // namespace
} // namespace pq::ui::review
