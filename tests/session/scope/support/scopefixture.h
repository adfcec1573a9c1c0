// A library scope (or the window's model over it) over a temporary photo library and a temporary folder
// store (the browser world of browserworld.h: its session on a manual clock,
// an image source that gives no image, so groups end at once), and photos
// made for the regrouping tests.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "destinations/photos/photosrejectdestination.h"
#include "kit/eventclustering.h"
#include "platform/core/defaultsstore.h"
#include "platform/core/executors.h"
#include "platform/core/manualclock.h"
#include "platform/photolibrary/photolibrary.h"
#include "platform/power/fakepowermonitor.h"
#include "sources/catalog/photosourcecatalog.h"
#include "sources/contracts/photosdedupasset.h"
#include "sources/folders/folderbookmarkstore.h"
#include "sources/folders/folderimagemetadata.h"
#include "sources/folders/folderpolicyenvironment.h"
#include "sources/folders/folderrootpolicy.h"
#include "sources/folders/localfoldersource.h"
#include "sources/photos/applephotossource.h"
#include "destinations/folders/folderrejectdestination.h"
#include "storage/cloud/ubiquitouscachemonitor.h"
#include "support/qtwait.h"
#include "support/taskrun.h"
#include "session/scope/support/scopeworld.h"
#include "session/scope/support/photofactory.h"

namespace pq::session::scopetest {

class DrainWorkerPools : public testing::Environment {
public:
    void TearDown() override { platform::waitForWorkerPools(); }
};
inline testing::Environment* const drainWorkerPools = testing::AddGlobalTestEnvironment(new DrainWorkerPools);

template <class Scope, class Preferences = GroupByOnly>
class BasicScopeFixture : public testing::Test, public BasicScopeWorld<Scope, Preferences> {
protected:
    using World = BasicScopeWorld<Scope, Preferences>;
    using World::m_clock;
    using World::m_defaults;
    using World::m_model;
    using World::releaseModel;

    BasicScopeFixture()
    {
        auto env = sources::FolderPolicyEnvironment::current();
        env.homeDirectory = dir(QStringLiteral("home"));
        env.containerDirectory.reset();
        m_policy.emplace(std::move(env));
        m_library = photolibrary::PhotoLibrary::open(dir(QStringLiteral("Library")).toStdString());
    }

    void TearDown() override { EXPECT_TRUE(releaseModel()) << "a task still holds the model or its session"; }

    QString dir(const QString& relative) const
    {
        const QString path = m_temp.filePath(relative);
        QDir().mkpath(path);
        return path;
    }

    void setPhotoAccess(photolibrary::AuthorizationStatus status) { m_library->setAuthorizationStatus(status); }

    // A folder with a file in it, stored as a root of the folder source.
    QString addFolderRoot(const QString& name)
    {
        const QString path = dir(QStringLiteral("photos/") + name);
        m_model->catalog()->folders()->addFolder(path);
        return path;
    }

    std::shared_ptr<sources::PhotoSourceCatalog> makeCatalog()
    {
        auto photos = std::make_shared<sources::ApplePhotosSource>(m_library, sources::PhotoLibraryReader::Now{},
                                                                  pq::destinations::PhotosRejectDestination::factory(*m_defaults));
        auto store = std::make_shared<sources::FolderBookmarkStore>(dir(QStringLiteral("app")),
                                                                    sources::FolderBookmarkStoreServices{&*m_policy, nullptr});
        auto folders = std::make_shared<sources::LocalFolderSource>(
            store, pq::destinations::FolderRejectDestination::factory(*m_defaults));
        return std::make_shared<sources::PhotoSourceCatalog>(photos, folders, *m_defaults);
    }

    // Over the photo library and the folder store of this fixture, unless a
    // test gives its catalog.
    std::shared_ptr<Scope> makeModel(std::shared_ptr<sources::PhotoSourceCatalog> catalog = nullptr)
    {
        return World::makeModel(catalog ? std::move(catalog) : makeCatalog());
    }

    // The scope's photos and their tree, as a load would publish them.
    void showAssets(const sources::DedupAssetList& assets)
    {
        m_model->advanceScopeTreeGeneration();
        m_model->regrouping().clearGroupsByAxis();
        m_model->setAssets(assets);
        m_model->setScopeTree(
            kit::AssetClusterNode::build(kit::AssetList(assets.begin(), assets.end()), kit::EventClusterOptions::defaults()));
    }

    bool runUntil(const std::function<bool()>& condition) { return pq::test::processEventsUntil(condition, 60000); }

    // The fresh partition's pause is the earliest timer once it sleeps.
    bool pauseIsPending()
    {
        const auto deadline = m_clock.nextDeadline();
        return deadline && *deadline - m_clock.now() <= RootRegrouping::freshPartitionPause;
    }
    // Past the fresh partition's pause, once it sleeps.
    void passPause()
    {
        ASSERT_TRUE(runUntil([this] { return pauseIsPending(); }));
        m_clock.advance(RootRegrouping::freshPartitionPause);
    }

    QTemporaryDir m_temp;
    std::optional<sources::FolderRootPolicy> m_policy;
    std::shared_ptr<photolibrary::PhotoLibrary> m_library;
};

using ScopeFixture = BasicScopeFixture<LibraryScope>;

} // namespace pq::session::scopetest
