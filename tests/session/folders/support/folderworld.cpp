/*
 * Builds a real session over the given store folders and lets plain test code drive its
 * coroutines. The constructor wires the folder source, the catalog and, on request, the statistics
 * into one environment, from which the session is made. Methods that start a coroutine hand it to
 * await, which runs the Qt event loop until the task ends, so that main-thread work goes on
 * meanwhile. The destructor runs the loop again until the session is gone, so that another world
 * can then be built over the same stores.
 */
#include "session/folders/support/folderworld.h"

#include <stdexcept>

#include <QDir>

#include "decisions/reviewdecisionpersistence.h"
#include "destinations/folders/folderrejectdestination.h"
#include "destinations/folders/freedesktoptrash.h"
#include "destinations/rejectfolderdestinationstore.h"
#include "platform/core/clock.h"
#include "platform/core/executors.h"
#include "platform/core/mainthread.h"
#include "session/cachesourceid.h"
#include "sources/catalog/photosourcecatalog.h"
#include "sources/contracts/filereference.h"
#include "sources/folders/folderimagemetadata.h"
#include "sources/folders/localfoldersource.h"
#include "stats/store/dualcleanupstatsstore.h"
#include "stats/store/filecleanupstatsstore.h"
#include "storage/cloud/ubiquitouscontainer.h"
#include "support/qtwait.h"

namespace pq::session::test {

namespace {

constexpr int kLimitMs = 60000;

class NoSharing : public stats::CleanupSharingService {
public:
    QCoro::Task<std::vector<std::string>> uploadPendingEvents(stats::CleanupStatsEnvelope) override { co_return {}; }
    QCoro::Task<std::optional<stats::CleanupCommunitySummary>> fetchCommunitySummary() override
    {
        co_return std::nullopt;
    }
};

// Runs a task to its end from code that is not a coroutine. The lambda captures nothing and takes
// the task and the result's address as parameters: parameters live in the coroutine's frame, while
// captures would die with the temporary lambda at the first suspension.
template <class T>
T await(QCoro::Task<T> task)
{
    std::optional<T> value;
    platform::spawn([](QCoro::Task<T> task, std::optional<T>* value) -> QCoro::Task<> {
        *value = co_await std::move(task);
    }(std::move(task), &value), "test await");
    if (!pq::test::processEventsUntil([&] { return value.has_value(); }, kLimitMs))
        throw std::runtime_error("a task did not end");
    return std::move(*value);
}

void await(QCoro::Task<> task)
{
    bool done = false;
    platform::spawn([](QCoro::Task<> task, bool* done) -> QCoro::Task<> {
        co_await std::move(task);
        *done = true;
    }(std::move(task), &done), "test await");
    if (!pq::test::processEventsUntil([&] { return done; }, kLimitMs))
        throw std::runtime_error("a task did not end");
}

// A member coroutine's kept task, the same way.
template <class T>
T await(platform::KeptTask<T> task)
{
    // The conversion picks the QCoro overload above; passing the KeptTask itself would call this
    // function again.
    return await(QCoro::Task<T>(std::move(task)));
}

} // namespace

WorldFolders WorldFolders::application()
{
    return {.stores = platform::StoreFolders::application(),
            .homeTrash = destinations::FreedesktopTrash::homeTrashPath()};
}

FolderWorld::FolderWorld(WorldFolders folders, bool withStatistics, platform::FileOps* statisticsFileOps)
{
    m_power.setPowerSupplies(platform::FakePowerMonitor::desktopOnMains());
    const QString app = m_work.path();
    // The folder list and the reject folders live in this world's own temporary folder, so a
    // second world over the same stores starts without roots and has to add them again.
    auto bookmarks = std::make_shared<sources::FolderBookmarkStore>(app + QStringLiteral("/folders"));
    auto rejectFolders = std::make_shared<destinations::RejectFolderDestinationStore>(app + QStringLiteral("/rejects"));
    m_folders = std::make_shared<sources::LocalFolderSource>(
        bookmarks, destinations::FolderRejectDestination::factory(*m_defaults, rejectFolders, folders.homeTrash));
    m_catalog = std::make_shared<sources::PhotoSourceCatalog>(std::vector<std::shared_ptr<sources::PhotoSource>>{m_folders});
    SessionEnvironment environment = SessionSurroundings::environment();
    environment.folders = std::move(folders.stores);
    if (withStatistics) {
        m_sharing = std::make_unique<NoSharing>();
        // Read from the environment, since folders.stores has been moved from by now.
        const QString folder = environment.folders.statisticsFolder();
        const QString file = QDir(folder).filePath(QString::fromLatin1(stats::FileCleanupStatsStore::fileName));
        auto files = statisticsFileOps
                         ? stats::DualCleanupStatsStore::make(folder, m_graph->syncedFolder(),
                                                              platform::Clock::system(), *statisticsFileOps)
                         : stats::DualCleanupStatsStore::make(folder, m_graph->syncedFolder(),
                                                              platform::Clock::system());
        // The store is given a reference to the sharing service; m_sharing is declared before
        // m_statistics and so is destroyed after it.
        m_statistics = std::make_unique<stats::CleanupStatsStore>(file, std::move(files), *m_sharing, m_clock);
        pq::test::processEventsUntil([&] { return !m_statistics->isInitialLoadRunning(); }, kLimitMs);
        environment.statistics.cleanup = m_statistics.get();
    }
    m_session = PelloquintSession::make(sessionCacheSourceId(), m_catalog, environment);
}

FolderWorld::~FolderWorld()
{
    // The statistics come to rest while the session still exists. Then this world gives up its
    // share, and the weak pointer tells when the last other owner has let go too.
    if (m_statistics)
        pq::test::processEventsUntil([&] { return m_statistics->isIdle(); }, kLimitMs);
    const std::weak_ptr<PelloquintSession> weak = m_session;
    m_session.reset();
    pq::test::processEventsUntil([&] { return weak.expired(); }, kLimitMs);
}

sources::FolderBookmark FolderWorld::addRoot(const QString& path)
{
    // Cleaned first, so that /a/Trip/ and /a/./Trip are both added as /a/Trip.
    return m_folders->addFolder(QDir::cleanPath(path));
}

sources::DedupAssetList FolderWorld::photosOf(const sources::FolderBookmark& root)
{
    return await(m_folders->assets(root.id, QString()));
}

void FolderWorld::rejectToTrash()
{
    destination().save(destinations::RejectDestinationKind::recoverableDelete, std::nullopt, std::nullopt);
}

void FolderWorld::rejectIntoFolder(const QString& path)
{
    QDir().mkpath(path);
    destination().save(destinations::RejectDestinationKind::relocate, std::nullopt, std::nullopt);
    destination().setRelocateFolder(path, std::nullopt);
}

destinations::FolderRejectDestination& FolderWorld::destination()
{
    // The cast is to a reference: a destination of another type throws std::bad_cast.
    return dynamic_cast<destinations::FolderRejectDestination&>(m_folders->rejectDestination());
}

void FolderWorld::hydrate(const sources::DedupAssetList& photos)
{
    await(m_session->decisions().hydrate(photos));
}

void FolderWorld::saveDecisions()
{
    await(m_session->decisions().persistence()->saveNow());
}

std::optional<destinations::PhotosCommitResult> FolderWorld::commit()
{
    // Empty when the commit is held; the session's commitError() then has the reason.
    return await(m_session->commits().commitAllStagedRejects());
}

std::int64_t FolderWorld::removedFolderPhotos() const
{
    if (!m_statistics)
        return -1;
    // One event can stand for several photos, so the counts are summed: events of 2 and 1 give 3,
    // not 2.
    std::int64_t count = 0;
    for (const auto& event : m_statistics->envelope().events) {
        if (event.sourceKind == stats::CleanupSourceKind::localFolders)
            count += event.count;
    }
    return count;
}

std::string fileURI(const QString& path)
{
    return sources::fileReferenceURI(path).value_or(std::string());
}

} // namespace pq::session::test
