// Country names in the user's language: which languages the environment asks
// for, which catalogue files they map to, and the names that come out.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>

#include <gtest/gtest.h>

#include "platform/geocoder/countrynames.h"
#include "support/mofile.h"

namespace pq::geocoder {
namespace {

namespace fs = std::filesystem;
using Languages = std::vector<std::string>;

// Whole vectors are compared, so the order of the names matters as much as the names themselves.
TEST(CountryNames, LookupNamesDropModifierCodesetAndTerritoryInGettextOrder)
{
    // The codeset never reaches a name, and the territory is dropped before the modifier:
    // de_DE.UTF-8@euro gives de_DE@euro, then de@euro, and only then the plain de_DE and de. An
    // empty language gives no names.
    const std::pair<const char*, Languages> cases[] = {
        {"de", {"de"}},
        {"de_AT", {"de_AT", "de"}},
        {"de_AT.UTF-8", {"de_AT", "de"}},
        {"de_DE.UTF-8@euro", {"de_DE@euro", "de@euro", "de_DE", "de"}},
        {"sr@latin", {"sr@latin", "sr"}},
        {"pt_BR", {"pt_BR", "pt"}},
        {"", {}},
    };
    for (const auto& [language, expected] : cases)
        EXPECT_EQ(CountryNames::lookupNames(language), expected) << language;
}

TEST(CountryNames, UserLanguagesFollowGettextsEnvironmentRules)
{
    using Environment = std::map<std::string, std::string>;
    // LC_ALL outranks LC_MESSAGES, which outranks LANG, and an empty LC_ALL counts as unset, so
    // LANG answers. C.UTF-8 counts as the C locale just as plain C does.
    const std::pair<Environment, Languages> cases[] = {
        {{}, {}},
        {{{"LANG", "de_DE.UTF-8"}}, {"de_DE.UTF-8"}},
        {{{"LANG", "de_DE.UTF-8"}, {"LC_MESSAGES", "fr_FR.UTF-8"}}, {"fr_FR.UTF-8"}},
        {{{"LANG", "de_DE.UTF-8"}, {"LC_MESSAGES", "fr_FR"}, {"LC_ALL", "it_IT"}}, {"it_IT"}},
        {{{"LANG", "de_DE.UTF-8"}, {"LC_ALL", ""}}, {"de_DE.UTF-8"}},
        // LANGUAGE comes first, empty entries are skipped...
        {{{"LANG", "en_GB.UTF-8"}, {"LANGUAGE", "nl::fr"}}, {"nl", "fr", "en_GB.UTF-8"}},
        // ...and is ignored in the C locale.
        {{{"LANG", "C"}, {"LANGUAGE", "de"}}, {}},
        {{{"LC_ALL", "C.UTF-8"}, {"LANGUAGE", "de"}}, {}},
        {{{"LANG", "POSIX"}}, {}},
    };
    for (const auto& [environment, expected] : cases) {
        // Behaves like getenv without touching the process's own environment: nullptr for an unset
        // variable, a pointer to "" for one set but empty. The pointers stay valid because the map
        // lives in cases.
        const auto lookup = [&](const char* name) -> const char* {
            const auto found = environment.find(name);
            return found == environment.end() ? nullptr : found->second.c_str();
        };
        std::string description;
        for (const auto& [k, v] : environment)
            description += k + "=" + v + " ";
        EXPECT_EQ(CountryNames::userLanguages(lookup), expected) << description;
    }
}

// Lays out a small locale tree, one folder per language, that name() searches. The catalogues
// overlap only in part, so a result shows which language supplied it.
class CountryNamesInLocaleFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test programs running side by side out of each other's folder.
        // Tests within one process reuse the name, so TearDown must empty it.
        m_root = fs::temp_directory_path() / ("pq-locale-" + std::to_string(::getpid()));
        write("de", {{"France", "Frankreich"}, {"Germany", "Deutschland"}});
        write("de_CH", {{"France", "Frankreich (CH)"}});
        write("fr", {{"Germany", "Allemagne"}, {"Japan", "Japon"}});
        // The Italian file exists but cannot be parsed. It is written by hand because write()
        // produces well-formed catalogues.
        fs::create_directories(m_root / "it" / "LC_MESSAGES");
        std::ofstream(m_root / "it" / "LC_MESSAGES" / "iso_3166-1.mo") << "not a catalogue";
    }
    void TearDown() override { fs::remove_all(m_root); }

    void write(const std::string& language, std::vector<std::pair<std::string, std::string>> messages)
    {
        const auto dir = m_root / language / "LC_MESSAGES";
        fs::create_directories(dir);
        // The temporary stream closes at the end of the statement, so the file is complete before
        // a test reads it.
        std::ofstream(dir / "iso_3166-1.mo", std::ios::binary) << testing::moFile(std::move(messages));
    }

    std::string name(const Languages& languages, const std::string& english) const
    {
        // A new object per call keeps anything loaded for one language list out of the next.
        return CountryNames(languages, m_root).localized(english);
    }

    fs::path m_root;
};

TEST_F(CountryNamesInLocaleFolder, FirstLanguageThatTranslatesWins)
{
    EXPECT_EQ(name({"de"}, "France"), "Frankreich");
    EXPECT_EQ(name({"de_CH.UTF-8"}, "France"), "Frankreich (CH)");
    // de_CH lacks Germany: its base language has it.
    EXPECT_EQ(name({"de_CH.UTF-8"}, "Germany"), "Deutschland");
    EXPECT_EQ(name({"de", "fr"}, "Japan"), "Japon");
    // Both catalogues hold Germany, so only the order of the list decides.
    EXPECT_EQ(name({"fr", "de"}, "Germany"), "Allemagne");
    EXPECT_EQ(name({"es"}, "France"), "France");
}

TEST_F(CountryNamesInLocaleFolder, EnglishEndsTheListAndBrokenOrStrangeLanguagesAreSkipped)
{
    // English needs no catalogue, so en_GB stops the search although de, listed after it, has
    // France.
    EXPECT_EQ(name({"en_GB", "de"}, "France"), "France");
    EXPECT_EQ(name({"C", "de"}, "France"), "France");
    EXPECT_EQ(name({}, "Germany"), "Germany");
    EXPECT_EQ(name({"it", "de"}, "France"), "Frankreich");
    // Joined to the root unchecked, de/../fr would reach the French catalogue and give Allemagne.
    EXPECT_EQ(name({"../de", "", "de/../fr"}, "Germany"), "Germany");
    EXPECT_FALSE(CountryNames({"../de"}, m_root).isTranslating());
    EXPECT_TRUE(CountryNames({"de"}, m_root).isTranslating());
    // No English name, no name.
    EXPECT_EQ(name({"de"}, ""), "");
}

TEST(CountryNames, SystemGermanCatalogue)
{
    // scripts/setup installs iso-codes, which ships the catalogues.
    ASSERT_TRUE(fs::exists("/usr/share/locale/de/LC_MESSAGES/iso_3166-1.mo"));
    // No folder is passed, so this reads the system's catalogues.
    const CountryNames german({"de_DE.UTF-8"});
    EXPECT_EQ(german.localized("Switzerland"), "Schweiz");
    EXPECT_EQ(german.localized("South Korea"), "Südkorea");
    EXPECT_EQ(german.localized("Kosovo"), "Kosovo");
}

} // namespace
} // namespace pq::geocoder
