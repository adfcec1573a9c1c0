// A folder's root level over the real browser model, session and sources,
// its photos real JPEGs analysed as the window analyses them (or counted on
// their way to the analysis), with the sidebar's rows, the level's rails and
// the refresh the window runs after a commit. A test writes the folder's
// photos, opens it, and may close it and open it again as a new start does
// (the stores stay).
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <vips/vips8>

#include "decisions/reviewdecisionstore.h"
#include "sources/contracts/rejectdestinationkind.h"
#include "platform/core/mainthread.h"
#include "platform/core/manualclock.h"
#include "session/imagesource.h"
#include "session/pelloquintsession.h"
#include "sources/contracts/folderdedupasset.h"
#include "sources/photos/albumoutlinelookup.h"
#include "support/burstphotos.h"
#include "ui/browser/sidebaroutlinemodel.h"
#include "ui/browser/support/browserfixture.h"
#include "ui/common/settings.h"
#include "ui/list/browserlevelactivation.h"
#include "ui/list/browserlevellisting.h"
#include "ui/list/browserlevelmodel.h"
#include "ui/list/browserlevelpipeline.h"
#include "ui/list/browserlevelstructure.h"
#include "ui/list/browserrowview.h"
#include "ui/list/levelrails.h"
#include "ui/list/levelrefresh.h"
#include "ui/list/librarybrowserlevelsource.h"
#include "ui/list/listoptions.h"
#include "ui/rails/decisionrailscontroller.h"
#include "ui/rails/railscommitflow.h"

namespace pq::ui::list::test {

namespace fs = std::filesystem;
using pq::test::run;

inline constexpr long kJune10 = 1718013600; // 2024-06-10T10:00:00Z
inline constexpr long kDay = 86400;

// One photo of a folder: taken of a scene (a burst is frames of one scene a
// second apart), by a camera.
struct Shot {
    std::string name;
    int scene;
    int frame;
    long taken;
    std::string camera = "Test Camera";
};

// The trip: bursts of one scene a second apart, and photos of other scenes.
inline const std::vector<Shot>& tripShots()
{
    static const std::vector<Shot> shots = {
        {"a1.jpg", 1, 0, kJune10},
        {"a2.jpg", 1, 1, kJune10 + 1},
        {"a3.jpg", 1, 2, kJune10 + 2},
        {"a4.jpg", 2, 0, kJune10 + 600},
        {"b1.jpg", 3, 0, kJune10 + kDay},
        {"b2.jpg", 4, 0, kJune10 + kDay + 3600},
        {"c1.jpg", 5, 0, kJune10 + 25 * kDay},
        {"c2.jpg", 5, 1, kJune10 + 25 * kDay + 1},
        {"c3.jpg", 5, 2, kJune10 + 25 * kDay + 2},
        {"d1.jpg", 6, 0, kJune10 + 26 * kDay},
        {"d2.jpg", 7, 0, kJune10 + 26 * kDay + 3600},
    };
    return shots;
}

class LevelOverFolder : public ui::browser::test::BrowserFixture {
protected:
    static void SetUpTestSuite() { ASSERT_EQ(VIPS_INIT("pq_ui_list_tests"), 0); }

    void TearDown() override
    {
        closeFolder();
        ui::browser::test::BrowserFixture::TearDown();
    }

    // The shots as JPEGs in the folder, of `width` pixels.
    void writeShots(const std::vector<Shot>& shots, int width = 900)
    {
        if (m_folder.isEmpty())
            m_folder = dir(QStringLiteral("photos/Trip"));
        std::map<int, vips::VImage> scenes;
        for (const Shot& shot : shots) {
            if (!scenes.count(shot.scene))
                scenes.emplace(shot.scene,
                               pq::test::scene(shot.scene, {1.0, 0.9 - 0.05 * (shot.scene % 8), 0.6 + 0.05 * (shot.scene % 8)},
                                               width, width * 7 / 9));
            const fs::path file = path(shot.name);
            pq::test::writeFrame(scenes.at(shot.scene), 6 * shot.frame, 3 * shot.frame, 100 * shot.scene + shot.frame, file);
            pq::test::setCaptureDate(file, shot.taken, shot.camera);
            pq::test::setModificationTime(file, shot.taken);
        }
    }

    // The trip's photos in a folder of their own.
    void writeTrip() { writeShots(tripShots()); }

    fs::path path(const std::string& name) const { return fs::path(m_folder.toStdString()) / name; }

    // The image files in the folder now.
    int filesOnDisk() const
    {
        int count = 0;
        for (const auto& entry : fs::recursive_directory_iterator(m_folder.toStdString()))
            count += entry.is_regular_file() && entry.path().extension() == ".jpg";
        return count;
    }

    // The window's model over the folder, analysing as the window does
    // (every image request counted), its root level, its sidebar and its
    // rails. Opened again after closeFolder(), as the next start opens it.
    void openFolder()
    {
        setPhotoAccess(photolibrary::AuthorizationStatus::denied);
        auto catalog = makeCatalog();
        session::ImageSource images = session::ImageSource::folderFiles();
        images.request = [request = images.request, count = m_imageRequests](const sources::DedupAssetRef& asset,
                                                                              int size) {
            ++*count;
            return request(asset, size);
        };
        m_model = ui::browser::LibraryBrowserModel::make(catalog, environment(catalog, std::move(images)));
        if (m_onModelMade)
            m_onModelMade(*m_model);
        if (m_rootID.isEmpty()) {
            ASSERT_EQ(run(m_model->folderRoots().addFolder(m_folder)), std::nullopt);
        } else {
            run(m_model->loadAlbums());
        }
        ASSERT_EQ(m_model->folderOutline().size(), 1u);
        m_rootID = m_model->folderOutline().front().id;
        auto selecting = m_model->loader().selectScope(*sources::albumOutlineNodeScope(m_model->folderOutline().front()));
        passPause();
        run(std::move(selecting));
        m_sidebar = std::make_unique<ui::browser::SidebarOutlineModel>(*m_model);

        m_source = std::make_unique<LibraryBrowserLevelSource>(m_model);
        BrowserLevelEnvironment level;
        level.library = m_source.get();
        level.options = &m_options;
        level.clock = &m_clock;
        level.helpDefaults = m_defaults.get();
        m_root = BrowserLevelModel::makeRoot(level, "Trip");
        // The refresh the window's rails run after a commit.
        std::weak_ptr<ui::browser::LibraryBrowserModel> weak = m_model;
        m_refresh = std::make_unique<LevelRefresh>(
            [weak]() -> QCoro::Task<> {
                if (auto strong = weak.lock())
                    co_await strong->refreshAfterCommit();
            },
            LevelRefresh::Action{});
        m_rails = std::make_unique<LevelRails>();
        m_rails->setRefresh(m_refresh.get());
        m_rails->setLevel(m_root.get());
        settle();
    }

    // The window goes, as at the end of a run; the stores stay.
    void closeFolder()
    {
        m_rails.reset();
        m_refresh.reset();
        m_sidebar.reset();
        m_root.reset();
        m_source.reset();
        if (m_model) {
            EXPECT_TRUE(releaseModel()) << "a task still holds the model or its session";
        }
    }

    session::PelloquintSession& session() const { return *m_model->pelloquintSession(); }
    decisions::ReviewDecisionStore& decisions() const { return *session().decisions().store(); }

    bool everyGroupScanned() const
    {
        const auto& scans = session().groupScans();
        return std::all_of(session().workOrder().begin(), session().workOrder().end(), [&](const std::string& id) {
            const auto found = scans.find(id);
            return found != scans.end() && found->second.phase.isFinal();
        });
    }

    // The model, the session and the level rest, the level showing the
    // session's last publication.
    bool resting(BrowserLevelModel& shown) const
    {
        return !m_model->loader().isLoadingAssets() && !m_model->loader().isBuildingScopeTree()
            && !m_model->loader().isExpandingScopeTree() && !m_model->regrouping().isPartitioningAxis()
            && !m_model->sourceChanges().isApplyingSourceChange() && !m_model->sourceChanges().hasSourceChangeTask()
            && !session().scan().isScanning() && !session().scan().isIntentScanning()
            && !session().commits().isCommitting() && !session().isReplanning() && everyGroupScanned() && !shown.structure()->isBuildingStructure()
            && !shown.pipeline()->waitingForFirstRows() && !shown.pipeline()->isStatusPatchPending()
            && shown.listing()->allRowCount() > 0;
    }

    // Time passes until the model, the session and the level rest.
    void settle(BrowserLevelModel* level = nullptr, const std::function<bool()>& also = {})
    {
        BrowserLevelModel& shown = level ? *level : *m_root;
        ASSERT_TRUE(runUntil([&] {
            m_clock.advance(std::chrono::milliseconds(100));
            return resting(shown) && (!also || also());
        })) << "scanning " << session().scan().isScanning() << ", groups " << session().workOrder().size() << ", rows "
            << shown.listing()->allRowCount() << ", building " << shown.structure()->isBuildingStructure();
    }

    // Whether `condition` comes true while no more than `limit` passes on
    // the clock. Work on the pools takes what it takes: the clock moves on
    // only once the pools are idle and their results were taken, so a
    // loaded machine does not use up the time the window's own waits have.
    bool holdsWithin(platform::Duration limit, const std::function<bool()>& condition)
    {
        const platform::Instant end = m_clock.now() + limit;
        return runUntil([&] {
            if (condition())
                return true;
            platform::waitForWorkerPools();
            QCoreApplication::processEvents();
            if (condition())
                return true;
            if (m_clock.now() < end)
                m_clock.advance(std::min<platform::Duration>(std::chrono::milliseconds(20), end - m_clock.now()));
            return false;
        });
    }

    void setAxis(kit::BrowserRegroupAxis axis)
    {
        m_root->structure()->setRegroupAxis(axis);
        settle(nullptr, [&] { return m_root->structure()->paintedAxis() == axis || m_model->regrouping().rootPaintedAxis() != axis; });
    }

    // What the level shows: its count line, and each row's title and the
    // line under it.
    static std::vector<std::string> texts(const BrowserLevelModel& level)
    {
        std::vector<std::string> out{level.listing()->sectionTitle()};
        for (const auto& row : level.listing()->displayRows())
            out.push_back(row->title + " | " + BrowserRowView::role(level, *row, "subtitle").toString().toStdString());
        return out;
    }

    sources::DedupAssetRef photoNamed(const std::string& name) const
    {
        for (const sources::DedupAssetRef& asset : m_model->assets()) {
            const auto* file = dynamic_cast<const sources::FolderDedupAsset*>(asset.get());
            if (file && file->fileName() == QString::fromStdString(name))
                return asset;
        }
        return nullptr;
    }

    const kit::BrowserRow* rowTitled(const BrowserLevelModel& level, const std::string& title) const
    {
        for (const auto& row : level.listing()->displayRows())
            if (row->title == title)
                return row.get();
        return nullptr;
    }

    int sidebarCount() const
    {
        return m_sidebar->data(m_sidebar->indexOf(m_rootID), ui::browser::SidebarOutlineModel::CountRole).toInt();
    }

    QString sidebarText(int role) const { return m_sidebar->data(m_sidebar->indexOf(m_rootID), role).toString(); }

    void chooseTrash()
    {
        m_model->catalog()->folders()->rejectDestination().save(
            pq::destinations::RejectDestinationKind::recoverableDelete, std::nullopt, std::nullopt);
    }

    // Commits the staged rejects to the Trash.
    void commitToTrash()
    {
        chooseTrash();
        bool done = false;
        std::optional<pq::destinations::PhotosCommitResult> result;
        platform::spawn(
            [](std::shared_ptr<session::PelloquintSession> s, bool* finished,
               std::optional<pq::destinations::PhotosCommitResult>* out) -> QCoro::Task<> {
                *out = co_await s->commits().commitAllStagedRejects();
                *finished = true;
            }(m_model->pelloquintSession(), &done, &result),
            "test commit");
        ASSERT_TRUE(runUntil([&] {
            m_clock.advance(std::chrono::milliseconds(100));
            return done;
        }));
        ASSERT_TRUE(result) << session().commits().commitError().value_or(QStringLiteral("no error")).toStdString();
    }

    // Commits the root rail's photos to the Trash as the window does: the
    // rail's commit, its confirmation, then the refresh the rails run; ends
    // when the summary shows.
    void commitFromTheRail()
    {
        chooseTrash();
        rails::DecisionRailsController* controller = m_rails->controller();
        ASSERT_TRUE(controller);
        ASSERT_TRUE(runUntil([&] { return controller->rejectedAssets()->rowCount() > 0; }));
        controller->commitFlow()->beginCommit();
        ASSERT_TRUE(runUntil([&] { return controller->commitFlow()->showCommitConfirm(); }));
        controller->commitFlow()->commit();
        ASSERT_TRUE(runUntil([&] {
            m_clock.advance(std::chrono::milliseconds(20));
            return controller->commitFlow()->showCommitSummary() || session().commits().commitError();
        })) << "committing " << session().commits().isCommitting() << ", loading " << m_model->loader().isLoadingAssets()
            << ", staged " << decisions().pendingDeleteOrder().size() << ", applying "
            << m_model->sourceChanges().isApplyingSourceChange() << ", change waiting "
            << !m_model->sourceChanges().pendingSourceChange().isEmpty() << ", files " << filesOnDisk();
        ASSERT_FALSE(session().commits().commitError())
            << session().commits().commitError()->toStdString();
    }

    // The uris of every photo the level's rows show.
    static std::set<std::string> urisShown(const BrowserLevelModel& level)
    {
        std::set<std::string> uris;
        for (const auto& row : level.listing()->displayRows())
            uris.insert(row->memberAssetURIs.begin(), row->memberAssetURIs.end());
        return uris;
    }

    // The photos of the rows, each counted once per row.
    static std::int64_t photosInRows(const BrowserLevelModel& level)
    {
        std::int64_t count = 0;
        for (const auto& row : level.listing()->displayRows())
            count += row->memberCount;
        return count;
    }

    QString m_folder;
    QString m_rootID;
    // Runs once the model is made, before anything is loaded.
    std::function<void(ui::browser::LibraryBrowserModel&)> m_onModelMade;
    std::shared_ptr<std::atomic<int>> m_imageRequests = std::make_shared<std::atomic<int>>(0);
    std::unique_ptr<platform::DefaultsStore> m_listDefaults = platform::DefaultsStore::inMemory();
    platform::ManualClock m_settingsClock;
    ui::Settings m_settings{*m_listDefaults, m_settingsClock};
    ListOptions m_options{m_settings};
    std::unique_ptr<LibraryBrowserLevelSource> m_source;
    std::unique_ptr<BrowserLevelModel> m_root;
    std::unique_ptr<ui::browser::SidebarOutlineModel> m_sidebar;
    std::unique_ptr<LevelRefresh> m_refresh;
    std::unique_ptr<LevelRails> m_rails;
};

} // namespace pq::ui::list::test
