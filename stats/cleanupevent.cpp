/*
 * Adds cleanup events together and keeps the list of ids that tells which commits a roll-up has
 * counted. Deciding whether two roll-ups may be summed relies on those lists being sorted and
 * unique, which insertSortedIds restores after each addition.
 */
#include "stats/cleanupevent.h"

#include <algorithm>
#include <iterator>

namespace pq::stats {

bool CleanupEvent::isRollup() const
{
    return std::string_view(eventId).starts_with(rollupIdPrefix);
}

CleanupEvent CleanupEvent::combined(const CleanupEvent& other) const
{
    CleanupEvent result = *this;
    if (other.committedAt < committedAt)
        result.committedAt = other.committedAt;
    result.count = saturatingAdd(count, other.count);
    result.bytes = saturatingAdd(bytes, other.bytes);
    result.unknownByteCount = saturatingAdd(unknownByteCount, other.unknownByteCount);
    addBuckets(result.byCaptureDay, other.byCaptureDay);
    addBuckets(result.byCountry, other.byCountry);
    addBuckets(result.byCity, other.byCity);
    insertSortedIds(result.foldedEventIds, other.foldedEventIds);
    return result;
}

std::string rollupEventId(std::string_view monthKey, CleanupDisposition disposition, CleanupSourceKind kind)
{
    std::string id(rollupIdPrefix);
    id += monthKey;
    id += ':';
    id += toString(disposition);
    id += ':';
    id += toString(kind);
    return id;
}

CleanupEvent foldIntoRollup(const CleanupEvent& rollup, const CleanupEvent& commitEvent)
{
    // combined joins only the folded ids, so the commit's own id is added separately below. The
    // caller must not pass a commit already listed: its totals would be added again while the list
    // stayed the same.
    CleanupEvent result = rollup.combined(commitEvent);
    insertSortedIds(result.foldedEventIds, {commitEvent.eventId});
    return result;
}

CleanupEvent mergeRollups(const CleanupEvent& first, const CleanupEvent& second)
{
    const auto& a = first.foldedEventIds;
    const auto& b = second.foldedEventIds;
    // Must come before the containment tests, since std::includes finds an empty list contained in
    // any other.
    if (a.empty() || b.empty())
        return first;
    if (std::includes(a.begin(), a.end(), b.begin(), b.end()))
        return first;
    if (std::includes(b.begin(), b.end(), a.begin(), a.end()))
        return second;
    std::vector<std::string> shared;
    std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(shared));
    // {A, B} and {C} are added up; for {A, B} and {B, C, D} a sum would count B twice, so the
    // second is kept.
    if (shared.empty())
        return first.combined(second);
    return b.size() > a.size() ? second : first;
}

void insertSortedIds(std::vector<std::string>& into, const std::vector<std::string>& ids)
{
    if (ids.empty())
        return;
    into.insert(into.end(), ids.begin(), ids.end());
    std::sort(into.begin(), into.end());
    into.erase(std::unique(into.begin(), into.end()), into.end());
}

} // namespace pq::stats
