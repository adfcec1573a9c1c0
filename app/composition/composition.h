// The object graph below the window, made from an environment: the one place
// where the stores, services, sources and sessions of a program are made and
// joined. The window (its composition root), the command line, the tests'
// worlds, the benchmarks and the screenshot tool each make one with their
// own environment; nothing below reaches for an instance of its own.
//
//     app::Environment environment{.settingsStore = *settings, .clock = clock, .power = power};
//     auto graph = app::compose(environment);
//     auto session = graph->makeSession(graph->makeCatalog());
//
// What is costly or touches the user's files (the photo library, the place
// names, the statistics, the removed people, the editing service) is made on
// first use.
//
// Threads: main thread. The graph must outlive every object it made.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>

#include <QString>

#include "platform/core/apppaths.h"
#include "session/cachesourceid.h"
#include "session/pelloquintsession.h"
#include "session/scope/libraryscope.h"
#include "storage/cloud/syncedfolder.h"

namespace pq::photolibrary {
class PhotoLibrary;
}

namespace pq::platform {
class Clock;
class DefaultsStore;
class DesktopServices;
class NotificationCenter;
class PowerMonitor;
} // namespace pq::platform

namespace pq::session {
class PlaceNameFront;
class StatsService;
} // namespace pq::session

namespace pq::sources {
class FolderMetadataMemo;
class FolderScanCache;
class PhotoSourceCatalog;
class PhotoThumbnailLoader;
class PhotosAssetEditingService;
} // namespace pq::sources

namespace pq::stats {
class CleanupSharingService;
class CleanupStatsClient;
class CleanupStatsStore;
class DeletedPersonStatsStore;
} // namespace pq::stats

namespace pq::storage {
class PlaceNameCache;
class StoreProblems;
class UbiquitousCacheMonitor;
} // namespace pq::storage

namespace pq::app {

// What the programs differ in. The references must outlive the graph.
struct Environment {
    // The user's settings: the settings file, or a store in memory.
    platform::DefaultsStore& settingsStore;
    // Times every wait, debounce and stamp of the graph.
    platform::Clock& clock;
    platform::PowerMonitor& power;
    // Where the stores keep their files (decisions, caches, catalog,
    // statistics, settings); none: the application's, named once here. A
    // test gives folders of its own, so that its stores are no other test's.
    std::optional<platform::StoreFolders> storeFolders = std::nullopt;
    // The folder the stores' synced copies are kept in, and the monitor
    // watches; none: the user's (userSyncedFolder()), resolved once here. A
    // test gives one of its own, or an empty one for no synced copies.
    std::optional<storage::SyncedFolder> syncedFolder = std::nullopt;
    // Folders; none: the application's. The photo library's folder, the
    // folder of the folder list, and the folder of the statistics, removed
    // people and place names.
    std::optional<std::filesystem::path> photoLibraryFolder = std::nullopt;
    std::optional<QString> folderListFolder = std::nullopt;
    std::optional<QString> dataFolder = std::nullopt;
    // The trash of the home's file system, where rejected folder photos go;
    // none: the desktop's ($XDG_DATA_HOME/Trash).
    std::optional<QString> homeTrash = std::nullopt;
    // Where the statistics are shared; none: the HTTPS client over the
    // settings.
    stats::CleanupSharingService* sharing = nullptr;
    // How files are revealed and addresses opened; none: the desktop's.
    platform::DesktopServices* desktop = nullptr;
    // Commits are recorded in the statistics (events, removed people, freed
    // space of library photos).
    bool recordStatistics = true;
};

class Composition {
public:
    explicit Composition(Environment environment);
    ~Composition();
    Composition(const Composition&) = delete;
    Composition& operator=(const Composition&) = delete;

    const Environment& environment() const { return m_environment; }
    platform::DefaultsStore& settingsStore() const { return m_environment.settingsStore; }
    platform::Clock& clock() const { return m_environment.clock; }
    platform::PowerMonitor& power() const { return m_environment.power; }
    // The environment's store folders, or the application's.
    const platform::StoreFolders& storeFolders() const { return m_storeFolders; }
    // The environment's synced folder, or the user's.
    const storage::SyncedFolder& syncedFolder() const { return m_syncedFolder; }

    // Made with the graph.
    platform::NotificationCenter& notifications() const { return *m_notifications; }
    platform::DesktopServices& desktop() const
    {
        return m_environment.desktop ? *m_environment.desktop : *m_desktop;
    }
    storage::StoreProblems& problems() const { return *m_problems; }
    storage::UbiquitousCacheMonitor& containerMonitor() const { return *m_containerMonitor; }
    sources::FolderMetadataMemo& folderMetadata() const { return *m_folderMetadata; }
    sources::PhotoThumbnailLoader& thumbnails() const { return *m_thumbnails; }

    // Made on first use.
    std::shared_ptr<photolibrary::PhotoLibrary> photoLibrary();
    storage::PlaceNameCache& placeNames();
    // The screens' side of placeNames().
    session::PlaceNameFront& placeNameFront();
    stats::CleanupStatsStore& statistics();
    stats::DeletedPersonStatsStore& deletedPeople();
    // The screens' side of statistics(): what they read and reset.
    session::StatsService statsService();
    sources::PhotosAssetEditingService& editing();

    // A new catalog of the two sources, each with its reject destination,
    // over the graph's photo library, folder list and folder walks.
    std::shared_ptr<sources::PhotoSourceCatalog> makeCatalog();
    // What a session over `catalog` stands on.
    session::SessionEnvironment sessionEnvironment(const std::shared_ptr<sources::PhotoSourceCatalog>& catalog);
    // A session over `catalog`, its analysis taking its images where the
    // window takes its pictures (the thumbnail loader).
    std::shared_ptr<session::PelloquintSession> makeSession(std::shared_ptr<sources::PhotoSourceCatalog> catalog,
                                                            QString cacheSourceId = session::sessionCacheSourceId());
    // A library scope over a new catalog and its session, as the window
    // browses: `Scope` is session::LibraryScope or the window's model over
    // it. Its Group By choices are `groupBy`'s.
    template <class Scope = session::LibraryScope>
    std::shared_ptr<Scope> makeScope(session::GroupByPreferences& groupBy)
    {
        auto catalog = makeCatalog();
        auto session = makeSession(catalog);
        return Scope::make(std::move(catalog), session::LibraryScopeEnvironment{
                                                   .session = std::move(session), .clock = clock(), .groupBy = groupBy});
    }

    // Before the application object goes: the work still on its way ends.
    void finishBeforeExit();

private:
    QString dataFolder() const;

    Environment m_environment;
    const platform::StoreFolders m_storeFolders;
    const storage::SyncedFolder m_syncedFolder;
    std::unique_ptr<platform::NotificationCenter> m_notifications;
    std::unique_ptr<platform::DesktopServices> m_desktop;
    std::unique_ptr<storage::StoreProblems> m_problems;
    std::unique_ptr<storage::UbiquitousCacheMonitor> m_containerMonitor;
    std::shared_ptr<sources::FolderMetadataMemo> m_folderMetadata;
    std::unique_ptr<sources::PhotoThumbnailLoader> m_thumbnails;
    std::shared_ptr<sources::FolderScanCache> m_folderScans;
    std::shared_ptr<photolibrary::PhotoLibrary> m_photoLibrary;
    std::unique_ptr<storage::PlaceNameCache> m_placeNames;
    // Goes before the cache it stands for.
    std::unique_ptr<session::PlaceNameFront> m_placeNameFront;
    std::unique_ptr<stats::CleanupStatsClient> m_statsClient;
    std::unique_ptr<stats::CleanupStatsStore> m_statistics;
    std::unique_ptr<stats::DeletedPersonStatsStore> m_deletedPeople;
    std::unique_ptr<sources::PhotosAssetEditingService> m_editing;
};

// The synced folder the user named: the environment variable
// PELLOQUINTAR_CLOUD_DIR when it is set and not empty, else the setting
// "cloudContainer.directory" of `settings`; none when neither names one.
storage::SyncedFolder userSyncedFolder(const platform::DefaultsStore& settings);

// The graph of `environment`.
std::unique_ptr<Composition> compose(Environment environment);

} // namespace pq::app
