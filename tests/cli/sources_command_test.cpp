// Runs `pelloquintar-cli sources --folder DIR load` on the tiny photo folder
// in tests/data/folders, as a shell user would.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/cliprocess.h"

namespace fs = std::filesystem;

namespace {

using Result = pq::test::CliResult;

Result run(const std::string& arguments)
{
    return pq::test::runShell("TZ=UTC '" PQ_CLI "' " + arguments + " 2>&1");
}

const fs::path kTrip = fs::path(PQ_TEST_DATA_DIR) / "folders" / "trip";

// Each asset line without its file-reference uri: date and path below the root.
std::vector<std::string> assetLines(const std::string& out)
{
    std::vector<std::string> lines;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        const auto tab = line.find('\t');
        if (tab == std::string::npos)
            continue;
        std::string rest = line.substr(tab + 1);
        const auto root = rest.find(kTrip.string() + "/");
        if (root != std::string::npos)
            rest.erase(root, kTrip.string().size() + 1);
        lines.push_back(rest);
    }
    return lines;
}

TEST(SourcesCommand, FolderLoadPrintsTheBatchAndThePhotosNewestFirst)
{
    const Result r = run("sources --folder '" + kTrip.string() + "' load");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "batch 5 final");
    EXPECT_EQ(assetLines(r.out), (std::vector<std::string>{
                                     "2021-07-06T21:15:30Z\tDay 2/Evening/IMG_4.jpg",
                                     "2021-07-06T10:00:00Z\tDay 2/IMG_3.jpg",
                                     "2021-07-05T09:00:00Z\tIMG_10.jpg",
                                     "2021-07-04T18:31:00Z\tIMG_2.jpg",
                                     "2021-07-04T18:30:00Z\timg_1.jpg",
                                 }));
}

TEST(SourcesCommand, FolderLoadOfASubfolderAndRefusals)
{
    const Result sub = run("sources --folder '" + kTrip.string() + "' load 'Day 2'");
    ASSERT_EQ(sub.status, 0) << sub.out;
    EXPECT_EQ(assetLines(sub.out).size(), 2u);

    const Result refused = run("sources --folder / load");
    EXPECT_NE(refused.status, 0);
    EXPECT_NE(refused.out.find("folder not added"), std::string::npos) << refused.out;

    EXPECT_NE(run("sources --folder '" + kTrip.string() + "' scan").status, 0);
}

// A folder of more entries than one walk may read is refused with the
// policy's message and a failure status, like `folders scan`, instead of an
// empty final batch.
TEST(SourcesCommand, FolderThePolicyRefusesFails)
{
    std::string pattern = (fs::temp_directory_path() / "pq-huge-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const fs::path huge = pattern;
    for (int i = 0; i < 100'000; ++i) {
        const std::string name = (huge / ("f" + std::to_string(i))).string();
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0) << name;
        ::close(fd);
    }
    const Result sources = run("sources --folder '" + huge.string() + "' load");
    const Result folders = run("folders scan '" + huge.string() + "'");
    fs::remove_all(huge);

    EXPECT_EQ(sources.status, 1) << sources.out;
    EXPECT_EQ(sources.out.find("batch"), std::string::npos) << sources.out;
    EXPECT_EQ(folders.status, 1) << folders.out;
    // The same refusal in both.
    const std::string reason = folders.out.substr(folders.out.find(": ") + 2);
    ASSERT_FALSE(reason.empty());
    EXPECT_EQ(sources.out, "pelloquintar-cli sources: " + reason);
}

} // namespace
