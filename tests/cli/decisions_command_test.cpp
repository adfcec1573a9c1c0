// "decisions merge" on decisions files that do not read: one line on
// standard error names the file and what is wrong in it, in the words the
// window uses after the file's name.
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "support/cliprocess.h"

namespace fs = std::filesystem;

namespace {

// Gives each test a temporary folder and keeps the text of one valid decisions file, from which
// broken variants are made. The test merges the valid file with each variant by running the real
// program, then compares the exit status, standard output and the whole error line. All variants
// but the truncated one differ from the valid text in a single replaced piece, so the reason to
// expect follows from that piece.
class DecisionsCommand : public testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "pq-decisions-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        // mkdtemp has filled in the XXXXXX in place. m_dir is set only after it succeeds, because
        // TearDown runs even when SetUp fails and removes whatever m_dir names.
        m_dir = pattern;
    }
    void TearDown() override { fs::remove_all(m_dir); }

    std::string write(const std::string& name, const std::string& text) const
    {
        const std::string path = (m_dir / name).string();
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    // A decisions file of one photo decision.
    static constexpr const char* whole =
        R"({"assets":[{"identity":{"wires":["relpath:a"]},"rating":1,"seq":1,"tombstone":false,)"
        R"("updatedAt":"2026-01-01T00:00:00Z","updatedByDeviceId":"D"}],"deviceId":"D",)"
        R"("schemaVersion":1,"seqCounter":1,"sourceId":"local.folders","stacks":[],)"
        R"("updatedAt":"2026-01-01T00:00:00Z"})";

    // That file with `from` replaced by `to`.
    std::string spoilt(const std::string& name, const std::string& from, const std::string& to) const
    {
        std::string text = whole;
        // Only the first match is replaced. `"deviceId":"D",` finds the top-level key, since
        // "updatedByDeviceId" has a capital D and no quote before it.
        const std::size_t at = text.find(from);
        // EXPECT and not ASSERT, which cannot be used in a function that returns a value.
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos)
            text.replace(at, from.size(), to);
        return write(name, text);
    }

    fs::path m_dir;
};

TEST_F(DecisionsCommand, AFileThatDoesNotReadIsToldWithWhatIsWrongInIt)
{
    const std::string good = write("good.json", whole);
    // 4294967296 is 2 to the power 32, one more than 32 unsigned bits can hold.
    const struct {
        std::string file;
        std::string reason;
    } cases[] = {
        {write("cut.json", R"({"assets":[)"), "not valid JSON"},
        {spoilt("rating.json", R"("rating":1,)", R"("rating":4294967296,)"), "assets[0].rating: out of range"},
        {spoilt("negative.json", R"("seqCounter":1,)", R"("seqCounter":-1,)"), "seqCounter: negative sequence number"},
        {spoilt("text.json", R"("seq":1,)", R"("seq":"one",)"),
         R"(assets[0].seq: expected an unsigned integer, got "one")"},
        {spoilt("none.json", R"("seqCounter":1,)", ""), "seqCounter: missing"},
        {spoilt("device.json", R"("deviceId":"D",)", R"("deviceId":1,)"), "deviceId: expected text, got number"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // The valid file goes first, so the error has to name the second argument.
        const pq::test::CliResult r =
            pq::test::runProgram("", PQ_CLI, {"decisions", "merge", good, c.file}, m_dir / "stderr");
        EXPECT_NE(r.status, 0);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "pelloquintar-cli decisions merge: " + c.file + ": " + c.reason + "\n");
    }
}

} // namespace
