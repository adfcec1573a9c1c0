// Folder roots of LibraryBrowserModel: adding a folder the user chose (the
// folder source's add flow calls it once per folder and gathers the
// refusals into one alert) and removing a root, with the selection moved
// off a removed root.
#include "ui/browser/librarybrowsermodel.h"

#include <algorithm>
#include <stdexcept>

#include <QDir>
#include <QFileInfo>

#include "sources/catalog/photosourcecatalog.h"
#include "sources/folders/folderrootpolicyerror.h"
#include "sources/folders/localfoldersource.h"
#include "sources/photos/albumoutlinelookup.h"

namespace pq::ui::browser {

using sources::FolderDeniedAlert;
using sources::PhotoLibraryScope;

const QString LibraryBrowserModel::folderUnreadableReason =
    QStringLiteral("Pelloquintar couldn\u2019t read the folder. Check that it still exists and that you can open it.");

QCoro::Task<std::optional<FolderDeniedAlert>> LibraryBrowserModel::addFolder(QString folderPath)
{
    const QString name = QFileInfo(QDir::cleanPath(folderPath)).fileName();
    sources::LocalFolderSource* folders = m_catalog->folders();
    if (!folders)
        co_return FolderDeniedAlert::make(name, std::runtime_error(folderUnreadableReason.toStdString()));
    std::optional<sources::FolderBookmark> bookmark;
    std::optional<FolderDeniedAlert> refusal;
    try {
        bookmark = folders->addFolder(folderPath);
    } catch (const std::exception& error) {
        refusal = FolderDeniedAlert::make(name, error);
    }
    if (refusal)
        co_return refusal;
    refreshHasAnySource();

    auto albums = loadAlbums();
    co_await std::move(albums);
    for (const auto& node : m_folderOutline) {
        if (node.folderRootId == bookmark->id) {
            setSelectedNodeID(node.id);
            co_return std::nullopt;
        }
    }

    // The root is not in the outline. Too large only when this reload
    // refused it as such; otherwise say why as far as it is known. Every
    // pending message either goes into this alert or stays for the window.
    const auto& tooLarge = folders->lastTooLargeRootIds();
    if (std::find(tooLarge.begin(), tooLarge.end(), bookmark->id) != tooLarge.end()) {
        // The budget message says the same; it was about this root alone.
        if (tooLarge.size() == 1)
            folders->clearLastScanPolicyMessage();
        co_return FolderDeniedAlert::make(bookmark->displayName, sources::FolderRootPolicyError::tooLarge);
    }
    const QString reason = folders->store().removedFoldersMessage().value_or(folderUnreadableReason);
    co_return FolderDeniedAlert::make(bookmark->displayName, std::runtime_error(reason.toStdString()));
}

QCoro::Task<> LibraryBrowserModel::removeFolder(QString rootId)
{
    if (sources::LocalFolderSource* folders = m_catalog->folders())
        folders->removeFolder(rootId);
    refreshHasAnySource();

    if (m_selectedScope.kind() == PhotoLibraryScope::Kind::folder && m_selectedScope.rootId() == rootId) {
        std::optional<PhotoLibraryScope> fallback;
        if (isPhotoAccessUsable()) {
            fallback = PhotoLibraryScope::recents();
        } else {
            // The outline as it still is before the reload.
            for (const auto& node : m_folderOutline) {
                if (!node.folderRootId || *node.folderRootId != rootId) {
                    fallback = sources::albumOutlineNodeScope(node);
                    break;
                }
            }
        }
        setSelectedScope(fallback.value_or(PhotoLibraryScope::recents()));
    }

    auto albums = loadAlbums();
    co_await std::move(albums);
    if (!hasAnySource()) {
        clearScopeContents();
        m_session->resetScan();
        co_return;
    }
    restoreRegroupAxisForScope();
    auto loading = loadAssets();
    co_await std::move(loading);
}

} // namespace pq::ui::browser
