#include "app/composition/composition.h"

#include <memory>
#include <optional>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "decisions/reviewdecisionpersistence.h"
#include "decisions/reviewdecisionstore.h"
#include "platform/core/defaultsstore.h"
#include "platform/core/manualclock.h"
#include "platform/power/fakepowermonitor.h"
#include "session/dedupcachefront.h"
#include "session/pelloquintsession.h"
#include "sources/catalog/photosourcecatalog.h"
#include "sources/contracts/filereference.h"
#include "sources/contracts/folderdedupasset.h"
#include "sources/contracts/rejectdestinationcontrolling.h"
#include "sources/folders/localfoldersource.h"
#include "storage/cloud/syncedfolder.h"
#include "storage/cloud/ubiquitouscontainer.h"
#include "storage/dedupstore/dualdedupresultstore.h"
#include "storage/dedupstore/filededupresultstore.h"
#include "support/libraryphoto.h"
#include "support/qtwait.h"
#include "support/storefolders.h"
#include "support/taskrun.h"

namespace {

using pq::session::PelloquintSession;

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A graph as a test makes one: defaults in memory, a manual clock, commits
// not recorded, and the store folders it is given (none: the application's)
// and the synced folder (none by default; an empty optional: the user's, from
// the settings, where `syncedSetting` names one).
class Graph {
public:
    explicit Graph(std::optional<pq::platform::StoreFolders> folders,
                   std::optional<pq::storage::SyncedFolder> synced = pq::storage::SyncedFolder(),
                   const QString& syncedSetting = QString())
    {
        if (!syncedSetting.isEmpty())
            m_defaults->setString(pq::storage::UbiquitousContainer::settingKey, syncedSetting);
        m_graph = pq::app::compose({.settingsStore = *m_defaults,
                                    .clock = m_clock,
                                    .power = m_power,
                                    .storeFolders = std::move(folders),
                                    .syncedFolder = std::move(synced),
                                    .recordStatistics = false});
        m_power.setPowerSupplies(pq::platform::FakePowerMonitor::desktopOnMains());
    }
    ~Graph()
    {
        const std::weak_ptr<PelloquintSession> weak = m_session;
        m_session.reset();
        EXPECT_TRUE(pq::test::processEventsUntil([&] { return weak.expired(); }, 20000));
    }

    pq::app::Composition& graph() { return *m_graph; }

    // The graph's session, its stored decisions read for `photos`.
    PelloquintSession& session(const pq::sources::DedupAssetList& photos)
    {
        m_session = m_graph->makeSession(nullptr);
        m_hydration.emplace(m_session->decisions().hydrate(photos));
        EXPECT_TRUE(pq::test::processEventsUntil(
            [&] { return m_session->decisions().persistence()->knowsStoredState(); }, 20000));
        return *m_session;
    }

    void saveDecisions()
    {
        m_saving.emplace(m_session->decisions().persistence()->saveNow());
        EXPECT_TRUE(pq::test::processEventsUntil([&] { return m_saving->isReady(); }, 20000));
    }

private:
    std::unique_ptr<pq::platform::DefaultsStore> m_defaults = pq::platform::DefaultsStore::inMemory();
    pq::platform::FakePowerMonitor m_power;
    pq::platform::ManualClock m_clock;
    std::unique_ptr<pq::app::Composition> m_graph;
    std::shared_ptr<PelloquintSession> m_session;
    std::optional<QCoro::Task<>> m_hydration;
    std::optional<QCoro::Task<>> m_saving;
};

// Two graphs over store folders of their own, as two tests of one process
// make them: the same source's decisions, dedup cache and catalog are each
// graph's alone, and none of them lands in the process's data folder.
TEST(CompositionStoreFolders, EachGraphKeepsItsSessionsStoresInItsOwnFolders)
{
    const QString processFile = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
                                + QStringLiteral("/Pelloquintar/Cache/apple.photos/review-decisions.json");
    const auto photo = pq::test::LibraryPhoto{"composition-photo"}.make();
    pq::test::OwnStoreFolders firstFolders;
    pq::test::OwnStoreFolders secondFolders;
    Graph first(firstFolders.folders());
    Graph second(secondFolders.folders());
    EXPECT_EQ(first.graph().storeFolders(), firstFolders.folders());

    PelloquintSession& rejecting = first.session({photo});
    rejecting.decisions().store()->reject(photo);
    first.saveDecisions();

    const QString cache = firstFolders.folders().applicationSupport + QStringLiteral("/Cache/apple.photos");
    EXPECT_EQ(rejecting.decisions().persistence()->dualStore()->local()->fileURL(),
              cache + QStringLiteral("/review-decisions.json"));
    EXPECT_TRUE(readAll(cache + QStringLiteral("/review-decisions.json")).contains("composition-photo"));
    EXPECT_TRUE(QFileInfo::exists(cache + QStringLiteral("/library.sqlite")));
    ASSERT_NE(rejecting.dedupCache().store(), nullptr);
    EXPECT_EQ(rejecting.dedupCache().store()->local()->fileURL(), cache + QStringLiteral("/dedup-cache.json"));

    PelloquintSession& other = second.session({photo});
    EXPECT_FALSE(other.decisions().store()->isAssetDecided(photo->uri()));
    EXPECT_FALSE(readAll(processFile).contains("composition-photo"));
}

// Two graphs of one process, each with a synced folder of its own: each
// watches its own, its sessions write their synced copies there, and read
// what another machine sharing that folder wrote, never the other graph's.
TEST(CompositionSyncedFolder, EachGraphKeepsItsSyncedCopiesInItsOwnFolder)
{
    const auto photo = pq::test::LibraryPhoto{"synced-photo"}.make();
    QTemporaryDir firstSynced;
    QTemporaryDir secondSynced;
    pq::test::OwnStoreFolders firstFolders;
    pq::test::OwnStoreFolders secondFolders;
    Graph first(firstFolders.folders(), pq::storage::SyncedFolder(firstSynced.path()));
    Graph second(secondFolders.folders(), pq::storage::SyncedFolder(secondSynced.path()));
    EXPECT_EQ(first.graph().syncedFolder().root(), QDir::cleanPath(firstSynced.path()));
    EXPECT_EQ(first.graph().containerMonitor().syncedFolder(), first.graph().syncedFolder());
    EXPECT_EQ(second.graph().containerMonitor().syncedFolder(), second.graph().syncedFolder());

    PelloquintSession& rejecting = first.session({photo});
    rejecting.decisions().store()->reject(photo);
    first.saveDecisions();
    const auto& dual = rejecting.decisions().persistence()->dualStore();
    ASSERT_NE(dual, nullptr);
    ASSERT_NE(dual->cloud(), nullptr);
    pq::test::run(dual->flushPendingCloudWrite());
    const QString firstCopy =
        QDir::cleanPath(firstSynced.path()) + QStringLiteral("/Pelloquintar/Cache/apple.photos/review-decisions.json");
    EXPECT_EQ(dual->cloud()->fileURL(), firstCopy);
    EXPECT_TRUE(readAll(firstCopy).contains("synced-photo"));
    ASSERT_NE(rejecting.dedupCache().store(), nullptr);
    ASSERT_NE(rejecting.dedupCache().store()->cloud(), nullptr);
    EXPECT_TRUE(rejecting.dedupCache().store()->cloud()->fileURL().startsWith(firstSynced.path() + u'/'));

    // The second graph sees nothing of it, and writes nothing into it.
    PelloquintSession& other = second.session({photo});
    EXPECT_FALSE(other.decisions().store()->isAssetDecided(photo->uri()));
    ASSERT_NE(other.decisions().persistence()->dualStore()->cloud(), nullptr);
    EXPECT_TRUE(other.decisions().persistence()->dualStore()->cloud()->fileURL().startsWith(secondSynced.path() + u'/'));

    // Another machine sharing the first graph's synced folder reads it.
    pq::test::OwnStoreFolders thirdFolders;
    Graph third(thirdFolders.folders(), pq::storage::SyncedFolder(firstSynced.path()));
    PelloquintSession& reading = third.session({photo});
    EXPECT_TRUE(reading.decisions().store()->isAssetDecided(photo->uri()));
}

// Two graphs whose settings name different synced folders: each resolves
// its own, once, and a session of the first made after the second graph
// still keeps its synced copies in the first's folder.
TEST(CompositionSyncedFolder, EachGraphResolvesTheFolderItsSettingsName)
{
    const auto noSettings = pq::platform::DefaultsStore::inMemory();
    if (pq::app::userSyncedFolder(*noSettings).named())
        GTEST_SKIP() << "the process's environment names a synced folder, which wins over the settings";
    QTemporaryDir firstSynced;
    QTemporaryDir secondSynced;
    pq::test::OwnStoreFolders firstFolders;
    pq::test::OwnStoreFolders secondFolders;
    Graph first(firstFolders.folders(), std::nullopt, firstSynced.path());
    Graph second(secondFolders.folders(), std::nullopt, secondSynced.path() + QStringLiteral("/./"));
    EXPECT_EQ(first.graph().syncedFolder().root(), QDir::cleanPath(firstSynced.path()));
    EXPECT_EQ(second.graph().syncedFolder().root(), QDir::cleanPath(secondSynced.path()));

    PelloquintSession& session = first.session({});
    const auto& dual = session.decisions().persistence()->dualStore();
    ASSERT_NE(dual, nullptr);
    ASSERT_NE(dual->cloud(), nullptr);
    EXPECT_EQ(dual->cloud()->fileURL(), QDir::cleanPath(firstSynced.path())
                                            + QStringLiteral("/Pelloquintar/Cache/apple.photos/review-decisions.json"));
}

// A graph given no folders keeps its stores where the application always
// has: the folders the platform names.
TEST(CompositionStoreFolders, WithoutFoldersTheGraphUsesTheApplicationsFolders)
{
    Graph graph(std::nullopt);
    EXPECT_EQ(graph.graph().storeFolders(), pq::platform::StoreFolders::application());
    PelloquintSession& session = graph.session({});
    EXPECT_EQ(session.decisions().persistence()->dualStore()->local()->fileURL(),
              pq::platform::applicationSupportDirectory()
                  + QStringLiteral("/Cache/apple.photos/review-decisions.json"));
}

// A graph given a home trash of its own: the folder photos its catalog's
// destination rejects go there, not to the desktop's Trash.
TEST(CompositionHomeTrash, TheCatalogsFolderRejectsGoToTheEnvironmentsTrash)
{
    pq::test::OwnStoreFolders own;
    QTemporaryDir library;
    QTemporaryDir photos;
    const QString file = photos.filePath(QStringLiteral("IMG_2.jpg"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(PQ_TEST_DATA_DIR "/folders/trip/IMG_2.jpg"), file));
    const auto defaults = pq::platform::DefaultsStore::inMemory();
    pq::platform::FakePowerMonitor power;
    pq::platform::ManualClock clock;
    const auto graph = pq::app::compose({.settingsStore = *defaults,
                                         .clock = clock,
                                         .power = power,
                                         .storeFolders = own.folders(),
                                         .photoLibraryFolder = library.path().toStdString(),
                                         .folderListFolder = own.path() + QStringLiteral("/folders"),
                                         .homeTrash = own.homeTrash(),
                                         .recordStatistics = false});
    const auto catalog = graph->makeCatalog();
    auto& destination = catalog->folders()->rejectDestination();
    destination.save(pq::destinations::RejectDestinationKind::recoverableDelete, std::nullopt, std::nullopt);
    pq::sources::FolderDedupAsset::Fields fields;
    fields.rootId = QStringLiteral("ROOT1");
    fields.sourceFilePath = file;
    fields.fileReferenceURI = *pq::sources::fileReferenceURI(file);
    fields.relativePath = QStringLiteral("IMG_2.jpg");
    fields.fileName = QStringLiteral("IMG_2.jpg");

    const auto result = pq::test::run(destination.commit({pq::sources::FolderDedupAsset::make(fields)}));

    EXPECT_EQ(result.disposition, pq::destinations::PhotosCommitDisposition::trashed());
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_TRUE(QFileInfo::exists(own.homeTrash() + QStringLiteral("/files/IMG_2.jpg")));
    EXPECT_TRUE(QFileInfo::exists(own.homeTrash() + QStringLiteral("/info/IMG_2.jpg.trashinfo")));
}

} // namespace
