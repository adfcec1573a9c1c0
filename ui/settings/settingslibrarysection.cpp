#include "ui/settings/settingslibrarysection.h"

#include "destinations/sourcerejectdestinationstore.h"
#include "platform/core/defaultsstore.h"
#include "session/pelloquintsession.h"
#include "sources/catalog/photosourcecatalog.h"
#include "sources/contracts/photosource.h"
#include "sources/contracts/rejectdestinationcontrolling.h"
#include "ui/common/settings.h"
#include "ui/settings/settingstexts.h"

namespace pq::ui::settings {

SettingsLibrarySection::SettingsLibrarySection(platform::DefaultsStore& defaults, ui::Settings& settings,
                                               const std::weak_ptr<session::PelloquintSession>& session, QObject* parent)
    : QObject(parent)
    , m_settings(settings)
    , m_session(session)
{
    connect(&settings, &ui::Settings::favoriteWritesToLibraryChanged, this,
            &SettingsLibrarySection::writeFavoriteToLibraryChanged);
    // A destination's choice is stored under its source's keys, whoever
    // made it.
    connect(&defaults, &platform::DefaultsStore::valueChanged, this, [this](const QString& changed) {
        if (pq::destinations::SourceRejectDestinationStore::isDestinationKey(changed))
            Q_EMIT destinationRowsChanged();
    });
}

SettingsLibrarySection::~SettingsLibrarySection() = default;

QVariantList SettingsLibrarySection::destinationRows() const
{
    QVariantList rows;
    const auto session = m_session.lock();
    const auto sources = session ? session->photoSourceCatalog() : nullptr;
    if (!sources)
        return rows;
    for (sources::PhotoSource* source : sources->sourcesSupportingTrash()) {
        pq::destinations::RejectDestinationControlling& destination = source->rejectDestination();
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

void SettingsLibrarySection::refresh()
{
    Q_EMIT destinationRowsChanged();
    Q_EMIT writeFavoriteToLibraryChanged();
}

} // namespace pq::ui::settings
