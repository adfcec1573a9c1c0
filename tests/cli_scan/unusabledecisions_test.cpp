// Runs the built pelloquintar-cli `commit --reject-non-keepers` and
// `decisions acknowledge` as processes over a folder whose burst the user
// kept, with the decisions that say so where the command line must read
// them, in a form it cannot use: a synced copy cut short, of another version
// or source, or changing while it is read; a file nested a hundred thousand
// levels deep; a record of unseen problems of a million brackets; a damaged
// file whose note cannot be written. No run crashes, none lets a kept photo
// go, each says why, and the statistics count what went.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <vips/vips8>

#include "platform/core/ownthread.h"
#include "support/burstphotos.h"
#include "support/cliprocess.h"
#include "support/photofoldertest.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr long kFirstFrame = 1719835200; // 2024-07-01T12:00:00Z

// The table's cases plant their files through the fixture's members.
class UnusableDecisions : public pq::test::PhotoFolderTest {
public:
    UnusableDecisions() : PhotoFolderTest("pq-unusable") {}

    static void SetUpTestSuite() { ASSERT_EQ(VIPS_INIT("pq_cli_scan_tests"), 0); }

    void SetUp() override
    {
        PhotoFolderTest::SetUp();
        m_data = m_dir / "data";
        m_cloud = m_dir / "cloud";
    }

    // `failWrites`: rules for the preloaded failing writes (none when empty).
    pq::test::CliResult run(const std::vector<std::string>& arguments, const std::string& failWrites = {})
    {
        std::string environment = "TZ=UTC XDG_DATA_HOME=" + pq::test::shellQuoted(m_data.string())
                                  + " XDG_CONFIG_HOME=" + pq::test::shellQuoted((m_dir / "config").string())
                                  + " XDG_CACHE_HOME=" + pq::test::shellQuoted((m_dir / "cache").string())
                                  + " PELLOQUINTAR_CLOUD_DIR=" + pq::test::shellQuoted(m_cloud.string());
        if (!failWrites.empty())
            environment += " ASAN_OPTIONS=verify_asan_link_order=0 LD_PRELOAD="
                           + pq::test::shellQuoted(PQ_FAILING_WRITES) + " PQ_FAIL_WRITES="
                           + pq::test::shellQuoted(failWrites);
        return pq::test::runProgram(environment, PQ_CLI, arguments, m_dir / "stderr");
    }

    pq::test::CliResult commit(const std::string& failWrites = {})
    {
        return run({"commit", "--folder", m_photos.string(), "--reject-non-keepers", "--destination", "trash"},
                   failWrites);
    }

    // The burst (kept) and two other photos, as the camera dated them.
    void writePhotos()
    {
        fs::remove_all(m_photos);
        fs::create_directories(m_photos / "trip" / "day1");
        const std::vector<fs::path> files = pq::test::writeBurstAndOthers(m_photos);
        for (std::size_t i = 0; i < files.size(); ++i) {
            pq::test::setCaptureDate(files[i], kFirstFrame + pq::test::kBurstAndOtherOffsets[i]);
            pq::test::setModificationTime(files[i], kFirstFrame + pq::test::kBurstAndOtherOffsets[i]);
        }
    }

    std::size_t burstLeft() const
    {
        std::size_t left = 0;
        for ([[maybe_unused]] const auto& entry : fs::directory_iterator(m_photos / "trip" / "day1"))
            ++left;
        return left;
    }

    std::size_t trashed() const
    {
        std::size_t count = 0;
        if (fs::exists(m_data / "Trash" / "files"))
            for ([[maybe_unused]] const auto& entry : fs::directory_iterator(m_data / "Trash" / "files"))
                ++count;
        return count;
    }

    // The photos the statistics count as gone.
    std::size_t counted() const
    {
        const fs::path file = m_data / "Pelloquintar" / "cleanup-stats.json";
        if (!fs::exists(file))
            return 0;
        const json stats = json::parse(pq::test::readText(file), nullptr, false);
        if (stats.is_discarded()) {
            ADD_FAILURE() << "statistics not JSON";
            return 0;
        }
        std::size_t sum = 0;
        for (const json& event : stats.at("events"))
            sum += event.at("count").get<std::size_t>();
        return sum;
    }

    // Decisions of this machine's kind that keep `names` (of
    // burstAndOtherNames()).
    json keeping(const std::vector<std::string>& names) const
    {
        json envelope = {{"assets", json::array()},   {"deviceId", "DEV"},       {"schemaVersion", 1},
                         {"seqCounter", names.size()}, {"sourceId", "apple.photos"}, {"stacks", json::array()},
                         {"updatedAt", "2026-01-01T00:00:00Z"}};
        int seq = 0;
        for (const std::string& name : names) {
            envelope["assets"].push_back(
                {{"identity", {{"wires", {"path:" + (m_photos / name).string(), "relpath:" + name}}}},
                 {"rating", 0},
                 {"seq", ++seq},
                 {"tombstone", false},
                 {"updatedAt", "2026-01-01T00:00:00Z"},
                 {"updatedByDeviceId", "DEV"}});
        }
        return envelope;
    }
    json keepingTheBurst() const
    {
        const auto& names = pq::test::burstAndOtherNames();
        return keeping({names[0], names[1], names[2]});
    }
    // What this machine's own file keeps in most cases: the two photos
    // outside the burst, which no stack puts forward.
    json keepingTheOthers() const
    {
        const auto& names = pq::test::burstAndOtherNames();
        return keeping({names[3], names[4]});
    }

    fs::path localFile() const { return m_data / "Pelloquintar" / "Cache" / "apple.photos" / "review-decisions.json"; }
    fs::path syncedFile() const
    {
        return m_cloud / "Pelloquintar" / "Cache" / "apple.photos" / "review-decisions.json";
    }
    fs::path earlierFile() const
    {
        return m_data / "Pelloquintar" / "Cache" / "local.folders" / "review-decisions.json";
    }
    fs::path holdsFile() const
    {
        return m_data / "Pelloquintar" / "Cache" / "apple.photos" / "unseen-decision-holds.json";
    }

    static void write(const fs::path& file, const std::string& text)
    {
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
    }

    // Every file beside `file` kept aside as damaged or unusable.
    static std::vector<fs::path> asideOf(const fs::path& file)
    {
        std::vector<fs::path> aside;
        if (!fs::exists(file.parent_path()))
            return aside;
        for (const auto& entry : fs::directory_iterator(file.parent_path())) {
            if (entry.path().filename().string().rfind(file.filename().string() + ".corrupt-", 0) == 0)
                aside.push_back(entry.path());
        }
        return aside;
    }

    fs::path m_data;
    fs::path m_cloud;
};

// The text of a JSON value inside `depth` arrays.
std::string nestedIn(std::size_t depth, const std::string& inner = "0")
{
    return std::string(depth, '[') + inner + std::string(depth, ']');
}

// Decisions whose entries stand whole, with a key after them nested far
// too deep to be read.
std::string followedByDeepNesting(const json& envelope)
{
    std::string text = envelope.dump();
    text.pop_back();
    return text + ",\"extra\":" + nestedIn(100000) + "}";
}

struct UnusableCase {
    enum class Afterwards {
        // Acknowledged, the next commit goes ahead with what was read, which
        // keeps the burst.
        keepsEveryPhoto,
        // Acknowledged, the next commit goes ahead without the decisions that
        // could not be read, as the user was told: two frames go.
        goesAheadWithoutThem,
        // Nothing to acknowledge: held until it is mended.
        stillHeld,
    };
    const char* name;
    std::function<void(UnusableDecisions&)> plant;
    // Words the first run's standard error holds.
    std::vector<std::string> told;
    Afterwards afterwards;
    // Words `decisions acknowledge` prints.
    std::vector<std::string> acknowledged;
    // Writes that fail in the held runs (the preloaded failing writes).
    std::string failWrites;
    // Set aside by the held runs: the file, or none.
    std::function<fs::path(const UnusableDecisions&)> setAside;
};

} // namespace

// Each case: run after run holds with its reason and lets no kept photo go;
// `decisions acknowledge` says what it acknowledged and what now goes ahead;
// the commit after it does what the user was told; the statistics count the
// photos that went.
TEST_F(UnusableDecisions, NoKeptPhotoGoesWhateverTheFilesHold)
{
    using Afterwards = UnusableCase::Afterwards;
    const auto synced = [](const UnusableDecisions& t) { return t.syncedFile(); };
    const auto local = [](const UnusableDecisions& t) { return t.localFile(); };
    const std::vector<UnusableCase> cases = {
        {"a synced copy cut by one byte beside a sound local file",
         [](UnusableDecisions& t) {
             write(t.localFile(), t.keepingTheOthers().dump());
             const std::string text = t.keepingTheBurst().dump();
             write(t.syncedFile(), text.substr(0, text.size() - 1));
         },
         {"synced review decisions", "were damaged", "3 photo decisions"},
         Afterwards::keepsEveryPhoto,
         {"Acknowledged: ", "none goes ahead"},
         {},
         synced},
        {"a synced copy of another version beside a sound local file",
         [](UnusableDecisions& t) {
             write(t.localFile(), t.keepingTheOthers().dump());
             json burst = t.keepingTheBurst();
             burst["schemaVersion"] = 2;
             write(t.syncedFile(), burst.dump());
         },
         {"synced review decisions", "schema 2 is not supported"},
         Afterwards::goesAheadWithoutThem,
         {"Acknowledged: ", "3 decisions", "3 photos", "IMG_0001.jpg", "IMG_0002.jpg", "IMG_0003.jpg", "now go ahead"},
         {},
         synced},
        {"a synced copy of another source",
         [](UnusableDecisions& t) {
             json burst = t.keepingTheBurst();
             burst["sourceId"] = "other.source";
             write(t.syncedFile(), burst.dump());
         },
         {"synced review decisions", "found other.source"},
         Afterwards::goesAheadWithoutThem,
         {"Acknowledged: ", "3 decisions", "IMG_0002.jpg", "now go ahead"},
         {},
         synced},
        {"a synced copy nested 100,000 levels deep",
         [](UnusableDecisions& t) {
             write(t.localFile(), t.keepingTheOthers().dump());
             write(t.syncedFile(), followedByDeepNesting(t.keepingTheBurst()));
         },
         {"synced review decisions", "nested more than 256 levels deep", "3 photo decisions"},
         Afterwards::keepsEveryPhoto,
         {"Acknowledged: "},
         {},
         synced},
        {"a local file nested 100,000 levels deep",
         [](UnusableDecisions& t) { write(t.localFile(), followedByDeepNesting(t.keepingTheBurst())); },
         {"were damaged", "nested more than 256 levels deep", "3 photo decisions"},
         Afterwards::keepsEveryPhoto,
         {"Acknowledged: "},
         {},
         local},
        {"an earlier command line's file nested 100,000 levels deep",
         [](UnusableDecisions& t) {
             json burst = t.keepingTheBurst();
             burst["sourceId"] = "local.folders";
             write(t.earlierFile(), followedByDeepNesting(burst));
         },
         {"nested more than 256 levels deep"},
         Afterwards::keepsEveryPhoto,
         {"Acknowledged: ", "Every decision found whole", "none goes ahead"},
         {},
         {}},
        {"an earlier command line's file of another version",
         [](UnusableDecisions& t) {
             json burst = t.keepingTheBurst();
             burst["sourceId"] = "local.folders";
             burst["schemaVersion"] = 2;
             write(t.earlierFile(), burst.dump());
         },
         {"format version 2", "were not merged"},
         Afterwards::goesAheadWithoutThem,
         {"Acknowledged: ", "3 decisions", "3 photos", "IMG_0001.jpg", "IMG_0002.jpg", "IMG_0003.jpg", "now go ahead"},
         {},
         {}},
        {"an earlier command line's file cut short in its first decision",
         [](UnusableDecisions& t) {
             json burst = t.keepingTheBurst();
             burst["sourceId"] = "local.folders";
             const std::string text = burst.dump();
             write(t.earlierFile(), text.substr(0, text.find("\"identity\"") + 20));
         },
         {"were damaged", "none of them could be read"},
         Afterwards::goesAheadWithoutThem,
         {"Acknowledged: ", "At least 1 photo decision", "could not be read", "now go ahead"},
         {},
         {}},
        {"nothing but brackets, a million deep, in every decisions file",
         [](UnusableDecisions& t) {
             const std::string deep = nestedIn(1000000);
             write(t.localFile(), deep);
             write(t.syncedFile(), deep);
         },
         {"nested more than 256 levels deep"},
         Afterwards::goesAheadWithoutThem,
         {"Acknowledged: "},
         {},
         local},
        {"a record of unseen problems of a million brackets",
         [](UnusableDecisions& t) {
             write(t.holdsFile(), "{\"holds\":" + nestedIn(1000000, "") + ",\"version\":1}");
         },
         {"unseen-decision-holds.json"},
         Afterwards::goesAheadWithoutThem,
         {"Acknowledged: Pelloquintar could not read", "unseen-decision-holds.json"},
         {},
         {}},
        {"a damaged local file whose note cannot be written: the disk is full",
         [](UnusableDecisions& t) {
             const std::string text = t.keepingTheBurst().dump();
             write(t.localFile(), text.substr(0, text.size() - 1));
         },
         {"No space left on device", "could not be moved aside"},
         Afterwards::keepsEveryPhoto,
         {"Acknowledged: "},
         "unseen-decision-holds.json.tmp=ENOSPC",
         {}},
        {"a damaged local file whose note cannot be written: an I/O error",
         [](UnusableDecisions& t) {
             const std::string text = t.keepingTheBurst().dump();
             write(t.localFile(), text.substr(0, text.size() - 1));
         },
         {"Input/output error", "could not be moved aside"},
         Afterwards::keepsEveryPhoto,
         {"Acknowledged: "},
         "unseen-decision-holds.json.tmp=EIO",
         {}},
        {"a damaged local file whose salvage cannot be written: the disk is read-only",
         [](UnusableDecisions& t) {
             const std::string text = t.keepingTheBurst().dump();
             write(t.localFile(), text.substr(0, text.size() - 1));
         },
         {"Read-only file system", "could not be moved aside"},
         Afterwards::keepsEveryPhoto,
         {"Acknowledged: "},
         "review-decisions.json.tmp=EROFS",
         {}},
    };

    for (const UnusableCase& setup : cases) {
        SCOPED_TRACE(setup.name);
        fs::remove_all(m_data);
        fs::remove_all(m_cloud);
        fs::create_directories(m_data);
        fs::create_directories(m_cloud);
        writePhotos();
        setup.plant(*this);

        for (int attempt = 1; attempt <= 2; ++attempt) {
            SCOPED_TRACE("held run " + std::to_string(attempt));
            const pq::test::CliResult r = commit(setup.failWrites);
            EXPECT_EQ(r.status, 1) << r.out << r.err;
            EXPECT_EQ(burstLeft(), 3u) << "every kept photo is still there";
            EXPECT_EQ(trashed(), 0u);
            EXPECT_NE(r.err.find("nothing was committed"), std::string::npos) << r.err;
            if (attempt == 1) {
                for (const std::string& words : setup.told)
                    EXPECT_NE(r.err.find(words), std::string::npos) << words << " in: " << r.err;
            }
            if (!setup.failWrites.empty()) {
                // Nothing moved: the damaged file is where it was.
                EXPECT_TRUE(asideOf(localFile()).empty());
                EXPECT_TRUE(fs::exists(localFile()));
            } else if (setup.setAside) {
                EXPECT_EQ(asideOf(setup.setAside(*this)).size(), 1u) << "kept aside once";
            }
        }
        if (!setup.failWrites.empty()) {
            // The disk is back: the file is kept aside now, and holds until seen.
            const pq::test::CliResult r = commit();
            EXPECT_EQ(r.status, 1) << r.out << r.err;
            EXPECT_NE(r.err.find("were damaged"), std::string::npos) << r.err;
            EXPECT_NE(r.err.find("3 photo decisions"), std::string::npos) << r.err;
            EXPECT_EQ(asideOf(localFile()).size(), 1u);
            EXPECT_EQ(burstLeft(), 3u);
        }

        const pq::test::CliResult seen = run({"decisions", "acknowledge"});
        EXPECT_EQ(seen.status, 0) << seen.out << seen.err;
        for (const std::string& words : setup.acknowledged)
            EXPECT_NE(seen.out.find(words), std::string::npos) << words << " in: " << seen.out;

        const pq::test::CliResult again = commit();
        switch (setup.afterwards) {
        case Afterwards::keepsEveryPhoto:
            EXPECT_EQ(again.status, 0) << again.err;
            EXPECT_NE(again.out.find("\"count\":0"), std::string::npos) << again.out << again.err;
            EXPECT_EQ(burstLeft(), 3u) << "every kept photo is still there after going ahead";
            break;
        case Afterwards::goesAheadWithoutThem:
            EXPECT_EQ(again.status, 0) << again.err;
            EXPECT_NE(again.out.find("\"count\":2"), std::string::npos) << again.out << again.err;
            EXPECT_EQ(burstLeft(), 1u);
            break;
        case Afterwards::stillHeld:
            EXPECT_EQ(again.status, 1) << again.out;
            EXPECT_EQ(burstLeft(), 3u);
            break;
        }
        EXPECT_EQ(counted(), trashed()) << "the statistics count the photos that went";
        EXPECT_TRUE(fs::exists(m_photos / "IMG_0100.jpg"));
        EXPECT_TRUE(fs::exists(m_photos / "IMG_0200.jpg"));
    }
}

// A sync client rewrites the synced copy in place, again and again, while
// the commit reads it. The copy is read again until it holds still; one
// that never does holds the commit as a copy that cannot be read. Either
// way no kept photo goes, and once the client is done the commit reads the
// copy and keeps the burst.
TEST_F(UnusableDecisions, ASyncedCopyRewrittenWhileReadIsReadAgain)
{
    fs::create_directories(m_cloud);
    writePhotos();
    write(localFile(), keepingTheOthers().dump());
    const std::string text = keepingTheBurst().dump();
    write(syncedFile(), text);

    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::atomic<bool> stop = false;
        pq::platform::OwnThread client([&] {
            const std::string path = syncedFile().string();
            while (!stop) {
                // In place: the same file, cut short and written again in two halves.
                const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC);
                if (fd < 0)
                    continue;
                const std::size_t half = text.size() / 2;
                [[maybe_unused]] ssize_t n = ::write(fd, text.data(), half);
                std::this_thread::sleep_for(std::chrono::milliseconds(3));
                n = ::write(fd, text.data() + half, text.size() - half);
                ::close(fd);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        const std::size_t asideBefore = asideOf(syncedFile()).size();
        const pq::test::CliResult r = commit();
        stop = true;
        client.join();
        EXPECT_TRUE(r.status == 0 || r.status == 1) << r.status << r.err;
        EXPECT_EQ(burstLeft(), 3u) << "every kept photo is still there";
        EXPECT_EQ(trashed(), 0u);
        if (r.status == 1)
            EXPECT_NE(r.err.find(syncedFile().string()), std::string::npos) << r.err;
        else
            EXPECT_NE(r.out.find("\"count\":0"), std::string::npos) << r.out;
        // A copy cut in the middle that held still long enough to count as
        // damaged is kept aside, and holds until seen.
        if (asideOf(syncedFile()).size() > asideBefore) {
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(run({"decisions", "acknowledge"}).status, 0);
        }
        write(syncedFile(), text);
    }

    const pq::test::CliResult settled = commit();
    EXPECT_EQ(settled.status, 0) << settled.err;
    EXPECT_NE(settled.out.find("\"count\":0"), std::string::npos) << settled.out << settled.err;
    EXPECT_EQ(burstLeft(), 3u);
    EXPECT_EQ(counted(), trashed());
}
