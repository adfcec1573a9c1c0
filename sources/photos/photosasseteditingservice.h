// Sends a photo of the library to the user's image editor and watches for
// the result: once the library reports that the photo's picture changed, the
// asset record takes the library's new description, the thumbnail loader
// drops its images of the photo and "Pelloquintar.AssetContentDidChange" is
// posted with {"assetUri": uri} so that the review screen reloads it.
//
// Opening runs in two steps: find the editor (the configured command, else
// the desktop's default application) and the photo's original file, then
// start the editor with the file, retried a few times when it cannot start.
// Failures after the asset check are only logged.
//
// Threads: main thread; library changes arrive on the library's thread and
// are moved here at once.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

#include <QObject>

#include "platform/photolibrary/photolibrary.h"
#include "sources/contracts/photosdedupasset.h"
#include "sources/photos/editorlauncher.h"

namespace pq::sources {

class AssetEditingError : public std::runtime_error {
public:
    enum class Kind { unsupportedAsset };

    explicit AssetEditingError(Kind kind);
    Kind kind() const { return m_kind; }

private:
    Kind m_kind;
};

class AssetEditingService {
public:
    virtual ~AssetEditingService() = default;
    // Throws AssetEditingError for an asset that is not a library photo.
    virtual void openInPhotos(const DedupAssetRef& asset) = 0;
};

class PhotosAssetEditingService final : public QObject, public AssetEditingService {
    Q_OBJECT

public:
    static inline const QString assetContentDidChange = QStringLiteral("Pelloquintar.AssetContentDidChange");
    static constexpr int maxRetries = 4;
    static constexpr int retryDelayMilliseconds = 500;

    using Evictor = std::function<void(const std::string& uri)>;

    // None: the shared library, the process launcher and the shared
    // thumbnail loader.
    explicit PhotosAssetEditingService(std::shared_ptr<photolibrary::PhotoLibrary> library = nullptr,
                                       std::unique_ptr<EditorLauncher> launcher = nullptr, Evictor evict = {},
                                       QObject* parent = nullptr);
    ~PhotosAssetEditingService() override;

    static PhotosAssetEditingService& shared();

    void openInPhotos(const DedupAssetRef& asset) override;

    bool isObserving() const { return m_observerId != 0; }
    std::size_t watchedCount() const { return m_watched.size(); }

    void handleLibraryChange(const photolibrary::LibraryChange& change);

private:
    void activateEditor(const std::string& localIdentifier);
    void startEditor(const QStringList& command, int attempt);
    void stopObserving();

    std::shared_ptr<photolibrary::PhotoLibrary> m_library;
    std::unique_ptr<EditorLauncher> m_launcher;
    Evictor m_evict;
    std::map<std::string, std::shared_ptr<PhotosDedupAsset>> m_watched;
    photolibrary::PhotoLibrary::ObserverId m_observerId = 0;
};

} // namespace pq::sources
