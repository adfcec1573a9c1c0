#include "ui/settings/settingslibrarysection.h"

#include "platform/core/defaultsstore.h"
#include "session/pelloquintsession.h"
#include "sources/catalog/photosourcecatalog.h"
#include "sources/contracts/photosource.h"
#include "sources/contracts/rejectdestinationcontrolling.h"
#include "ui/settings/settingstexts.h"

namespace pq::ui::settings {

namespace {

QString libraryKey(const char* name)
{
    return QString::fromLatin1(name);
}

} // namespace

SettingsLibrarySection::SettingsLibrarySection(platform::DefaultsStore& defaults,
                                               const std::weak_ptr<session::PelloquintSession>& session, QObject* parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_session(session)
{
    defaults.observe(libraryKey(favoriteWriteKey), this, [this] { Q_EMIT writeFavoriteToLibraryChanged(); });
    // A destination's choice is stored under its source's keys, whoever
    // made it.
    connect(&defaults, &platform::DefaultsStore::valueChanged, this, [this](const QString& changed) {
        if (changed.startsWith(libraryKey(destinationKeyPrefix)))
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
    return m_defaults.optionalBoolean(libraryKey(favoriteWriteKey)).value_or(true);
}

void SettingsLibrarySection::setWriteFavoriteToLibrary(bool write)
{
    // The store announces the change.
    m_defaults.setBool(libraryKey(favoriteWriteKey), write);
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
