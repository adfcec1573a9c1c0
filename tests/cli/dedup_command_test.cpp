// Runs `pelloquintar-cli dedup merge` as a process, as a shell user would.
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

// Writes small dedup files into a temporary folder, runs the real program on them and checks what
// it prints and returns. The free functions build the JSON: group makes one entry, and envelope
// wraps a list of them with dates and a source. Tests dump these to files through write, pass the
// paths to run, and compare the result with literal text or parse it again. The cases cover a
// successful merge, refused input, the help text and a group that is dropped with a notice.
class DedupCommand : public testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "pq-dedup-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        // Set only once mkdtemp has made the folder: TearDown also runs after a failed SetUp and
        // deletes what m_dir names.
        m_dir = pattern;
    }
    void TearDown() override { fs::remove_all(m_dir); }

    std::string write(const std::string& name, const std::string& content)
    {
        const fs::path path = m_dir / name;
        // The temporary stream is closed at the end of this statement, so the text is on file
        // before the program is started.
        std::ofstream(path, std::ios::binary) << content;
        return path.string();
    }

    Result run(const std::vector<std::string>& arguments)
    {
        return pq::test::runProgram({}, PQ_CLI, arguments, m_dir / "stderr");
    }

    fs::path m_dir;
};

// Only the dates, groups and source vary; the versions and kitPeg are the same in every envelope,
// so no test here fails over a mismatch in those. Dates are plain strings and may be malformed on
// purpose.
json envelope(const std::string& createdAt, const std::string& updatedAt, json groups,
              const std::string& sourceId = "apple.photos")
{
    return json{{"analysisVersion", 2}, {"createdAt", createdAt}, {"groups", std::move(groups)},
                {"kitPeg", "Pelloquintar-1.0"}, {"schemaVersion", 5}, {"sourceId", sourceId},
                {"updatedAt", updatedAt}};
}

json group(const std::string& key, const std::string& member, const char* updatedAt = nullptr)
{
    // A braced list holding one string becomes a JSON array of one element, as "memberIds" needs.
    json g{{"endDate", "2026-01-01T10:00:00Z"}, {"groupKey", key}, {"memberIds", {member}},
           {"stacks", json::array()}, {"startDate", "2026-01-01T09:00:00Z"}};
    // Without a date the key is absent, not null, and the merged output is expected to lack it
    // too.
    if (updatedAt)
        g["updatedAt"] = updatedAt;
    return g;
}

} // namespace

TEST_F(DedupCommand, PrintsTheMergedEnvelope)
{
    // Both files hold g2: a's copy is dated 2 January and b's 3 January, so b's member local:b-new
    // must win, although a's envelope is the newer one. The groups only-a and a-first occur in one
    // file each and must both survive. Neither list is in key order, which shows that the merge
    // sorts.
    const auto a = write("a.json", envelope("2026-01-01T00:00:00Z", "2026-01-05T00:00:00Z",
                                            {group("g2", "local:a-old", "2026-01-02T00:00:00Z"),
                                             group("only-a", "local:x")})
                                       .dump(2));
    // Dumped compactly while a.json is indented, so the output layout cannot come from the input.
    const auto b = write("b.json", envelope("2025-12-01T00:00:00Z", "2026-01-03T00:00:00Z",
                                            {group("g2", "local:b-new", "2026-01-03T00:00:00Z"),
                                             group("a-first", "local:y")})
                                       .dump());
    const Result r = run({"dedup", "merge", a, b});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // One line: compact, keys sorted, groups by key.
    const std::string expected =
        R"({"analysisVersion":2,"createdAt":"2025-12-01T00:00:00Z","groups":[)"
        R"({"endDate":"2026-01-01T10:00:00Z","groupKey":"a-first","memberIds":["local:y"],"stacks":[],"startDate":"2026-01-01T09:00:00Z"},)"
        R"({"endDate":"2026-01-01T10:00:00Z","groupKey":"g2","memberIds":["local:b-new"],"stacks":[],"startDate":"2026-01-01T09:00:00Z","updatedAt":"2026-01-03T00:00:00Z"},)"
        R"({"endDate":"2026-01-01T10:00:00Z","groupKey":"only-a","memberIds":["local:x"],"stacks":[],"startDate":"2026-01-01T09:00:00Z"}],)"
        R"("kitPeg":"Pelloquintar-1.0","schemaVersion":5,"sourceId":"apple.photos","updatedAt":"2026-01-05T00:00:00Z"})"
        "\n";
    // Compared as text and not as parsed JSON, because key order, spacing and the final newline
    // are part of what is checked.
    EXPECT_EQ(r.out, expected);
}

TEST_F(DedupCommand, RefusesWhatItCannotMerge)
{
    // Valid with no groups at all, so a refusal in the cases below comes from the other file or
    // from the arguments.
    const auto good = write("good.json", envelope("2026-01-01T00:00:00Z", "2026-01-01T00:00:00Z", json::array()).dump());
    const auto other = write("other.json", envelope("2026-01-01T00:00:00Z", "2026-01-01T00:00:00Z", json::array(),
                                                    "local.folders")
                                               .dump());
    // Half a second in createdAt is the only thing wrong here.
    auto fractional = envelope("2026-01-01T00:00:00.5Z", "2026-01-01T00:00:00Z", json::array());
    const auto bad = write("bad.json", fractional.dump());
    const auto notJson = write("broken.json", "{\"groups\": [");
    struct Case {
        std::vector<std::string> arguments;
        std::string message; // a part of the one line on standard error
    };
    // The broken file is given first and the other bad ones second, so both positions are checked.
    // The last three cases fail on the arguments before any file matters.
    const Case cases[] = {
        {{"dedup", "merge", good, other}, "two sources, \"apple.photos\" and \"local.folders\""},
        {{"dedup", "merge", good, bad}, bad + ": createdAt: expected an ISO-8601 date in whole seconds"},
        {{"dedup", "merge", notJson, good}, notJson + ": not valid JSON"},
        {{"dedup", "merge", good, (m_dir / "missing.json").string()}, "missing.json: No such file or directory"},
        {{"dedup", "merge", good}, "usage: pelloquintar-cli dedup merge A.json B.json"},
        {{"dedup", "frobnicate"}, "unknown subcommand \"frobnicate\""},
        {{"dedup"}, "subcommands:"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        const Result r = run(c.arguments);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        // A search and not an equality, since the messages here are only parts of what is printed.
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
}

TEST_F(DedupCommand, ListsItsSubcommands)
{
    // Help that is asked for goes to standard output with status 0, while a bare "dedup" is
    // refused with status 2 in the test above.
    const Result r = run({"dedup", "--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("merge A.json B.json"), std::string::npos) << r.out;
}

// As the stores do, the merge leaves out groups this system could not have
// written (here a stack that recommends a photo it does not hold) and says so.
TEST_F(DedupCommand, UnsoundGroupsAreNotMerged)
{
    // The stack holds local:a but recommends local:elsewhere. The rest of the group is built like
    // the sound one.
    json forged = group("forged", "local:a");
    forged["stacks"] = json::array({json{{"kind", "burst"},
                                         {"memberIds", {"local:a"}},
                                         {"recommendedIds", {"local:elsewhere"}},
                                         {"recoverableCount", 0}}});
    const auto a = write("a.json", envelope("2026-01-01T00:00:00Z", "2026-01-05T00:00:00Z",
                                            {group("kept", "local:k"), forged})
                                       .dump());
    const auto b = write("b.json", envelope("2026-01-01T00:00:00Z", "2026-01-05T00:00:00Z", json::array()).dump());
    const Result r = run({"dedup", "merge", a, b});
    // Dropping a group is no failure: the status stays 0 and the notice goes to standard error,
    // which leaves standard output parseable.
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "pelloquintar-cli dedup merge: " + a + ": dropped 1 unsound group\n");
    const json merged = json::parse(r.out);
    // Must stop the test on a wrong size, because the next line indexes the first group.
    ASSERT_EQ(merged.at("groups").size(), 1u) << r.out;
    EXPECT_EQ(merged.at("groups")[0].at("groupKey"), "kept");
}
