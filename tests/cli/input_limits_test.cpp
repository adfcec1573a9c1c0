// The files pelloquintar-cli reads are regular files, or standard input for
// "-", of at most 256 MiB: a FIFO, a device, a folder or a huge (here
// sparse) file gets a one-line error at once instead of a read for ever or
// all the memory.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "support/cliprocess.h"

namespace fs = std::filesystem;

namespace {

// Sets up a FIFO, an oversized file and a small valid decisions file in a temporary folder, then
// runs several subcommands of the real program on them. One test expects a refusal with an exact
// message for each unsuitable input; the other checks that a good file is accepted through
// standard input. If a limit were not enforced, the program could block or read endlessly, and the
// test with it.
class InputLimits : public testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "pq-limits-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_dir = pattern;
        m_fifo = (m_dir / "fifo").string();
        // Nothing ever opens this FIFO for writing, so a plain blocking open for reading would
        // wait for ever.
        ASSERT_EQ(::mkfifo(m_fifo.c_str(), 0600), 0);
        m_huge = (m_dir / "huge.json").string();
        // Creates the file, since resize_file needs one that exists. The limit is 256 * 1024 *
        // 1024 = 268435456 bytes, so 300000000 is above it.
        std::ofstream(m_huge).close();
        // Sparse: 300 MB long, nothing on the disk.
        fs::resize_file(m_huge, 300'000'000);
        m_good = (m_dir / "decisions.json").string();
        std::ofstream(m_good) << R"({"assets":[],"deviceId":"d","schemaVersion":1,"seqCounter":0,)"
                                 R"("sourceId":"local.folders","stacks":[],"updatedAt":"2024-01-01T00:00:00Z"})";
    }
    void TearDown() override { fs::remove_all(m_dir); }

    // `input` is the path of the file to use as standard input, not its text.
    pq::test::CliResult run(const std::vector<std::string>& arguments, const std::string& input = {})
    {
        return pq::test::runProgram("", PQ_CLI, arguments, m_dir / "stderr", input);
    }

    fs::path m_dir;
    std::string m_fifo;
    std::string m_huge;
    std::string m_good;
};

TEST_F(InputLimits, OnlyRegularFilesOfAtMost256MiB)
{
    const std::string folder = m_dir.string();
    struct Case {
        std::vector<std::string> arguments;
        std::string input;
        // /dev/zero is refused by kind when named as an argument, but as standard input only its
        // size counts. In the merges the bad file stands first or second, and the message must
        // name that one.
        std::string message;
    } cases[] = {
        {{"plan", m_fifo}, "", "pelloquintar-cli plan: " + m_fifo + ": not a regular file\n"},
        {{"plan", "/dev/zero"}, "", "pelloquintar-cli plan: /dev/zero: not a regular file\n"},
        {{"plan", m_huge}, "", "pelloquintar-cli plan: " + m_huge + ": larger than 256 MiB\n"},
        {{"plan", folder}, "", "pelloquintar-cli plan: " + folder + ": Is a directory\n"},
        {{"plan", "-"}, "/dev/zero", "pelloquintar-cli plan: standard input: larger than 256 MiB\n"},
        {{"partition", "--axis", "year", m_fifo}, "", "pelloquintar-cli partition: " + m_fifo + ": not a regular file\n"},
        {{"decisions", "merge", m_good, m_fifo}, "",
         "pelloquintar-cli decisions merge: " + m_fifo + ": not a regular file\n"},
        {{"decisions", "merge", m_huge, m_good}, "",
         "pelloquintar-cli decisions merge: " + m_huge + ": larger than 256 MiB\n"},
        {{"dedup", "merge", "/dev/zero", m_good}, "", "pelloquintar-cli dedup merge: /dev/zero: not a regular file\n"},
    };
    for (const auto& c : cases) {
        // Prints the whole argument list on failure, as the same file appears under several
        // subcommands.
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        const auto r = run(c.arguments, c.input);
        EXPECT_NE(r.status, 0);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.message);
    }
}

// "-" is standard input, whatever kind of file that is.
TEST_F(InputLimits, StandardInputIsRead)
{
    // The same valid file arrives twice, once through "-" and once by path, so the merge has
    // nothing to disagree about.
    const auto r = run({"decisions", "merge", "-", m_good}, m_good);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\"sourceId\":\"local.folders\""), std::string::npos) << r.out;
}

} // namespace
