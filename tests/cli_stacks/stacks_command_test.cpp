// Runs `pelloquintar-cli stacks` and `analyze` as processes on folders of
// JPEGs written here: a burst of three frames of one scene, shifted a few
// pixels each, and photos of other scenes.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "support/burstphotos.h"
#include "support/photofoldertest.h"
#include "support/cliprocess.h"
#include <nlohmann/json.hpp>
#include <vips/vips8>

namespace fs = std::filesystem;
using nlohmann::json;
using vips::VImage;

namespace {

using Result = pq::test::CliResult;
using pq::test::scene;
using pq::test::setCaptureDate;
using pq::test::setModificationTime;
using pq::test::writeFrame;

// The model the photos written here carry with their capture dates.
const std::string kCamera = "Burst Camera";

// Fixture that runs the built command line program as a child process, so the tests judge it by
// exit status, standard output and standard error alone.
class StacksCommand : public pq::test::PhotoFolderTest {
protected:
    StacksCommand() : PhotoFolderTest("pq-stacks") {}

    // libvips must be started before any image operation, and the tests build their frames in this
    // process, not in the child.
    static void SetUpTestSuite() { ASSERT_EQ(VIPS_INIT("pq_cli_stacks_tests"), 0); }

    // The child runs in UTC so that capture dates written without a zone mean the same moment on
    // any machine.
    Result run(const std::vector<std::string>& arguments)
    {
        return pq::test::runProgram("TZ=UTC", PQ_CLI, arguments, m_dir / "stderr");
    }

    // Three burst frames under trip/day1, two photos of other scenes at the
    // top, ten and twenty minutes later.
    void writeBurstAndOthers(bool withExifDates)
    {
        const std::vector<fs::path> files = pq::test::writeBurstAndOthers(m_photos);
        const long t0 = 1719835200; // 2024-07-01T12:00:00Z
        // Files and offsets are parallel lists: the photo at index i gets the offset at index i,
        // so both must keep the same order.
        for (std::size_t i = 0; i < files.size(); ++i) {
            const long seconds = t0 + pq::test::kBurstAndOtherOffsets[i];
            if (withExifDates) {
                setCaptureDate(files[i], seconds, kCamera);
                setModificationTime(files[i], t0 + 86400); // all alike: only EXIF tells them apart
            } else {
                setModificationTime(files[i], seconds);
            }
        }
    }

    // Uses EXPECT because an ASSERT cannot stand in a function that returns a value. Without a
    // stack it returns an empty object, so callers reading through value() with a default fail a
    // comparison instead of throwing. With several stacks it records the failure and returns the
    // first.
    static json onlyStack(const json& output)
    {
        EXPECT_EQ(output.at("stacks").size(), 1u) << output.dump(2);
        return output.at("stacks").empty() ? json::object() : output.at("stacks").at(0);
    }
};

TEST_F(StacksCommand, BurstOfThreeIsTheOnlyStack)
{
    writeBurstAndOthers(true);
    // Not photos, or photos that cannot be read.
    std::ofstream(m_photos / "notes.txt") << "not a photo";
    std::ofstream(m_photos / ".hidden.jpg") << "hidden";
    std::ofstream(m_photos / "damaged.jpg") << "\xFF\xD8\xFF\xE0 truncated";

    const Result r = run({"stacks", m_photos.string()});
    // One damaged photo does not fail the command: it is counted under "errors" and the status
    // stays 0.
    ASSERT_EQ(r.status, 0) << r.err;
    json output;
    ASSERT_NO_THROW(output = json::parse(r.out)) << r.out;
    // The burst's three frames, the two other scenes and damaged.jpg make 6; the text file and the
    // hidden file are not counted. Of those 6, 5 are analysed and 1 is an error.
    EXPECT_EQ(output.at("photos"), 6);
    EXPECT_EQ(output.at("analysed"), 5);
    EXPECT_EQ(output.at("errors"), 1);
    EXPECT_GT(output.at("seconds").get<double>(), 0.0);

    const json stack = onlyStack(output);
    EXPECT_EQ(stack.value("kind", ""), "nearDuplicate");
    // Array comparison is sensitive to order, so this also fixes the sequence of the files, with
    // paths relative to the scanned folder.
    EXPECT_EQ(stack.value("files", json()),
              json({"trip/day1/IMG_0001.jpg", "trip/day1/IMG_0002.jpg", "trip/day1/IMG_0003.jpg"}));
    // Has to stop the test when the key is absent: indexing a const json object with a missing key
    // is undefined.
    ASSERT_TRUE(stack.contains("recommended"));
    EXPECT_GE(stack["recommended"].size(), 1u);
    for (const auto& keeper : stack["recommended"])
        EXPECT_NE(std::find(stack["files"].begin(), stack["files"].end(), keeper), stack["files"].end());

    // The damaged file is named on standard error with its reason, and the
    // progress reached the end.
    EXPECT_NE(r.err.find("damaged.jpg: The image data is damaged or incomplete."), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("analysed 6 of 6 photos"), std::string::npos) << r.err;
}

TEST_F(StacksCommand, FileTimesStandInForMissingCaptureDates)
{
    // The file times carry the same offsets the EXIF dates would have had, so the burst must still
    // be found.
    writeBurstAndOthers(false);
    const Result r = run({"stacks", m_photos.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    const json output = json::parse(r.out);
    EXPECT_EQ(output.at("errors"), 0);
    EXPECT_EQ(onlyStack(output).value("files", json()).size(), 3u);
}

TEST_F(StacksCommand, CaptureDatesOutweighFileTimes)
{
    // Frames of one scene whose files were all written at once but whose
    // capture dates are days apart are no stack.
    const VImage burst = scene(1, {1.0, 0.9, 0.6});
    // The frames are shifted by (0, 0), (6, 3) and (12, 6), close enough in content that the dates
    // are what has to keep them apart.
    for (int i = 0; i < 3; ++i) {
        const fs::path file = m_photos / ("DAY" + std::to_string(i) + ".jpg");
        writeFrame(burst, 6 * i, 3 * i, 100 + i, file);
        // Gives 1, 3 and 5 July. The literal zero before the day works while 1 + 2 * i stays below
        // 10.
        setCaptureDate(file, "2024:07:0" + std::to_string(1 + 2 * i) + " 12:00:00", kCamera);
        setModificationTime(file, 1719835200);
    }
    const Result r = run({"stacks", m_photos.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    const json output = json::parse(r.out);
    EXPECT_EQ(output.at("analysed"), 3);
    // Grouping by the shared file time would put the three frames in one stack here.
    EXPECT_TRUE(output.at("stacks").empty()) << output.dump(2);
}

TEST_F(StacksCommand, EmptyFolderAndWrongUsage)
{
    const Result empty = run({"stacks", m_photos.string()});
    ASSERT_EQ(empty.status, 0) << empty.err;
    const json output = json::parse(empty.out);
    EXPECT_EQ(output.at("photos"), 0);
    EXPECT_EQ(output.at("analysed"), 0);
    EXPECT_EQ(output.at("errors"), 0);
    EXPECT_TRUE(output.at("stacks").empty());

    // Status 2 stands for a call that cannot start: no folder given, a folder that does not exist,
    // or a path that is a file. An empty folder, above, is a normal run with status 0.
    EXPECT_EQ(run({"stacks"}).status, 2);
    EXPECT_EQ(run({"stacks", (m_dir / "absent").string()}).status, 2);
    std::ofstream(m_dir / "file.txt") << "x";
    EXPECT_EQ(run({"stacks", (m_dir / "file.txt").string()}).status, 2);
}

TEST_F(StacksCommand, AnalyzePrintsOneLinePerFileInOrder)
{
    writeFrame(scene(2, {0.5, 0.8, 1.1}), 0, 0, 200, m_photos / "good.jpg");
    // The name ends in .jpg but the content is one repeated byte, so the expected error shows that
    // the content decides the format.
    std::ofstream(m_photos / "noise.jpg") << std::string(5000, '\x5a');
    // good.jpg is passed twice on purpose: a repeated argument must get its own record and not be
    // merged with the first.
    const Result r = run({"analyze", (m_photos / "good.jpg").string(), (m_photos / "noise.jpg").string(),
                          (m_photos / "absent.jpg").string(), (m_photos / "good.jpg").string()});
    // Two of the four arguments fail, which gives status 1, yet the output must still hold a
    // record for all four.
    EXPECT_EQ(r.status, 1) << r.err;

    std::istringstream lines(r.out);
    std::vector<json> records;
    // Each line must be a complete JSON document; any other text on standard output makes parse
    // throw and fails the test.
    for (std::string line; std::getline(lines, line);)
        records.push_back(json::parse(line));
    ASSERT_EQ(records.size(), 4u) << r.out;
    EXPECT_EQ(records[0].at("path"), (m_photos / "good.jpg").string());
    EXPECT_EQ(records[0].at("info").at("analysis_version"), 2);
    EXPECT_TRUE(records[0].at("info").contains("feature_print"));
    EXPECT_EQ(records[1].at("error"), "The file is not an image in a supported format.");
    EXPECT_EQ(records[2].at("error"), "The file does not exist.");
    // Compares the whole record, so nothing in "info" may vary between two analyses of the same
    // file.
    EXPECT_EQ(records[3].at("info"), records[0].at("info"));

    EXPECT_EQ(run({"analyze"}).status, 2);
}

} // namespace
