// Runs `pelloquintar-cli browse` as a process on folders of JPEGs written
// here: the batches of a large folder, the changes of a watched one (read
// from the process's output as it comes, the files changed once it says it
// watches) with the catalog they leave, and the stacks against `scan`'s.
#include <sqlite3.h>
#include <stdio.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "support/burstphotos.h"
#include "support/photofoldertest.h"
#include "support/cliprocess.h"
#include <nlohmann/json.hpp>
#include <vips/vips8>

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Each test writes JPEGs into a temporary folder, starts the command through a shell pipe and
// compares its output, one JSON object per line, with what the folder should give. The fixture
// builds the command line and the photo copies, while the process wrapper collects the parsed
// lines, which helpers then filter by key or reduce to stacks. Watch tests must follow an order:
// wait for the "watching" line, change the files, wait for the "change" line, then drain the
// output to the end. Catalog state lives under a named XDG folder, so runs share it only when they
// use the same name.
constexpr long kStart = 1719835200; // 2024-07-01T12:00:00Z

// A running command whose output lines are read as they come.
class RunningCli {
public:
    // Owns the pipe. If popen fails the pipe stays null: readUntil() then returns false, and
    // finish() returns the initial -1, which matches no exit status the tests expect.
    explicit RunningCli(const std::string& command) : m_pipe(popen(command.c_str(), "r")) {}
    ~RunningCli() { finish(); }

    // Reads lines until one satisfies `until` (true) or the output ends.
    bool readUntil(const std::function<bool(const json&)>& until)
    {
        // getline allocates this buffer, grows it for longer lines and reuses it between calls, so
        // it starts null with size 0 and is freed once after the loop.
        char* buffer = nullptr;
        std::size_t size = 0;
        bool found = false;
        while (m_pipe && getline(&buffer, &size, m_pipe) > 0) {
            try {
                lines.push_back(json::parse(buffer));
            } catch (const json::exception&) {
                // A line that does not parse fails the test but does not stop the reading, so the
                // lines after it are still collected.
                ADD_FAILURE() << "not JSON: " << buffer;
                continue;
            }
            // The line is stored before the test sees it, so after a true result lines.back() is
            // the matching line. Later output stays in the pipe for the next call.
            if (until(lines.back())) {
                found = true;
                break;
            }
        }
        free(buffer);
        return found;
    }
    // Reads what is left into `lines`, waits for the process and returns its exit status. A second
    // call, such as the destructor's, returns the stored status without touching the pipe. Nothing
    // tells the process to stop, so a watching command has to end by itself.
    int finish()
    {
        if (!m_pipe)
            return m_status;
        // Draining comes before pclose: closing the read end while the command still writes could
        // end it with SIGPIPE, and its last lines, the summary among them, would be lost.
        readUntil([](const json&) { return false; });
        const int status = pclose(m_pipe);
        m_pipe = nullptr;
        // A process that did not exit normally, for example one killed by a signal, gives 128, so
        // it cannot pass for a status of 0 or 2.
        m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
        return m_status;
    }

    // Grows over the whole run and is never cleared. Tests note its size at some point to tell
    // later lines from earlier ones.
    std::vector<json> lines;

private:
    FILE* m_pipe;
    int m_status = -1;
};

// Keeps the lines in output order. The key must match exactly at the top level: "group" does not
// pick up the summary, which has "groups".
std::vector<json> linesWith(const std::vector<json>& lines, const char* key)
{
    std::vector<json> found;
    std::copy_if(lines.begin(), lines.end(), std::back_inserter(found),
                 [key](const json& line) { return line.contains(key); });
    return found;
}

// Every stack of every group line as (kind, member paths), sorted.
std::multiset<std::pair<std::string, std::vector<std::string>>> stacksOf(const std::vector<json>& lines)
{
    // A multiset makes the comparison independent of the order of groups and stacks, yet a stack
    // printed twice still counts twice.
    std::multiset<std::pair<std::string, std::vector<std::string>>> stacks;
    for (const json& group : linesWith(lines, "stacks")) {
        for (const json& stack : group.at("stacks")) {
            std::vector<std::string> members;
            for (const json& member : stack.at("members"))
                members.push_back(member.at("path").get<std::string>());
            std::sort(members.begin(), members.end());
            stacks.insert({stack.at("kind").get<std::string>(), members});
        }
    }
    return stacks;
}

// Fixture for the browse runs. Commands, copies and catalog queries all work below the test's own
// m_dir, and the default XDG name "xdg" is the one catalogCount() reads.
class BrowseCommand : public pq::test::PhotoFolderTest {
protected:
    BrowseCommand() : PhotoFolderTest("pq-browse") {}

    static void SetUpTestSuite() { ASSERT_EQ(VIPS_INIT("pq_cli_browse_tests"), 0); }

    std::string command(const std::vector<std::string>& arguments, const std::string& xdg = "xdg")
    {
        // Data, config and cache all go below this one folder, so a different `xdg` name gives a
        // run that finds no catalog from the others.
        const fs::path base = m_dir / xdg;
        std::string line = "TZ=UTC XDG_DATA_HOME=" + pq::test::shellQuoted((base / "data").string())
                         + " XDG_CONFIG_HOME=" + pq::test::shellQuoted((base / "config").string())
                         + " XDG_CACHE_HOME=" + pq::test::shellQuoted((base / "cache").string()) + " "
                         + pq::test::shellQuoted(PQ_CLI);
        for (const auto& argument : arguments)
            line += " " + pq::test::shellQuoted(argument);
        // Standard output stays on the pipe for RunningCli, while errors go to a file that failure
        // messages quote. Each command truncates that file, so it holds the errors of the latest
        // run only.
        return line + " </dev/null 2>" + pq::test::shellQuoted((m_dir / "stderr").string());
    }

    std::vector<json> browse(const std::vector<std::string>& arguments, const std::string& xdg = "xdg")
    {
        RunningCli cli(command(arguments, xdg));
        // finish() also collects the output, so the lines are complete when they are returned.
        EXPECT_EQ(cli.finish(), 0) << pq::test::readText(m_dir / "stderr");
        return cli.lines;
    }

    // `count` copies of one small JPEG, a minute apart in file time.
    void copies(const fs::path& folder, const std::string& prefix, int count, long start = kStart)
    {
        // The picture is encoded once per test and its bytes are reused, which keeps thousands of
        // copies cheap. The first file lies directly in m_dir, not in the photo folder, so it does
        // not add to the photo count.
        if (m_jpeg.empty()) {
            const fs::path first = m_dir / "one.jpg";
            pq::test::writeFrame(pq::test::scene(1, {1.0, 0.9, 0.8}, 260, 200), 0, 0, 1, first);
            m_jpeg = pq::test::readText(first);
        }
        fs::create_directories(folder);
        for (int i = 0; i < count; ++i) {
            const fs::path file = folder / (prefix + std::to_string(i) + ".jpg");
            std::ofstream(file, std::ios::binary) << m_jpeg;
            // Copy i gets start + 60 * i seconds: 3000 copies run from start to start + 179,940,
            // just under 50 hours.
            pq::test::setModificationTime(file, start + 60L * i);
        }
    }

    // One number from the catalog the runs left.
    long long catalogCount(const std::string& sql)
    {
        const fs::path path = m_dir / "xdg" / "data" / "Pelloquintar" / "Cache" / "apple.photos" / "library.sqlite";
        sqlite3* db = nullptr;
        // Stays -1 when the catalog cannot be opened or the query fails or gives no row, so an
        // error cannot look like a count of zero.
        long long value = -1;
        if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_stmt* statement = nullptr;
            if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK
                && sqlite3_step(statement) == SQLITE_ROW)
                value = sqlite3_column_int64(statement, 0);
            sqlite3_finalize(statement);
        }
        // Closed even when opening failed, since SQLite may hand back a handle then too. The
        // statement is finalized first, because an open one would keep the connection from
        // closing.
        sqlite3_close(db);
        return value;
    }

    std::string m_jpeg;
};

TEST_F(BrowseCommand, ALargeFolderArrivesInThreeBatches)
{
    copies(m_photos, "IMG_", 3000);
    const auto lines = browse({"browse", "--folder", m_photos.string()});
    const std::vector<json> batches = linesWith(lines, "batch");
    // The batch numbers are running totals, not sizes: 200, then 2300 more, then the last 500. The
    // session begins its scope with the first batch and regroups it for each later one.
    EXPECT_EQ(batches, (std::vector<json>{{{"batch", 200}, {"final", false}},
                                          {{"batch", 2500}, {"final", false}},
                                          {{"batch", 3000}, {"final", true}}}));
    EXPECT_EQ(linesWith(lines, "session"), (std::vector<json>{{{"session", "beginScope"}, {"photos", 200}},
                                                             {{"session", "regroupScope"}, {"photos", 2500}},
                                                             {{"session", "regroupScope"}, {"photos", 3000}}}));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().at("photos"), 3000);
    EXPECT_EQ(lines.back().at("groups").get<std::size_t>(), linesWith(lines, "stacks").size());
}

TEST_F(BrowseCommand, WatchedChangesApplyInPlaceOrReload)
{
    struct Case {
        int added;
        const char* change;
    };
    // Three added and one removed are applied in place, giving 42 photos. With 201 added, the same
    // removal brings a full reload and 240 photos.
    for (const Case c : {Case{3, "+3 -1 ~0"}, Case{201, "full reload"}}) {
        SCOPED_TRACE(c.change);
        fs::remove_all(m_photos);
        // Without a fresh catalog, the second case would start from the records the first one
        // left.
        fs::remove_all(m_dir / "xdg");
        copies(m_photos, "IMG_", 40);
        RunningCli cli(command({"browse", "--folder", m_photos.string(), "--watch", "8"}));
        // Files changed before this line appears could be taken up by the first listing and never
        // be reported as a change.
        ASSERT_TRUE(cli.readUntil([](const json& line) { return line.contains("watching"); }))
            << pq::test::readText(m_dir / "stderr");
        copies(m_photos, "NEW_", c.added, kStart + 7200);
        fs::remove(m_photos / "IMG_5.jpg");
        ASSERT_TRUE(cli.readUntil([](const json& line) { return line.contains("change"); }));
        EXPECT_EQ(cli.lines.back(), json({{"change", c.change}}));
        EXPECT_EQ(cli.finish(), 0);
        EXPECT_EQ(linesWith(cli.lines, "change").size(), 1u) << "one burst of changes, one application";
        ASSERT_FALSE(cli.lines.empty());
        EXPECT_EQ(cli.lines.back().at("photos"), 40 - 1 + c.added);
        if (c.added == 3) {
            // The catalog follows in place: the removed photo's row goes, the
            // new photos join the assets and the scope's axis index.
            EXPECT_EQ(catalogCount("SELECT count(*) FROM assets"), 40 - 1 + c.added);
            // Three, not 42: the rows expected in the axis index are those of the photos the
            // change added.
            EXPECT_EQ(catalogCount("SELECT count(DISTINCT uri) FROM axis_members"), 3);
        }
    }
}

TEST_F(BrowseCommand, FramesOfABurstLeavingTheWatchedFolderLeaveTheOthersStacked)
{
    // A burst of six frames and one of three, minutes apart (one group),
    // and a photo of the next day.
    const auto write = [&](const std::string& name, int scene, int frame, long taken) {
        static std::map<int, vips::VImage> scenes;
        if (!scenes.count(scene))
            scenes.emplace(scene, pq::test::scene(scene, {1.0, 0.9 - 0.05 * scene, 0.6 + 0.05 * scene}, 480, 360));
        const fs::path file = m_photos / name;
        // The frame number shifts the picture by 6 and 3 pixels a step, and 100 * scene + frame
        // differs for each photo: 100 to 105, 200 to 202 and 300. The modification time is set
        // last, because writing to the file would move it.
        pq::test::writeFrame(scenes.at(scene), 6 * frame, 3 * frame, 100 * scene + frame, file);
        pq::test::setCaptureDate(file, taken, "Test Camera");
        pq::test::setModificationTime(file, taken);
    };
    for (int frame = 0; frame < 6; ++frame)
        write("burst" + std::to_string(frame + 1) + ".jpg", 1, frame, kStart + frame);
    for (int frame = 0; frame < 3; ++frame)
        write("other" + std::to_string(frame + 1) + ".jpg", 2, frame, kStart + 300 + frame);
    write("day2.jpg", 3, 0, kStart + 86400);

    RunningCli cli(command({"browse", "--folder", m_photos.string(), "--watch", "6"}));
    ASSERT_TRUE(cli.readUntil([](const json& line) { return line.contains("watching"); }))
        << pq::test::readText(m_dir / "stderr");
    // The burst's stack as the scan found it.
    std::vector<std::string> burst;
    // Takes the largest stack holding burst1.jpg. At least five members are required below, so
    // that three or more remain after two are moved away.
    for (const auto& [kind, members] : stacksOf(cli.lines))
        if (std::count(members.begin(), members.end(), "burst1.jpg") && members.size() > burst.size())
            burst = members;
    ASSERT_GE(burst.size(), 5u) << ::testing::PrintToString(stacksOf(cli.lines));
    // Marks where the output after the change begins; stacks printed before it must not satisfy
    // the checks below.
    const std::size_t before = cli.lines.size();

    // The file manager takes its last two frames away.
    const fs::path away = m_dir / "away";
    fs::create_directories(away);
    for (std::size_t i = burst.size() - 2; i < burst.size(); ++i)
        fs::rename(m_photos / burst[i], away / burst[i]);
    EXPECT_EQ(cli.finish(), 0);
    const std::vector<json> after(cli.lines.begin() + std::ptrdiff_t(before), cli.lines.end());
    ASSERT_FALSE(after.empty());
    // Ten photos were written, six, three and one, and two were moved away.
    EXPECT_EQ(after.back().at("photos"), 8);
    std::set<std::vector<std::string>> stacked;
    for (const auto& [kind, members] : stacksOf(after))
        stacked.insert(members);
    // Members are sorted by name and the last two were moved, so a full stack of six leaves
    // burst1.jpg to burst4.jpg.
    const std::vector<std::string> left(burst.begin(), burst.end() - 2);
    EXPECT_TRUE(stacked.count(left)) << ::testing::PrintToString(stacked);
    EXPECT_TRUE(stacked.count({"other1.jpg", "other2.jpg", "other3.jpg"})) << ::testing::PrintToString(stacked);
}

TEST_F(BrowseCommand, FramesMovedOutOfTheWatchedFolderAndBackEndInOneStack)
{
    // A burst of four frames and a photo of the next day.
    const auto write = [&](const std::string& name, int frame, long taken) {
        static const vips::VImage burst = pq::test::scene(4, {1.0, 0.85, 0.7}, 480, 360);
        const fs::path file = m_photos / name;
        pq::test::writeFrame(burst, 6 * frame, 3 * frame, 400 + frame, file);
        pq::test::setCaptureDate(file, taken, "Test Camera");
        pq::test::setModificationTime(file, taken);
    };
    for (int frame = 0; frame < 4; ++frame)
        write("frame" + std::to_string(frame + 1) + ".jpg", frame, kStart + frame);
    // The same picture as frame1.jpg, with shift 0 and number 400, but taken a day later, so it
    // must stay out of the burst's stack.
    write("day2.jpg", 0, kStart + 86400);
    const std::vector<std::string> burst{"frame1.jpg", "frame2.jpg", "frame3.jpg", "frame4.jpg"};

    RunningCli cli(command({"browse", "--folder", m_photos.string(), "--watch", "8"}));
    ASSERT_TRUE(cli.readUntil([](const json& line) { return line.contains("watching"); }))
        << pq::test::readText(m_dir / "stderr");
    std::set<std::vector<std::string>> first;
    for (const auto& [kind, members] : stacksOf(cli.lines))
        first.insert(members);
    ASSERT_TRUE(first.count(burst)) << ::testing::PrintToString(first);

    // The file manager takes two frames away and, once that is seen, puts
    // them back.
    const fs::path away = m_dir / "away";
    fs::create_directories(away);
    for (const char* name : {"frame3.jpg", "frame4.jpg"})
        fs::rename(m_photos / name, away / name);
    // The frames go back only after their removal is reported; otherwise both moves could fall
    // into one change.
    ASSERT_TRUE(cli.readUntil([](const json& line) { return line.contains("change"); }));
    EXPECT_EQ(cli.lines.back().at("change"), "+0 -2 ~0");
    for (const char* name : {"frame3.jpg", "frame4.jpg"})
        fs::rename(away / name, m_photos / name);
    ASSERT_TRUE(cli.readUntil([](const json& line) { return line.contains("change"); }));
    EXPECT_EQ(cli.lines.back().at("change"), "+2 -0 ~0");
    const std::size_t before = cli.lines.size();
    EXPECT_EQ(cli.finish(), 0);

    const std::vector<json> after(cli.lines.begin() + std::ptrdiff_t(before), cli.lines.end());
    ASSERT_FALSE(after.empty());
    EXPECT_EQ(after.back().at("photos"), 5);
    std::set<std::vector<std::string>> stacked;
    for (const auto& [kind, members] : stacksOf(after))
        stacked.insert(members);
    // The whole set is compared, so a leftover stack of only frame1.jpg and frame2.jpg in the
    // output after the return would fail here.
    EXPECT_EQ(stacked, std::set<std::vector<std::string>>{burst});
}

TEST_F(BrowseCommand, TheStacksOfAFolderAreScans)
{
    const std::vector<fs::path> files = pq::test::writeBurstAndOthers(m_photos);
    for (std::size_t i = 0; i < files.size(); ++i)
        pq::test::setModificationTime(files[i], kStart + pq::test::kBurstAndOtherOffsets[i]);
    // The two commands get separate XDG folders, so neither can answer from the analysis the other
    // stored.
    const auto browsed = browse({"browse", "--folder", m_photos.string()}, "browse");
    RunningCli scan(command({"scan", "--folder", m_photos.string()}, "scan"));
    EXPECT_EQ(scan.finish(), 0);
    const auto expected = stacksOf(scan.lines);
    // Without this check, two runs that both found no stacks would count as agreeing.
    EXPECT_FALSE(expected.empty());
    EXPECT_EQ(stacksOf(browsed), expected);
}

TEST_F(BrowseCommand, TheRootsGroupsAlongAnAxisFollowTheStacks)
{
    // Photos of three cameras, two of them by one maker; one photo names no
    // camera.
    struct Shot {
        const char* name;
        const char* make;
        const char* model;
        long offset;
    };
    const Shot shots[] = {{"a1.jpg", "NIKON CORPORATION", "NIKON D750", 0},  {"a2.jpg", "NIKON CORPORATION", "NIKON D750", 60},
                          {"a3.jpg", "NIKON CORPORATION", "NIKON D750", 120}, {"b1.jpg", "NIKON CORPORATION", "NIKON Z 6", 600},
                          {"b2.jpg", "NIKON CORPORATION", "NIKON Z 6", 660},  {"c1.jpg", "SONY", "ILCE-7M3", 3600},
                          {"c2.jpg", "SONY", "ILCE-7M3", 3660},               {"c3.jpg", "SONY", "ILCE-7M3", 3720},
                          {"c4.jpg", "SONY", "ILCE-7M3", 3780}};
    for (std::size_t i = 0; i < std::size(shots); ++i) {
        const fs::path file = m_photos / shots[i].name;
        pq::test::writeFrame(pq::test::scene(int(i) + 1, {1.0, 0.9, 0.8}, 260, 200), 0, 0, 1, file);
        pq::test::setCaptureDate(file, kStart + shots[i].offset, shots[i].model);
        auto image = Exiv2::ImageFactory::open(file.string());
        // The existing metadata is read first, because writing without it would replace the
        // capture date and model just set with the maker alone.
        image->readMetadata();
        image->exifData()["Exif.Image.Make"] = std::string(shots[i].make);
        image->writeMetadata();
    }

    const auto lines = browse({"browse", "--folder", m_photos.string(), "--axis", "cameraModel"});
    std::vector<json> groups = linesWith(lines, "group");
    const auto stacksEnd = std::find_if(lines.begin(), lines.end(), [](const json& line) { return line.contains("seconds"); });
    const auto groupsStart = std::find_if(lines.begin(), lines.end(), [](const json& line) { return line.contains("group"); });
    // If the summary is missing, stacksEnd is the end of the lines and the check fails. Missing
    // groups are caught by the comparison below.
    EXPECT_LT(stacksEnd, groupsStart) << "the groups follow the stacks and the summary";
    std::sort(groups.begin(), groups.end(), [](const json& a, const json& b) { return a.at("group") < b.at("group"); });
    // The maker is put before the model only where the model does not already name it: "NIKON
    // D750" stays as it is, while "ILCE-7M3" becomes "SONY ILCE-7M3". The id is the same name in
    // lower case.
    EXPECT_EQ(groups, (std::vector<json>{
                          {{"group", "NIKON D750"}, {"photos", 3}, {"id", "cam:nikon d750"}, {"axis", "cameraModel"}},
                          {{"group", "NIKON Z 6"}, {"photos", 2}, {"id", "cam:nikon z 6"}, {"axis", "cameraModel"}},
                          {{"group", "SONY ILCE-7M3"}, {"photos", 4}, {"id", "cam:sony ilce-7m3"}, {"axis", "cameraModel"}},
                      }));

    // All in one month: one group.
    const auto months = linesWith(browse({"browse", "--folder", m_photos.string(), "--axis", "month"}, "month"), "group");
    // The files keep the modification time of the test run, so July 2024 can only come from the
    // capture dates in the photos.
    EXPECT_EQ(months, (std::vector<json>{{{"group", "July 2024"}, {"photos", 9}, {"id", "month:2024-07"}, {"axis", "month"}}}));
}

TEST_F(BrowseCommand, BadArgumentsAreRefused)
{
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"browse"}, {"browse", "--folder", m_photos.string(), "--watch", "soon"},
          {"browse", "--folder", m_photos.string(), "--axis", "camera"},
          {"browse", "--folder", m_photos.string(), "--axis", "city"},
          {"browse", "--folder", (m_dir / "missing").string()},
          {"browse", "--folder", m_photos.string(), "--library", m_photos.string()}}) {
        RunningCli cli(command(arguments));
        // Exactly 2 is required, so a run that starts and then fails with another status does not
        // count as a refusal of its arguments.
        EXPECT_EQ(cli.finish(), 2);
    }
}

} // namespace
