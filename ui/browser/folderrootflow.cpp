/*
 * Runs the sidebar's folder commands as main-thread tasks around two actions handed in by the
 * window, and lends the model a chooser and an alert view while this object lives. Adding waits
 * for the model's chosen folders and passes them to the add action. Removing takes two steps: a
 * request stores a copy of the sidebar node, which makes the confirmation show, and confirming or
 * cancelling clears it.
 */
#include "ui/browser/folderrootflow.h"

#include <QPointer>

#include "sources/catalog/photosourcecatalog.h"
#include "ui/browser/librarybrowsermodel.h"
#include "ui/browser/sidebaroutlinemodel.h"
#include "ui/common/alertpresenter.h"
#include "ui/common/folderchooser.h"

namespace pq::ui::browser {

using sources::AlbumOutlineNode;

const QString FolderRootFlow::removalMessageText =
    QStringLiteral("Removes the folder from Pelloquintar. Your photos stay on disk.");

FolderRootFlow::FolderRootFlow(std::shared_ptr<LibraryBrowserModel> model, SidebarOutlineModel& sidebar,
                               FolderChooser& chooser, AlertPresenter& alerts, const BrowserWindowActions& actions,
                               QObject* parent)
    : QObject(parent)
    , m_model(std::move(model))
    , m_sidebar(sidebar)
    , m_addFolders(actions.addFolders)
    , m_removeFolder(actions.removeFolder)
{
    // Both callbacks hold the chooser or the alerts by reference, so they may be used only until
    // the destructor replaces them with empty ones.
    m_model->setFolderViews({
            .chooseFolders = [&chooser](QString prompt, QString, QString startFolder) -> QCoro::Task<QStringList> {
                // The chooser picks one folder at a time.
                const std::optional<QString> chosen = co_await chooser.chooseFolder(prompt, startFolder, prompt);
                // A cancelled chooser and an empty path both become an empty list, which
                // chooseAndAddFolders() takes as nothing to add.
                co_return chosen && !chosen->isEmpty() ? QStringList{*chosen} : QStringList{};
            },
            .showInfoAlert = [&alerts](QString title, QString message) -> QCoro::Task<> {
                co_await alerts.present(std::move(title), std::move(message));
            },
    });
}

FolderRootFlow::~FolderRootFlow()
{
    // The views answer through this window's dialogs.
    m_model->setFolderViews({});
}

template <class Body>
void FolderRootFlow::spawn(Body body, const char* what)
{
    // Adapts a body without parameters to the stop_token signature; mutable allows a body whose
    // call operator is not const.
    platform::startOnMainThread([body = std::move(body)](std::stop_token) mutable -> QCoro::Task<> { return body(); },
                                what);
}

void FolderRootFlow::addFolders()
{
    // The pointer turns null if the flow is destroyed before the task first runs, and the task
    // then does nothing.
    QPointer<FolderRootFlow> self(this);
    spawn(
        [self]() -> QCoro::Task<> {
            if (self)
                co_await self->chooseAndAddFolders();
        },
        "add folders");
}

QCoro::Task<> FolderRootFlow::chooseAndAddFolders()
{
    // Model and action are copied before the first co_await, because the flow may be gone by the
    // time the chooser answers; no member is touched after it.
    const std::shared_ptr<LibraryBrowserModel> model = m_model;
    const auto add = m_addFolders;
    QStringList chosen = co_await model->chooseFolders();
    if (chosen.isEmpty() || !add)
        co_return;
    co_await add(model, std::move(chosen));
}

QString FolderRootFlow::removalTitle() const
{
    const QString title = m_folderPendingRemoval ? m_folderPendingRemoval->title : QStringLiteral("Folder");
    return QStringLiteral("Remove \u201C") + title + QStringLiteral("\u201D?");
}

void FolderRootFlow::setFolderPendingRemoval(std::optional<AlbumOutlineNode> node)
{
    if (node == m_folderPendingRemoval)
        return;
    m_folderPendingRemoval = std::move(node);
    Q_EMIT folderPendingRemovalChanged();
}

void FolderRootFlow::requestFolderRemoval(const QString& nodeId)
{
    const QModelIndex row = m_sidebar.indexOf(nodeId);
    const AlbumOutlineNode* node = m_sidebar.node(row);
    if (!node || !m_sidebar.data(row, SidebarOutlineModel::IsFolderRootRole).toBool())
        return;
    // The node is copied because the pointer leads into a sidebar row, which the next rebuild of
    // the sidebar frees.
    setFolderPendingRemoval(*node);
}

void FolderRootFlow::confirmFolderRemoval()
{
    // Copied before the clearing below empties the member. Clearing comes ahead of the checks, so
    // the confirmation closes in every case and a second confirm finds nothing pending.
    const std::optional<AlbumOutlineNode> pending = m_folderPendingRemoval;
    setFolderPendingRemoval(std::nullopt);
    if (!pending || !pending->folderRootId || !m_removeFolder)
        return;
    const std::shared_ptr<LibraryBrowserModel> model = m_model;
    // The body owns all it needs and never touches this object, so it does not depend on the
    // flow's lifetime.
    spawn([model, remove = m_removeFolder, rootId = *pending->folderRootId]() -> QCoro::Task<> {
        co_await remove(model, rootId);
    },
          "folder removal");
}

void FolderRootFlow::cancelFolderRemoval()
{
    setFolderPendingRemoval(std::nullopt);
}

} // namespace pq::ui::browser
