// Runs `pelloquintar-cli sources --folder DIR load` on the tiny photo folder
// in tests/data/folders, as a shell user would.
#include <sys/wait.h>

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

} // namespace
