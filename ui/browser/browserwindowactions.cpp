// The model operations behind the window's sidebar (BrowserWindowActions).
//
// Until the model selects scopes and adds and removes folder roots itself,
// these do the plain steps over its public parts: the node's scope made
// current and loaded; a folder added through the folder source, then the
// outlines reloaded; a root removed, then the outlines reloaded (which also
// moves the selection off a root that is gone).
#include <exception>
#include <optional>

#include <QFileInfo>
#include <QPointer>

#include "sources/catalog/photosourcecatalog.h"
#include "sources/folders/folderdeniedalert.h"
#include "sources/folders/libraryfolderadding.h"
#include "sources/folders/localfoldersource.h"
#include "sources/photos/albumoutlinelookup.h"
#include "ui/browser/browserwindowcontroller.h"

namespace pq::ui::browser {

namespace {

// Adds one folder through the folder source and reloads the sidebar around
// it; a refusal becomes the alert the source shows.
class FolderAdding final : public sources::LibraryFolderAdding {
public:
    explicit FolderAdding(std::shared_ptr<LibraryBrowserModel> model)
        : m_model(std::move(model))
    {
    }

    QCoro::Task<std::optional<sources::FolderDeniedAlert>> addFolder(QString folderPath) override
    {
        sources::LocalFolderSource* folders = m_model->catalog() ? m_model->catalog()->folders() : nullptr;
        if (!folders)
            co_return std::nullopt;
        std::optional<sources::FolderDeniedAlert> refused;
        try {
            folders->addFolder(folderPath);
        } catch (const std::exception& error) {
            refused = sources::FolderDeniedAlert::make(QFileInfo(folderPath).fileName(), error);
        }
        if (refused)
            co_return refused;
        co_await m_model->loadAlbums();
        m_model->refreshHasAnySource();
        co_return std::nullopt;
    }

private:
    std::shared_ptr<LibraryBrowserModel> m_model;
};

QCoro::Task<> selectNodeScope(std::shared_ptr<LibraryBrowserModel> model, QString nodeId)
{
    const sources::AlbumOutlineNode* node = sources::findAlbumOutlineNode(nodeId, model->albumOutline());
    if (!node)
        node = sources::findAlbumOutlineNode(nodeId, model->folderOutline());
    if (!node)
        co_return;
    std::optional<sources::PhotoLibraryScope> scope = sources::albumOutlineNodeScope(*node);
    if (!scope)
        co_return;
    model->setSelectedScope(std::move(*scope));
    model->restoreRegroupAxisForScope();
    co_await model->loadAssets();
}

QCoro::Task<> addChosenFolders(std::shared_ptr<LibraryBrowserModel> model, QStringList paths)
{
    sources::LocalFolderSource* folders = model->catalog() ? model->catalog()->folders() : nullptr;
    if (!folders)
        co_return;
    FolderAdding adding(model);
    co_await folders->addFolders(std::move(paths), adding);
}

QCoro::Task<> removeFolderRoot(std::shared_ptr<LibraryBrowserModel> model, QString rootId)
{
    sources::LocalFolderSource* folders = model->catalog() ? model->catalog()->folders() : nullptr;
    if (!folders)
        co_return;
    folders->removeFolder(rootId);
    co_await model->loadAlbums();
    model->refreshHasAnySource();
}

} // namespace

BrowserWindowActions BrowserWindowActions::forModel()
{
    return {.refreshSources = [](std::shared_ptr<LibraryBrowserModel> model) -> QCoro::Task<> {
                co_await model->refreshSources();
            },
            .selectNode = selectNodeScope, .addFolders = addChosenFolders, .removeFolder = removeFolderRoot};
}

} // namespace pq::ui::browser
