// A session over folder roots as the application makes one: the folder
// source with a folder list of its own and its real reject destination, the
// source catalog, and the session under the shared cache source id over the
// store folders and the Trash it is given, so that its review decisions,
// caches and catalog are the files that the window, the command line and the
// tests' helper processes use when those folders are theirs (the test's
// home's, or in a helper process the application's, named by its
// environment). With statistics, the cleanup statistics are those of that
// folder's file too.
//
// Every wait is on a condition with a generous limit (a hang, not a time
// requirement).
#pragma once

#include <memory>
#include <optional>

#include <QString>
#include <QTemporaryDir>

#include "decisions/reviewdecisionstore.h"
#include "platform/core/defaultsstore.h"
#include "platform/core/fileops.h"
#include "platform/core/manualclock.h"
#include "platform/power/fakepowermonitor.h"
#include "session/pelloquintsession.h"
#include "sources/folders/folderbookmark.h"
#include "stats/store/cleanupstatsstore.h"
#include "storage/cloud/ubiquitouscachemonitor.h"
#include "storage/stores/storeproblems.h"
#include "support/sessionsurroundings.h"

namespace pq::destinations {
class FolderRejectDestination;
} // namespace pq::destinations

namespace pq::sources {
class LocalFolderSource;
class PhotoSourceCatalog;
} // namespace pq::sources

namespace pq::session::test {

// Where a world keeps its stores, and the home trash its rejects go to.
struct WorldFolders {
    platform::StoreFolders stores;
    QString homeTrash;

    // The application's, as this process's XDG folders name them: a helper
    // process's, which the test that starts it sets in its environment.
    static WorldFolders application();
};

class FolderWorld : private pq::test::SessionSurroundings {
public:
    // `statisticsFileOps`: the seam the statistics files are written
    // through (with statistics only); none: the real file system.
    explicit FolderWorld(WorldFolders folders, bool withStatistics = false,
                         platform::FileOps* statisticsFileOps = nullptr);
    ~FolderWorld();

    sources::FolderBookmark addRoot(const QString& path);
    sources::DedupAssetList photosOf(const sources::FolderBookmark& root);

    void rejectToTrash();
    void rejectIntoFolder(const QString& path);
    destinations::FolderRejectDestination& destination();

    PelloquintSession& session() { return *m_session; }
    decisions::ReviewDecisionStore& decisions() { return *m_session->decisions().store(); }
    // Loads the stored decisions for these photos (and settles a commit
    // that never finished); returns once done.
    void hydrate(const sources::DedupAssetList& photos);
    void saveDecisions();
    std::optional<destinations::PhotosCommitResult> commit();

    // Where the session tells of its stores' problems and waits.
    storage::StoreProblems& problems() { return m_graph->problems(); }

    // The cleanup statistics; none without statistics.
    stats::CleanupStatsStore* statistics() const { return m_statistics.get(); }
    // Folder photos the statistics count as removed; -1 without statistics.
    std::int64_t removedFolderPhotos() const;

private:
    QTemporaryDir m_work;
    std::unique_ptr<stats::CleanupSharingService> m_sharing;
    std::unique_ptr<stats::CleanupStatsStore> m_statistics;
    std::shared_ptr<sources::LocalFolderSource> m_folders;
    std::shared_ptr<sources::PhotoSourceCatalog> m_catalog;
    std::shared_ptr<PelloquintSession> m_session;
};

// The file's own identity, as a folder photo's uri names it.
std::string fileURI(const QString& path);

} // namespace pq::session::test
