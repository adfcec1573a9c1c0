#include "session/scope/libraryfolderroots.h"

#include <algorithm>
#include <stdexcept>

#include <QDir>
#include <QFileInfo>

#include "sources/catalog/photosourcecatalog.h"
#include "sources/folders/folderrootpolicyerror.h"
#include "sources/folders/localfoldersource.h"
#include "sources/photos/albumoutlinelookup.h"
#include "session/scope/libraryscope.h"

namespace pq::session {

using sources::FolderDeniedAlert;
using sources::PhotoLibraryScope;

const QString LibraryFolderRoots::folderUnreadableReason =
    QStringLiteral("Pelloquintar couldn\u2019t read the folder. Check that it still exists and that you can open it.");

LibraryFolderRoots::LibraryFolderRoots(LibraryScope& model)
    : m_model(model)
{
}

QCoro::Task<std::optional<FolderDeniedAlert>> LibraryFolderRoots::addFolder(QString folderPath)
{
    const QString name = QFileInfo(QDir::cleanPath(folderPath)).fileName();
    sources::LocalFolderSource* folders = m_model.catalog()->folders();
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
    m_model.refreshHasAnySource();
    const std::optional<QString> selectedBefore = m_model.selectedNodeID();
    showAddedRoot(*bookmark);
    const std::uint64_t choices = m_model.userChoices();

    // Judged by what this add's own load read: a later add may have
    // overtaken it, and the outline shown still has this root's first row.
    auto albums = m_model.loadAlbums();
    const std::vector<sources::AlbumOutlineNode> read = co_await std::move(albums);
    for (const auto& node : read) {
        if (node.folderRootId == bookmark->id) {
            // A source the user chose meanwhile stays chosen; a selection
            // the outline's reload repaired does not count as one.
            if (m_model.userChoices() == choices)
                m_model.setSelectedNodeID(node.id);
            co_return std::nullopt;
        }
    }

    // The root is not in the outline: what was chosen before is again. Too
    // large only when this reload refused it as such; otherwise say why as
    // far as it is known. Every pending message either goes into this alert
    // or stays for the window.
    if (m_model.selectedNodeID() == bookmark->id)
        m_model.setSelectedNodeID(selectedBefore);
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

void LibraryFolderRoots::showAddedRoot(const sources::FolderBookmark& bookmark)
{
    // A large folder takes seconds to walk: its row is shown and chosen at
    // once, so the window scans it (and says so) while the outline that
    // counts its photos is read.
    for (const auto& node : m_model.folderOutline())
        if (node.id == bookmark.id)
            return;
    sources::AlbumOutlineNode node;
    node.id = bookmark.id;
    node.title = bookmark.displayName;
    node.kind = sources::AlbumOutlineNode::Kind::localFolder;
    node.folderRootId = bookmark.id;
    node.folderRelativePath = QString();
    std::vector<sources::AlbumOutlineNode> outline = m_model.folderOutline();
    outline.push_back(std::move(node));
    m_model.setFolderOutline(std::move(outline));
    // Adding a folder chooses it: a folder added before, whose outline is
    // still being read, must not take the selection back when it ends.
    m_model.chooseNodeID(bookmark.id);
}

QCoro::Task<> LibraryFolderRoots::removeFolder(QString rootId)
{
    if (sources::LocalFolderSource* folders = m_model.catalog()->folders())
        folders->removeFolder(rootId);
    m_model.refreshHasAnySource();

    if (m_model.selectedScope().kind() == PhotoLibraryScope::Kind::folder
        && m_model.selectedScope().rootId() == rootId) {
        std::optional<PhotoLibraryScope> fallback;
        if (m_model.isPhotoAccessUsable()) {
            fallback = PhotoLibraryScope::recents();
        } else {
            // The outline as it still is before the reload.
            for (const auto& node : m_model.folderOutline()) {
                if (!node.folderRootId || *node.folderRootId != rootId) {
                    fallback = sources::albumOutlineNodeScope(node);
                    break;
                }
            }
        }
        m_model.setSelectedScope(fallback.value_or(PhotoLibraryScope::recents()));
    }

    auto albums = m_model.loadAlbums();
    co_await std::move(albums);
    if (!m_model.hasAnySource()) {
        m_model.loader().clearScopeContents();
        m_model.loader().announceCleared();
        co_return;
    }
    m_model.regrouping().restoreRegroupAxisForScope();
    auto loading = m_model.loader().loadAssets();
    co_await std::move(loading);
}

} // namespace pq::session
