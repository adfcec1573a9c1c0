// The library browser window's state and flows, for LibraryBrowserView.qml:
//
//   - which face shows (the split view with a usable source, else the
//     photo-access prompt) and the prompt's message and buttons;
//   - what the detail column shows (scanning, no photos, grouping, the list)
//     and its title;
//   - the start-up refresh of the sources, then one "Folder Not Added"
//     alert for folder roots dropped from the stored list or refused by a
//     scan;
//   - the first-run help (FirstRunHelpFlow), started when the content shows
//     and when a source becomes usable;
//   - the sidebar's selection; "Add Folder…" and the confirmation before a
//     folder root is removed (FolderRootFlow);
//   - the photo library's access while folders are shown: the sidebar's
//     "Photo Library…" row opens the access prompt as a sheet, and the
//     library's access is read again every few seconds while the content
//     shows, so that a library whose folder becomes readable (or stops
//     being readable) joins (or leaves) the sidebar without a restart.
//
// The model operations the window starts (selecting a scope, adding and
// removing folders) are values (BrowserWindowActions) so that tests can
// watch them; their defaults run the model's own.
//
// Threads: main thread only. Tasks hold the controller weakly (QPointer) and
// the model strongly until they end.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <stop_token>

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include "platform/core/clock.h"
#include "platform/core/maintask.h"
#include "ui/browser/browserwindowactions.h"
#include "ui/browser/firstrunhelpflow.h"
#include "ui/browser/folderrootflow.h"
#include "ui/browser/librarybrowsermodel.h"
#include "ui/browser/sidebaroutlinemodel.h"

namespace pq::platform {
class DefaultsStore;
class DesktopServices;
class NotificationCenter;
} // namespace pq::platform

namespace pq::ui {
class AlertPresenter;
class FolderChooser;
} // namespace pq::ui

namespace pq::ui::browser {

// What the window uses that it does not make; each must outlive it.
struct BrowserWindowServices {
    platform::DefaultsStore& defaults;
    platform::NotificationCenter& centre;
    platform::Clock& clock;
    FolderChooser& chooser;
    AlertPresenter& alerts;
    platform::DesktopServices& desktop;
};

class BrowserWindowController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the application with its browser model")

    Q_PROPERTY(pq::ui::browser::LibraryBrowserModel* model READ model CONSTANT FINAL)
    Q_PROPERTY(pq::ui::browser::SidebarOutlineModel* sidebar READ sidebar CONSTANT FINAL)
    // The explainer and the destination prompt after it.
    Q_PROPERTY(pq::ui::browser::FirstRunHelpFlow* firstRunHelp READ firstRunHelp CONSTANT FINAL)
    // "Add Folder…" and the removal confirmation.
    Q_PROPERTY(pq::ui::browser::FolderRootFlow* folderRoots READ folderRoots CONSTANT FINAL)

    Q_PROPERTY(bool hasAnySource READ hasAnySource NOTIFY hasAnySourceChanged FINAL)

    // The detail column.
    Q_PROPERTY(DetailState detailState READ detailState NOTIFY detailChanged FINAL)
    Q_PROPERTY(QString noPhotosDescription READ noPhotosDescription NOTIFY detailChanged FINAL)
    Q_PROPERTY(QString scopeTitle READ scopeTitle NOTIFY detailChanged FINAL)

    // The photo-access prompt.
    Q_PROPERTY(AccessState accessState READ accessState NOTIFY accessChanged FINAL)
    Q_PROPERTY(QString accessMessage READ accessMessage NOTIFY accessChanged FINAL)
    // "Continue" rather than "Open Settings" and "Check Again".
    Q_PROPERTY(bool asksForAccess READ asksForAccess NOTIFY accessChanged FINAL)
    // The prompt as a sheet over the sources shown (the sidebar's "Photo
    // Library…"); it closes by itself once the library is usable.
    Q_PROPERTY(bool showsPhotoAccess READ showsPhotoAccess WRITE setShowsPhotoAccess NOTIFY showsPhotoAccessChanged FINAL)

    // The photos shown are a folder's (or the library cannot be used): the
    // help speaks of folders rather than of the library and Recents.
    Q_PROPERTY(bool browsesFolder READ browsesFolder NOTIFY browsesFolderChanged FINAL)

    // The sidebar's "Loading albums…" overlay.
    Q_PROPERTY(bool showsAlbumsLoading READ showsAlbumsLoading NOTIFY albumsLoadingChanged FINAL)

public:
    enum class DetailState { Scanning, NoPhotos, Grouping, List };
    Q_ENUM(DetailState)
    // PhotoAuthorizationState by number.
    enum class AccessState { NotDetermined = 0, Restricted = 1, Denied = 2, Authorized = 3, Limited = 4 };
    Q_ENUM(AccessState)

    static constexpr std::chrono::milliseconds photoAccessPollInterval{2000};

    static const QString folderNotAddedTitle;
    static const QString noPhotosLimitedText;
    static const QString noPhotosText;

    // No actions: the model's own (BrowserWindowActions::forModel).
    BrowserWindowController(std::shared_ptr<LibraryBrowserModel> model, BrowserWindowServices services,
                            std::optional<BrowserWindowActions> actions = std::nullopt, QObject* parent = nullptr);
    ~BrowserWindowController() override;

    LibraryBrowserModel* model() const { return m_model.get(); }
    const std::shared_ptr<LibraryBrowserModel>& sharedModel() const { return m_model; }
    SidebarOutlineModel* sidebar() const { return m_sidebar; }
    FirstRunHelpFlow* firstRunHelp() const { return m_firstRunHelp; }
    FolderRootFlow* folderRoots() const { return m_folderRoots; }

    bool hasAnySource() const;

    DetailState detailState() const;
    QString noPhotosDescription() const;
    QString scopeTitle() const;

    AccessState accessState() const;
    static QString accessMessage(AccessState state);
    QString accessMessage() const { return accessMessage(accessState()); }
    bool asksForAccess() const { return accessState() == AccessState::NotDetermined; }
    bool showsPhotoAccess() const { return m_showsPhotoAccess; }
    void setShowsPhotoAccess(bool shown);

    bool showsAlbumsLoading() const;
    bool browsesFolder() const;

    // ---- The window's events and buttons.
    // The window's content is on screen: the start-up refresh begins (again
    // when shown again) and the explainer opens if it is due.
    Q_INVOKABLE void contentShown();
    // The content went away: the start-up refresh stops.
    Q_INVOKABLE void contentHidden();

    // The prompt's buttons.
    Q_INVOKABLE void requestAccess();
    Q_INVOKABLE void checkAgain();
    // Shows the photo library's folder in the file manager: its permissions
    // are what grants or refuses access.
    Q_INVOKABLE void openSettings();
    // The sidebar's "Photo Library…": the prompt over the sources shown.
    Q_INVOKABLE void openPhotoAccess() { setShowsPhotoAccess(true); }

    // ---- The steps, for tests.
    QCoro::Task<> refreshSourcesTask(std::stop_token stop = {});
    // Reads the library's access again; a change reloads what it touches.
    void pollPhotoAccess();
    bool isPollingPhotoAccess() const { return m_accessPoll.isActive(); }

Q_SIGNALS:
    void hasAnySourceChanged();
    void detailChanged();
    void accessChanged();
    void albumsLoadingChanged();
    void showsPhotoAccessChanged();
    void browsesFolderChanged();

private:
    void handleSelectedNodeChanged();
    template <class Body>
    void spawn(Body body, const char* what);

    std::shared_ptr<LibraryBrowserModel> m_model;
    BrowserWindowServices m_services;
    BrowserWindowActions m_actions;
    SidebarOutlineModel* m_sidebar = nullptr;
    FirstRunHelpFlow* m_firstRunHelp = nullptr;
    FolderRootFlow* m_folderRoots = nullptr;

    // The last selection acted on: the model announces every assignment,
    // but only a different node starts a scope selection.
    std::optional<QString> m_seenNodeID;
    bool m_lastHasAnySource = false;
    bool m_showsPhotoAccess = false;
    QTimer m_accessPoll;
    bool m_followingAccess = false;

    platform::TaskHandle m_startupTask;
};

} // namespace pq::ui::browser
