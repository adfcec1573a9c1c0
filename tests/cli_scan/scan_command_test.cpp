// Runs `pelloquintar-cli scan` as a process on folders and photo libraries
// of JPEGs written here: bursts of frames of one scene, shifted a few pixels
// each, and photos of other scenes. Each test has its own XDG folders, so
// the catalog a run leaves is what the next run of the test finds.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/core/ownthread.h"

#include "support/burstphotos.h"
#include "support/photofoldertest.h"
#include "support/cliprocess.h"
#include "support/stoppedprocess.h"
#include "support/scanoutput.h"
#include <nlohmann/json.hpp>
#include <vips/vips8>

namespace fs = std::filesystem;
using nlohmann::json;
using vips::VImage;

namespace {

constexpr long kStart = 1719835200; // 2024-07-01T12:00:00Z

using Result = pq::test::CliResult;
using pq::test::scene;
using pq::test::setCaptureDate;
using pq::test::setModificationTime;
using pq::test::writeFrame;

using pq::test::ScanOutput;

// Every stack of every group as (kind, member paths or uris), sorted.
std::multiset<std::pair<std::string, std::vector<std::string>>> stacksOf(const ScanOutput& output, const char* key)
{
    std::multiset<std::pair<std::string, std::vector<std::string>>> stacks;
    for (const json& group : output.groups) {
        for (const json& stack : group.at("stacks")) {
            std::vector<std::string> members;
            for (const json& member : stack.at("members"))
                members.push_back(member.at(key).get<std::string>());
            std::sort(members.begin(), members.end());
            stacks.insert({stack.at("kind").get<std::string>(), members});
        }
    }
    return stacks;
}

std::map<std::string, int> phaseCounts(const ScanOutput& output)
{
    std::map<std::string, int> counts;
    for (const json& group : output.groups)
        ++counts[group.at("phase").get<std::string>()];
    return counts;
}

class ScanCommand : public pq::test::PhotoFolderTest {
protected:
    ScanCommand() : PhotoFolderTest("pq-scan") {}

    static void SetUpTestSuite() { ASSERT_EQ(VIPS_INIT("pq_cli_scan_tests"), 0); }

    Result run(const std::vector<std::string>& arguments)
    {
        std::string environment = "TZ=UTC XDG_DATA_HOME=" + pq::test::shellQuoted((m_dir / "data").string()) +
                                  " XDG_CONFIG_HOME=" + pq::test::shellQuoted((m_dir / "config").string()) +
                                  " XDG_CACHE_HOME=" + pq::test::shellQuoted((m_dir / "cache").string());
        if (!m_cloud.empty())
            environment += " PELLOQUINTAR_CLOUD_DIR=" + pq::test::shellQuoted(m_cloud.string());
        return pq::test::runProgram(m_wrapper + environment, PQ_CLI, arguments, m_dir / "stderr");
    }

    // The synced folder the runs use; none when empty.
    fs::path m_cloud;
    // Put before the command (a program the run goes through).
    std::string m_wrapper;

    // Runs a scan that must succeed and splits its lines into groups and the summary.
    ScanOutput scan(const std::vector<std::string>& arguments)
    {
        const Result r = run(arguments);
        EXPECT_EQ(r.status, 0) << r.err;
        ScanOutput output = pq::test::readScanOutput(r.out);
        for (const std::string& line : output.unreadable)
            ADD_FAILURE() << "not JSON: " << line;
        if (output.summary.is_null()) {
            ADD_FAILURE() << "no output; stderr: " << r.err;
            return output;
        }
        EXPECT_EQ(output.summary.at("groups").get<std::size_t>(), output.groups.size());
        return output;
    }

    // Three burst frames under trip/day1, two photos of other scenes at the
    // top, ten and twenty minutes later. Returns the files in time order.
    std::vector<fs::path> writeBurstAndOthers(bool withExifDates)
    {
        const std::vector<fs::path> files = pq::test::writeBurstAndOthers(m_photos);
        for (std::size_t i = 0; i < files.size(); ++i) {
            const long time = kStart + pq::test::kBurstAndOtherOffsets[i];
            if (withExifDates)
                setCaptureDate(files[i], time);
            setModificationTime(files[i], time);
        }
        return files;
    }

    static const std::multiset<std::pair<std::string, std::vector<std::string>>>& burstStack()
    {
        static const std::multiset<std::pair<std::string, std::vector<std::string>>> expected = {
            {"nearDuplicate", {"trip/day1/IMG_0001.jpg", "trip/day1/IMG_0002.jpg", "trip/day1/IMG_0003.jpg"}}};
        return expected;
    }
};

TEST_F(ScanCommand, FolderBurstIsTheOnlyStackAndASecondRunAnalysesNothing)
{
    writeBurstAndOthers(false);
    std::ofstream(m_photos / "notes.txt") << "not a photo";
    std::ofstream(m_photos / ".hidden.jpg") << "hidden";

    const ScanOutput first = scan({"scan", "--folder", m_photos.string()});
    EXPECT_EQ(first.summary.at("photos"), 5);
    EXPECT_EQ(first.summary.at("imageRequests"), 5);
    EXPECT_GT(first.summary.at("seconds").get<double>(), 0.0);
    EXPECT_EQ(stacksOf(first, "path"), burstStack());
    for (const json& group : first.groups) {
        const std::string phase = group.at("phase");
        EXPECT_TRUE(phase == "ready" || phase == "empty") << group.dump();
        for (const json& stack : group.at("stacks")) {
            ASSERT_FALSE(stack.at("recommended").empty()) << stack.dump();
            for (const json& keeper : stack.at("recommended")) {
                EXPECT_NE(std::find(stack.at("members").begin(), stack.at("members").end(), keeper),
                          stack.at("members").end());
                // The folder source's own uri: the window's decisions, cache
                // and records name these photos alike.
                EXPECT_EQ(keeper.at("uri").get<std::string>().rfind("fileref:", 0), 0u) << keeper.dump();
            }
        }
    }

    // The catalog under XDG_DATA_HOME holds current records for every photo.
    const ScanOutput second = scan({"scan", "--folder", m_photos.string()});
    EXPECT_EQ(second.summary.at("photos"), 5);
    EXPECT_EQ(second.summary.at("imageRequests"), 0);
    EXPECT_EQ(second.groups, first.groups);
}

// A photo whose name is not valid UTF-8 could not be opened again under the
// name the scan would print: it is left out, counted in the summary and
// logged, as the folder source's walk does.
TEST_F(ScanCommand, NamesThatAreNotUtf8AreLeftOutAndCounted)
{
    const std::vector<fs::path> files = writeBurstAndOthers(false);
    fs::copy_file(files[3], m_photos / "caf\xe9.jpg");

    const Result r = run({"scan", "--folder", m_photos.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    const json summary = json::parse(r.out.substr(r.out.rfind('\n', r.out.size() - 2) + 1));
    EXPECT_EQ(summary.at("photos"), 5);
    EXPECT_EQ(summary.at("filesLeftOut"), 1);
    EXPECT_NE(r.err.find("1 file left out: its name is not valid UTF-8"), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("caf"), std::string::npos) << r.out;
}

// Each member's live decision, as the window stored it. The decisions file
// holds, for the burst under a folder "photos", a favourite and a reject
// made on another machine where the folder lay elsewhere (known by the root
// folder's name, the path below it, capture time and size), and a reject an
// earlier version stored by the bare path below its root only. A folder of
// the same name holding other pictures under the same file names gets none
// of them.
TEST_F(ScanCommand, MembersCarryTheirOwnDecisionsOnly)
{
    writeBurstAndOthers(true);
    const auto rootPath = [](const std::string& name, long offset) {
        return "rootpath:photos/trip/day1/" + name + "|" + std::to_string((kStart + offset) * 1000) + "|1200x900";
    };
    const auto decision = [](std::vector<std::string> wires, int rating) {
        return json{{"identity", {{"wires", wires}}},
                    {"rating", rating},
                    {"seq", 1},
                    {"tombstone", false},
                    {"updatedAt", "2025-06-01T10:00:00Z"},
                    {"updatedByDeviceId", "LAPTOP"}};
    };
    const json stored = {
        {"assets",
         {decision({"local:fileref:64769:99:1", "path:/home/other/Pictures/photos/trip/day1/IMG_0001.jpg",
                    rootPath("IMG_0001.jpg", 0), "name:IMG_0001.jpg"},
                   1),
          decision({"local:fileref:64769:98:1", "path:/home/other/Pictures/photos/trip/day1/IMG_0002.jpg",
                    rootPath("IMG_0002.jpg", 1), "name:IMG_0002.jpg"},
                   -1),
          decision({"local:fileref:64769:97:1", "path:/media/card/trip/day1/IMG_0003.jpg",
                    "relpath:trip/day1/IMG_0003.jpg", "name:IMG_0003.jpg"},
                   -1)}},
        {"deviceId", "LAPTOP"},
        {"schemaVersion", 1},
        {"seqCounter", 1},
        {"sourceId", "apple.photos"},
        {"stacks", json::array()},
        {"updatedAt", "2025-06-01T10:00:00Z"}};
    const fs::path decisions = m_dir / "data" / "Pelloquintar" / "Cache" / "apple.photos" / "review-decisions.json";
    fs::create_directories(decisions.parent_path());
    std::ofstream(decisions) << stored.dump();

    const auto memberDecisions = [](const ScanOutput& output) {
        std::map<std::string, json> decided;
        for (const json& group : output.groups)
            for (const json& stack : group.at("stacks"))
                for (const json& member : stack.at("members"))
                    decided[member.at("path").get<std::string>()] = member.at("decision");
        return decided;
    };
    const ScanOutput here = scan({"scan", "--folder", m_photos.string()});
    EXPECT_EQ(memberDecisions(here), (std::map<std::string, json>{{"trip/day1/IMG_0001.jpg", "favorite"},
                                                                   {"trip/day1/IMG_0002.jpg", "rejected"},
                                                                   {"trip/day1/IMG_0003.jpg", nullptr}}));

    // Another trip's folder "photos": a burst of other pictures, other days,
    // the same names.
    const fs::path other = m_dir / "2022" / "photos";
    const VImage burst = scene(7, {0.7, 0.9, 1.0});
    for (int i = 0; i < 3; ++i) {
        const fs::path file = other / "trip" / "day1" / ("IMG_000" + std::to_string(i + 1) + ".jpg");
        fs::create_directories(file.parent_path());
        writeFrame(burst, 6 * i, 3 * i, 700 + i, file);
        setCaptureDate(file, kStart - 400 * 86400L + i);
        setModificationTime(file, kStart - 400 * 86400L + i);
    }
    const ScanOutput elsewhere = scan({"scan", "--folder", other.string()});
    EXPECT_EQ(memberDecisions(elsewhere), (std::map<std::string, json>{{"trip/day1/IMG_0001.jpg", nullptr},
                                                                        {"trip/day1/IMG_0002.jpg", nullptr},
                                                                        {"trip/day1/IMG_0003.jpg", nullptr}}));
}

TEST_F(ScanCommand, StartupCapDefersGroupsUntilContinue)
{
    // 25 days with a pair of frames each: one group a day, newest scanned first.
    const int days = 25;
    for (int day = 0; day < days; ++day) {
        const VImage picture = scene(10 + day, {1.0, 0.8, 0.7}, 500, 375);
        for (int frame = 0; frame < 2; ++frame) {
            const fs::path file = m_photos / ("DAY" + std::to_string(100 + day) + "_" + std::to_string(frame) + ".jpg");
            writeFrame(picture, 5 * frame, 2 * frame, 1000 + 2 * day + frame, file);
            setModificationTime(file, kStart + day * 86400L + frame);
        }
    }

    const ScanOutput capped = scan({"scan", "--folder", m_photos.string()});
    ASSERT_EQ(capped.groups.size(), std::size_t(days)) << capped.summary.dump();
    auto phases = phaseCounts(capped);
    EXPECT_EQ(phases["deferred"], 5) << capped.summary.dump();
    EXPECT_EQ(phases["ready"] + phases["empty"], 20);
    EXPECT_EQ(capped.summary.at("imageRequests"), 40);

    // The next run finds the 20 groups' records and, lifted, scans the rest.
    const ScanOutput lifted = scan({"scan", "--folder", m_photos.string(), "--continue"});
    ASSERT_EQ(lifted.groups.size(), std::size_t(days));
    phases = phaseCounts(lifted);
    EXPECT_EQ(phases["ready"] + phases["empty"], days);
    EXPECT_EQ(lifted.summary.at("imageRequests"), 10);
    EXPECT_EQ(stacksOf(lifted, "path").size(), std::size_t(days));
}

TEST_F(ScanCommand, LibraryPhotosAreScannedThroughTheLibrarysImageRequest)
{
    const std::vector<fs::path> files = writeBurstAndOthers(true);
    const std::string library = (m_dir / "library").string();
    std::vector<std::string> import = {"library", "--library", library, "import"};
    for (const fs::path& file : files)
        import.push_back(file.string());
    const Result imported = run(import);
    ASSERT_EQ(imported.status, 0) << imported.err;
    std::vector<std::string> ids;
    std::istringstream lines(imported.out);
    for (std::string line; std::getline(lines, line);)
        ids.push_back(line);
    ASSERT_EQ(ids.size(), files.size()) << imported.out;

    // Without the user's permission the library gives the scan nothing.
    const Result refused = run({"scan", "--library", library});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("no read access"), std::string::npos) << refused.err;

    ASSERT_EQ(run({"library", "--library", library, "access", "3"}).status, 0);
    const ScanOutput first = scan({"scan", "--library", library});
    EXPECT_EQ(first.summary.at("photos"), 5);
    EXPECT_EQ(first.summary.at("imageRequests"), 5);
    std::vector<std::string> burstIds(ids.begin(), ids.begin() + 3);
    std::sort(burstIds.begin(), burstIds.end());
    const std::multiset<std::pair<std::string, std::vector<std::string>>> expected = {{"nearDuplicate", burstIds}};
    EXPECT_EQ(stacksOf(first, "uri"), expected);
    for (const json& group : first.groups)
        for (const json& stack : group.at("stacks"))
            for (const json& member : stack.at("members"))
                EXPECT_FALSE(member.contains("path")) << member.dump();

    const ScanOutput second = scan({"scan", "--library", library});
    EXPECT_EQ(second.summary.at("imageRequests"), 0);
    EXPECT_EQ(second.groups, first.groups);

    // A folder scan keeps its records apart from the library's.
    const ScanOutput folder = scan({"scan", "--folder", m_photos.string()});
    EXPECT_EQ(folder.summary.at("imageRequests"), 5);
    EXPECT_EQ(stacksOf(folder, "path"), burstStack());
}

TEST_F(ScanCommand, EmptyFolderAndWrongUsage)
{
    const ScanOutput empty = scan({"scan", "--folder", m_photos.string()});
    EXPECT_TRUE(empty.groups.empty());
    EXPECT_EQ(empty.summary.at("photos"), 0);
    EXPECT_EQ(empty.summary.at("imageRequests"), 0);

    std::ofstream(m_dir / "file.txt") << "x";
    const std::vector<std::vector<std::string>> wrong = {
        {"scan"},
        {"scan", "--folder"},
        {"scan", "--folder", (m_dir / "absent").string()},
        {"scan", "--folder", (m_dir / "file.txt").string()},
        {"scan", "--library", (m_dir / "absent").string()},
        {"scan", "--folder", m_photos.string(), "--library", m_photos.string()},
        {"scan", "--folder", m_photos.string(), "--later"},
    };
    for (const auto& arguments : wrong) {
        const Result r = run(arguments);
        EXPECT_EQ(r.status, 2) << testing::PrintToString(arguments);
        EXPECT_NE(r.err.find("usage: pelloquintar-cli scan"), std::string::npos) << r.err;
    }
}


// `commit`: the burst's photos that are not recommended leave the folder for
// the Trash or the chosen folder, and the application's files say so.
class CommitCommand : public ScanCommand {
protected:
    json commit(const std::vector<std::string>& destination)
    {
        std::vector<std::string> arguments = {"commit", "--folder", m_photos.string(), "--reject-non-keepers",
                                              "--destination"};
        arguments.insert(arguments.end(), destination.begin(), destination.end());
        const Result r = run(arguments);
        EXPECT_EQ(r.status, 0) << r.err;
        try {
            return json::parse(r.out);
        } catch (const json::exception&) {
            ADD_FAILURE() << "not JSON: " << r.out << "\nstderr: " << r.err;
            return json::object();
        }
    }

    // The burst files still in the folder.
    std::vector<std::string> burstLeft() const
    {
        std::vector<std::string> left;
        for (const auto& entry : fs::directory_iterator(m_photos / "trip" / "day1"))
            left.push_back(entry.path().filename().string());
        std::sort(left.begin(), left.end());
        return left;
    }

    fs::path appFile(const std::string& name) const
    {
        for (const auto& entry : fs::recursive_directory_iterator(m_dir / "data" / "Pelloquintar"))
            if (entry.path().filename() == name)
                return entry.path();
        return {};
    }

    // Another process holding the store: flock holds the lock for a shell,
    // which names itself in the lock file and stops. Its process id; it ends
    // with the test unless continued before.
    long holdTheStore()
    {
        const fs::path root = m_dir / "data" / "Pelloquintar";
        fs::create_directories(root);
        const fs::path lock = root / ".pelloquintar-store.lock";
        const std::string holder = "flock -x " + pq::test::shellQuoted(lock.string())
                                   + " sh -c 'echo $$ > \"$0\"; kill -STOP $$' " + pq::test::shellQuoted(lock.string())
                                   + " &";
        EXPECT_EQ(std::system(holder.c_str()), 0);
        long holderId = 0;
        for (int i = 0; i < 3000 && holderId == 0; ++i) {
            std::ifstream(lock) >> holderId;
            if (holderId == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_GT(holderId, 0);
        if (holderId > 0)
            m_holders.push_back(holderId);
        return holderId;
    }

    void TearDown() override
    {
        for (const long holder : m_holders)
            ::kill(pid_t(holder), SIGKILL);
        ScanCommand::TearDown();
    }

    std::vector<long> m_holders;

    // The run's files: one statistics event, no photo still staged, and the
    // burst's keeper kept, as finishing the stack in the review keeps it.
    void expectRecorded()
    {
        const fs::path stats = appFile("cleanup-stats.json");
        ASSERT_FALSE(stats.empty());
        const json statsJson = json::parse(pq::test::readText(stats));
        ASSERT_EQ(statsJson.at("events").size(), 1u) << statsJson.dump();
        const fs::path decisions = appFile("review-decisions.json");
        ASSERT_FALSE(decisions.empty());
        const json decisionsJson = json::parse(pq::test::readText(decisions));
        std::size_t rejected = 0;
        std::size_t kept = 0;
        for (const json& asset : decisionsJson.at("assets")) {
            const bool isReject = asset.at("rating").get<int>() < 0;
            (isReject ? rejected : kept) += 1;
            EXPECT_EQ(asset.at("tombstone").get<bool>(), isReject) << asset.dump();
        }
        EXPECT_EQ(rejected, 2u) << decisionsJson.dump();
        EXPECT_EQ(kept, 1u) << decisionsJson.dump();
    }
};

// Another process holds the store (stopped while it holds the lock): the
// commit says it waits and for which process, and once that process goes on
// and ends, the commit carries out.
TEST_F(CommitCommand, AnotherProcessHoldingTheStoreIsWaitedForAndNamed)
{
    writeBurstAndOthers(true);
    const long holderId = holdTheStore();
    ASSERT_GT(holderId, 0);

    Result result;
    pq::platform::OwnThread commitRun([&] {
        result = run({"commit", "--folder", m_photos.string(), "--reject-non-keepers", "--destination", "trash"});
    });
    const std::string told = "waiting for another Pelloquintar process (process " + std::to_string(holderId) + ")";
    bool heard = false;
    for (int i = 0; i < 6000 && !heard; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        heard = pq::test::readText(m_dir / "stderr").find(told) != std::string::npos;
    }
    EXPECT_TRUE(heard) << pq::test::readText(m_dir / "stderr");
    EXPECT_EQ(burstLeft().size(), 3u) << "nothing goes while the other process holds the store";
    EXPECT_TRUE(pq::test::continueOnceStopped(pid_t(holderId)));
    m_holders.clear();
    commitRun.join();
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(burstLeft().size(), 1u);
}

// A holder that never lets go: the commands give up after their bound
// (shortened here), say who holds the store, and change nothing.
TEST_F(CommitCommand, AHolderThatNeverLetsGoEndsTheCommandsWithTheReasonAndNothingDone)
{
    writeBurstAndOthers(true);
    const long holderId = holdTheStore();
    ASSERT_GT(holderId, 0);
    m_wrapper = "PELLOQUINTAR_STORE_WAIT_SECONDS=2 ";
    const std::string holder = "(process " + std::to_string(holderId) + ")";
    struct Case {
        std::vector<std::string> arguments;
        std::string refusal;
    };
    const std::vector<Case> cases = {
        {{"commit", "--folder", m_photos.string(), "--reject-non-keepers", "--destination", "trash"},
         "pelloquintar-cli commit: nothing committed: "},
        {{"decisions", "acknowledge"}, "pelloquintar-cli decisions acknowledge: nothing acknowledged: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.front());
        const auto started = std::chrono::steady_clock::now();
        const Result r = run(c.arguments);
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find("waiting for another Pelloquintar process " + holder + " to finish with its review "
                             "decisions (at most 2 seconds)"),
                  std::string::npos)
            << r.err;
        EXPECT_NE(r.err.find(c.refusal + "another Pelloquintar process " + holder + " still holds the store"),
                  std::string::npos)
            << r.err;
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::minutes(2)) << "the bound was not kept";
    }
    EXPECT_EQ(burstLeft().size(), 3u) << "every photo is still there";
    EXPECT_FALSE(fs::exists(m_dir / "data" / "Trash" / "files"));
    EXPECT_TRUE(appFile("cleanup-stats.json").empty()) << "nothing is counted";
}

// Something that is not a regular file in place of the lock file (a named
// pipe, alone or held open and locked by another process as a holder would
// hold it, a folder, a symbolic link): the commands refuse it within their
// bound, say why, and change nothing; what is there stays.
TEST_F(CommitCommand, ALockFileThatIsNotARegularFileCommitsNothingAndSaysWhy)
{
    writeBurstAndOthers(true);
    const fs::path root = m_dir / "data" / "Pelloquintar";
    const fs::path lock = root / ".pelloquintar-store.lock";
    struct Case {
        const char* name;
        const char* kind;
        std::function<void()> make;
    };
    const std::vector<Case> cases = {
        {"fifo", "a named pipe (FIFO)", [&] { ASSERT_EQ(::mkfifo(lock.c_str(), 0600), 0); }},
        {"held fifo", "a named pipe (FIFO)",
         [&] {
             ASSERT_EQ(::mkfifo(lock.c_str(), 0600), 0);
             const fs::path pid = m_dir / "holder.pid";
             const std::string holder = "sh -c 'exec 9<>\"$0\" && flock 9 && echo $$ >\"$1\" && exec sleep 600' "
                                        + pq::test::shellQuoted(lock.string()) + " "
                                        + pq::test::shellQuoted(pid.string()) + " &";
             ASSERT_EQ(std::system(holder.c_str()), 0);
             long holderId = 0;
             for (int i = 0; i < 3000 && holderId == 0; ++i) {
                 std::ifstream(pid) >> holderId;
                 if (holderId == 0)
                     std::this_thread::sleep_for(std::chrono::milliseconds(10));
             }
             ASSERT_GT(holderId, 0);
             m_holders.push_back(holderId);
         }},
        {"folder", "a folder", [&] { fs::create_directories(lock); }},
        {"symbolic link", "a symbolic link",
         [&] {
             std::ofstream(m_dir / "elsewhere") << ::getpid() << '\n';
             fs::create_symlink(m_dir / "elsewhere", lock);
         }},
    };
    // A hang ends with the run, not the test.
    m_wrapper = "PELLOQUINTAR_STORE_WAIT_SECONDS=2 timeout -k 5 120 env ";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::create_directories(root);
        fs::remove_all(lock);
        c.make();
        for (const auto& [arguments, refusal] : std::vector<std::pair<std::vector<std::string>, std::string>>{
                 {{"commit", "--folder", m_photos.string(), "--reject-non-keepers", "--destination", "trash"},
                  "pelloquintar-cli commit: nothing committed: "},
                 {{"decisions", "acknowledge"}, "pelloquintar-cli decisions acknowledge: nothing acknowledged: "}}) {
            SCOPED_TRACE(arguments.front());
            const Result r = run(arguments);
            EXPECT_EQ(r.status, 1) << r.err;
            EXPECT_NE(r.err.find(refusal + "the lock file " + lock.string() + " is " + c.kind
                                 + ", not a regular file"),
                      std::string::npos)
                << r.err;
        }
        EXPECT_EQ(burstLeft().size(), 3u) << "every photo is still there";
        EXPECT_FALSE(fs::exists(m_dir / "data" / "Trash" / "files"));
        EXPECT_TRUE(fs::exists(fs::symlink_status(lock))) << "it was taken away";
        EXPECT_FALSE(fs::is_regular_file(fs::symlink_status(lock))) << "it was replaced";
        for (const long holder : m_holders)
            ::kill(pid_t(holder), SIGKILL);
        m_holders.clear();
    }
}

TEST_F(CommitCommand, NonKeepersOfTheBurstGoToTheTrash)
{
    writeBurstAndOthers(true);
    const json line = commit({"trash"});
    EXPECT_EQ(line.at("rejected"), 2);
    EXPECT_EQ(line.at("count"), 2);
    EXPECT_EQ(line.at("disposition"), "trashed");
    EXPECT_EQ(line.at("summaries"), json::array({"2 moved to Trash"}));
    // What is left of the burst's group is planned again at once, as a fresh
    // scan plans it: no group waits for an analysis.
    ASSERT_FALSE(line.at("groups").empty());
    for (const json& group : line.at("groups"))
        EXPECT_TRUE(group.at("phase") == "empty" || group.at("phase") == "ready") << group.dump();

    const std::vector<std::string> left = burstLeft();
    ASSERT_EQ(left.size(), 1u);
    std::vector<std::string> trashed;
    for (const auto& entry : fs::directory_iterator(m_dir / "data" / "Trash" / "files"))
        trashed.push_back(entry.path().filename().string());
    std::sort(trashed.begin(), trashed.end());
    std::vector<std::string> all = trashed;
    all.push_back(left.front());
    std::sort(all.begin(), all.end());
    EXPECT_EQ(all, (std::vector<std::string>{"IMG_0001.jpg", "IMG_0002.jpg", "IMG_0003.jpg"}));
    for (const std::string& name : trashed)
        EXPECT_TRUE(fs::exists(m_dir / "data" / "Trash" / "info" / (name + ".trashinfo"))) << name;
    EXPECT_TRUE(fs::exists(m_photos / "IMG_0100.jpg"));
    EXPECT_TRUE(fs::exists(m_photos / "IMG_0200.jpg"));
    expectRecorded();

    // Nothing is left to reject: the second run commits nothing and says so
    // on standard output, which is no failure.
    const json again = commit({"trash"});
    EXPECT_EQ(again.at("count"), 0);
    EXPECT_EQ(again.at("rejected"), 0);
    EXPECT_TRUE(again.at("disposition").is_null());
    EXPECT_EQ(again.at("message"), "Nothing to commit: no photo is marked for removal.");
    EXPECT_EQ(burstLeft(), left);
}

// A photo of the burst's stack that the scan did not recommend, the first
// or the last frame: without it the other two still stack.
std::string burstEndNonKeeper(const ScanOutput& scanned)
{
    std::vector<std::string> keepers;
    for (const json& group : scanned.groups)
        for (const json& stack : group.at("stacks"))
            if (stack.at("members").size() == 3)
                for (const json& keeper : stack.at("recommended"))
                    keepers.push_back(keeper.at("path").get<std::string>());
    if (keepers.size() != 1)
        return {};
    const auto& names = pq::test::burstAndOtherNames();
    return names[0] != keepers.front() ? names[0] : names[2];
}

// What a copy or sync tool does that rewrites a file in place: the same
// file (inode) takes the bytes, padded to the size it had, and gets its
// modification time back.
void writeOverInPlace(const fs::path& file, std::string bytes)
{
    struct stat before {};
    ASSERT_EQ(::stat(file.c_str(), &before), 0);
    ASSERT_LE(bytes.size(), std::size_t(before.st_size)) << "the new picture must not be larger";
    bytes.resize(std::size_t(before.st_size), '\0');
    const int fd = ::open(file.c_str(), O_WRONLY | O_TRUNC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    ::close(fd);
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    struct stat after {};
    ASSERT_EQ(::stat(file.c_str(), &after), 0);
    ASSERT_EQ(after.st_ino, before.st_ino);
    ASSERT_EQ(after.st_size, before.st_size);
    ASSERT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    ASSERT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
}

// A burst photo written over after the scan with a picture of another scene,
// keeping its file, size and modification time: the commit does not judge it
// by the analysis of the picture it replaced. It is analysed again, joins no
// stack and stays; the burst's other photo that is not recommended goes.
TEST_F(CommitCommand, APhotoWrittenOverInPlaceIsNotJudgedByThePictureBefore)
{
    writeBurstAndOthers(true);
    const ScanOutput scanned = scan({"scan", "--folder", m_photos.string()});
    const std::string replaced = burstEndNonKeeper(scanned);
    ASSERT_FALSE(replaced.empty());

    const fs::path other = m_dir / "other.jpg";
    // Smooth colour ramps: nothing like the burst's textured scene.
    const VImage xy = VImage::xyz(1200, 900);
    const VImage x = xy.extract_band(0);
    const VImage y = xy.extract_band(1);
    (x * (255.0 / 1200))
        .bandjoin({y * (255.0 / 900), x * 0.0 + 60.0})
        .cast(VIPS_FORMAT_UCHAR)
        .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB))
        .jpegsave(other.c_str(), VImage::option()->set("Q", 90));
    const std::string picture = pq::test::readText(other);
    writeOverInPlace(m_photos / replaced, picture);

    const json line = commit({"trash"});
    EXPECT_EQ(line.at("rejected"), 1);
    EXPECT_EQ(line.at("count"), 1);
    ASSERT_TRUE(fs::exists(m_photos / replaced));
    EXPECT_EQ(pq::test::readText(m_photos / replaced).substr(0, picture.size()), picture);
    EXPECT_EQ(burstLeft().size(), 2u);

    // Its new analysis is the one kept: nothing is analysed again.
    const ScanOutput after = scan({"scan", "--folder", m_photos.string()});
    EXPECT_EQ(after.summary.at("imageRequests"), 0);
}

// A change of permissions moves a file's change time but not its bytes: the
// analysis stands, and the commit goes as it would have.
TEST_F(CommitCommand, AChangeOfPermissionsAloneKeepsTheAnalysis)
{
    writeBurstAndOthers(true);
    const ScanOutput scanned = scan({"scan", "--folder", m_photos.string()});
    const std::string changed = burstEndNonKeeper(scanned);
    ASSERT_FALSE(changed.empty());
    ASSERT_EQ(::chmod((m_photos / changed).c_str(), 0600), 0);

    const ScanOutput again = scan({"scan", "--folder", m_photos.string()});
    EXPECT_EQ(again.summary.at("imageRequests"), 0);
    EXPECT_EQ(again.groups, scanned.groups);

    const json line = commit({"trash"});
    EXPECT_EQ(line.at("rejected"), 2);
    EXPECT_EQ(line.at("count"), 2);
    EXPECT_FALSE(fs::exists(m_photos / changed));
    EXPECT_EQ(burstLeft().size(), 1u);
}

TEST_F(CommitCommand, NonKeepersMoveIntoTheChosenFolderUnderTheRootName)
{
    writeBurstAndOthers(true);
    const fs::path rejects = m_dir / "rejects";
    const json line = commit({"folder", rejects.string()});
    EXPECT_EQ(line.at("count"), 2);
    EXPECT_EQ(line.at("disposition"), "relocated");
    ASSERT_EQ(line.at("summaries").size(), 1u);
    EXPECT_EQ(line.at("summaries")[0], "2 moved to rejects");

    ASSERT_EQ(burstLeft().size(), 1u);
    std::vector<std::string> moved;
    for (const auto& entry : fs::directory_iterator(rejects / "photos" / "trip" / "day1"))
        moved.push_back(entry.path().filename().string());
    EXPECT_EQ(moved.size(), 2u);
    EXPECT_FALSE(fs::exists(m_dir / "data" / "Trash" / "files"));
    expectRecorded();
}

// A photo whose header promises 60,000 x 60,000 pixels decodes to nothing.
// Taken a second after the burst, it would join the burst's stack on its
// time alone: it is unreadable, joins no stack, and --reject-non-keepers
// never sends it away.
TEST_F(CommitCommand, UndecodablePhotoIsMarkedAndNeverRejected)
{
    writeBurstAndOthers(false);
    const fs::path bad = m_photos / "trip" / "day1" / "IMG_0004.jpg";
    writeFrame(scene(1, {1.0, 0.9, 0.6}), 18, 9, 103, bad);
    std::string bytes = pq::test::readText(bad);
    const auto frame = bytes.find("\xff\xc0");
    ASSERT_NE(frame, std::string::npos);
    for (std::size_t at : {frame + 5, frame + 7}) {
        bytes[at] = char(0xea);
        bytes[at + 1] = char(0x60);
    }
    std::ofstream(bad, std::ios::binary | std::ios::trunc) << bytes;
    setModificationTime(bad, kStart + 3);

    const ScanOutput scanned = scan({"scan", "--folder", m_photos.string()});
    int stacked = 0;
    int seen = 0;
    for (const json& group : scanned.groups) {
        for (const json& stack : group.at("stacks")) {
            for (const json& member : stack.at("members")) {
                const bool isBad = member.at("path") == "trip/day1/IMG_0004.jpg";
                EXPECT_TRUE(member.at("analysed").get<bool>()) << member.dump();
                seen += isBad;
                ++stacked;
            }
        }
    }
    EXPECT_EQ(seen, 0) << "the undecodable photo joins no stack";
    ASSERT_GE(stacked, 3) << "the burst is stacked all the same";

    // In no stack, it is no stack member left alone either.
    const json line = commit({"trash"});
    EXPECT_EQ(line.at("unanalysed"), 0) << line.dump();
    EXPECT_EQ(line.at("count"), 2) << line.dump();
    EXPECT_TRUE(fs::exists(bad));
    const std::vector<std::string> left = burstLeft();
    EXPECT_NE(std::find(left.begin(), left.end(), "IMG_0004.jpg"), left.end());
}

// How the application's own files can be in the way of a commit: unreadable
// (another user's, a folder or a pipe in the file's place) or damaged (cut
// short, garbage).
struct StoredFileFault {
    const char* name;
    // Puts the fault in the file's place, given what the file held before.
    std::function<void(const fs::path&, const std::string&)> plant;
    // Undoes what would stop the file being read, for the checks.
    std::function<void(const fs::path&)> restore;
    bool unreadable;
};

std::vector<StoredFileFault> storedFileFaults()
{
    const auto none = [](const fs::path&) {};
    std::vector<StoredFileFault> faults = {
        {"a folder in its place", [](const fs::path& file, const std::string&) { fs::create_directories(file); },
         [](const fs::path& file) { fs::remove_all(file); }, true},
        {"a pipe in its place",
         [](const fs::path& file, const std::string&) { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); },
         [](const fs::path& file) { fs::remove(file); }, true},
        {"cut by its last byte",
         [](const fs::path& file, const std::string& text) {
             std::ofstream(file, std::ios::binary | std::ios::trunc) << text.substr(0, text.size() - 1);
         },
         none, false},
        {"garbage",
         [](const fs::path& file, const std::string&) {
             std::ofstream(file, std::ios::binary | std::ios::trunc) << "\x01\x02 not JSON";
         },
         none, false},
    };
    if (::geteuid() != 0) {
        faults.push_back({"no permission",
                          [](const fs::path& file, const std::string& text) {
                              std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
                              fs::permissions(file, fs::perms::owner_write);
                          },
                          [](const fs::path& file) { fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write); },
                          true});
    }
    return faults;
}

// The user kept every photo of the burst. Whatever is wrong with the
// decisions file, --reject-non-keepers sends none of them away, the user is
// told what is wrong and where, and nothing is written over what could not
// be read. A damaged file is set aside, what stands whole in it is kept, and
// no run commits anything until the user acknowledges that.
TEST_F(CommitCommand, DecisionsThatCannotBeReadNeverLetKeptPhotosGo)
{
    writeBurstAndOthers(true);
    const fs::path folder = m_dir / "data" / "Pelloquintar" / "Cache" / "apple.photos";
    const fs::path file = folder / "review-decisions.json";
    json kept = {{"assets", json::array()}, {"deviceId", "DEV"}, {"schemaVersion", 1}, {"seqCounter", 3},
                 {"sourceId", "apple.photos"}, {"stacks", json::array()}, {"updatedAt", "2026-01-01T00:00:00Z"}};
    for (int i = 1; i <= 3; ++i) {
        const std::string relative = "trip/day1/IMG_000" + std::to_string(i) + ".jpg";
        kept["assets"].push_back({{"identity", {{"wires", {"path:" + (m_photos / relative).string(), "relpath:" + relative}}}},
                                  {"rating", 0},
                                  {"seq", i},
                                  {"tombstone", false},
                                  {"updatedAt", "2026-01-01T00:00:00Z"},
                                  {"updatedByDeviceId", "DEV"}});
    }
    const std::string keptText = kept.dump();
    const std::vector<std::string> arguments = {"commit", "--folder", m_photos.string(), "--reject-non-keepers",
                                                "--destination", "trash"};
    for (const StoredFileFault& fault : storedFileFaults()) {
        SCOPED_TRACE(fault.name);
        fs::remove_all(m_dir / "data");
        fs::create_directories(folder);
        fault.plant(file, keptText);

        const Result r = run(arguments);
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_EQ(burstLeft().size(), 3u) << "every kept photo is still there";
        EXPECT_FALSE(fs::exists(m_dir / "data" / "Trash" / "files"));
        EXPECT_NE(r.err.find("nothing was committed"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(file.string()), std::string::npos) << r.err;
        std::vector<std::string> aside;
        for (const auto& entry : fs::directory_iterator(folder)) {
            if (entry.path().filename().string().find(".corrupt-") != std::string::npos)
                aside.push_back(entry.path().string());
        }
        if (fault.unreadable) {
            EXPECT_NE(r.err.find("could not be read"), std::string::npos) << r.err;
            EXPECT_TRUE(aside.empty()) << "nothing is moved";
            fault.restore(file);
            if (fs::exists(file)) {
                EXPECT_EQ(pq::test::readText(file), keptText) << "nothing is written over it";
            }
            continue;
        }
        EXPECT_NE(r.err.find("were damaged"), std::string::npos) << r.err;
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_NE(r.err.find(aside[0]), std::string::npos) << r.err;
        const std::string damaged = pq::test::readText(aside[0]);
        EXPECT_EQ(damaged.size(), std::string(fault.name) == "garbage" ? 11u : keptText.size() - 1);
        if (std::string(fault.name) == "cut by its last byte") {
            EXPECT_NE(r.err.find("3 photo decisions"), std::string::npos) << r.err;
            // Held again until the user has seen it.
            const Result held = run(arguments);
            EXPECT_EQ(held.status, 1) << held.out;
            EXPECT_NE(held.err.find("were damaged"), std::string::npos) << held.err;
            EXPECT_EQ(run({"decisions", "acknowledge"}).status, 0);
            // Going ahead with what was kept: the three are kept, nothing goes.
            const json again = commit({"trash"});
            EXPECT_EQ(again.at("count"), 0);
            EXPECT_EQ(burstLeft().size(), 3u);
        }
    }

    // The same file left by an older command line in its own folder: it is
    // not merged away unread; it stays where it is and holds the commit.
    const fs::path legacy = m_dir / "data" / "Pelloquintar" / "Cache" / "local.folders";
    for (const StoredFileFault& fault : storedFileFaults()) {
        if (!fault.unreadable)
            continue;
        SCOPED_TRACE(std::string("left by the command line: ") + fault.name);
        fs::remove_all(m_dir / "data");
        fs::create_directories(legacy);
        fault.plant(legacy / "review-decisions.json", keptText);

        const Result r = run(arguments);
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_EQ(burstLeft().size(), 3u) << "every kept photo is still there";
        EXPECT_FALSE(fs::exists(m_dir / "data" / "Trash" / "files"));
        EXPECT_NE(r.err.find((legacy / "review-decisions.json").string()), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("were not merged"), std::string::npos) << r.err;
        fault.restore(legacy / "review-decisions.json");
    }
}

// Every way the decisions can be incomplete: a decisions file set aside,
// decisions an earlier command line kept apart that cannot be merged, a
// synced folder that cannot be used. The user kept every photo of the burst;
// --reject-non-keepers sends none of them away, run after run, and each run
// says why on standard error and fails. What only needs to be seen (a file
// salvaged or set aside) holds until the user acknowledges it; then a run
// goes ahead with what could be read. What still stands holds every run.
struct IncompleteDecisions {
    enum class Acknowledged {
        // Goes ahead with what was read, which keeps the burst.
        keepsEveryPhoto,
        // Goes ahead without the decisions of the file set aside, as the
        // user was told.
        goesAheadWithoutThem,
        // Nothing to acknowledge: held again.
        stillHeld,
    };
    const char* name;
    // Puts the fault in place, given the decisions that keep the burst.
    std::function<void(const fs::path& data, const fs::path& cloud, const json& kept)> plant;
    // Words the first run's standard error holds.
    std::vector<std::string> told;
    Acknowledged afterwards;
    bool usesCloud = false;
};

TEST_F(CommitCommand, KeptPhotosStayWheneverTheDecisionsAreIncomplete)
{
    writeBurstAndOthers(true);
    json kept = {{"assets", json::array()}, {"deviceId", "DEV"}, {"schemaVersion", 1}, {"seqCounter", 3},
                 {"sourceId", "apple.photos"}, {"stacks", json::array()}, {"updatedAt", "2026-01-01T00:00:00Z"}};
    for (int i = 1; i <= 3; ++i) {
        const std::string relative = "trip/day1/IMG_000" + std::to_string(i) + ".jpg";
        kept["assets"].push_back({{"identity", {{"wires", {"path:" + (m_photos / relative).string(), "relpath:" + relative}}}},
                                  {"rating", 0},
                                  {"seq", i},
                                  {"tombstone", false},
                                  {"updatedAt", "2026-01-01T00:00:00Z"},
                                  {"updatedByDeviceId", "DEV"}});
    }
    const auto shared = [](const fs::path& data) { return data / "Pelloquintar" / "Cache" / "apple.photos"; };
    const auto legacy = [](const fs::path& data) { return data / "Pelloquintar" / "Cache" / "local.folders"; };
    const auto write = [](const fs::path& file, const std::string& text) {
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
    };
    const auto with = [](json envelope, const char* key, json value) {
        envelope[key] = std::move(value);
        return envelope.dump();
    };
    const auto keptHere = [&](const fs::path& data, const json& decisions) {
        write(shared(data) / "review-decisions.json", decisions.dump());
    };
    const std::vector<IncompleteDecisions> setups = {
        {"an earlier command line's file cut by one byte",
         [&](const fs::path& data, const fs::path&, const json& decisions) {
             const std::string text = with(decisions, "sourceId", "local.folders");
             write(legacy(data) / "review-decisions.json", text.substr(0, text.size() - 1));
         },
         {"were damaged", "3 photo decisions"}, IncompleteDecisions::Acknowledged::keepsEveryPhoto},
        {"a shared file of another version",
         [&](const fs::path& data, const fs::path&, const json& decisions) {
             write(shared(data) / "review-decisions.json", with(decisions, "schemaVersion", 2));
         },
         {"schema 2 is not supported", ".corrupt-"}, IncompleteDecisions::Acknowledged::goesAheadWithoutThem},
        {"a shared file of another source",
         [&](const fs::path& data, const fs::path&, const json& decisions) {
             write(shared(data) / "review-decisions.json", with(decisions, "sourceId", "other.source"));
         },
         {"found other.source", ".corrupt-"}, IncompleteDecisions::Acknowledged::goesAheadWithoutThem},
        {"an earlier command line's file of another version",
         [&](const fs::path& data, const fs::path&, const json& decisions) {
             write(legacy(data) / "review-decisions.json", with(decisions, "schemaVersion", 2));
         },
         {"format version 2", "local.folders.merged"}, IncompleteDecisions::Acknowledged::goesAheadWithoutThem},
        {"an earlier command line's file left unmerged beside a shared file of another version",
         [&](const fs::path& data, const fs::path&, const json& decisions) {
             write(legacy(data) / "review-decisions.json", with(decisions, "sourceId", "local.folders"));
             write(shared(data) / "review-decisions.json", with(decisions, "schemaVersion", 2));
         },
         {"were not merged", "schema 2 is not supported"}, IncompleteDecisions::Acknowledged::keepsEveryPhoto},
        {"the synced Pelloquintar is a link",
         [&](const fs::path& data, const fs::path& cloud, const json& decisions) {
             keptHere(data, decisions);
             fs::create_directories(cloud / "elsewhere");
             fs::create_directory_symlink(cloud / "elsewhere", cloud / "Pelloquintar");
         },
         {"synced review decisions", "Not a plain folder"}, IncompleteDecisions::Acknowledged::stillHeld, true},
        {"the synced Cache is a link",
         [&](const fs::path& data, const fs::path& cloud, const json& decisions) {
             keptHere(data, decisions);
             fs::create_directories(cloud / "Pelloquintar");
             fs::create_directories(cloud / "elsewhere");
             fs::create_directory_symlink(cloud / "elsewhere", cloud / "Pelloquintar" / "Cache");
         },
         {"synced review decisions", "Not a plain folder"}, IncompleteDecisions::Acknowledged::stillHeld, true},
        {"the synced Pelloquintar is a file",
         [&](const fs::path& data, const fs::path& cloud, const json& decisions) {
             keptHere(data, decisions);
             write(cloud / "Pelloquintar", "x");
         },
         {"synced review decisions", "Not a plain folder"}, IncompleteDecisions::Acknowledged::stillHeld, true},
        {"the synced Cache is a file",
         [&](const fs::path& data, const fs::path& cloud, const json& decisions) {
             keptHere(data, decisions);
             write(cloud / "Pelloquintar" / "Cache", "x");
         },
         {"synced review decisions", "Not a plain folder"}, IncompleteDecisions::Acknowledged::stillHeld, true},
        {"the synced decisions file is too large to read",
         [&](const fs::path& data, const fs::path& cloud, const json& decisions) {
             keptHere(data, decisions);
             const fs::path file = cloud / "Pelloquintar" / "Cache" / "apple.photos" / "review-decisions.json";
             fs::create_directories(file.parent_path());
             std::ofstream(file, std::ios::binary | std::ios::trunc) << "{";
             fs::resize_file(file, 300ull * 1024 * 1024);
         },
         {"synced review decisions", "larger than"}, IncompleteDecisions::Acknowledged::stillHeld, true},
    };
    const std::vector<std::string> arguments = {"commit", "--folder", m_photos.string(), "--reject-non-keepers",
                                                "--destination", "trash"};
    const fs::path data = m_dir / "data";
    const fs::path cloud = m_dir / "cloud";
    for (const IncompleteDecisions& setup : setups) {
        SCOPED_TRACE(setup.name);
        fs::remove_all(data);
        fs::remove_all(cloud);
        fs::create_directories(data);
        m_cloud.clear();
        if (setup.usesCloud) {
            fs::create_directories(cloud);
            m_cloud = cloud;
        }
        setup.plant(data, cloud, kept);
        const auto syncedSize = [&] {
            const fs::path file = cloud / "Pelloquintar" / "Cache" / "apple.photos" / "review-decisions.json";
            std::error_code error;
            return fs::is_regular_file(file, error) ? fs::file_size(file) : 0;
        };
        const auto before = syncedSize();

        // Run after run, until the user has seen what is wrong.
        for (int attempt = 1; attempt <= 2; ++attempt) {
            SCOPED_TRACE("run " + std::to_string(attempt));
            const Result r = run(arguments);
            EXPECT_EQ(r.status, 1) << r.out << r.err;
            EXPECT_EQ(burstLeft().size(), 3u) << "every kept photo is still there";
            EXPECT_FALSE(fs::exists(data / "Trash" / "files"));
            EXPECT_NE(r.err.find("nothing was committed"), std::string::npos) << r.err;
            if (attempt == 1) {
                for (const std::string& words : setup.told)
                    EXPECT_NE(r.err.find(words), std::string::npos) << words << " in: " << r.err;
            }
            // The way on is told once nothing else stands in the way.
            if (attempt == 2) {
                const bool waitsForTheUser = setup.afterwards != IncompleteDecisions::Acknowledged::stillHeld;
                EXPECT_EQ(r.err.find("decisions acknowledge") != std::string::npos, waitsForTheUser) << r.err;
            }
            EXPECT_EQ(syncedSize(), before) << "nothing is written over a synced file that was not read";
        }

        const Result seen = run({"decisions", "acknowledge"});
        EXPECT_EQ(seen.status, 0) << seen.err;
        const Result again = run(arguments);
        EXPECT_EQ(syncedSize(), before);
        switch (setup.afterwards) {
        case IncompleteDecisions::Acknowledged::keepsEveryPhoto:
            EXPECT_NE(seen.out.find("Acknowledged: "), std::string::npos) << seen.out;
            EXPECT_EQ(again.status, 0) << again.err;
            EXPECT_NE(again.out.find("\"count\":0"), std::string::npos) << again.out;
            EXPECT_EQ(burstLeft().size(), 3u) << "every kept photo is still there after going ahead";
            EXPECT_FALSE(fs::exists(data / "Trash" / "files"));
            break;
        case IncompleteDecisions::Acknowledged::goesAheadWithoutThem:
            EXPECT_NE(seen.out.find("Acknowledged: "), std::string::npos) << seen.out;
            EXPECT_EQ(again.status, 0) << again.err;
            EXPECT_NE(again.out.find("\"count\":2"), std::string::npos) << again.out;
            break;
        case IncompleteDecisions::Acknowledged::stillHeld:
            EXPECT_NE(seen.out.find("Nothing to acknowledge"), std::string::npos) << seen.out;
            EXPECT_EQ(again.status, 1) << again.out;
            EXPECT_EQ(burstLeft().size(), 3u) << "every kept photo is still there";
            EXPECT_FALSE(fs::exists(data / "Trash" / "files"));
            break;
        }
        // The next setup starts with every photo of the burst.
        if (burstLeft().size() != 3u) {
            fs::remove_all(m_photos);
            fs::create_directories(m_photos / "trip" / "day1");
            writeBurstAndOthers(true);
        }
    }
}

// Two commits at once over one folder and one store: they take turns (the
// one that waits says so), so the second plans from what the first left. No
// burst loses every frame, and the statistics count every photo that went,
// once.
TEST_F(CommitCommand, TwoCommitsAtOnceTakeTurns)
{
    const std::vector<std::string> arguments = {"commit", "--folder", m_photos.string(), "--reject-non-keepers",
                                                "--destination", "trash"};
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        fs::remove_all(m_photos);
        fs::remove_all(m_dir / "data");
        fs::create_directories(m_photos / "trip" / "day1");
        writeBurstAndOthers(true);
        const std::string environment = "TZ=UTC XDG_DATA_HOME=" + pq::test::shellQuoted((m_dir / "data").string())
                                        + " XDG_CONFIG_HOME=" + pq::test::shellQuoted((m_dir / "config").string())
                                        + " XDG_CACHE_HOME=" + pq::test::shellQuoted((m_dir / "cache").string());
        Result first;
        Result second;
        pq::platform::OwnThread other(
            [&] { second = pq::test::runProgram(environment, PQ_CLI, arguments, m_dir / "stderr2"); });
        first = pq::test::runProgram(environment, PQ_CLI, arguments, m_dir / "stderr1");
        other.join();
        EXPECT_EQ(first.status, 0) << first.err;
        EXPECT_EQ(second.status, 0) << second.err;
        EXPECT_FALSE(burstLeft().empty()) << "a frame of the burst stays";

        std::size_t trashed = 0;
        if (fs::exists(m_dir / "data" / "Trash" / "files"))
            for ([[maybe_unused]] const auto& entry : fs::directory_iterator(m_dir / "data" / "Trash" / "files"))
                ++trashed;
        EXPECT_EQ(trashed, 2u);
        const fs::path stats = appFile("cleanup-stats.json");
        ASSERT_FALSE(stats.empty());
        std::size_t counted = 0;
        const json statsJson = json::parse(pq::test::readText(stats));
        for (const json& event : statsJson.at("events"))
            counted += event.at("count").get<std::size_t>();
        EXPECT_EQ(counted, trashed) << pq::test::readText(stats);
    }
}

// Statistics that cannot be read are never written over, nor set aside; a
// damaged statistics file is set aside and the statistics start afresh. The
// commit itself is not held up: the user is told, and the exit status says
// whether the statistics could be saved.
TEST_F(CommitCommand, StatisticsThatCannotBeReadAreToldAndNeverWrittenOver)
{
    const fs::path file = m_dir / "data" / "Pelloquintar" / "cleanup-stats.json";
    const std::string before = R"({"contributorId":"C","createdAt":"2026-01-01T00:00:00Z","events":[],)"
                               R"("pendingShareEventIds":[],"schemaVersion":1,"shareOptIn":false,)"
                               R"("shareOptInUpdatedAt":"2026-01-01T00:00:00Z","updatedAt":"2026-01-01T00:00:00Z"})";
    const std::vector<std::string> arguments = {"commit", "--folder", m_photos.string(), "--reject-non-keepers",
                                                "--destination", "trash"};
    for (const StoredFileFault& fault : storedFileFaults()) {
        SCOPED_TRACE(fault.name);
        fs::remove_all(m_photos);
        fs::remove_all(m_dir / "data");
        fs::create_directories(m_photos / "trip" / "day1");
        fs::create_directories(file.parent_path());
        writeBurstAndOthers(true);
        fault.plant(file, before);

        const Result r = run(arguments);
        const json line = json::parse(r.out, nullptr, false);
        ASSERT_FALSE(line.is_discarded()) << r.out << r.err;
        EXPECT_EQ(line.at("count"), 2) << "the photos the user did not keep go";
        EXPECT_EQ(burstLeft().size(), 1u);
        EXPECT_NE(r.err.find(file.string()), std::string::npos) << r.err;
        std::vector<std::string> aside;
        for (const auto& entry : fs::directory_iterator(file.parent_path())) {
            if (entry.path().filename().string().find(".damaged") != std::string::npos)
                aside.push_back(entry.path().string());
        }
        if (fault.unreadable) {
            EXPECT_EQ(r.status, 1) << "the statistics were not saved";
            EXPECT_NE(r.err.find("could not be read"), std::string::npos) << r.err;
            EXPECT_TRUE(aside.empty());
            fault.restore(file);
            if (fs::exists(file)) {
                EXPECT_EQ(pq::test::readText(file), before);
            }
            continue;
        }
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.err.find("were damaged"), std::string::npos) << r.err;
        ASSERT_EQ(aside.size(), 1u);
        const json stats = json::parse(pq::test::readText(file));
        EXPECT_EQ(stats.at("events").size(), 1u);
    }
}

TEST_F(CommitCommand, WrongUsage)
{
    std::ofstream(m_dir / "file.txt") << "x";
    const std::string photos = m_photos.string();
    const std::vector<std::vector<std::string>> wrong = {
        {"commit"},
        {"commit", "--folder", photos, "--destination", "trash"},
        {"commit", "--folder", photos, "--reject-non-keepers"},
        {"commit", "--folder", photos, "--reject-non-keepers", "--destination", "bin"},
        {"commit", "--folder", photos, "--reject-non-keepers", "--destination", "folder"},
        {"commit", "--folder", (m_dir / "absent").string(), "--reject-non-keepers", "--destination", "trash"},
        {"commit", "--folder", (m_dir / "file.txt").string(), "--reject-non-keepers", "--destination", "trash"},
    };
    for (const auto& arguments : wrong) {
        const Result r = run(arguments);
        EXPECT_EQ(r.status, 2) << testing::PrintToString(arguments);
        EXPECT_NE(r.err.find("usage: pelloquintar-cli commit"), std::string::npos) << r.err;
    }
}

} // namespace
