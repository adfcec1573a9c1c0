// Decisions stay with their own photos, over real folders of real JPEGs,
// the real folder source and the real decisions file in the test's store folders:
// - rejects staged in one folder whose files then left it (removed, or
//   moved out of every root) never reach the photos of another folder with
//   the same file names, whether that folder has another name or is another
//   trip's folder of the same name; they stay stored for their own photos;
// - the same folder under another absolute path (a second machine's synced
//   copy) keeps its decisions;
// - a decisions file of an earlier version, whose identities hold the bare
//   path below the root, still loads; such a decision reaches no photo of
//   another root, stays in the file unchanged, and is applied once its own
//   photo confirms it.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <vips/vips8>

#include "decisions/reviewdecisionstore.h"
#include "session/folders/support/folderworld.h"
#include "session/folders/support/photofiles.h"
#include "sources/contracts/folderdedupasset.h"
#include "support/qtwait.h"
#include "support/storefolders.h"

namespace pq::session::test {
namespace {

namespace fs = std::filesystem;

constexpr long kTrip = 1719835200;  // 2024-07-01T12:00:00Z
constexpr long kOther = 1656676800; // 2022-07-01T12:00:00Z

QString text(const fs::path& path)
{
    return QString::fromStdString(path.string());
}

const sources::FolderDedupAsset& fileOf(const sources::DedupAssetRef& asset)
{
    return dynamic_cast<const sources::FolderDedupAsset&>(*asset);
}

std::vector<std::string> urisOf(const sources::DedupAssetList& assets)
{
    std::vector<std::string> uris;
    for (const auto& asset : assets)
        uris.push_back(asset->uri());
    return uris;
}

fs::path decisionsFile(const platform::StoreFolders& folders)
{
    return fs::path(folders.applicationSupport.toStdString()) / "Cache" / "apple.photos" / "review-decisions.json";
}

nlohmann::json storedAssets(const platform::StoreFolders& folders)
{
    std::ifstream in(decisionsFile(folders));
    const nlohmann::json file = nlohmann::json::parse(in, nullptr, false);
    return file.is_discarded() ? nlohmann::json::array() : file.value("assets", nlohmann::json::array());
}

class DecisionsStayWithTheirPhotos : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_EQ(VIPS_INIT("pq_session_folder_tests"), 0); }

    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_home = fs::path(m_dir.path().toStdString());
    }

    // Nothing of `world`'s decisions reaches these photos: not in the store,
    // not on the rails (what the rails list for the photos as their scope).
    static void expectUndecided(FolderWorld& world, const sources::DedupAssetList& photos)
    {
        const auto uris = urisOf(photos);
        const decisions::ReviewDecisionStore::URISet scope(uris.begin(), uris.end());
        EXPECT_TRUE(world.decisions().rejectedAssets(scope).empty());
        EXPECT_TRUE(world.decisions().keptAssets(scope).empty());
        for (const auto& photo : photos) {
            EXPECT_FALSE(world.decisions().isAssetDecided(photo->uri())) << fileOf(photo).sourceFilePath().toStdString();
            EXPECT_FALSE(world.decisions().flags(*photo).hidden);
        }
    }

    WorldFolders worldFolders() const { return {.stores = m_folders.folders(), .homeTrash = m_folders.homeTrash()}; }

    QTemporaryDir m_dir;
    fs::path m_home;
    // The decisions, caches, catalog and Trash of the test's worlds.
    pq::test::OwnStoreFolders m_folders;
};

TEST_F(DecisionsStayWithTheirPhotos, RejectsOfPhotosThatLeftTheirFolderReachNoOtherFolder)
{
    struct Case {
        const char* name;
        // The second folder, below the home.
        const char* other;
        // The first folder's files are moved here (below the home), or removed.
        const char* movedTo;
    };
    const Case cases[] = {
        {"another folder, files removed", "Family", nullptr},
        {"another folder, files moved away", "Family", "Elsewhere"},
        {"another trip in a folder of the same name, files removed", "2022/Trip", nullptr},
        {"another trip in a folder of the same name, files moved away", "2022/Trip", "Elsewhere"},
    };
    int run = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path base = m_home / ("run" + std::to_string(++run));
        const fs::path trip = base / "2024" / "Trip";
        const fs::path other = base / c.other;
        // Each run's pictures of their own: the same pictures under a folder
        // of the same name would be the same photos.
        writePhotos(trip, cardNames(), 10 * run, kTrip + 86400L * run);
        writePhotos(other, cardNames(), 10 * run + 5, kOther + 86400L * run);
        {
            FolderWorld world(worldFolders());
            const auto photos = world.photosOf(world.addRoot(text(trip)));
            world.hydrate(photos);
            for (const auto& photo : photos)
                world.decisions().reject(photo);
            world.saveDecisions();
        }
        for (const auto& name : cardNames()) {
            if (c.movedTo) {
                fs::create_directories(base / c.movedTo);
                fs::rename(trip / name, base / c.movedTo / name);
            } else {
                fs::remove(trip / name);
            }
        }
        {
            FolderWorld world(worldFolders());
            world.photosOf(world.addRoot(text(trip)));
            const auto others = world.photosOf(world.addRoot(text(other)));
            ASSERT_EQ(others.size(), cardNames().size());
            world.hydrate(others);
            expectUndecided(world, others);
            // Kept for their own photos (and those of the runs before).
            EXPECT_EQ(world.decisions().parkedAssets().size(), cardNames().size() * std::size_t(run));
            world.saveDecisions();
        }
        std::size_t staged = 0;
        for (const auto& decision : storedAssets(m_folders.folders()))
            staged += decision.at("rating") == -1 && decision.at("tombstone") == false;
        EXPECT_EQ(staged, cardNames().size() * std::size_t(run));
    }
}

TEST_F(DecisionsStayWithTheirPhotos, TheSameFolderUnderAnotherPathKeepsItsDecisions)
{
    const fs::path trip = m_home / "Pictures" / "Trip";
    writePhotos(trip, cardNames(), 1, kTrip);
    {
        FolderWorld world(worldFolders());
        const auto photos = world.photosOf(world.addRoot(text(trip)));
        world.hydrate(photos);
        for (const auto& photo : photos) {
            const QString name = fileOf(photo).fileName();
            if (name == QLatin1String("IMG_0001.JPG"))
                world.decisions().reject(photo);
            else if (name == QLatin1String("IMG_0002.JPG"))
                world.decisions().keep(photo, true);
        }
        world.saveDecisions();
    }
    // The other machine's copy: other files, another absolute path; the
    // first machine's folder is not here.
    const fs::path copy = m_home / "Sync" / "laptop" / "Trip";
    fs::create_directories(copy.parent_path());
    fs::copy(trip, copy, fs::copy_options::recursive);
    fs::remove_all(trip);

    FolderWorld world(worldFolders());
    const auto photos = world.photosOf(world.addRoot(text(copy)));
    world.hydrate(photos);
    std::map<std::string, std::string> decided;
    for (const auto& photo : photos) {
        const auto& live = world.decisions().liveAssetDecisions();
        const auto it = live.find(photo->uri());
        if (it != live.end() && !it->second.tombstone)
            decided[fileOf(photo).fileName().toStdString()] = std::to_string(it->second.rating.stored());
    }
    EXPECT_EQ(decided, (std::map<std::string, std::string>{{"IMG_0001.JPG", "-1"}, {"IMG_0002.JPG", "1"}}));
    EXPECT_EQ(world.decisions().rejectedAssets().size(), 1u);
    EXPECT_TRUE(world.decisions().parkedAssets().empty());
}

TEST_F(DecisionsStayWithTheirPhotos, AnEarlierVersionsDecisionWaitsForItsOwnPhoto)
{
    const fs::path trip = m_home / "Trip";
    const fs::path family = m_home / "Family";
    writePhotos(trip, {"IMG_0001.JPG"}, 1, kTrip);
    writePhotos(family, {"IMG_0001.JPG"}, 21, kOther);
    const QString tripFile = text(trip / "IMG_0001.JPG");

    // As an earlier version stored a reject of the Trip photo: its file,
    // its path, the bare path below its root and its name.
    const nlohmann::json stored = {
        {"assets",
         {{{"identity",
            {{"wires",
              {"local:" + fileURI(tripFile), "path:" + tripFile.toStdString(), "relpath:IMG_0001.JPG",
               "name:IMG_0001.JPG"}}}},
           {"rating", -1},
           {"seq", 1},
           {"tombstone", false},
           {"updatedAt", "2025-06-01T10:00:00Z"},
           {"updatedByDeviceId", "EARLIER"}}}},
        {"deviceId", "EARLIER"},
        {"schemaVersion", 1},
        {"seqCounter", 1},
        {"sourceId", "apple.photos"},
        {"stacks", nlohmann::json::array()},
        {"updatedAt", "2025-06-01T10:00:00Z"}};
    fs::create_directories(decisionsFile(m_folders.folders()).parent_path());
    std::ofstream(decisionsFile(m_folders.folders())) << stored.dump();
    // Its photo leaves for a folder that is no root.
    fs::create_directories(m_home / "Elsewhere");
    fs::rename(trip / "IMG_0001.JPG", m_home / "Elsewhere" / "IMG_0001.JPG");
    {
        FolderWorld world(worldFolders());
        const auto photos = world.photosOf(world.addRoot(text(family)));
        world.hydrate(photos);
        expectUndecided(world, photos);
        ASSERT_EQ(world.decisions().parkedAssets().size(), 1u);
        EXPECT_EQ(world.decisions().parkedAssets().front().identity.wires,
                  stored["assets"][0]["identity"]["wires"].get<std::vector<std::string>>());
        world.decisions().keep(photos.front(), false);
        world.saveDecisions();
    }
    // Back in its own folder, the photo confirms the decision.
    fs::rename(m_home / "Elsewhere" / "IMG_0001.JPG", trip / "IMG_0001.JPG");
    FolderWorld world(worldFolders());
    auto photos = world.photosOf(world.addRoot(text(trip)));
    const auto families = world.photosOf(world.addRoot(text(family)));
    photos.insert(photos.end(), families.begin(), families.end());
    world.hydrate(photos);
    EXPECT_EQ(urisOf(world.decisions().rejectedAssets()), std::vector<std::string>{fileURI(tripFile)});
    EXPECT_EQ(urisOf(world.decisions().keptAssets()), urisOf(families));
    EXPECT_TRUE(world.decisions().parkedAssets().empty());
}

} // namespace
} // namespace pq::session::test
