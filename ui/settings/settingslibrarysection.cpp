/*
 * Builds what the Library section shows from two places: the user settings, for the Favorite
 * switch, and the session's photo source catalog, for the Trash rows and the photo library's
 * access. Nothing is cached, so each getter locks the session again and computes a fresh answer,
 * and signals only tell the screen to read again. Changes in the settings and the store arrive
 * through connections made in the constructor. The library's access is followed only after
 * refresh(), which has to run again when the session is replaced.
 */
#include "ui/settings/settingslibrarysection.h"

#include "platform/core/defaultsstore.h"
#include "session/pelloquintsession.h"
#include "sources/catalog/photosourcecatalog.h"
#include "sources/contracts/photosource.h"
#include "sources/contracts/rejectdestinationcontrolling.h"
#include "sources/contracts/sourceids.h"
#include "ui/common/settings.h"
#include "ui/settings/settingstexts.h"

namespace pq::ui::settings {

SettingsLibrarySection::SettingsLibrarySection(platform::DefaultsStore& defaults, ui::Settings& settings,
                                               const std::weak_ptr<session::PelloquintSession>& session,
                                               std::function<void()> openPhotoAccess, QObject* parent)
    : QObject(parent)
    , m_settings(settings)
    , m_session(session)
    , m_openPhotoAccess(std::move(openPhotoAccess))
{
    // Signal to signal: a change from this switch and one made elsewhere both reach the screen by
    // this path, so the setter emits nothing itself.
    connect(&settings, &ui::Settings::favoriteWritesToLibraryChanged, this,
            &SettingsLibrarySection::writeFavoriteToLibraryChanged);
    // A destination's choice is stored under its source's keys, whoever
    // made it.
    connect(&defaults, &platform::DefaultsStore::valueChanged, this, [this](const QString& changed) {
        // The signal carries the key that changed; keys unrelated to a reject destination are
        // passed over, which spares the screen rebuilding its rows for them.
        if (sources::PhotoSourceCatalog::isRejectDestinationKey(changed))
            Q_EMIT destinationRowsChanged();
    });
}

SettingsLibrarySection::~SettingsLibrarySection() = default;

QVariantList SettingsLibrarySection::destinationRows() const
{
    QVariantList rows;
    // The shared pointer is held to the end of the function, so the session stays alive while its
    // sources are read. Without a session or a catalog the list is empty.
    const auto session = m_session.lock();
    const auto sources = session ? session->photoSourceCatalog() : nullptr;
    if (!sources)
        return rows;
    for (sources::PhotoSource* source : sources->sourcesSupportingTrash()) {
        pq::destinations::RejectDestinationControlling& destination = source->rejectDestination();
        // The same subtitle is used for the visible text and the accessible name: a source titled
        // "A" with no destination is read out as "A, Not set yet".
        const QString subtitle = destination.isConfigured() ? destination.statusSummary() : QStringLiteral("Not set yet");
        rows.append(QVariantMap{{QStringLiteral("sourceId"), source->id()},
                                {QStringLiteral("title"), source->displayName()},
                                {QStringLiteral("symbol"), source->systemImage()},
                                {QStringLiteral("subtitle"), subtitle},
                                {QStringLiteral("accessibleName"), source->displayName() + QStringLiteral(", ") + subtitle}});
    }
    return rows;
}

bool SettingsLibrarySection::writeFavoriteToLibrary() const
{
    return m_settings.favoriteWritesToLibrary();
}

void SettingsLibrarySection::setWriteFavoriteToLibrary(bool write)
{
    // The settings announce the change.
    m_settings.setFavoriteWritesToLibrary(write);
}

QString SettingsLibrarySection::favoriteSubtitle() const
{
    return settings::favoriteSubtitle(writeFavoriteToLibrary());
}

sources::PhotoSource* SettingsLibrarySection::photoLibrary() const
{
    // The lock ends on return, so the pointer handed back neither owns the source nor keeps the
    // session alive; callers here use it at once and do not store it. Null means no session, no
    // catalog or no such source.
    const auto session = m_session.lock();
    const auto sources = session ? session->photoSourceCatalog() : nullptr;
    return sources ? sources->source(sources::photosSourceId) : nullptr;
}

bool SettingsLibrarySection::showsPhotoAccess() const
{
    // Not simply the opposite of libraryInUse(): with no library, both are false. An empty
    // callback also hides the row, as there would be nothing to open.
    const sources::PhotoSource* library = photoLibrary();
    if (!m_openPhotoAccess || !library)
        return false;
    const sources::PhotoAuthorizationState state = library->authorizationState();
    return state != sources::PhotoAuthorizationState::authorized && state != sources::PhotoAuthorizationState::limited;
}

bool SettingsLibrarySection::libraryInUse() const
{
    const sources::PhotoSource* library = photoLibrary();
    if (!library)
        return false;
    const sources::PhotoAuthorizationState state = library->authorizationState();
    // Limited access counts as in use, since part of the library can then be read.
    return state == sources::PhotoAuthorizationState::authorized || state == sources::PhotoAuthorizationState::limited;
}

QString SettingsLibrarySection::footer() const
{
    return settings::libraryFooter(libraryInUse());
}

QString SettingsLibrarySection::photoAccessSubtitle() const
{
    const sources::PhotoSource* library = photoLibrary();
    // Tells apart a library that was never asked for from one in another state. The last text is
    // also the answer when there is no library or access is granted, so it only has meaning while
    // showsPhotoAccess() is true.
    if (library && library->authorizationState() == sources::PhotoAuthorizationState::notDetermined)
        return QStringLiteral("Not allowed yet — allow access to browse it beside your folders");
    return QStringLiteral("Its folder cannot be read — see how to allow access");
}

void SettingsLibrarySection::openPhotoAccess()
{
    // Checked again at the call, because access may have been granted since the row was drawn; the
    // check also keeps an empty callback from being invoked, which would throw.
    if (showsPhotoAccess())
        m_openPhotoAccess();
}

void SettingsLibrarySection::refresh()
{
    // The library's access is read again every few seconds by the window;
    // the row follows it while the screen is open.
    disconnect(m_accessConnection);
    // The old connection is dropped first, otherwise each opening of the screen would add one more
    // and a single change would be announced several times. Without a library, nothing is
    // connected until the next refresh().
    if (sources::PhotoSource* library = photoLibrary())
        m_accessConnection = connect(library, &sources::PhotoSource::authorizationStateChanged, this,
                                     &SettingsLibrarySection::photoAccessChanged);
    Q_EMIT destinationRowsChanged();
    Q_EMIT writeFavoriteToLibraryChanged();
    Q_EMIT photoAccessChanged();
}

} // namespace pq::ui::settings
