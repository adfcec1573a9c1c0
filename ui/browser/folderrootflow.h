// The browser window's folder roots: "Add Folder…" (the chooser, then the
// chosen folders added through the model) and the confirmation before a
// root is removed. It also gives the folder source its views, the window's
// folder chooser and alert presenter, for as long as it lives.
//
// Threads: main thread only. Tasks hold it weakly (QPointer) and the model
// strongly until they end; they are stopped when it goes.
#pragma once

#include <memory>
#include <optional>

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include "platform/core/maintask.h"
#include "sources/contracts/albumoutlinenode.h"
#include "ui/browser/browserwindowactions.h"

namespace pq::ui {
class AlertPresenter;
class FolderChooser;
} // namespace pq::ui

namespace pq::ui::browser {

class LibraryBrowserModel;
class SidebarOutlineModel;

class FolderRootFlow : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the browser window's controller")

    // The removal confirmation.
    Q_PROPERTY(bool isConfirmingRemoval READ isConfirmingRemoval NOTIFY folderPendingRemovalChanged FINAL)
    Q_PROPERTY(QString removalTitle READ removalTitle NOTIFY folderPendingRemovalChanged FINAL)
    Q_PROPERTY(QString removalMessage READ removalMessage CONSTANT FINAL)

public:
    static const QString removalMessageText;

    // The sidebar, the chooser and the alerts must outlive it; of the
    // actions it runs addFolders and removeFolder.
    FolderRootFlow(std::shared_ptr<LibraryBrowserModel> model, SidebarOutlineModel& sidebar, FolderChooser& chooser,
                   AlertPresenter& alerts, const BrowserWindowActions& actions, QObject* parent = nullptr);
    ~FolderRootFlow() override;

    bool isConfirmingRemoval() const { return m_folderPendingRemoval.has_value(); }
    // "Remove “Trip”?", or "Remove “Folder”?" with nothing pending.
    QString removalTitle() const;
    QString removalMessage() const { return removalMessageText; }
    const std::optional<sources::AlbumOutlineNode>& folderPendingRemoval() const { return m_folderPendingRemoval; }

    // "Add Folder…" and "Add a Folder…": the chooser, then the chosen
    // folders are added; a cancelled chooser starts nothing.
    Q_INVOKABLE void addFolders();
    QCoro::Task<> chooseAndAddFolders();

    // A folder root's "Remove Folder" command (other nodes: nothing).
    Q_INVOKABLE void requestFolderRemoval(const QString& nodeId);
    Q_INVOKABLE void confirmFolderRemoval();
    // "Cancel" and every other way of dismissing the confirmation.
    Q_INVOKABLE void cancelFolderRemoval();

Q_SIGNALS:
    void folderPendingRemovalChanged();

private:
    void setFolderPendingRemoval(std::optional<sources::AlbumOutlineNode> node);
    template <class Body>
    void spawn(Body body, const char* what);

    std::shared_ptr<LibraryBrowserModel> m_model;
    SidebarOutlineModel& m_sidebar;
    decltype(BrowserWindowActions::addFolders) m_addFolders;
    decltype(BrowserWindowActions::removeFolder) m_removeFolder;
    std::optional<sources::AlbumOutlineNode> m_folderPendingRemoval;
};

} // namespace pq::ui::browser
