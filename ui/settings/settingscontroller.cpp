#include "ui/settings/settingscontroller.h"

#include <exception>

#include <QTimer>

#include <qcoro/qcorofuture.h>

#include "platform/core/defaultsstore.h"
#include "platform/core/notificationcenter.h"
#include "session/pelloquintsession.h"
#include "sources/catalog/photosourcecatalog.h"
#include "sources/contracts/photosource.h"
#include "sources/contracts/rejectdestinationcontrolling.h"
#include "stats/store/deletedpersonstatsstore.h"
#include "storage/librarysqlitestore.h"
#include "ui/browser/groupbypreferences.h"
#include "ui/common/firstrunhelp.h"
#include "ui/settings/settingstexts.h"

namespace pq::ui::settings {

using kit::BrowserRegroupAxis;
using session::ScanPowerPreference;
using ui::browser::GroupByPreferences;

namespace {

QString key(const char* name)
{
    return QString::fromLatin1(name);
}

} // namespace

SettingsController::SettingsController(Services services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
{
    Q_ASSERT(m_services.defaults && m_services.centre);
    platform::DefaultsStore& store = defaults();
    store.observe(key(favoriteWriteKey), this, [this] { Q_EMIT writeFavoriteToLibraryChanged(); });
    store.observe(key(GroupByPreferences::defaultAxisKey), this, [this] { Q_EMIT defaultGroupByChanged(); });
    store.observe(key(GroupByPreferences::rememberAcrossLaunchesKey), this, [this] { Q_EMIT rememberGroupByChanged(); });
    // A destination's choice is stored under its source's keys, whoever
    // made it.
    connect(&store, &platform::DefaultsStore::valueChanged, this, [this](const QString& changed) {
        if (changed.startsWith(key(destinationKeyPrefix)))
            Q_EMIT destinationRowsChanged();
    });
}

SettingsController::~SettingsController() = default;

platform::DefaultsStore& SettingsController::defaults() const
{
    return *m_services.defaults;
}

void SettingsController::prepare()
{
    setDestSetup(std::nullopt);
    attachSession(m_services.session ? m_services.session() : nullptr);
    if (!m_people && m_services.deletedPeople)
        attachPeople(m_services.deletedPeople());
    Q_EMIT destinationRowsChanged();
    Q_EMIT writeFavoriteToLibraryChanged();
    Q_EMIT defaultGroupByChanged();
    Q_EMIT rememberGroupByChanged();
    Q_EMIT savedChoicesChanged();
    Q_EMIT powerModeChanged();
    refreshRemovedPeople();
}

void SettingsController::attachSession(std::shared_ptr<session::PelloquintSession> session)
{
    disconnect(m_sessionConnection);
    m_session = session;
    if (session) {
        m_sessionConnection = connect(&session->scan(), &session::ScanFront::scanPowerPreferenceChanged, this,
                                      &SettingsController::powerModeChanged);
    }
}

void SettingsController::attachPeople(pq::stats::DeletedPersonStatsStore* store)
{
    m_people = store;
    if (store) {
        connect(store, &pq::stats::DeletedPersonStatsStore::statsChanged, this,
                [this] { refreshRemovedPeople(); });
    }
}

std::shared_ptr<sources::PhotoSourceCatalog> SettingsController::catalog() const
{
    const auto session = m_session.lock();
    return session ? session->photoSourceCatalog() : nullptr;
}

// ---- Library

QVariantList SettingsController::destinationRows() const
{
    QVariantList rows;
    const auto sources = catalog();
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

bool SettingsController::writeFavoriteToLibrary() const
{
    return defaults().optionalBoolean(key(favoriteWriteKey)).value_or(true);
}

void SettingsController::setWriteFavoriteToLibrary(bool write)
{
    // The store announces the change.
    defaults().setBool(key(favoriteWriteKey), write);
}

QString SettingsController::favoriteSubtitle() const
{
    return settings::favoriteSubtitle(writeFavoriteToLibrary());
}

// ---- Browsing

QVariantList SettingsController::groupByOptions() const
{
    QVariantList options;
    for (BrowserRegroupAxis axis : kit::BrowserRegroupAxes::selectableAxes) {
        const std::string_view raw = kit::rawValue(axis);
        options.append(QVariantMap{{QStringLiteral("raw"), QString::fromLatin1(raw.data(), qsizetype(raw.size()))},
                                   {QStringLiteral("title"), axisTitle(axis)},
                                   {QStringLiteral("symbol"), axisSymbol(axis)}});
    }
    return options;
}

BrowserRegroupAxis SettingsController::currentDefaultAxis() const
{
    if (m_services.groupBy)
        return m_services.groupBy->defaultAxis();
    return defaultAxisFromStored(defaults().string(key(GroupByPreferences::defaultAxisKey)));
}

QString SettingsController::defaultGroupBy() const
{
    const std::string_view raw = kit::rawValue(currentDefaultAxis());
    return QString::fromLatin1(raw.data(), qsizetype(raw.size()));
}

void SettingsController::setDefaultGroupBy(const QString& raw)
{
    const std::optional<BrowserRegroupAxis> axis = GroupByPreferences::axisFromRaw(raw.toStdString());
    if (!axis || !m_services.groupBy)
        return;
    m_services.groupBy->setDefaultAxis(*axis);
    Q_EMIT defaultGroupByChanged();
}

int SettingsController::defaultGroupByIndex() const
{
    const BrowserRegroupAxis axis = currentDefaultAxis();
    const auto& axes = kit::BrowserRegroupAxes::selectableAxes;
    for (std::size_t i = 0; i < axes.size(); ++i) {
        if (axes[i] == axis)
            return int(i);
    }
    // City is offered by no picker, but may be stored by hand: none is chosen.
    return -1;
}

QString SettingsController::defaultGroupByTitle() const
{
    return axisTitle(currentDefaultAxis());
}

void SettingsController::chooseDefaultGroupByIndex(int index)
{
    const auto& axes = kit::BrowserRegroupAxes::selectableAxes;
    if (index < 0 || std::size_t(index) >= axes.size())
        return;
    const std::string_view raw = kit::rawValue(axes[std::size_t(index)]);
    setDefaultGroupBy(QString::fromLatin1(raw.data(), qsizetype(raw.size())));
}

bool SettingsController::rememberGroupBy() const
{
    if (m_services.groupBy)
        return m_services.groupBy->rememberAcrossLaunches();
    return defaults().boolean(key(GroupByPreferences::rememberAcrossLaunchesKey));
}

void SettingsController::setRememberGroupBy(bool remember)
{
    if (!m_services.groupBy)
        return;
    m_services.groupBy->setRememberAcrossLaunches(remember);
    Q_EMIT rememberGroupByChanged();
}

QString SettingsController::rememberSubtitle() const
{
    return settings::rememberSubtitle(rememberGroupBy());
}

int SettingsController::savedChoiceCount() const
{
    return m_services.groupBy ? int(m_services.groupBy->stickyAxisByPath().size()) : 0;
}

QString SettingsController::savedChoicesText() const
{
    return settings::savedChoicesText(savedChoiceCount());
}

void SettingsController::clearGroupByChoices()
{
    if (m_services.groupBy)
        m_services.groupBy->clearStickyAxes();
    Q_EMIT savedChoicesChanged();
}

// ---- Scanning

QVariantList SettingsController::powerOptions() const
{
    QVariantList options;
    for (ScanPowerPreference preference : session::allScanPowerPreferences) {
        options.append(QVariantMap{{QStringLiteral("raw"), session::rawValue(preference)},
                                   {QStringLiteral("title"), settings::powerTitle(preference)}});
    }
    return options;
}

namespace {

ScanPowerPreference currentPreference(const std::weak_ptr<session::PelloquintSession>& weak)
{
    const auto session = weak.lock();
    return session ? session->scan().scanPowerPreference() : ScanPowerPreference::conserveBattery;
}

} // namespace

QString SettingsController::powerMode() const
{
    return session::rawValue(currentPreference(m_session));
}

void SettingsController::setPowerMode(const QString& raw)
{
    for (ScanPowerPreference preference : session::allScanPowerPreferences) {
        if (session::rawValue(preference) != raw)
            continue;
        // The session ignores its present value and announces a change.
        if (const auto session = m_session.lock())
            session->scan().setScanPowerPreference(preference);
        return;
    }
}

int SettingsController::powerModeIndex() const
{
    const ScanPowerPreference current = currentPreference(m_session);
    const auto& all = session::allScanPowerPreferences;
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (all[i] == current)
            return int(i);
    }
    return 0;
}

void SettingsController::choosePowerModeIndex(int index)
{
    const auto& all = session::allScanPowerPreferences;
    if (index < 0 || std::size_t(index) >= all.size())
        return;
    setPowerMode(session::rawValue(all[std::size_t(index)]));
}

QString SettingsController::powerTitle() const
{
    return settings::powerTitle(currentPreference(m_session));
}

QString SettingsController::powerSymbol() const
{
    return settings::powerSymbol(currentPreference(m_session));
}

QString SettingsController::powerDetail() const
{
    return session::settingsDetail(currentPreference(m_session));
}

// ---- Help and storage

void SettingsController::resetHelpTips()
{
    ui::resetFirstRunHelp(defaults(), *m_services.centre);
}

QCoro::Task<> SettingsController::clearAnalysisCacheTask()
{
    // Held until the statement ends, so that its store stays.
    const std::shared_ptr<session::PelloquintSession> session = m_session.lock();
    storage::LibrarySQLiteStore* store = session ? session->catalogStore() : nullptr;
    if (!store)
        co_return;
    QFuture<void> done = store->exec("DELETE FROM image_info;");
    try {
        co_await done;
        done.waitForFinished();
    } catch (const std::exception&) {
        // Nothing to tell: the records simply stay.
    }
}

// ---- Most removed people

bool SettingsController::hasRemovedPeople() const
{
    return m_people && !m_people->stats().empty();
}

QVariantList SettingsController::removedPeople() const
{
    QVariantList rows;
    for (const stats::RemovedPersonRow& row : m_peopleRows) {
        rows.append(QVariantMap{{QStringLiteral("personLocalID"), row.personLocalID},
                                {QStringLiteral("name"), row.name},
                                {QStringLiteral("count"), QString::number(row.deletedCount)},
                                {QStringLiteral("accessibleName"), row.accessibleName}});
    }
    return rows;
}

QCoro::Task<> SettingsController::refreshRemovedPeople()
{
    const int generation = ++m_peopleGeneration;
    std::vector<pq::stats::DeletedPersonStat> counted;
    if (m_people)
        counted = m_people->stats();
    // The section shows at once; its names follow.
    Q_EMIT removedPeopleChanged();
    const QPointer<SettingsController> self(this);
    std::vector<stats::RemovedPersonRow> rows =
        co_await stats::lookUpMostRemovedPeople(std::move(counted), m_services.personNames);
    if (!self || self->m_peopleGeneration != generation)
        co_return;
    self->m_peopleRows = std::move(rows);
    Q_EMIT self->removedPeopleChanged();
}

// ---- The destination setup sheet

void SettingsController::openDestinationSetup(const QString& sourceId)
{
    setDestSetup(pq::destinations::RejectDestinationRequest{sourceId});
}

void SettingsController::destinationSetupSaved()
{
    Q_EMIT destinationRowsChanged();
    setDestSetup(std::nullopt);
}

void SettingsController::destinationSetupCancelled()
{
    setDestSetup(std::nullopt);
}

void SettingsController::setDestSetup(std::optional<pq::destinations::RejectDestinationRequest> request)
{
    if (m_destSetup == request)
        return;
    m_destSetup = std::move(request);
    // The sheet's answer may come from inside its controller, and the view
    // over it goes once the event loop is back: the controller goes a turn
    // after that, so the view never sees it vanish.
    if (m_destinationSetup) {
        ui::destinations::RejectDestinationSetupController* old = m_destinationSetup;
        old->disconnect(this);
        QTimer::singleShot(0, old, [old] { old->deleteLater(); });
        m_destinationSetup = nullptr;
    }
    const auto sources = catalog();
    sources::PhotoSource* source = m_destSetup && sources ? sources->source(m_destSetup->id) : nullptr;
    if (source && m_services.folderChooser) {
        m_destinationSetup =
            new ui::destinations::RejectDestinationSetupController(source->rejectDestination(), *m_services.folderChooser, {}, this);
        connect(m_destinationSetup, &ui::destinations::RejectDestinationSetupController::saved, this,
                &SettingsController::destinationSetupSaved);
        connect(m_destinationSetup, &ui::destinations::RejectDestinationSetupController::cancelled, this,
                &SettingsController::destinationSetupCancelled);
    }
    Q_EMIT destSetupChanged();
}

} // namespace pq::ui::settings
