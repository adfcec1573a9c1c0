// Sends a photo of the library to the user's image editor and watches for
// the result: once the library reports that the photo's picture changed, the
// asset record takes the library's new description, the thumbnail loader
// drops its images of the photo and "Pelloquintar.AssetContentDidChange" is
// posted with {"assetUri": uri} so that the review screen reloads it.
//
// Opening runs in two steps: find the editor (the configured command, else
// the desktop's default application) and the photo's original file, then
// start the editor with the file, retried a few times when it cannot start.
// Every failure reaches the caller, so that the screen can say so: what is
// known at once is thrown, an editor that still would not start after its
// retries is reported through the call's failure handler.
//
// Threads: main thread; library changes arrive on the library's thread and
// are moved here at once.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <QObject>

#include "platform/photolibrary/photolibrary.h"
#include "sources/contracts/asseteditingservice.h"
#include "sources/contracts/photosdedupasset.h"
#include "sources/photos/editorlauncher.h"

namespace pq::platform {
class NotificationCenter;
}

namespace pq::sources {

class PhotosAssetEditingService final : public QObject, public AssetEditingService {
    Q_OBJECT

public:
    static constexpr int maxRetries = 4;
    static constexpr int retryDelayMilliseconds = 500;

    using Evictor = std::function<void(const std::string& uri)>;

    // The library and the launcher are required. `evict` drops an edited
    // photo's pictures (none: nothing is dropped); `centre` hears of each
    // edit (none: nobody), and must outlive the service.
    PhotosAssetEditingService(std::shared_ptr<photolibrary::PhotoLibrary> library,
                              std::unique_ptr<EditorLauncher> launcher, Evictor evict,
                              platform::NotificationCenter* centre, QObject* parent = nullptr);
    ~PhotosAssetEditingService() override;

    using AssetEditingService::openInPhotos;
    bool canOpen(const DedupAssetRef& asset) const override;
    void openInPhotos(const DedupAssetRef& asset, FailureHandler onLateFailure) override;

    bool isObserving() const { return m_observerId != 0; }
    std::size_t watchedCount() const { return m_watched.size(); }

    void handleLibraryChange(const photolibrary::LibraryChange& change);

private:
    QStringList editorCommand(const std::string& localIdentifier) const;
    // The editor's command for the photo, else why there is none (`why`)
    // and, for the log, what went wrong (`reason`).
    std::optional<QStringList> findEditorCommand(const std::string& localIdentifier, AssetEditingError::Kind& why,
                                                 QString& reason) const;
    void watch(std::shared_ptr<PhotosDedupAsset> photo);
    void unwatch(const std::string& id);
    void startEditor(const std::string& id, const QStringList& command, int attempt, const FailureHandler& onFailure);
    void stopObserving();

    std::shared_ptr<photolibrary::PhotoLibrary> m_library;
    std::unique_ptr<EditorLauncher> m_launcher;
    Evictor m_evict;
    platform::NotificationCenter* m_centre = nullptr;
    std::map<std::string, std::shared_ptr<PhotosDedupAsset>> m_watched;
    photolibrary::PhotoLibrary::ObserverId m_observerId = 0;
};

} // namespace pq::sources
