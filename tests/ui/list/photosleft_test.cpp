// Photos that leave a folder's scope, whoever moves them: a commit finished
// after one that was cut short and settled at the next start, a commit from
// the rail with the root grouped by camera, frames of a burst moved away in
// the file manager. The real browser model, session and sources over real
// JPEGs; every count of the window follows the files on disk, and what is
// left of a burst is one stack again without a new analysis.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "decisions/reviewdecisionpersistence.h"
#include "session/dedupcachefront.h"
#include "destinations/folders/freedesktoptrash.h"
#include "kit/browserrow.h"
#include "platform/core/fileops.h"
#include "ui/list/leveltexts.h"
#include "ui/list/support/folderlevel.h"

namespace pq::ui::list {
namespace {

using kit::BrowserRegroupAxis;
using kit::BrowserRow;
using namespace std::chrono_literals;
using test::kDay;
using test::kJune10;
using test::Shot;
namespace fs = std::filesystem;

class PhotosLeaving : public test::LevelOverFolder {
protected:
    // The stacks of the session's groups, each as the sorted file names of
    // its photos.
    std::set<std::vector<std::string>> stackedNames() const
    {
        std::set<std::vector<std::string>> stacks;
        for (const std::string& id : session().workOrder()) {
            const auto found = session().groupScans().find(id);
            if (found == session().groupScans().end() || !found->second.plan)
                continue;
            for (const kit::DuplicateStack& stack : found->second.plan->allStacks()) {
                std::vector<std::string> names;
                for (const kit::AssetRef& member : stack.members())
                    names.push_back(nameOf(member->uri()));
                std::sort(names.begin(), names.end());
                stacks.insert(names);
            }
        }
        return stacks;
    }

    std::string nameOf(const std::string& uri) const
    {
        const auto found = m_model->assetByURI().find(uri);
        const auto* file = found == m_model->assetByURI().end()
            ? nullptr
            : dynamic_cast<const sources::FolderDedupAsset*>(found->second.get());
        return file ? file->fileName().toStdString() : uri;
    }

    // The photos of the session's queued groups.
    std::set<std::string> urisInGroups() const
    {
        std::set<std::string> uris;
        for (const std::string& id : session().workOrder()) {
            if (const auto snapshot = session().scanSnapshot(id))
                for (const sources::DedupAssetRef& asset : snapshot->assets)
                    uris.insert(asset->uri());
        }
        return uris;
    }

    void burstLosesTwoFrames(bool open, bool second);

    std::int64_t groupTotal() const
    {
        std::int64_t total = 0;
        for (const kit::BrowserAssetGroup& group : m_model->regrouping().rootBrowserGroups())
            total += group.memberCount();
        return total;
    }
};

TEST_F(PhotosLeaving, ACommitCutShortThenFinishedAfterTheNextStartLeavesNoMovedPhotoListed)
{
    writeTrip();
    ASSERT_NO_FATAL_FAILURE(openFolder());
    chooseTrash();
    const std::vector<std::string> rejected = {"a1.jpg", "a4.jpg", "b1.jpg", "c1.jpg", "d1.jpg"};
    std::map<std::string, std::string> uriOf;
    for (const std::string& name : rejected) {
        const sources::DedupAssetRef photo = photoNamed(name);
        ASSERT_TRUE(photo) << name;
        uriOf[name] = photo->uri();
        decisions().reject(photo);
    }
    // The run ends with the five staged and saved; the commit it began was
    // cut short after two files reached the Trash with their info files.
    test::run(session().decisions().persistence()->saveNow());
    ASSERT_NO_FATAL_FAILURE(closeFolder());
    platform::FileOps ops;
    pq::destinations::FreedesktopTrash trash(ops);
    for (const char* name : {"a1.jpg", "a4.jpg"})
        ASSERT_EQ(trash.moveToTrash(QString::fromStdString(path(name).string())).error, 0) << name;

    // The next start settles the two and lists the nine files on disk. The
    // settling ends with the dedup cache saved: once a save after it is
    // done, so is the settling.
    std::vector<std::string> settled;
    QObject watching;
    m_onModelMade = [&](ui::browser::LibraryBrowserModel& model) {
        QObject::connect(model.pelloquintSession().get(), &session::PelloquintSession::photosLeft, &watching,
                         [&](const std::vector<std::string>& uris) { settled.insert(settled.end(), uris.begin(), uris.end()); });
    };
    ASSERT_NO_FATAL_FAILURE(openFolder());
    ASSERT_NO_FATAL_FAILURE(settle(nullptr, [&] { return settled.size() == 2; }))
        << "told of " << ::testing::PrintToString(settled) << ", staged " << decisions().pendingDeleteOrder().size();
    test::run(session().dedupCache().saveNow());
    EXPECT_EQ(decisions().pendingDeleteOrder().size(), 3u);
    EXPECT_EQ(m_model->assets().size(), 9u);
    EXPECT_EQ(sidebarCount(), 9);

    // The three left are committed from the rail.
    ASSERT_NO_FATAL_FAILURE(commitFromTheRail());
    ASSERT_EQ(filesOnDisk(), 6);
    const auto countsFollow = [&] {
        return m_model->assets().size() == 6 && sidebarCount() == 6 && m_root->poolCount() == 6
            && photosInRows(*m_root) == 6
            && m_root->pipeline()->unreadableFileCount() == 0;
    };
    EXPECT_TRUE(holdsWithin(1s, countsFollow))
        << "photos " << m_model->assets().size() << ", sidebar " << sidebarCount() << ", pool " << m_root->poolCount()
        << ", in rows " << photosInRows(*m_root) << ", unreadable " << m_root->pipeline()->unreadableFileCount();
    ASSERT_NO_FATAL_FAILURE(settle());
    EXPECT_TRUE(countsFollow());
    const std::set<std::string> shown = urisShown(*m_root);
    const std::set<std::string> grouped = urisInGroups();
    for (const auto& [name, uri] : uriOf) {
        EXPECT_FALSE(shown.count(uri)) << name << " is still listed";
        EXPECT_FALSE(grouped.count(uri)) << name << " is still in a group of the scan";
        EXPECT_FALSE(m_model->assetByURI().count(uri)) << name << " is still a photo of the scope";
    }
    EXPECT_TRUE(decisions().pendingDeleteOrder().empty());
    const LevelValues values{.poolCount = m_root->poolCount()};
    if (const auto line = LevelTexts::levelStatusLine(values, LevelScanValues::of(session()))) {
        EXPECT_TRUE(line->startsWith(QStringLiteral("6 photos"))) << line->toStdString();
    }
}

TEST_F(PhotosLeaving, ACommitOfFiftyLowersTheSidebarHeaderRowsAndCameraGroupsByFiftyAtOnce)
{
    // Seven bursts of ten frames, a day apart, by three cameras.
    const std::vector<std::string> cameras = {"Camera One", "Camera Two", "Camera Three"};
    std::vector<Shot> shots;
    for (int burst = 0; burst < 7; ++burst)
        for (int frame = 0; frame < 10; ++frame)
            shots.push_back({"s" + std::to_string(burst) + "_" + std::to_string(frame) + ".jpg", burst + 1, frame,
                             kJune10 + burst * kDay + frame, cameras[std::size_t(burst) % cameras.size()]});
    writeShots(shots, 320);
    ASSERT_NO_FATAL_FAILURE(openFolder());
    m_options.setListFilter(kit::BrowserListFilter::everything);
    ASSERT_NO_FATAL_FAILURE(setAxis(BrowserRegroupAxis::cameraModel));
    const auto cameraCounts = [&] {
        std::map<std::string, std::int64_t> counts;
        for (const kit::BrowserAssetGroup& group : m_model->regrouping().rootBrowserGroups())
            counts[group.title] = group.memberCount();
        return counts;
    };
    ASSERT_EQ(cameraCounts(), (std::map<std::string, std::int64_t>{{"Camera One", 30}, {"Camera Two", 20}, {"Camera Three", 20}}));
    ASSERT_EQ(sidebarCount(), 70);

    // Frames 3 to 10 of the first six bursts, and two of the seventh.
    for (const Shot& shot : shots) {
        const bool goes = (shot.scene <= 6 && shot.frame >= 2) || (shot.scene == 7 && shot.frame >= 8);
        if (goes)
            decisions().reject(photoNamed(shot.name));
    }
    ASSERT_EQ(decisions().pendingDeleteOrder().size(), 50u);

    // Whenever the root's photos change, the sidebar and the groups of the
    // axis have changed with them; no group count goes back to one from
    // before the commit.
    std::vector<std::string> mismatches;
    std::vector<std::int64_t> totals;
    QObject watching;
    QObject::connect(m_root.get(), &BrowserLevelModel::poolChanged, &watching, [&] {
        if (sidebarCount() != m_root->poolCount() || groupTotal() != m_root->poolCount())
            mismatches.push_back("pool " + std::to_string(m_root->poolCount()) + ", sidebar "
                                 + std::to_string(sidebarCount()) + ", groups " + std::to_string(groupTotal()));
    });
    QObject::connect(&m_model->regrouping(), &session::RootRegrouping::rootBrowserGroupsChanged, &watching,
                     [&] { totals.push_back(groupTotal()); });

    ASSERT_NO_FATAL_FAILURE(commitFromTheRail());
    ASSERT_EQ(filesOnDisk(), 20);
    EXPECT_TRUE(holdsWithin(1s, [&] {
        return m_model->assets().size() == 20 && sidebarCount() == 20 && m_root->poolCount() == 20
            && photosInRows(*m_root) == 20;
    })) << "photos " << m_model->assets().size() << ", sidebar " << sidebarCount() << ", in rows " << photosInRows(*m_root);
    EXPECT_EQ(cameraCounts(), (std::map<std::string, std::int64_t>{{"Camera One", 12}, {"Camera Two", 4}, {"Camera Three", 4}}));
    ASSERT_NO_FATAL_FAILURE(settle());
    EXPECT_EQ(cameraCounts(), (std::map<std::string, std::int64_t>{{"Camera One", 12}, {"Camera Two", 4}, {"Camera Three", 4}}));
    EXPECT_EQ(photosInRows(*m_root), 20);
    EXPECT_TRUE(mismatches.empty()) << ::testing::PrintToString(mismatches);
    const auto firstLow = std::find(totals.begin(), totals.end(), 20);
    EXPECT_NE(firstLow, totals.end()) << ::testing::PrintToString(totals);
    EXPECT_TRUE(std::all_of(firstLow, totals.end(), [](std::int64_t total) { return total == 20; }))
        << "a group count went back: " << ::testing::PrintToString(totals);
    const LevelValues values{.poolCount = m_root->poolCount()};
    if (const auto line = LevelTexts::levelStatusLine(values, LevelScanValues::of(session()))) {
        EXPECT_TRUE(line->startsWith(QStringLiteral("20 photos"))) << line->toStdString();
    }
}

// A burst of six frames, alone in its group or beside a stack of another
// scene, loses two frames to the file manager, while the root or the
// burst's group is on screen.
void PhotosLeaving::burstLosesTwoFrames(bool open, bool second)
{
    std::vector<Shot> shots;
    for (int frame = 0; frame < 6; ++frame)
        shots.push_back({"burst" + std::to_string(frame + 1) + ".jpg", 1, frame, kJune10 + frame});
    if (second)
        for (int frame = 0; frame < 3; ++frame)
            shots.push_back({"other" + std::to_string(frame + 1) + ".jpg", 2, frame, kJune10 + 300 + frame});
    shots.push_back({"day2.jpg", 3, 0, kJune10 + kDay});
    shots.push_back({"day2b.jpg", 4, 0, kJune10 + kDay + 3600});
    shots.push_back({"day3.jpg", 5, 0, kJune10 + 2 * kDay});
    writeShots(shots, 480);
    ASSERT_NO_FATAL_FAILURE(openFolder());
    m_options.setListFilter(kit::BrowserListFilter::everything);
    const std::vector<std::string> burst = {"burst1.jpg", "burst2.jpg", "burst3.jpg",
                                            "burst4.jpg", "burst5.jpg", "burst6.jpg"};
    ASSERT_TRUE(stackedNames().count(burst)) << ::testing::PrintToString(stackedNames());
    const int analysed = *m_imageRequests;

    BrowserLevelModel* shown = m_root.get();
    if (open) {
        const std::string first = photoNamed("burst1.jpg")->uri();
        const auto& rows = m_root->listing()->displayRows();
        const auto group = std::find_if(rows.begin(), rows.end(), [&](const auto& row) {
            return std::count(row->memberAssetURIs.begin(), row->memberAssetURIs.end(), first) > 0;
        });
        ASSERT_NE(group, rows.end());
        ASSERT_EQ((*group)->kind, BrowserRow::Kind::group) << ::testing::PrintToString(texts(*m_root));
        m_root->activation()->activate(**group);
        shown = m_root->activation()->childLevel();
        ASSERT_TRUE(shown);
        ASSERT_NO_FATAL_FAILURE(settle(shown));
    }

    // The file manager moves two frames out of the folder.
    const fs::path away = fs::path(dir(QStringLiteral("away")).toStdString());
    for (const char* name : {"burst5.jpg", "burst6.jpg"})
        fs::rename(path(name), away / name);
    const std::vector<std::string> left = {"burst1.jpg", "burst2.jpg", "burst3.jpg", "burst4.jpg"};
    ASSERT_NO_FATAL_FAILURE(settle(shown, [&] {
        return m_model->assets().size() == shots.size() - 2 && stackedNames().count(left);
    })) << ::testing::PrintToString(stackedNames());
    EXPECT_EQ(*m_imageRequests, analysed) << "photos analysed before were analysed again";
    if (second) {
        EXPECT_TRUE(stackedNames().count({"other1.jpg", "other2.jpg", "other3.jpg"}))
            << ::testing::PrintToString(stackedNames());
    }
    // The level on screen shows them as one stack of four, or its group
    // counts three of them as duplicates.
    const auto stackOfFour = [&](const BrowserLevelModel& level) {
        for (const auto& row : level.listing()->displayRows()) {
            std::vector<std::string> names;
            for (const std::string& uri : row->memberAssetURIs)
                names.push_back(nameOf(uri));
            std::sort(names.begin(), names.end());
            if (row->kind == BrowserRow::Kind::stack && names == left)
                return true;
            if (row->kind == BrowserRow::Kind::group && std::includes(names.begin(), names.end(), left.begin(), left.end()))
                return row->recoverableCount >= 3;
        }
        return false;
    };
    EXPECT_TRUE(stackOfFour(*shown)) << ::testing::PrintToString(texts(*shown));
}

TEST_F(PhotosLeaving, TwoBurstFramesMovedAwayLeaveTheOtherFourOneStackWithoutANewAnalysis)
{
    burstLosesTwoFrames(false, false);
}

TEST_F(PhotosLeaving, TwoBurstFramesMovedAwayWhileItsGroupIsOpenLeaveOneStackOfFour)
{
    burstLosesTwoFrames(true, false);
}

TEST_F(PhotosLeaving, TwoBurstFramesMovedAwayBesideAnotherStackLeaveBothStacked)
{
    burstLosesTwoFrames(false, true);
}

} // namespace
} // namespace pq::ui::list
