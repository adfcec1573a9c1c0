/*
 * Ranks removed-person counts and joins them to library names, giving rows ready to show. The
 * coroutine gathers the names on a worker, returns to the main thread and passes both to the
 * ranking function, which touches no shared state and also works with names already at hand.
 */
#include "ui/stats/removedpeople.h"

#include <algorithm>
#include <exception>

#include <qcoro/qcorofuture.h>

#include "platform/core/executors.h"
#include "platform/core/mainthread.h"

namespace pq::ui::stats {

std::vector<RemovedPersonRow> mostRemovedPeople(const std::vector<pq::stats::DeletedPersonStat>& stats,
                                                const PersonNames& names)
{
    std::vector<pq::stats::DeletedPersonStat> sorted = stats;
    // Stable, so entries equal in both count and time keep the order they came in.
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
        if (a.deletedCount != b.deletedCount)
            return a.deletedCount > b.deletedCount;
        return a.lastDeletedAt > b.lastDeletedAt;
    });
    // Cutting before the loop means names are looked up only for people who will be shown.
    if (sorted.size() > mostRemovedPeopleLimit)
        sorted.resize(mostRemovedPeopleLimit);

    std::vector<RemovedPersonRow> rows;
    rows.reserve(sorted.size());
    for (const pq::stats::DeletedPersonStat& stat : sorted) {
        RemovedPersonRow row;
        row.personLocalID = QString::fromStdString(stat.personLocalID);
        const auto named = names.find(stat.personLocalID);
        // trimmed() drops white space and line breaks at both ends.
        row.name = named == names.end() ? QString() : QString::fromStdString(named->second).trimmed();
        // Covers an id missing from the map as well as a name of nothing but spaces.
        if (row.name.isEmpty())
            row.name = QStringLiteral("Unnamed person");
        row.deletedCount = stat.deletedCount;
        row.accessibleName = row.name + QStringLiteral(", ") + QString::number(stat.deletedCount) + QStringLiteral(" deleted");
        rows.push_back(std::move(row));
    }
    return rows;
}

QCoro::Task<std::vector<RemovedPersonRow>> lookUpMostRemovedPeople(std::vector<pq::stats::DeletedPersonStat> stats,
                                                                   PersonNameLister lister)
{
    PersonNames names;
    if (lister && !stats.empty()) {
        auto listing = platform::runDetached(platform::TaskPriority::userInitiated, std::move(lister));
        try {
            // If the lister throws, the assignment never happens and the map stays empty.
            names = co_await listing;
        } catch (const std::exception&) {
            // Shown without names rather than not at all.
        }
        // Placed after the try block so that success and failure both get back to the main thread.
        co_await platform::resumeOnMainThread();
    }
    co_return mostRemovedPeople(stats, names);
}

} // namespace pq::ui::stats
