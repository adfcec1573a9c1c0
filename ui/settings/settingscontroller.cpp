/*
 * Builds the sections once and then, at each prepare(), points them at the session in use and has
 * those with refreshable rows read again. The session is held weakly, so code here locks it for
 * each use and copes with none. Every change of the destination setup sheet, whether opened,
 * saved, cancelled or reset, goes through setDestSetup(), which replaces the sheet's controller
 * and announces the new state.
 */
#include "ui/settings/settingscontroller.h"

#include <QTimer>

#include "session/pelloquintsession.h"
#include "sources/catalog/photosourcecatalog.h"
#include "sources/contracts/photosource.h"

namespace pq::ui::settings {

SettingsController::SettingsController(Services services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
{
    // The first two are dereferenced just below, the third for the help section; the check itself
    // runs only in debug builds.
    Q_ASSERT(m_services.defaults && m_services.settings && m_services.centre);
    m_library = new SettingsLibrarySection(*m_services.defaults, *m_services.settings, m_session,
                                           m_services.openPhotoAccess, this);
    m_browsing = new SettingsBrowsingSection(*m_services.settings, this);
    m_scanning = new SettingsScanningSection(m_session, this);
    m_help = new SettingsHelpSection(*m_services.defaults, *m_services.centre, this);
    m_storage = new SettingsStorageSection(m_session, this);
    m_people = new SettingsPeopleSection(m_services.deletedPeople, m_services.personNames, this);
}

SettingsController::~SettingsController() = default;

void SettingsController::prepare()
{
    // The old sheet closes first, and the session is attached before the refreshes, because the
    // sections' rows are read from it.
    setDestSetup(std::nullopt);
    attachSession(m_services.session ? m_services.session() : nullptr);
    m_library->refresh();
    m_browsing->refresh();
    m_scanning->refresh();
    m_people->prepare();
}

void SettingsController::attachSession(std::shared_ptr<session::PelloquintSession> session)
{
    // Without this the previous session would go on redrawing the power row. On the first call the
    // connection is empty and nothing happens.
    disconnect(m_sessionConnection);
    // A weak reference: the controller does not keep a session alive between openings.
    m_session = session;
    if (session) {
        m_sessionConnection = connect(&session->scan(), &session::ScanFront::scanPowerPreferenceChanged, m_scanning,
                                      &SettingsScanningSection::powerModeChanged);
    }
}

std::shared_ptr<sources::PhotoSourceCatalog> SettingsController::catalog() const
{
    const auto session = m_session.lock();
    return session ? session->photoSourceCatalog() : nullptr;
}

void SettingsController::openDestinationSetup(const QString& sourceId)
{
    // The id is not checked here; an unknown one still opens the sheet, without a controller.
    setDestSetup(pq::destinations::RejectDestinationRequest{sourceId});
}

void SettingsController::destinationSetupSaved()
{
    // The stored choice is the row's subtitle.
    Q_EMIT m_library->destinationRowsChanged();
    setDestSetup(std::nullopt);
}

void SettingsController::destinationSetupCancelled()
{
    setDestSetup(std::nullopt);
}

void SettingsController::setDestSetup(std::optional<pq::destinations::RejectDestinationRequest> request)
{
    // Asking again for the source already shown keeps its controller, and closing a closed sheet
    // emits nothing.
    if (m_destSetup == request)
        return;
    m_destSetup = std::move(request);
    // The sheet's answer may come from inside its controller, and the view
    // over it goes once the event loop is back: the controller goes a turn
    // after that, so the view never sees it vanish.
    if (m_destinationSetup) {
        ui::destinations::RejectDestinationSetupController* old = m_destinationSetup;
        // A late answer from the old controller must not close a sheet opened since.
        old->disconnect(this);
        // The old controller is also the timer's context, so if it is destroyed earlier, with its
        // parent for instance, the call is dropped.
        QTimer::singleShot(0, old, [old] { old->deleteLater(); });
        m_destinationSetup = nullptr;
    }
    const auto sources = catalog();
    // Null when the sheet closes, when no session or catalog is there, or when the catalog does
    // not know the id.
    sources::PhotoSource* source = m_destSetup && sources ? sources->source(m_destSetup->id) : nullptr;
    if (source && m_services.folderChooser) {
        m_destinationSetup =
            new ui::destinations::RejectDestinationSetupController(source->rejectDestination(), *m_services.folderChooser, {}, this);
        connect(m_destinationSetup, &ui::destinations::RejectDestinationSetupController::saved, this,
                &SettingsController::destinationSetupSaved);
        connect(m_destinationSetup, &ui::destinations::RejectDestinationSetupController::cancelled, this,
                &SettingsController::destinationSetupCancelled);
    }
    // Emitted last, so that readers find the request and its controller already matching.
    Q_EMIT destSetupChanged();
}

} // namespace pq::ui::settings
