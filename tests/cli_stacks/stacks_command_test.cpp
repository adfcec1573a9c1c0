// Runs `pelloquintar-cli stacks` and `analyze` as processes on folders of
// JPEGs written here: a burst of three frames of one scene, shifted a few
// pixels each, and photos of other scenes.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <exiv2/exiv2.hpp>
#include <gtest/gtest.h>

#include "support/cliprocess.h"
#include <nlohmann/json.hpp>
#include <vips/vips8>

namespace fs = std::filesystem;
using nlohmann::json;
using vips::VImage;

namespace {

using Result = pq::test::CliResult;

// A scene with structure at several scales, like a photograph: broad light
// and colour areas, mid-sized shapes and fine texture. Seeds give different
// scenes; the palette tints them differently.
VImage scene(int seed, std::vector<double> palette)
{
    const int width = 1400;
    const int height = 1050;
    auto noise = [&](double sigma, double blur, int offset) {
        return VImage::gaussnoise(width, height, VImage::option()->set("sigma", sigma)->set("mean", 0.0)->set("seed", seed * 10 + offset))
            .gaussblur(blur);
    };
    VImage light = noise(60.0, 60.0, 1) * 8.0 + 128.0;
    VImage shapes = (noise(40.0, 12.0, 2) > 0.0).ifthenelse(60.0, -40.0).gaussblur(2.0);
    VImage texture = noise(25.0, 1.0, 3);
    VImage grey = light + shapes + texture;
    VImage picture = (grey * palette[0]).bandjoin({grey * palette[1] + 20.0, grey * palette[2] + 10.0});
    return picture.cast(VIPS_FORMAT_UCHAR).copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
}

// One frame: the scene seen a few pixels further along, with fresh sensor grain.
void writeFrame(const VImage& scene, int dx, int dy, int grainSeed, const fs::path& file)
{
    VImage frame = scene.crop(40 + dx, 30 + dy, 1200, 900);
    VImage grain = VImage::gaussnoise(1200, 900, VImage::option()->set("sigma", 2.0)->set("mean", 0.0)->set("seed", grainSeed));
    (frame + grain).cast(VIPS_FORMAT_UCHAR)
        .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB))
        .jpegsave(file.c_str(), VImage::option()->set("Q", 90));
}

void setCaptureDate(const fs::path& file, const std::string& date)
{
    auto image = Exiv2::ImageFactory::open(file.string());
    image->readMetadata();
    image->exifData()["Exif.Photo.DateTimeOriginal"] = date;
    image->exifData()["Exif.Photo.OffsetTimeOriginal"] = "+00:00";
    image->exifData()["Exif.Image.Model"] = "Burst Camera";
    image->writeMetadata();
}

void setModificationTime(const fs::path& file, long seconds)
{
    const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
}

class StacksCommand : public testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_EQ(VIPS_INIT("pq_cli_stacks_tests"), 0); }

    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "pq-stacks-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_dir = pattern;
        m_photos = m_dir / "photos";
        fs::create_directories(m_photos / "trip" / "day1");
    }
    void TearDown() override { fs::remove_all(m_dir); }

    Result run(const std::vector<std::string>& arguments)
    {
        const fs::path err = m_dir / "stderr";
        std::string command = "TZ=UTC '" PQ_CLI "'";
        for (const auto& a : arguments)
            command += " '" + a + "'";
        command += " </dev/null 2>'" + err.string() + "'";
        return pq::test::runShell(command, err);
    }

    // Three burst frames under trip/day1, two photos of other scenes at the
    // top, ten and twenty minutes later.
    void writeBurstAndOthers(bool withExifDates)
    {
        const VImage burst = scene(1, {1.0, 0.9, 0.6});
        const char* frames[] = {"trip/day1/IMG_0001.jpg", "trip/day1/IMG_0002.jpg", "trip/day1/IMG_0003.jpg"};
        for (int i = 0; i < 3; ++i)
            writeFrame(burst, 6 * i, 3 * i, 100 + i, m_photos / frames[i]);
        writeFrame(scene(2, {0.5, 0.8, 1.1}), 0, 0, 200, m_photos / "IMG_0100.jpg");
        writeFrame(scene(3, {1.1, 0.6, 0.5}), 0, 0, 300, m_photos / "IMG_0200.jpg");

        const long t0 = 1719835200; // 2024-07-01T12:00:00Z
        const std::pair<const char*, long> times[] = {
            {frames[0], t0}, {frames[1], t0 + 1}, {frames[2], t0 + 2}, {"IMG_0100.jpg", t0 + 600}, {"IMG_0200.jpg", t0 + 1200}};
        for (const auto& [name, seconds] : times) {
            if (withExifDates) {
                char date[32];
                const std::time_t t = seconds;
                std::strftime(date, sizeof date, "%Y:%m:%d %H:%M:%S", std::gmtime(&t));
                setCaptureDate(m_photos / name, date);
                setModificationTime(m_photos / name, t0 + 86400); // all alike: only EXIF tells them apart
            } else {
                setModificationTime(m_photos / name, seconds);
            }
        }
    }

    static json onlyStack(const json& output)
    {
        EXPECT_EQ(output.at("stacks").size(), 1u) << output.dump(2);
        return output.at("stacks").empty() ? json::object() : output.at("stacks").at(0);
    }

    fs::path m_dir;
    fs::path m_photos;
};

TEST_F(StacksCommand, BurstOfThreeIsTheOnlyStack)
{
    writeBurstAndOthers(true);
    // Not photos, or photos that cannot be read.
    std::ofstream(m_photos / "notes.txt") << "not a photo";
    std::ofstream(m_photos / ".hidden.jpg") << "hidden";
    std::ofstream(m_photos / "damaged.jpg") << "\xFF\xD8\xFF\xE0 truncated";

    const Result r = run({"stacks", m_photos.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    json output;
    ASSERT_NO_THROW(output = json::parse(r.out)) << r.out;
    EXPECT_EQ(output.at("photos"), 6);
    EXPECT_EQ(output.at("analysed"), 5);
    EXPECT_EQ(output.at("errors"), 1);
    EXPECT_GT(output.at("seconds").get<double>(), 0.0);

    const json stack = onlyStack(output);
    EXPECT_EQ(stack.value("kind", ""), "nearDuplicate");
    EXPECT_EQ(stack.value("files", json()),
              json({"trip/day1/IMG_0001.jpg", "trip/day1/IMG_0002.jpg", "trip/day1/IMG_0003.jpg"}));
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
    for (int i = 0; i < 3; ++i) {
        const fs::path file = m_photos / ("DAY" + std::to_string(i) + ".jpg");
        writeFrame(burst, 6 * i, 3 * i, 100 + i, file);
        setCaptureDate(file, "2024:07:0" + std::to_string(1 + 2 * i) + " 12:00:00");
        setModificationTime(file, 1719835200);
    }
    const Result r = run({"stacks", m_photos.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    const json output = json::parse(r.out);
    EXPECT_EQ(output.at("analysed"), 3);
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

    EXPECT_EQ(run({"stacks"}).status, 2);
    EXPECT_EQ(run({"stacks", (m_dir / "absent").string()}).status, 2);
    std::ofstream(m_dir / "file.txt") << "x";
    EXPECT_EQ(run({"stacks", (m_dir / "file.txt").string()}).status, 2);
}

TEST_F(StacksCommand, AnalyzePrintsOneLinePerFileInOrder)
{
    writeFrame(scene(2, {0.5, 0.8, 1.1}), 0, 0, 200, m_photos / "good.jpg");
    std::ofstream(m_photos / "noise.jpg") << std::string(5000, '\x5a');
    const Result r = run({"analyze", (m_photos / "good.jpg").string(), (m_photos / "noise.jpg").string(),
                          (m_photos / "absent.jpg").string(), (m_photos / "good.jpg").string()});
    EXPECT_EQ(r.status, 1) << r.err;

    std::istringstream lines(r.out);
    std::vector<json> records;
    for (std::string line; std::getline(lines, line);)
        records.push_back(json::parse(line));
    ASSERT_EQ(records.size(), 4u) << r.out;
    EXPECT_EQ(records[0].at("path"), (m_photos / "good.jpg").string());
    EXPECT_EQ(records[0].at("info").at("analysis_version"), 2);
    EXPECT_TRUE(records[0].at("info").contains("feature_print"));
    EXPECT_EQ(records[1].at("error"), "The file is not an image in a supported format.");
    EXPECT_EQ(records[2].at("error"), "The file does not exist.");
    EXPECT_EQ(records[3].at("info"), records[0].at("info"));

    EXPECT_EQ(run({"analyze"}).status, 2);
}

} // namespace
