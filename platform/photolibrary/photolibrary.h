// The photo library: a folder holding originals/ and Library.sqlite (WAL),
// with assets, albums and folders, Recently Deleted, the application's
// access state, change requests in one transaction, and a change log that
// lets observers in every process that opened the folder see each change.
//
// Threads: every operation may be called from any thread; calls on one
// library share one connection and run one at a time. Observers are called
// on the library's own observation thread, which polls the database for
// writes of any process (PRAGMA data_version) while observers exist.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/photolibrary/assetfetchresult.h"
#include "platform/photolibrary/authorizationstatus.h"
#include "platform/photolibrary/changerequest.h"
#include "platform/photolibrary/fetchoptions.h"
#include "platform/photolibrary/libraryasset.h"
#include "platform/photolibrary/librarychange.h"
#include "platform/photolibrary/librarycollection.h"
#include "platform/photolibrary/photolibraryerror.h"
#include "platform/vision/bitmap.h"

struct sqlite3;

namespace pq::photolibrary {

// What a new asset is made of when it is added without a file (generated
// libraries, tests) or after its file was imported.
struct AssetDraft {
    MediaType mediaType = MediaType::image;
    std::uint32_t mediaSubtypes = 0;
    std::optional<double> creationDate;
    // Seconds east of UTC of the camera's clock, when known.
    std::optional<int> creationUtcOffset;
    std::optional<double> modificationDate;
    std::int64_t pixelWidth = 0;
    std::int64_t pixelHeight = 0;
    std::optional<LibraryLocation> location;
    bool isFavorite = false;
    bool isHidden = false;
    std::optional<std::string> burstIdentifier;
    std::optional<std::string> cameraModel;
    std::vector<LibraryResource> resources;
};

enum class ContentMode { aspectFit, aspectFill };

class PhotoLibrary : public std::enable_shared_from_this<PhotoLibrary> {
public:
    // The application reads and writes only with the user's permission; the
    // owner (the library's own tool) always may.
    enum class Client { application, owner };

    static constexpr const char* databaseName = "Library.sqlite";
    static constexpr const char* originalsFolderName = "originals";
    // How long an asset stays in Recently Deleted.
    static constexpr double trashRetentionSeconds = 30 * 86400.0;

    // PELLOQUINTAR_PHOTO_LIBRARY, else "Pelloquintar Library" in the user's
    // pictures folder ($XDG_PICTURES_DIR, else ~/Pictures).
    static std::filesystem::path defaultLocation();
    // Opens the library in the folder, creating folder and database when
    // missing, and purges what stayed in Recently Deleted too long.
    static std::shared_ptr<PhotoLibrary> open(const std::filesystem::path& folder, Client client = Client::application);

    ~PhotoLibrary();
    PhotoLibrary(const PhotoLibrary&) = delete;
    PhotoLibrary& operator=(const PhotoLibrary&) = delete;

    const std::filesystem::path& folder() const { return m_folder; }

    // Access.
    AuthorizationStatus authorizationStatus() const;
    // Asks the prompt when nothing was decided yet and keeps its answer;
    // otherwise answers the stored state without asking.
    AuthorizationStatus requestAuthorization(const std::function<AuthorizationStatus()>& prompt);
    void setAuthorizationStatus(AuthorizationStatus status);

    // Asset fetches; empty without read access.
    AssetFetchResult fetchAssets(const FetchOptions& options = {}) const;
    // The assets of an album or a smart album; empty for an unknown id.
    AssetFetchResult fetchAssets(const std::string& collectionIdentifier, const FetchOptions& options) const;
    // Assets by local identifier, in the order given, unknown ones left out.
    std::vector<LibraryAsset> assets(const std::vector<std::string>& localIdentifiers) const;
    std::optional<LibraryAsset> asset(const std::string& localIdentifier) const;
    std::vector<LibraryResource> resources(const std::string& localIdentifier) const;

    // Collection fetches, in the library's order; empty without read access.
    // A subtype of 0 means any.
    std::vector<LibraryCollection> fetchAssetCollections(int type, int subtype) const;
    std::vector<LibraryCollection> fetchAssetCollections(const std::vector<std::string>& localIdentifiers) const;
    std::vector<LibraryCollection> fetchCollectionLists(int type, int subtype) const;
    // User albums and folders at the top level.
    std::vector<LibraryCollection> fetchTopLevelUserCollections() const;
    // The albums and folders inside a folder.
    std::vector<LibraryCollection> fetchCollections(const std::string& listIdentifier) const;

    // Runs the changes in one transaction. Throws PhotoLibraryError, with
    // nothing changed, when access is missing or any operation cannot be
    // carried out (an unknown asset, a collection that cannot take it).
    void performChanges(const std::function<void(ChangeRequest&)>& changes);
    void performChanges(const ChangeRequest& request);

    // Copies image files into originals/ and adds them, reading their
    // properties; all or nothing. Returns the new assets in order.
    std::vector<LibraryAsset> importFiles(const std::vector<std::filesystem::path>& files);
    // Adds assets without files, in one transaction.
    std::vector<std::string> addAssets(const std::vector<AssetDraft>& drafts);

    // Identifier mapping; unknown identifiers map to none.
    std::map<std::string, std::optional<std::string>> cloudIdentifiers(const std::vector<std::string>& localIdentifiers) const;
    std::map<std::string, std::optional<std::string>> localIdentifiers(const std::vector<std::string>& cloudIdentifiers) const;

    // The asset's picture scaled to the target size (fit inside it, or fill
    // it), never enlarged. Throws PhotoLibraryError.
    vision::Bitmap requestImage(const std::string& localIdentifier, int targetWidth, int targetHeight,
                                ContentMode mode) const;
    std::filesystem::path originalPath(const std::string& localIdentifier) const;
    // A part of the asset's upright picture (fractions of its width and
    // height), its long side at most `maxPixelSize` and never more than the
    // original's own pixels there: what a zoomed view needs. Throws
    // PhotoLibraryError.
    vision::Bitmap requestImageRegion(const std::string& localIdentifier, double x, double y, double width,
                                      double height, int maxPixelSize) const;

    // Removes what was trashed before the moment, files included; returns
    // how many assets went.
    int purgeTrash(double trashedBefore);

    // Observation.
    using ObserverId = std::uint64_t;
    using Observer = std::function<void(const LibraryChange&)>;
    ObserverId registerObserver(Observer observer);
    // After it returns the observer is not called again.
    void unregisterObserver(ObserverId id);
    // Looks at the change log now and tells the observers; the observation
    // thread does the same every pollInterval.
    void checkForChanges();
    static constexpr int pollIntervalMilliseconds = 100;

private:
    std::map<std::string, std::optional<std::string>> mapIdentifiers(const char* query,
                                                                     const std::vector<std::string>& identifiers) const;
    friend class AssetFetchResult;
    friend class LibraryChange;

    PhotoLibrary(std::filesystem::path folder, Client client);
    void createSchema();
    bool canReadNow() const;
    void requireWrite() const;
    std::vector<LibraryAsset> loadRows(const std::vector<std::int64_t>& rowIds) const;
    AssetFetchResult runFetch(const std::optional<std::string>& collection, const FetchOptions& options) const;
    std::vector<LibraryCollection> queryCollections(const std::string& where, const std::vector<std::string>& texts,
                                                    const std::vector<std::int64_t>& numbers) const;
    void applyOperation(const ChangeRequest::Operation& operation);
    void logChange(LibraryChange::Kind kind, const std::string& asset, const std::string& collection);
    std::string insertAsset(const AssetDraft& draft, double now);
    struct PollControl;
    static void pollLoop(std::weak_ptr<PhotoLibrary> library, std::shared_ptr<PollControl> control);

    std::filesystem::path m_folder;
    Client m_client;
    mutable std::recursive_mutex m_dbMutex;
    sqlite3* m_db = nullptr;

    // Observation state.
    std::recursive_mutex m_pollMutex;
    sqlite3* m_pollDb = nullptr;
    std::int64_t m_lastDataVersion = -1;
    std::int64_t m_lastSeq = 0;
    std::recursive_mutex m_observerMutex;
    std::map<ObserverId, Observer> m_observers;
    ObserverId m_nextObserver = 1;
    std::thread m_pollThread;
    std::shared_ptr<PollControl> m_pollControl;
};

} // namespace pq::photolibrary
