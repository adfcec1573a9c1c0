/*
 * Shows the removal counts as rows with names, in two steps: the counts are read at once, then the
 * names are looked up in a coroutine and the finished rows replace the old ones. prepare() must
 * run first, since it attaches the store that the counts come from; after that, each change of the
 * counts starts a new lookup by itself.
 */
#include "ui/settings/settingspeoplesection.h"

namespace pq::ui::settings {

SettingsPeopleSection::SettingsPeopleSection(std::function<pq::stats::DeletedPersonStatsStore*()> deletedPeople,
                                             stats::PersonNameLister personNames, QObject* parent)
    : QObject(parent)
    , m_deletedPeople(std::move(deletedPeople))
    , m_personNames(std::move(personNames))
{
}

SettingsPeopleSection::~SettingsPeopleSection() = default;

void SettingsPeopleSection::prepare()
{
    // A provider that returns null leaves m_people empty, so the next prepare() asks again; once
    // attached, the store is kept and its change callback is registered only once.
    if (!m_people && m_deletedPeople)
        attachPeople(m_deletedPeople());
    refreshRemovedPeople();
}

void SettingsPeopleSection::attachPeople(pq::stats::DeletedPersonStatsStore* store)
{
    if (!store)
        return;
    m_people = session::StatsService({.removedPeople = store});
    m_people->onRemovedPeopleChanged(this, [this] { refreshRemovedPeople(); });
}

bool SettingsPeopleSection::hasRemovedPeople() const
{
    return m_people && m_people->hasRemovedPeople();
}

QVariantList SettingsPeopleSection::removedPeople() const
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

QCoro::Task<> SettingsPeopleSection::refreshRemovedPeople()
{
    // Taken before the lookup starts, so that a later call makes this ticket stale.
    const platform::LatestRequest::Ticket latest = m_peopleLookups.next();
    std::vector<pq::stats::DeletedPersonStat> counted;
    if (m_people)
        counted = m_people->removedPeople();
    // The section shows at once; its names follow.
    Q_EMIT removedPeopleChanged();
    auto lookingUp = stats::lookUpMostRemovedPeople(std::move(counted), m_personNames);
    std::vector<stats::RemovedPersonRow> rows = co_await std::move(lookingUp);
    // A newer refresh has begun while this one waited; its rows will come, so these are dropped
    // without a signal.
    if (!latest)
        co_return;
    m_peopleRows = std::move(rows);
    Q_EMIT removedPeopleChanged();
}

} // namespace pq::ui::settings
