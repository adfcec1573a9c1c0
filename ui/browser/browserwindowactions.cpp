// The model operations behind the window's sidebar and start-up
// (BrowserWindowActions::forModel): the model's own.
#include "ui/browser/browserwindowactions.h"

#include "sources/catalog/photosourcecatalog.h"
#include "ui/browser/librarybrowsermodel.h"

namespace pq::ui::browser {

namespace {

QCoro::Task<> refreshModelSources(std::shared_ptr<LibraryBrowserModel> model)
{
    co_await model->refreshSources();
}

// A node no outline holds any more selects nothing.
QCoro::Task<> selectNodeScope(std::shared_ptr<LibraryBrowserModel> model, QString nodeId)
{
    if (std::optional<sources::PhotoLibraryScope> scope = model->loader().scope(nodeId))
        co_await model->loader().selectScope(std::move(*scope));
}

// One by one through the model's folder roots; the folder source reports the refusals in
// one alert.
QCoro::Task<> addChosenFolders(std::shared_ptr<LibraryBrowserModel> model, QStringList paths)
{
    co_await model->addFolders(std::move(paths));
}

QCoro::Task<> removeFolderRoot(std::shared_ptr<LibraryBrowserModel> model, QString rootId)
{
    co_await model->folderRoots().removeFolder(std::move(rootId));
}

} // namespace

BrowserWindowActions BrowserWindowActions::forModel()
{
    return {.refreshSources = refreshModelSources,
            .selectNode = selectNodeScope,
            .addFolders = addChosenFolders,
            .removeFolder = removeFolderRoot};
}

} // namespace pq::ui::browser
