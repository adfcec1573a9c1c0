// The "Most removed people" section of the settings screen: the people whose
// photos were removed most, from the removal counts, named from the photo
// library's people off the main thread. The counts are asked for at the
// first prepare(), once the application has made them.
//
// Threads: main thread only. The names are listed on a worker and answer on
// the main thread; a slower earlier lookup is dropped.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include "platform/core/latestrequest.h"
#include "session/statsservice.h"
#include "ui/stats/removedpeople.h"

namespace pq::stats {
class DeletedPersonStatsStore;
}

namespace pq::ui::settings {

class SettingsPeopleSection : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The settings screen's controller makes it.")

    // Whether the section shows (anyone counted at all) and its rows, as
    // maps of personLocalID, name, count and accessibleName.
    Q_PROPERTY(bool hasRemovedPeople READ hasRemovedPeople NOTIFY removedPeopleChanged FINAL)
    Q_PROPERTY(QVariantList removedPeople READ removedPeople NOTIFY removedPeopleChanged FINAL)

public:
    SettingsPeopleSection(std::function<pq::stats::DeletedPersonStatsStore*()> deletedPeople,
                          stats::PersonNameLister personNames, QObject* parent = nullptr);
    ~SettingsPeopleSection() override;

    bool hasRemovedPeople() const;
    QVariantList removedPeople() const;
    const std::vector<stats::RemovedPersonRow>& removedPeopleRows() const { return m_peopleRows; }

    // The screen opens: the counts, once made, and the rows over them.
    void prepare();

    // The people rows as they will be once the names are listed; for
    // callers that wait for them.
    QCoro::Task<> refreshRemovedPeople();

Q_SIGNALS:
    void removedPeopleChanged();

private:
    void attachPeople(pq::stats::DeletedPersonStatsStore* store);

    std::function<pq::stats::DeletedPersonStatsStore*()> m_deletedPeople;
    stats::PersonNameLister m_personNames;
    // The counts, through the session, once asked for.
    std::optional<session::StatsService> m_people;
    std::vector<stats::RemovedPersonRow> m_peopleRows;
    // People lookups: a slower earlier one is dropped.
    platform::LatestRequest m_peopleLookups;
};

} // namespace pq::ui::settings
