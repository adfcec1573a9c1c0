// Runs `pelloquintar-cli geocode` as a process, as a shell user would.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

struct Result {
    // Stays outside the exit codes the tests expect, 0 and 2, so an abnormal end cannot pass for
    // either.
    int status = -1;
    std::string out;
    std::string err;
};

std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    // A file that is empty or cannot be opened comes back as an empty string.
    text << in.rdbuf();
    return text.str();
}

// English country names unless the test asks for a language; arguments are
// single-quoted for the shell and hold no quotes.
Result geocode(const std::vector<std::string>& arguments, const std::string& environment = "LC_ALL=C LANGUAGE=")
{
    const fs::path dir = fs::temp_directory_path();
    const std::string stem = "pq-geocode-" + std::to_string(::getpid());
    const fs::path out = dir / (stem + ".out");
    const fs::path err = dir / (stem + ".err");
    // Clearing LANG and LC_MESSAGES first keeps the developer's own settings from choosing the
    // language; env takes its -u options before the assignments. PQ_CLI must be a string literal,
    // since it is joined to its neighbours at compile time.
    std::string command = "env -u LANG -u LC_MESSAGES " + environment + " '" PQ_CLI "' geocode";
    for (const auto& a : arguments)
        command += " '" + a + "'";
    // With standard input empty, a command that tried to read could not hang the test.
    command += " >'" + out.string() + "' 2>'" + err.string() + "' </dev/null";
    Result r;
    const int status = std::system(command.c_str());
    // std::system returns a wait status, and WEXITSTATUS means something only when WIFEXITED
    // holds.
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = readFile(out);
    r.err = readFile(err);
    // The next call in this process uses the same two names, so they are removed once read.
    fs::remove(out);
    fs::remove(err);
    return r;
}

TEST(GeocodeCommand, PrintsCityAndCountry)
{
    const auto paris = geocode({"48.8566", "2.3522"});
    EXPECT_EQ(paris.status, 0) << paris.err;
    EXPECT_EQ(paris.out, "Paris, France\n");
    EXPECT_EQ(paris.err, "");

    const auto valka = geocode({"57.7752", "26.0150"});
    EXPECT_EQ(valka.out, "Valka, Latvia\n");
}

TEST(GeocodeCommand, PrintsNoPlaceForTheOpenSea)
{
    // The negative longitude begins with a hyphen yet must be read as a number, not an option.
    // Finding nothing is a valid answer, hence status 0.
    const auto sea = geocode({"0", "-30"});
    EXPECT_EQ(sea.status, 0);
    EXPECT_EQ(sea.out, "no place\n");
    EXPECT_EQ(geocode({"-90", "0"}).out, "no place\n");
}

TEST(GeocodeCommand, NamesTheCountryInTheAskedLanguage)
{
    // scripts/setup installs iso-codes, which ships the catalogues.
    ASSERT_TRUE(fs::exists("/usr/share/locale/de/LC_MESSAGES/iso_3166-1.mo"));
    EXPECT_EQ(geocode({"--language", "de", "48.8566", "2.3522"}).out, "Paris, Frankreich\n");
    // The option may also follow the coordinates and use an equals sign; de_AT falls back to the
    // de catalogue.
    EXPECT_EQ(geocode({"48.8566", "2.3522", "--language=de_AT"}).out, "Paris, Frankreich\n");
    EXPECT_EQ(geocode({"48.8566", "2.3522"}, "LANG=de_DE.UTF-8").out, "Paris, Frankreich\n");
    // LANGUAGE outranks the French locale.
    EXPECT_EQ(geocode({"48.8566", "2.3522"}, "LANG=fr_FR.UTF-8 LANGUAGE=de").out, "Paris, Frankreich\n");
}

TEST(GeocodeCommand, RejectsBadArgumentsWithStatusTwo)
{
    // The rows cover wrong argument counts, text that is not wholly a number, such as 2.35x or a
    // decimal comma, values that are not finite or lie out of range, and a bad option.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"48.8566"},
        {"48.8566", "2.3522", "7"},
        {"north", "2.3522"},
        {"48.8566", "2.35x"},
        {"48,8566", "2,3522"},
        {"", "2.3522"},
        {"nan", "0"},
        {"0", "inf"},
        {"90.5", "0"},
        {"-91", "0"},
        {"0", "180.01"},
        {"0", "-200"},
        {"--language"},
        {"--verbose", "0", "0"},
    };
    for (const auto& arguments : cases) {
        std::string shown;
        for (const auto& a : arguments)
            shown += "'" + a + "' ";
        const auto r = geocode(arguments);
        EXPECT_EQ(r.status, 2) << shown;
        // Standard output must stay empty, so a script reading it never takes an error for a
        // place.
        EXPECT_EQ(r.out, "") << shown;
        EXPECT_NE(r.err.find("usage: pelloquintar-cli geocode"), std::string::npos) << shown;
    }
}

} // namespace
