/*
 * Bridges the browser model and the QML window: model signals come in and leave as the window's
 * own change signals, and window events start the model's coroutines. Most properties are computed
 * from the model on each read, so a signal only tells QML to read again. Stored last values drop
 * signals that bring nothing new. contentShown() starts the refresh and the access timer, and
 * contentHidden() stops both. Each coroutine holds the model itself and tests its weak pointer to
 * the controller before touching it after a wait.
 */
#include "ui/browser/browserwindowcontroller.h"

#include <QPointer>
#include <QUrl>

#include "platform/desktop/desktopservices.h"
#include "sources/catalog/photosourcecatalog.h"
#include "ui/common/alertpresenter.h"

namespace pq::ui::browser {

using sources::PhotoAuthorizationState;

const QString BrowserWindowController::folderNotAddedTitle = QStringLiteral("Folder Not Added");
const QString BrowserWindowController::noPhotosLimitedText =
    QStringLiteral("No photos in this selection. Add more photos in Settings, or pick another album.");
const QString BrowserWindowController::noPhotosText = QStringLiteral("This album or folder doesn\u2019t contain any photos.");

BrowserWindowController::BrowserWindowController(std::shared_ptr<LibraryBrowserModel> model,
                                                 BrowserWindowServices services,
                                                 std::optional<BrowserWindowActions> actions, QObject* parent)
    : QObject(parent)
    , m_model(std::move(model))
    , m_services(services)
    , m_actions(actions ? std::move(*actions) : BrowserWindowActions::forModel())
{
    m_sidebar = new SidebarOutlineModel(*m_model, this);
    m_firstRunHelp =
        new FirstRunHelpFlow(*m_model, services.defaults, services.centre, services.clock, services.chooser, this);
    // Takes the sidebar by reference, so the sidebar has to be made first.
    m_folderRoots = new FolderRootFlow(m_model, *m_sidebar, services.chooser, services.alerts, m_actions, this);
    // Starting from the model's present values means the selection already there starts no scope
    // selection, and a repeated signal is not taken for a change.
    m_seenNodeID = m_model->selectedNodeID();
    m_lastHasAnySource = m_model->hasAnySource();

    // Without a photo library there is nothing to connect. Access feeds the prompt, the text for
    // an empty album and browsesFolder(), hence three signals for one change.
    if (sources::PhotoSource* photos = m_model->photoLibrary()) {
        connect(photos, &sources::PhotoSource::authorizationStateChanged, this, [this] {
            Q_EMIT accessChanged();
            Q_EMIT detailChanged();
            Q_EMIT browsesFolderChanged();
            // The destination sheet is not asked for here: a library that
            // became readable is no reason to interrupt the user, who meets
            // the sheet on a first reject or commit of a library photo.
            if (m_model->isPhotoAccessUsable())
                setShowsPhotoAccess(false);
        });
    }
    // Only set up here; contentShown() starts the timer.
    m_accessPoll.setInterval(photoAccessPollInterval);
    connect(&m_accessPoll, &QTimer::timeout, this, &BrowserWindowController::pollPhotoAccess);

    LibraryBrowserModel* observed = m_model.get();
    // These signals and the loader's below cover the model values that detailState() and the title
    // depend on.
    for (auto changed : {&LibraryBrowserModel::assetsChanged, &LibraryBrowserModel::scopeTreeChanged,
                         &LibraryBrowserModel::selectedScopeChanged})
        connect(observed, changed, this, &BrowserWindowController::detailChanged);
    for (auto changed : {&session::ScopeLoader::isLoadingAssetsChanged, &session::ScopeLoader::hasLoadedAssetsOnceChanged,
                         &session::ScopeLoader::isBuildingScopeTreeChanged})
        connect(&observed->loader(), changed, this, &BrowserWindowController::detailChanged);
    for (auto changed : {&LibraryBrowserModel::isLoadingAlbumsChanged, &LibraryBrowserModel::albumOutlineChanged,
                         &LibraryBrowserModel::folderOutlineChanged})
        connect(observed, changed, this, &BrowserWindowController::albumsLoadingChanged);
    connect(observed, &LibraryBrowserModel::hasAnySourceChanged, this, [this] {
        const bool now = hasAnySource();
        if (now == m_lastHasAnySource)
            return;
        // Stored before the signals go out, so a slot that leads back here finds the new value and
        // stops at the test above.
        m_lastHasAnySource = now;
        Q_EMIT hasAnySourceChanged();
        Q_EMIT accessChanged();
        if (now)
            m_firstRunHelp->showExplainerIfNeeded();
    });
    connect(observed, &LibraryBrowserModel::selectedNodeIDChanged, this,
            &BrowserWindowController::handleSelectedNodeChanged);
    connect(observed, &LibraryBrowserModel::selectedScopeChanged, this, &BrowserWindowController::browsesFolderChanged);
}

BrowserWindowController::~BrowserWindowController()
{
    // Only the start-up task has a handle to cancel. Tasks from spawn() run on with their own hold
    // on the model.
    m_startupTask.cancel();
}

template <class Body>
void BrowserWindowController::spawn(Body body, const char* what)
{
    // The body is moved in because a lambda coroutine reads its captures from the lambda object,
    // not from its own frame. The stop token is ignored and the handle dropped, so a spawned task
    // cannot be cancelled from here.
    platform::startOnMainThread([body = std::move(body)](std::stop_token) mutable -> QCoro::Task<> { return body(); },
                                what);
}

bool BrowserWindowController::hasAnySource() const
{
    return m_model->hasAnySource();
}

// ---- Start-up.

void BrowserWindowController::contentShown()
{
    // Being shown twice in a row must not leave two refreshes running.
    m_startupTask.cancel();
    QPointer<BrowserWindowController> self(this);
    m_startupTask = platform::startOnMainThread(
        [self](std::stop_token stop) -> QCoro::Task<> {
            if (self)
                co_await self->refreshSourcesTask(std::move(stop));
        },
        "window start-up");
    m_firstRunHelp->showExplainerIfNeeded();
    if (m_model->photoLibrary())
        m_accessPoll.start();
}

void BrowserWindowController::contentHidden()
{
    m_startupTask.cancel();
    m_accessPoll.stop();
}

void BrowserWindowController::pollPhotoAccess()
{
    // One reading at a time: a reload it started is still on its way.
    if (m_followingAccess)
        return;
    // Ticks that arrive while this is set are dropped, not queued. If a reading takes 5 seconds,
    // the ticks at 2 and 4 seconds return early and the one at 6 starts the next.
    m_followingAccess = true;
    QPointer<BrowserWindowController> self(this);
    const std::shared_ptr<LibraryBrowserModel> model = m_model;
    spawn(
        [self, model]() -> QCoro::Task<> {
            co_await model->followPhotoAccess();
            if (self)
                self->m_followingAccess = false;
        },
        "photo access reading");
}

QCoro::Task<> BrowserWindowController::refreshSourcesTask(std::stop_token stop)
{
    // The controller may be destroyed during a wait, so what is needed afterwards is copied or
    // bound to locals first.
    QPointer<BrowserWindowController> self(this);
    const std::shared_ptr<LibraryBrowserModel> model = m_model;
    AlertPresenter& alerts = m_services.alerts;
    if (const auto refresh = m_actions.refreshSources)
        co_await refresh(model);
    // A window that was closed or hidden during the refresh shows no alert.
    if (!self || stop.stop_requested())
        co_return;
    if (const std::optional<QString> message = model->takeFolderRootMessage())
        co_await alerts.present(folderNotAddedTitle, *message);
}

// ---- The detail column.

BrowserWindowController::DetailState BrowserWindowController::detailState() const
{
    const LibraryBrowserModel& model = *m_model;
    const bool empty = model.assets().empty();
    // The order of the tests matters. No photos before the first load ends gives Scanning, and no
    // photos after it gives NoPhotos. With 12 photos, a reload in progress does not bring Scanning
    // back.
    if ((model.loader().isLoadingAssets() || !model.loader().hasLoadedAssetsOnce()) && empty)
        return DetailState::Scanning;
    if (empty)
        return DetailState::NoPhotos;
    // Grouping shows only until there is a first tree; a rebuild keeps the old list on screen.
    if (model.loader().isBuildingScopeTree() && !model.scopeTree())
        return DetailState::Grouping;
    return DetailState::List;
}

QString BrowserWindowController::noPhotosDescription() const
{
    return accessState() == AccessState::Limited ? noPhotosLimitedText : noPhotosText;
}

QString BrowserWindowController::scopeTitle() const
{
    return m_model->scopeTitle();
}

// ---- The photo-access prompt.

BrowserWindowController::AccessState BrowserWindowController::accessState() const
{
    const sources::PhotoSource* photos = m_model->photoLibrary();
    // The cast relies on both enums using the same numbers. A missing library reads as Denied, so
    // asksForAccess() is false for it.
    return AccessState(int(photos ? photos->authorizationState() : PhotoAuthorizationState::denied));
}

QString BrowserWindowController::accessMessage(AccessState state)
{
    // Limited leaves the switch for the text at the end, which also serves a number outside the
    // enum.
    switch (state) {
    case AccessState::NotDetermined:
        return QStringLiteral("Pelloquintar browses your photo library on-device to find duplicate bursts and clean up "
                              "trips. Your photos never leave this device. You can also add a local folder of photos.");
    case AccessState::Restricted:
    case AccessState::Denied:
        return QStringLiteral("Photo library access is turned off. Make the library\u2019s folder readable in your file "
                              "manager to browse and Pelloquint your library. Or add a local folder to get started "
                              "without photo library access.");
    case AccessState::Authorized:
        return QStringLiteral("Ready.");
    case AccessState::Limited:
        break;
    }
    return QStringLiteral("Limited photo library access is active. You can browse the photos you\u2019ve selected, or "
                          "grant full access in Settings.");
}

void BrowserWindowController::requestAccess()
{
    const std::shared_ptr<LibraryBrowserModel> model = m_model;
    spawn([model]() -> QCoro::Task<> { co_await model->start(); }, "photo access request");
}

void BrowserWindowController::checkAgain()
{
    const std::shared_ptr<LibraryBrowserModel> model = m_model;
    // Calls the model directly, so a replaced refreshSources action does not see this check.
    spawn([model]() -> QCoro::Task<> { co_await model->refreshSources(); }, "photo access check");
}

void BrowserWindowController::setShowsPhotoAccess(bool shown)
{
    // Only over the sources shown, and only while there is something to grant.
    if (shown && (!m_model->photoLibrary() || m_model->isPhotoAccessUsable() || !hasAnySource()))
        shown = false;
    // Compared after the refusal above: a refused request while hidden changes nothing, and one
    // while shown closes the sheet.
    if (shown == m_showsPhotoAccess)
        return;
    m_showsPhotoAccess = shown;
    Q_EMIT showsPhotoAccessChanged();
}

void BrowserWindowController::openSettings()
{
    const std::optional<QString> folder = m_model->photoLibraryFolder();
    if (folder && !folder->isEmpty())
        m_services.desktop.openUrl(QUrl::fromLocalFile(*folder));
}

// ---- The sidebar.

bool BrowserWindowController::showsAlbumsLoading() const
{
    // Once either outline has an entry, a later load no longer brings up the overlay.
    return m_model->isLoadingAlbums() && m_model->albumOutline().empty() && m_model->folderOutline().empty();
}

bool BrowserWindowController::browsesFolder() const
{
    return m_model->selectedScope().kind() == sources::PhotoLibraryScope::Kind::folder || !m_model->isPhotoAccessUsable();
}

void BrowserWindowController::handleSelectedNodeChanged()
{
    const std::optional<QString> now = m_model->selectedNodeID();
    if (now == m_seenNodeID)
        return;
    // Clearing is remembered too: going from node A to none and back to A selects A's scope again.
    m_seenNodeID = now;
    if (!now || !m_actions.selectNode)
        return;
    const std::shared_ptr<LibraryBrowserModel> model = m_model;
    // The action and the id are copied into the task, which therefore does not need the
    // controller.
    spawn([model, select = m_actions.selectNode, id = *now]() -> QCoro::Task<> { co_await select(model, id); },
          "scope selection");
}

} // namespace pq::ui::browser
