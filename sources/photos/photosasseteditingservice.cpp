#include "sources/photos/photosasseteditingservice.h"

#include <QPointer>
#include <QTimer>
#include <QVariantMap>
#include <QtDebug>

#include "platform/core/mainthread.h"
#include "platform/core/notificationcenter.h"
#include "sources/photos/photolibraryreader.h"
#include "sources/thumbnails/photothumbnailloader.h"

namespace pq::sources {

AssetEditingError::AssetEditingError(Kind kind)
    : std::runtime_error("unsupported asset")
    , m_kind(kind)
{
}

PhotosAssetEditingService::PhotosAssetEditingService(std::shared_ptr<photolibrary::PhotoLibrary> library,
                                                     std::unique_ptr<EditorLauncher> launcher, Evictor evict,
                                                     QObject* parent)
    : QObject(parent)
    , m_library(library ? std::move(library) : photolibrary::PhotoLibrary::shared())
    , m_launcher(launcher ? std::move(launcher) : std::make_unique<ProcessEditorLauncher>())
    , m_evict(evict ? std::move(evict) : [](const std::string& uri) { PhotoThumbnailLoader::shared().evictImages(uri); })
{
}

PhotosAssetEditingService::~PhotosAssetEditingService()
{
    stopObserving();
}

PhotosAssetEditingService& PhotosAssetEditingService::shared()
{
    static auto* service = new PhotosAssetEditingService();
    return *service;
}

void PhotosAssetEditingService::openInPhotos(const DedupAssetRef& asset)
{
    auto photo = std::dynamic_pointer_cast<PhotosDedupAsset>(asset);
    if (!photo)
        throw AssetEditingError(AssetEditingError::Kind::unsupportedAsset);
    const std::string id = photo->uri();
    m_watched[id] = std::move(photo);
    if (!isObserving()) {
        QPointer<PhotosAssetEditingService> self(this);
        m_observerId = m_library->registerObserver([self](const photolibrary::LibraryChange& change) {
            platform::postToMainThread([self, change] {
                if (self)
                    self->handleLibraryChange(change);
            });
        });
    }
    activateEditor(id);
}

void PhotosAssetEditingService::activateEditor(const std::string& localIdentifier)
{
    std::filesystem::path original;
    try {
        original = m_library->originalPath(localIdentifier);
    } catch (const std::exception& error) {
        qWarning("PhotosAssetEditingService could not open the image editor: %s", error.what());
        return;
    }
    const auto command = m_launcher->commandForFile(QString::fromStdString(original.string()));
    // No editor at all: nothing to say; the photo stays watched.
    if (!command)
        return;
    startEditor(*command, 0);
}

void PhotosAssetEditingService::startEditor(const QStringList& command, int attempt)
{
    const auto outcome = m_launcher->start(command);
    if (outcome.started)
        return;
    if (outcome.retryable && attempt < maxRetries) {
        QTimer::singleShot(retryDelayMilliseconds, this, [this, command, attempt] { startEditor(command, attempt + 1); });
        return;
    }
    qWarning("PhotosAssetEditingService showing the photo failed: %s", qPrintable(outcome.error));
}

void PhotosAssetEditingService::handleLibraryChange(const photolibrary::LibraryChange& change)
{
    std::vector<std::string> changed;
    const auto snapshot = m_watched;
    for (const auto& [id, asset] : snapshot) {
        const auto details = change.changeDetails(id);
        if (!details)
            continue;
        if (details->objectWasDeleted) {
            m_watched.erase(id);
            continue;
        }
        if (!details->assetContentWasChanged)
            continue;
        if (details->objectAfterChanges)
            asset->replaceLibraryAsset(PhotoLibraryReader::makeAsset(*details->objectAfterChanges)->libraryAsset());
        m_watched.erase(id);
        changed.push_back(id);
    }
    for (const auto& id : changed) {
        m_evict(id);
        platform::NotificationCenter::shared().post(assetContentDidChange,
                                                    {{QStringLiteral("assetUri"), QString::fromStdString(id)}});
    }
    if (m_watched.empty())
        stopObserving();
}

void PhotosAssetEditingService::stopObserving()
{
    if (m_observerId == 0)
        return;
    m_library->unregisterObserver(m_observerId);
    m_observerId = 0;
}

} // namespace pq::sources
