// Runs `pelloquintar-cli folders scan` on the tiny photo folder in
// tests/data/folders, as a shell user would.
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/cliprocess.h"

namespace fs = std::filesystem;

namespace {

using Result = pq::test::CliResult;

// EXIF clock times are read in TZ: UTC makes them the printed times.
Result run(const std::string& arguments)
{
    const std::string command = "TZ=UTC '" PQ_CLI "' " + arguments + " 2>&1";
    return pq::test::runShell(command);
}

const fs::path kTrip = fs::path(PQ_TEST_DATA_DIR) / "folders" / "trip";

// The folder holds, besides the photos, a text file named like a JPEG, a
// README and a Library folder with a photo: none of them is listed, and the
// outline counts the file that does not read as the image its name says. The
// photos show natural order (img_1, IMG_2, IMG_10), a quarter turn (IMG_2),
// southern and western references written S and w (IMG_2), a latitude of 95
// (IMG_10: no place), a digitised date only (IMG_3) and a half turn (IMG_4).
TEST(FoldersCommand, ScanPrintsTheOutlineAndThePhotos)
{
    const Result r = run("folders scan '" + kTrip.string() + "'");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, "outline\n"
                     "trip  5 photos\n"
                     "  Day 2  2 photos\n"
                     "    Evening  1 photo\n"
                     "1 file left out: it does not read as an image\n"
                     "\n"
                     "assets\n"
                     "file\tdate\tsize\tplace\tcamera\n"
                     "img_1.jpg\t2021-07-04T18:30:00Z\t16x12\t41.90000,12.50000\tPixel 8\n"
                     "IMG_2.jpg\t2021-07-04T18:31:00Z\t12x16\t-48.00000,-2.00000\tCanon EOS R5\n"
                     "IMG_10.jpg\t2021-07-05T09:00:00Z\t16x12\t-\t-\n"
                     "Day 2/IMG_3.jpg\t2021-07-06T10:00:00Z\t20x10\t-\tPixel 8\n"
                     "Day 2/Evening/IMG_4.jpg\t2021-07-06T21:15:30Z\t10x20\t-\t-\n");
}

// A photo whose name is not valid UTF-8 is left out of the outline and the
// list, but the outline says so and the walk logs it.
TEST(FoldersCommand, NamesThatAreNotUtf8AreLeftOutAndSaid)
{
    std::string pattern = (fs::temp_directory_path() / "pq-names-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const fs::path folder = fs::path(pattern) / "trip";
    fs::copy(kTrip, folder, fs::copy_options::recursive);
    fs::copy_file(kTrip / "img_1.jpg", folder / "caf\xe9.jpg");

    const Result r = run("folders scan '" + folder.string() + "'");
    fs::remove_all(pattern);

    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("outline\ntrip  5 photos\n  Day 2  2 photos\n    Evening  1 photo\n"
                         "1 file left out: its name is not valid UTF-8\n"
                         "1 file left out: it does not read as an image\n\nassets\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("Folder walk of " + folder.string() + ": 1 file left out"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("caf"), std::string::npos) << r.out;
}

TEST(FoldersCommand, WrongUseIsStatusTwo)
{
    const std::vector<std::string> uses = {"folders", "folders scan", "folders list '" + kTrip.string() + "'",
                                           "folders scan '" + (kTrip / "img_1.jpg").string() + "'",
                                           "folders scan /no/such/folder"};
    for (const std::string& arguments : uses) {
        const Result r = run(arguments);
        EXPECT_EQ(r.status, 2) << arguments << "\n" << r.out;
        EXPECT_NE(r.out.find("usage: pelloquintar-cli folders scan DIR"), std::string::npos) << r.out;
    }
}

} // namespace
