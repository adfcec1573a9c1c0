// The rows of "Most removed people": the people whose photos were removed
// most often, with their names looked up in the photo library when they are
// shown (the removed-person counts keep ids only). Largest count first;
// between equal counts the most recently removed first; otherwise the
// store's order. At most 8 rows.
//
// Threads: mostRemovedPeople() anywhere; lookUpMostRemovedPeople() starts
// and ends on the main thread and lists the names on a worker thread.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <QString>
#include <qcoro/qcorotask.h>

#include "stats/deletedpersonstat.h"

namespace pq::ui::stats {

inline constexpr std::size_t mostRemovedPeopleLimit = 8;

struct RemovedPersonRow {
    QString personLocalID;
    // The library's name, trimmed; "Unnamed person" without one.
    QString name;
    std::int64_t deletedCount = 0;
    // "<name>, <count> deleted".
    QString accessibleName;

    bool operator==(const RemovedPersonRow&) const = default;
};

// The library's people names by person id (platform/photolibrary's
// personNames over the library in use).
using PersonNames = std::map<std::string, std::string>;
using PersonNameLister = std::function<PersonNames()>;

std::vector<RemovedPersonRow> mostRemovedPeople(const std::vector<pq::stats::DeletedPersonStat>& stats,
                                                const PersonNames& names);

// Lists the names off the main thread (none when the lister is empty or
// throws: every row is then unnamed) and builds the rows on the main thread.
QCoro::Task<std::vector<RemovedPersonRow>> lookUpMostRemovedPeople(std::vector<pq::stats::DeletedPersonStat> stats,
                                                                   PersonNameLister lister);

} // namespace pq::ui::stats
