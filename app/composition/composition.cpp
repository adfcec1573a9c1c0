/*
 * Builds and joins the services a program shares, in two stages. The constructor resolves the
 * folders and makes the members that need no open photo library; the accessors make the rest when
 * first asked, each pulling in what it needs, so asking for the editing service also opens the
 * library. Catalogs and sessions differ: each call makes new ones, yet over the same library,
 * folder scans and thumbnail loader. The lazy members are tested and set without a lock, so they
 * rely on the graph staying on one thread.
 */
#include "app/composition/composition.h"

#include <QDir>
#include <QStandardPaths>

#include "destinations/folders/folderrejectdestination.h"
#include "destinations/photos/photosrejectdestination.h"
#include "platform/core/apppaths.h"
#include "platform/core/defaultsstore.h"
#include "platform/core/notificationcenter.h"
#include "platform/desktop/systemdesktopservices.h"
#include "platform/geocoder/offlinereversegeocoder.h"
#include "platform/photolibrary/photolibrary.h"
#include "session/photolibrarystats.h"
#include "session/placenamefront.h"
#include "session/statsservice.h"
#include "sources/catalog/photosourcecatalog.h"
#include "sources/folders/folderbookmarkstore.h"
#include "sources/folders/folderimagemetadata.h"
#include "sources/folders/folderscancache.h"
#include "sources/folders/localfoldersource.h"
#include "sources/photos/applephotossource.h"
#include "sources/photos/cloudidentifierlookup.h"
#include "sources/photos/editorlauncher.h"
#include "sources/photos/photolibraryimageservice.h"
#include "sources/photos/photolibraryreader.h"
#include "sources/photos/photosasseteditingservice.h"
#include "sources/thumbnails/photothumbnailloader.h"
#include "stats/store/cleanupstatsstore.h"
#include "stats/store/deletedpersonstatsstore.h"
#include "stats/store/dualcleanupstatsstore.h"
#include "stats/upload/cleanupstatsclient.h"
#include "storage/cloud/ubiquitouscachemonitor.h"
#include "storage/cloud/ubiquitouscontainer.h"
#include "storage/places/placenamecache.h"
#include "storage/stores/storeproblems.h"

namespace pq::app {

// The initialisers depend on the order in which the members are declared: the folders are read
// from m_environment after the argument was moved into it, the monitor takes the resolved
// m_syncedFolder, and the scan cache shares m_folderMetadata. Reordering the declarations would
// pass on members not yet constructed.
Composition::Composition(Environment environment)
    : m_environment(std::move(environment))
    , m_storeFolders(m_environment.storeFolders.value_or(platform::StoreFolders::application()))
    , m_syncedFolder(m_environment.syncedFolder ? *m_environment.syncedFolder
                                                : userSyncedFolder(m_environment.settingsStore))
    , m_notifications(std::make_unique<platform::NotificationCenter>())
    , m_desktop(std::make_unique<platform::SystemDesktopServices>())
    , m_problems(std::make_unique<storage::StoreProblems>())
    , m_containerMonitor(std::make_unique<storage::UbiquitousCacheMonitor>(m_environment.clock, m_syncedFolder))
    , m_folderMetadata(std::make_shared<sources::FolderMetadataMemo>())
    , m_thumbnails(std::make_unique<sources::PhotoThumbnailLoader>())
    , m_folderScans(std::make_shared<sources::FolderScanCache>(sources::folderScanBudget,
                                                               sources::FolderScanCache::Walker{},
                                                               m_folderMetadata))
{
}

Composition::~Composition()
{
    // What uses the library and the loader goes before them.
    m_editing.reset();
    m_deletedPeople.reset();
    // The store was given the sharing client by reference; m_statsClient is a member and outlives
    // this body.
    m_statistics.reset();
}

storage::SyncedFolder userSyncedFolder(const platform::DefaultsStore& settings)
{
    return storage::SyncedFolder::resolve(qEnvironmentVariable("PELLOQUINTAR_CLOUD_DIR"),
                                          settings.string(storage::UbiquitousContainer::settingKey).value_or(QString()));
}

std::unique_ptr<Composition> compose(Environment environment)
{
    return std::make_unique<Composition>(std::move(environment));
}

QString Composition::dataFolder() const
{
    // An explicit folder wins, then the statistics folder of the store folders. If that one
    // throws, the result lies under the temporary location, for example /tmp/Pelloquintar when
    // that is /tmp, so place names and removed people still get a path.
    if (m_environment.dataFolder)
        return *m_environment.dataFolder;
    try {
        return m_storeFolders.statisticsFolder();
    } catch (const std::exception&) {
        return QDir(QStandardPaths::writableLocation(QStandardPaths::TempLocation)).filePath(QStringLiteral("Pelloquintar"));
    }
}

std::shared_ptr<photolibrary::PhotoLibrary> Composition::photoLibrary()
{
    if (!m_photoLibrary) {
        // The loader gets its image service in the same step, before a caller first receives the
        // library. If open() throws, the member stays empty and the next call tries again.
        m_photoLibrary = photolibrary::PhotoLibrary::open(
            m_environment.photoLibraryFolder.value_or(photolibrary::PhotoLibrary::defaultLocation()));
        // Library photos are pictured through the library's own images.
        m_thumbnails->setLibraryImageService(std::make_shared<sources::PhotoLibraryImageService>(m_photoLibrary));
    }
    return m_photoLibrary;
}

storage::PlaceNameCache& Composition::placeNames()
{
    if (!m_placeNames) {
        storage::PlaceNameCache::Options options;
        options.geocoder = std::make_shared<geocoder::OfflineReverseGeocoder>();
        options.clock = &m_environment.clock;
        options.filePath = QDir(dataFolder()).filePath(QStringLiteral("place-names.json"));
        m_placeNames = std::make_unique<storage::PlaceNameCache>(std::move(options));
    }
    return *m_placeNames;
}

session::PlaceNameFront& Composition::placeNameFront()
{
    if (!m_placeNameFront)
        m_placeNameFront = std::make_unique<session::PlaceNameFront>(placeNames());
    return *m_placeNameFront;
}

stats::CleanupStatsStore& Composition::statistics()
{
    if (!m_statistics) {
        // A service from the environment is used without owning it. The default client is kept in
        // a member because the store takes it by reference.
        stats::CleanupSharingService* sharing = m_environment.sharing;
        if (!sharing) {
            m_statsClient = std::make_unique<stats::CleanupStatsClient>(m_environment.settingsStore);
            sharing = m_statsClient.get();
        }
        QString path;
        std::unique_ptr<stats::CleanupStatsBackend> backend;
        try {
            // Asks the store folders directly instead of calling dataFolder(), whose temporary
            // fallback would hide the failure and put the statistics in a temporary folder.
            const QString folder = m_environment.dataFolder ? *m_environment.dataFolder : m_storeFolders.statisticsFolder();
            path = QDir(folder).filePath(QString::fromLatin1(stats::FileCleanupStatsStore::fileName));
            // The statistics of the store folders have their synced copy too.
            if (!m_environment.dataFolder)
                backend = stats::DualCleanupStatsStore::make(folder, m_syncedFolder,
                                                             m_environment.clock);
        } catch (const std::exception&) {
            // In memory only: nothing is loaded beyond the first read, nothing saved.
        }
        m_statistics =
            std::make_unique<stats::CleanupStatsStore>(path, std::move(backend), *sharing, m_environment.clock);
        m_statistics->setProblemBoard(m_problems.get());
    }
    return *m_statistics;
}

session::StatsService Composition::statsService()
{
    // Makes the statistics store even when recordStatistics is off; that flag only governs what
    // sessions and models are given.
    return session::StatsService({.cleanup = &statistics()});
}

stats::DeletedPersonStatsStore& Composition::deletedPeople()
{
    if (!m_deletedPeople) {
        // The people albums of the graph's photo library.
        auto photos = std::make_shared<sources::ApplePhotosSource>(photoLibrary());
        m_deletedPeople = std::make_unique<stats::DeletedPersonStatsStore>(
            dataFolder(), session::faceAlbumLister(*photos), m_environment.clock);
    }
    return *m_deletedPeople;
}

sources::PhotosAssetEditingService& Composition::editing()
{
    // The callback holds the loader as a raw pointer and drops the cached images of the URI it is
    // given. The destructor resets this service first, while the loader still exists.
    if (!m_editing)
        m_editing = std::make_unique<sources::PhotosAssetEditingService>(
            photoLibrary(), std::make_unique<sources::ProcessEditorLauncher>(m_environment.settingsStore),
            [loader = m_thumbnails.get()](const std::string& uri) { loader->evictImages(uri); },
            m_notifications.get());
    return *m_editing;
}

std::shared_ptr<sources::PhotoSourceCatalog> Composition::makeCatalog()
{
    platform::DefaultsStore& settings = m_environment.settingsStore;
    auto photos = std::make_shared<sources::ApplePhotosSource>(photoLibrary(), sources::PhotoLibraryReader::Now{},
                                                              destinations::PhotosRejectDestination::factory(settings));
    auto folderList = std::make_shared<sources::FolderBookmarkStore>(m_environment.folderListFolder);
    // The folder source is new for each catalog, but m_folderScans is shared, so catalogs of one
    // graph work from the same scan cache.
    auto folders = std::make_shared<sources::LocalFolderSource>(
        folderList, destinations::FolderRejectDestination::factory(settings, nullptr, m_environment.homeTrash),
        m_folderScans);
    return std::make_shared<sources::PhotoSourceCatalog>(std::move(photos), std::move(folders), settings);
}

session::SessionEnvironment Composition::sessionEnvironment(const std::shared_ptr<sources::PhotoSourceCatalog>& catalog)
{
    session::SessionEnvironment environment{.defaults = m_environment.settingsStore,
                                            .power = m_environment.power,
                                            .clock = m_environment.clock,
                                            .containerMonitor = *m_containerMonitor,
                                            .folderMetadata = m_folderMetadata};
    environment.problems = m_problems.get();
    environment.folders = m_storeFolders;
    // A null catalog is accepted, as is one without a photos source: the cloud identifier lookup
    // and the two photo recorders are then left unset.
    const sources::ApplePhotosSource* photos = catalog ? catalog->photos() : nullptr;
    if (photos)
        environment.cloudIdentifierLookup = sources::photoLibraryCloudIdentifierLookup(photos->reader().library());
    // The accessors called here make their stores on first use, so with recording off a session
    // does not cause the statistics, place names or removed people to be made.
    if (m_environment.recordStatistics) {
        environment.statistics.cleanup = &statistics();
        environment.statistics.placeNames = &placeNames();
        if (photos) {
            environment.statistics.recordRemovedPeople = session::removedPeopleRecorder(deletedPeople());
            environment.statistics.photoResources = session::photoResourceLister(*photos);
        }
    }
    return environment;
}

std::shared_ptr<session::PelloquintSession> Composition::makeSession(std::shared_ptr<sources::PhotoSourceCatalog> catalog,
                                                                     QString cacheSourceId)
{
    // Must come before the catalog is moved into the session: afterwards the pointer would be null
    // and the environment would lack its photo library parts.
    session::SessionEnvironment environment = sessionEnvironment(catalog);
    auto session = session::PelloquintSession::make(std::move(cacheSourceId), std::move(catalog), std::move(environment));
    session->setImageSource(session::ImageSource::thumbnailLoader(*m_thumbnails));
    return session;
}

void Composition::finishBeforeExit()
{
    // The loader exists from construction, so this can be called even if no library was opened.
    m_thumbnails->finishLoadsBeforeExit();
}

} // namespace pq::app
