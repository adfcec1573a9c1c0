// Runs `pelloquintar-cli partition` as a process, with the time zone and
// locale given through the environment as a user's session would.
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "support/cliprocess.h"
#include <nlohmann/json.hpp>

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Runs the partition subcommand on one shared list of photos, and on small inputs made in a
// temporary folder, under a chosen time zone and locale. The fixture's run sets the environment
// and standard input, and column pulls one field out of each printed group so that it can be
// compared with an expected list from texts. The tests check ids, titles, members and covers along
// the axes, then how the zone and language affect them, and last the refusals.
const fs::path kTrip = fs::path(PQ_TEST_DATA_DIR) / "partition" / "trip.json";

using Result = pq::test::CliResult;

class PartitionCommand : public testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "pq-partition-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        // Assigned after mkdtemp has succeeded, as TearDown runs even if SetUp fails and removes
        // the folder named here.
        m_dir = pattern;
    }
    void TearDown() override { fs::remove_all(m_dir); }

    // `environment` is a list of NAME=value words; the locale variables are
    // cleared first so that the caller's session does not leak in. Values
    // here hold no quotes.
    Result run(const std::vector<std::string>& arguments, const std::string& environment = "TZ=UTC LANG=en_US.UTF-8",
               const std::string& input = {})
    {
        const fs::path in = m_dir / "stdin";
        // Written on each run, empty by default, so the program never waits on the terminal of
        // whoever runs the tests.
        std::ofstream(in, std::ios::binary) << input;
        // env removes the -u variables first and then applies the words of `environment`, so a
        // test can still set LC_ALL itself.
        return pq::test::runProgram("env -u LC_ALL -u LC_MESSAGES -u LC_TIME -u LANGUAGE " + environment, PQ_CLI, arguments,
                                    m_dir / "stderr", in);
    }

    // The groups' values under one key, in output order.
    static std::vector<json> column(const Result& result, const char* key)
    {
        std::vector<json> out;
        // at throws if a group lacks the key, so a missing field fails the test and is not passed
        // over.
        for (const auto& group : json::parse(result.out))
            out.push_back(group.at(key));
        return out;
    }

    fs::path m_dir;
};

// Makes JSON strings of the literals, so that the list has the same type as what column returns.
std::vector<json> texts(std::initializer_list<const char*> values)
{
    return std::vector<json>(values.begin(), values.end());
}

} // namespace

TEST_F(PartitionCommand, GroupsAlongEveryAxis)
{
    // Ids and titles are compared by position, so each row also fixes the order of the groups: the
    // date axes run from newest to oldest, with April before March. "Unnamed Location" is last by
    // country but fourth by city, so the order is not one by title.
    struct Case {
        const char* axis;
        std::vector<json> ids;
        std::vector<json> titles;
    } cases[] = {
        {"year", texts({"year:2024"}), texts({"2024"})},
        {"month", texts({"month:2024-04", "month:2024-03"}), texts({"April 2024", "March 2024"})},
        {"day", texts({"day:2024-04-01", "day:2024-03-05", "day:2024-03-04"}),
         texts({"Apr 1, 2024", "Mar 5, 2024", "Mar 4, 2024"})},
        {"location", texts({"loc:screenshots", "loc:-0.00,-78.50", "loc:48.75,2.25", "loc:45.75,4.75"}),
         texts({"Screenshots", "Quito, Ecuador", "Paris, France", "Lyon, France"})},
        {"country", texts({"country:screenshots", "country:ecuador", "country:france", "country:unknown"}),
         texts({"Screenshots", "Ecuador", "France", "Unnamed Location"})},
        {"city",
         texts({"city:screenshots", "city:quito|ecuador", "city:paris|france", "city:unknown", "city:lyon|france"}),
         texts({"Screenshots", "Quito, Ecuador", "Paris, France", "Unnamed Location", "Lyon, France"})},
        {"cameraModel", texts({"cam:unknown", "cam:model x"}), texts({"Unknown camera", "model x"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.axis);
        const Result r = run({"partition", "--axis", c.axis, kTrip.string()});
        // Stops before column parses output that a failed run would not have printed.
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(column(r, "id"), c.ids);
        EXPECT_EQ(column(r, "title"), c.titles);
    }
}

TEST_F(PartitionCommand, PrintsMembersAndCovers)
{
    // The --axis=month spelling, where the other tests give the axis as a separate word.
    const Result r = run({"partition", "--axis=month", kTrip.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    const json groups = json::parse(r.out);
    ASSERT_EQ(groups.size(), 2u);
    // groups[1] is March, as the newest month comes first. Members are listed 1, 2, 3 and covers
    // the other way round, 3, 2, 1.
    EXPECT_EQ(groups[1].at("uris"), json({"file:///trip/1.jpg", "file:///trip/2.jpg", "file:///trip/3.jpg"}));
    EXPECT_EQ(groups[1].at("covers"), json({"file:///trip/3.jpg", "file:///trip/2.jpg", "file:///trip/1.jpg"}));
    EXPECT_EQ(groups[0].at("covers"), json({"file:///trip/5.png", "file:///trip/4.jpg"}));

    // An event's id is its first uri, its last uri and its size joined by "|": one photo x gives
    // "x|x|1". It is rebuilt from the members here, so the test does not depend on where events
    // are cut.
    const Result events = run({"partition", "--axis", "kitDefault", kTrip.string()});
    ASSERT_EQ(events.status, 0) << events.err;
    size_t members = 0;
    for (const auto& g : json::parse(events.out)) {
        const auto& uris = g.at("uris");
        EXPECT_EQ(g.at("id"), uris.front().get<std::string>() + "|" + uris.back().get<std::string>() + "|"
                                  + std::to_string(uris.size()));
        members += uris.size();
    }
    // The trip has photos 1 to 5; the total would be off if one were lost or counted in two
    // events.
    EXPECT_EQ(members, 5u);

    // No photos is valid input and gives an empty array, not an error.
    const Result empty = run({"partition", "--axis", "day", "-"}, "TZ=UTC", "[]");
    ASSERT_EQ(empty.status, 0) << empty.err;
    EXPECT_EQ(json::parse(empty.out), json::array());
}

TEST_F(PartitionCommand, DaysFollowTheTimeZone)
{
    // 1.jpg and 2.jpg were taken at 23:30 UTC on 4 March.
    const Result utc = run({"partition", "--axis", "day", kTrip.string()}, "TZ=UTC LANG=en_US.UTF-8");
    // Tokyo is nine hours ahead of UTC, so 23:30 on 4 March is 08:30 on 5 March there. The two
    // photos join the one already on that day: the 4 March group disappears and 5 March has 2 + 1
    // = 3.
    const Result tokyo = run({"partition", "--axis", "day", kTrip.string()}, "TZ=Asia/Tokyo LANG=en_US.UTF-8");
    ASSERT_EQ(utc.status, 0) << utc.err;
    ASSERT_EQ(tokyo.status, 0) << tokyo.err;
    EXPECT_EQ(column(utc, "id"), texts({"day:2024-04-01", "day:2024-03-05", "day:2024-03-04"}));
    EXPECT_EQ(column(tokyo, "id"), texts({"day:2024-04-01", "day:2024-03-05"}));
    EXPECT_EQ(json::parse(tokyo.out)[1].at("uris").size(), 3u);
}

TEST_F(PartitionCommand, TitlesFollowTheLanguageWhileIdsDoNot)
{
    const Result english = run({"partition", "--axis", "month", kTrip.string()}, "TZ=UTC LANG=en_US.UTF-8");
    const Result french = run({"partition", "--axis", "month", kTrip.string()}, "TZ=UTC LANG=fr_FR.UTF-8");
    ASSERT_EQ(french.status, 0) << french.err;
    EXPECT_EQ(column(french, "title"), texts({"avril 2024", "mars 2024"}));
    // Ids must stay the same when the user changes language, so only the titles may differ.
    EXPECT_EQ(column(french, "id"), column(english, "id"));
}

TEST_F(PartitionCommand, PlaceKeysIgnoreTheLocale)
{
    for (const char* axis : {"location", "country", "city"}) {
        SCOPED_TRACE(axis);
        // LC_ALL overrides LANG and the other locale variables. The C locale is the reference for
        // the two below.
        const Result c = run({"partition", "--axis", axis, kTrip.string()}, "TZ=UTC LC_ALL=C");
        // German writes a decimal comma, which would blur "loc:48.75,2.25", where the comma
        // separates the two numbers.
        const Result german = run({"partition", "--axis", axis, kTrip.string()}, "TZ=UTC LC_ALL=de_DE.UTF-8");
        const Result turkish = run({"partition", "--axis", axis, kTrip.string()}, "TZ=UTC LC_ALL=tr_TR.UTF-8");
        ASSERT_EQ(c.status, 0) << c.err;
        EXPECT_EQ(column(german, "id"), column(c, "id"));
        EXPECT_EQ(column(turkish, "id"), column(c, "id"));
    }
}

TEST_F(PartitionCommand, RefusesBadUsageAndInput)
{
    const fs::path broken = m_dir / "broken.json";
    // The uri is fine and "noon" is no date, so the message must point at [0].date.
    std::ofstream(broken) << R"([{"uri": "a", "date": "noon"}])";
    // Axis names are case-sensitive: "Year" is refused though "year" works. `name` only labels a
    // failure; `message` is a part of the error text.
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        const char* message;
    } cases[] = {
        {"no axis", {"partition", kTrip.string()}, "usage: pelloquintar-cli partition --axis AXIS FILE.json"},
        {"no file", {"partition", "--axis", "day"}, "usage:"},
        {"axis without value", {"partition", kTrip.string(), "--axis"}, "usage:"},
        {"two files", {"partition", "--axis", "day", kTrip.string(), kTrip.string()}, "usage:"},
        {"unknown option", {"partition", "--axis", "day", "--expand", kTrip.string()}, "usage:"},
        {"unknown axis", {"partition", "--axis", "Year", kTrip.string()}, "unknown axis \"Year\"; one of kitDefault, year"},
        {"missing file", {"partition", "--axis", "day", (m_dir / "nothing.json").string()}, "nothing.json"},
        {"malformed asset", {"partition", "--axis", "day", broken.string()}, "[0].date: expected an ISO-8601 date"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Result r = run(c.arguments);
        // Wrong usage, a missing file and malformed content all share status 2, so only the
        // message tells them apart.
        EXPECT_EQ(r.status, 2);
        EXPECT_TRUE(r.out.empty());
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
}
