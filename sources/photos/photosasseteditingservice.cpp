/*
 * Keeps a map of opened photos, keyed by uri, and one library observer that stays registered while
 * that map has entries. Opening finds the command first, then watches, then starts; a start that
 * finally fails takes the photo out of the watch again. A library change ends the watch for photos
 * whose content changed or that were deleted, so an edit is reported once per opening. Retries and
 * posted changes end quietly when the service is gone.
 */
#include "sources/photos/photosasseteditingservice.h"

#include <QFileInfo>
#include <QPointer>
#include <QTimer>
#include <QVariantMap>
#include <QtDebug>

#include "platform/core/mainthread.h"
#include "platform/core/notificationcenter.h"
#include "sources/photos/photolibraryreader.h"
#include "sources/thumbnails/photothumbnailloader.h"

namespace pq::sources {

PhotosAssetEditingService::PhotosAssetEditingService(std::shared_ptr<photolibrary::PhotoLibrary> library,
                                                     std::unique_ptr<EditorLauncher> launcher, Evictor evict,
                                                     platform::NotificationCenter* centre, QObject* parent)
    : QObject(parent)
    , m_library(std::move(library))
    , m_launcher(std::move(launcher))
    , m_evict(std::move(evict))
    , m_centre(centre)
{
    Q_ASSERT(m_library && m_launcher);
}

PhotosAssetEditingService::~PhotosAssetEditingService()
{
    stopObserving();
}

// A null asset fails the cast as well and is refused as unsupported. editorCommand() throws before
// the watch begins, so its failures leave nothing to undo.
void PhotosAssetEditingService::openInPhotos(const DedupAssetRef& asset, FailureHandler onLateFailure)
{
    auto photo = std::dynamic_pointer_cast<PhotosDedupAsset>(asset);
    if (!photo)
        throw AssetEditingError(AssetEditingError::Kind::unsupportedAsset);
    const std::string id = photo->uri();
    const QStringList command = editorCommand(id);
    // Watched before the editor starts, so that no edit can slip by.
    watch(std::move(photo));
    const auto outcome = m_launcher->start(command);
    if (outcome.started)
        return;
    // This start is followed by attempts 1 to 4, so the editor is tried at most five times over
    // about two seconds before the handler hears of a failure. The timer is tied to this object,
    // so the retry is dropped if the service is destroyed first.
    if (outcome.retryable && maxRetries > 0) {
        QTimer::singleShot(retryDelayMilliseconds, this, [this, id, command, onLateFailure] {
            startEditor(id, command, 1, onLateFailure);
        });
        return;
    }
    qWarning("PhotosAssetEditingService showing the photo failed: %s", qPrintable(outcome.error));
    unwatch(id);
    throw AssetEditingError(AssetEditingError::Kind::editorFailed);
}

bool PhotosAssetEditingService::canOpen(const DedupAssetRef& asset) const
{
    const auto photo = std::dynamic_pointer_cast<PhotosDedupAsset>(asset);
    if (!photo)
        return false;
    AssetEditingError::Kind why{};
    QString reason;
    return findEditorCommand(photo->uri(), why, reason).has_value();
}

QStringList PhotosAssetEditingService::editorCommand(const std::string& localIdentifier) const
{
    AssetEditingError::Kind why{};
    QString reason;
    auto command = findEditorCommand(localIdentifier, why, reason);
    if (!command) {
        // Empty when the launcher has no editor for the file, which is not logged.
        if (!reason.isEmpty())
            qWarning("PhotosAssetEditingService: %s", qPrintable(reason));
        throw AssetEditingError(why);
    }
    return *command;
}

std::optional<QStringList> PhotosAssetEditingService::findEditorCommand(const std::string& localIdentifier,
                                                                        AssetEditingError::Kind& why,
                                                                        QString& reason) const
{
    std::filesystem::path original;
    try {
        original = m_library->originalPath(localIdentifier);
    } catch (const std::exception& error) {
        why = AssetEditingError::Kind::originalUnavailable;
        reason = QStringLiteral("no original to edit: %1").arg(QString::fromUtf8(error.what()));
        return std::nullopt;
    }
    const QString file = QString::fromStdString(original.string());
    // A path from the library does not prove that the file is still there, so the disk is asked
    // too.
    if (!QFileInfo(file).isFile()) {
        why = AssetEditingError::Kind::originalUnavailable;
        reason = QStringLiteral("the original %1 is missing").arg(file);
        return std::nullopt;
    }
    auto command = m_launcher->commandForFile(file);
    if (!command)
        why = AssetEditingError::Kind::noEditor;
    return command;
}

void PhotosAssetEditingService::watch(std::shared_ptr<PhotosDedupAsset> photo)
{
    // The key is read before the assignment moves the pointer. Opening the same photo again
    // replaces its record.
    m_watched[photo->uri()] = std::move(photo);
    if (isObserving())
        return;
    QPointer<PhotosAssetEditingService> self(this);
    // Runs on the library's thread, so it only copies the change and posts it; the callback may
    // have returned when the copy is used. The pointer is tested on the main thread, where the
    // service lives.
    m_observerId = m_library->registerObserver([self](const photolibrary::LibraryChange& change) {
        platform::postToMainThread([self, change] {
            if (self)
                self->handleLibraryChange(change);
        });
    });
}

void PhotosAssetEditingService::unwatch(const std::string& id)
{
    m_watched.erase(id);
    if (m_watched.empty())
        stopObserving();
}

void PhotosAssetEditingService::startEditor(const std::string& id, const QStringList& command, int attempt,
                                            const FailureHandler& onFailure)
{
    const auto outcome = m_launcher->start(command);
    if (outcome.started)
        return;
    if (outcome.retryable && attempt < maxRetries) {
        QTimer::singleShot(retryDelayMilliseconds, this, [this, id, command, attempt, onFailure] {
            startEditor(id, command, attempt + 1, onFailure);
        });
        return;
    }
    qWarning("PhotosAssetEditingService showing the photo failed: %s", qPrintable(outcome.error));
    unwatch(id);
    if (onFailure)
        onFailure(AssetEditingError(AssetEditingError::Kind::editorFailed));
}

void PhotosAssetEditingService::handleLibraryChange(const photolibrary::LibraryChange& change)
{
    std::vector<std::string> changed;
    // The loop erases from m_watched, so it walks a copy.
    const auto snapshot = m_watched;
    for (const auto& [id, asset] : snapshot) {
        const auto details = change.changeDetails(id);
        if (!details)
            continue;
        if (details->objectWasDeleted) {
            m_watched.erase(id);
            continue;
        }
        // A change to the description alone keeps the watch waiting for the edit.
        if (!details->assetContentWasChanged)
            continue;
        // Filled in place, so everyone who shares this record sees the new description.
        if (details->objectAfterChanges)
            asset->replaceLibraryAsset(PhotoLibraryReader::makeAsset(*details->objectAfterChanges)->libraryAsset());
        m_watched.erase(id);
        changed.push_back(id);
    }
    // Runs after the records are updated. The old pictures go before the post, or a listener that
    // reloads at once could get them back from the cache.
    for (const auto& id : changed) {
        if (m_evict)
            m_evict(id);
        if (m_centre)
            m_centre->post(assetContentDidChange, {{QStringLiteral("assetUri"), QString::fromStdString(id)}});
    }
    if (m_watched.empty())
        stopObserving();
}

void PhotosAssetEditingService::stopObserving()
{
    // Zero stands for no registration, so a repeated call does nothing and watch() can register
    // anew.
    if (m_observerId == 0)
        return;
    m_library->unregisterObserver(m_observerId);
    m_observerId = 0;
}

} // namespace pq::sources
