// Runs `pelloquintar-cli plan` as a process, as a shell user would.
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

using Result = pq::test::CliResult;

class PlanCommand : public testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "pq-plan-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_dir = pattern;
    }
    void TearDown() override { fs::remove_all(m_dir); }

    fs::path write(const std::string& name, const std::string& content)
    {
        const fs::path path = m_dir / name;
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }

    // Events are cut in UTC so that fixture days are the same days everywhere.
    Result run(const std::vector<std::string>& arguments, const std::string& input = {})
    {
        const fs::path in = write("stdin", input);
        return pq::test::runProgram("TZ=UTC", PQ_CLI, arguments, m_dir / "stderr", in);
    }

    fs::path m_dir;
};

const fs::path kFixtures = fs::path(PQ_TEST_DATA_DIR) / "plan";

} // namespace

// Each fixture is a small list of assets; NAME.expected.json is its plan.
TEST_F(PlanCommand, Fixtures)
{
    const char* fixtures[] = {
        "empty",        // no clusters at all
        "single",       // one cluster, no stack
        "no_prints",    // without prints: 3 s apart stack, 5 s apart do not
        "similarity",   // 0.5 at 10 s stacks; 0.6 at 6 s does not
        "continuation", // c beyond the head's 0.56 but within 0.64 of it and 0.3 of b
        "revision_one", // revision 1 prints at distance 10 stack, revision 2 ones do not
        "orientation",  // other orientation joins within 12 s, uncompared, so each side keeps one; is judged after 20 s
        "sparse_run",   // 30 s apart join, 100 s apart do not, 120 s apart are no run
        "run_gaps",     // exactly 12 s joins in a dense run, 13 s does not; 119.5 s is one run
        "burst_hours",  // a burst two hours apart
        "bursts",       // burst photos take no part in runs; a lone burst photo is no stack
        "isolated",     // dissimilar photos 20 s apart; a photo 200 s later stays out
        "keepers",      // best aesthetics recommended; a panorama beside the best
        "clusters",     // two days, the cluster with more to recover first
    };
    for (const char* name : fixtures) {
        SCOPED_TRACE(name);
        const Result r = run({"plan", (kFixtures / (std::string(name) + ".json")).string()});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        const json expected = json::parse(pq::test::readText(kFixtures / (std::string(name) + ".expected.json")));
        json actual;
        ASSERT_NO_THROW(actual = json::parse(r.out)) << r.out;
        EXPECT_EQ(actual, expected) << actual.dump();
    }
}

TEST_F(PlanCommand, ReadsEveryAssetKeyAndStandardInput)
{
    const std::string asset = R"([{"uri": "a", "date": "2024-05-01T12:00:00+02:00",
        "location": {"latitude": 48.85, "longitude": 2.35, "accuracy": 5}, "pixel_size": [4000, 3000],
        "burst": "B", "screenshot": false, "panorama": true,
        "info": {"quality_score": 0.5, "face_rects": [], "is_hidden": false},
        "camera_model": "X100", "city": "Paris", "country": "France",
        "prefers_as_keeper": true, "source_favorite": false},
        {"uri": "b", "date": "2024-05-01T10:00:01.5Z", "location": null, "burst": "B", "info": null}])";
    const json expected = json::parse(R"({"recoverable": 1, "clusters": [{"assets": ["a", "b"],
        "stacks": [{"kind": "burstIdentifier", "members": ["a", "b"], "recommended": ["a"]}]}]})");

    const Result fromFile = run({"plan", write("assets.json", asset).string()});
    ASSERT_EQ(fromFile.status, 0) << fromFile.err;
    EXPECT_EQ(json::parse(fromFile.out), expected);

    const Result fromStdin = run({"plan", "-"}, asset);
    ASSERT_EQ(fromStdin.status, 0) << fromStdin.err;
    EXPECT_EQ(json::parse(fromStdin.out), expected);
}

TEST_F(PlanCommand, MalformedInputIsOneLineAndStatusTwo)
{
    const std::string date = R"("date": "2024-05-01T10:00:00Z")";
    const std::string ok = R"({"uri": "a", )" + date + "}";
    auto one = [&](const std::string& keys) { return "[{\"uri\": \"a\", " + date + ", " + keys + "}]"; };
    struct Case {
        const char* name;
        std::string content;
        std::string message; // expected after "<file>: "
    } cases[] = {
        {"empty file", "", "not JSON: "},
        {"broken JSON", "[{\"uri\": ", "not JSON: "},
        {"trailing text", "[] x", "not JSON: "},
        {"invalid UTF-8", "[{\"uri\": \"\xff\"}]", "not JSON: "},
        {"an object", ok, "expected an array of assets, got an object"},
        {"not an asset", "[" + ok + ", 1]", "[1]: expected an asset object, got 1"},
        {"deeply nested", "[" + std::string(100000, '[') + std::string(100001, ']'),
         "[0]: expected an asset object, got an array"},
        {"no uri", "[{" + date + "}]", "[0]: missing \"uri\""},
        {"null uri", "[{\"uri\": null, " + date + "}]", "[0]: missing \"uri\""},
        {"uri not text", "[{\"uri\": 5, " + date + "}]", "[0].uri: expected text, got 5"},
        {"no date", R"([{"uri": "a"}])", "[0]: missing \"date\""},
        {"bad date", R"([{"uri": "a", "date": "2024-13-01T10:00:00Z"}])",
         "[0].date: expected an ISO-8601 date, got \"2024-13-01T10:00:00Z\""},
        {"date not text", R"([{"uri": "a", "date": 1714557600}])",
         "[0].date: expected an ISO-8601 date, got 1714557600"},
        {"unknown key", one(R"("pixelSize": [1, 1])"), "[0]: unknown key \"pixelSize\""},
        {"location not an object", one(R"("location": [1, 2])"), "[0].location: expected {"},
        {"latitude out of range", one(R"("location": {"latitude": 91, "longitude": 0})"),
         "[0].location.latitude: out of range: 91"},
        {"longitude missing", one(R"("location": {"latitude": 1})"), "[0].location: missing \"longitude\""},
        {"number overflow", one(R"("location": {"latitude": 1e999, "longitude": 0})"), "not JSON: number overflow"},
        {"pixel size of one number", one(R"("pixel_size": [1])"), "[0].pixel_size: expected [width, height]"},
        {"negative pixel size", one(R"("pixel_size": [-1, 2])"), "[0].pixel_size[0]: out of range: -1"},
        {"burst not text", one(R"("burst": 7)"), "[0].burst: expected text, got 7"},
        {"screenshot not a flag", one(R"("screenshot": "yes")"), "[0].screenshot: expected true or false, got \"yes\""},
        {"panorama not a flag", one(R"("panorama": 1)"), "[0].panorama: expected true or false, got 1"},
        {"info not a record", one(R"("info": {"face_rects": [], "is_hidden": false})"),
         "[0].info: \"quality_score\": missing"},
        {"info with bad Base64", one(R"("info": {"quality_score": 0, "face_rects": [], "is_hidden": false,
                                        "feature_print": "@@@"})"),
         "[0].info: \"feature_print\": malformed Base64 text"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = write("input.json", c.content);
        const Result r = run({"plan", file.string()});
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        const std::string prefix = "pelloquintar-cli plan: " + file.string() + ": ";
        EXPECT_EQ(r.err.rfind(prefix + c.message, 0), 0u) << r.err;
        // One line.
        ASSERT_FALSE(r.err.empty());
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    }
}

TEST_F(PlanCommand, UnreadableFilesAndWrongUsage)
{
    const std::string missing = (m_dir / "missing.json").string();
    struct Case {
        std::vector<std::string> arguments;
        std::string message;
    } cases[] = {
        {{"plan", missing}, "pelloquintar-cli plan: " + missing + ": No such file or directory\n"},
        {{"plan", m_dir.string()}, "pelloquintar-cli plan: " + m_dir.string() + ": Is a directory\n"},
        {{"plan"}, "usage: pelloquintar-cli plan FILE.json\n"},
        {{"plan", "a.json", "b.json"}, "usage: pelloquintar-cli plan FILE.json\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        const Result r = run(c.arguments);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.message);
    }
}
