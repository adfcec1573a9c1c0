/*
 * Starts new statistics histories and merges two copies into one envelope. The merge first settles
 * which history and share choice win, because the reset stamp found there decides which events
 * survive. It then gathers the events by id, removes commits that a roll-up already counts and
 * sorts the rest. The pending ids come last, as they depend on which events were dropped.
 */
#include "stats/cleanupstatsenvelope.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include <QUuid>

namespace pq::stats {

std::string newCleanupUuid()
{
    // QUuid writes its hexadecimal digits in lower case. Ids are compared as plain text, so each
    // has to keep one spelling.
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString();
}

CleanupStatsEnvelope CleanupStatsEnvelope::fresh(kit::Date now)
{
    CleanupStatsEnvelope envelope;
    envelope.contributorId = newCleanupUuid();
    envelope.createdAt = now;
    envelope.updatedAt = now;
    envelope.shareOptInUpdatedAt = now;
    return envelope;
}

CleanupStatsEnvelope CleanupStatsEnvelope::afterReset(kit::Date now)
{
    CleanupStatsEnvelope envelope = fresh(now);
    envelope.resetAt = now;
    return envelope;
}

void sortEventsByDate(std::vector<CleanupEvent>& events)
{
    std::stable_sort(events.begin(), events.end(),
                     [](const CleanupEvent& a, const CleanupEvent& b) { return a.committedAt < b.committedAt; });
}

CleanupStatsEnvelope mergeStatsEnvelopes(const CleanupStatsEnvelope& first, const CleanupStatsEnvelope& second)
{
    CleanupStatsEnvelope result;
    result.schemaVersion = CleanupStatsEnvelope::currentSchemaVersion;

    // A reset history outranks any history it replaced, however old.
    const CleanupStatsEnvelope* history = &first;
    // An empty optional compares less than any date, so a copy that was reset beats one that never
    // was. Creation dates count only when the stamps are equal or both absent. The std::max of the
    // stamps below relies on the same ordering.
    if (first.resetAt != second.resetAt)
        history = second.resetAt > first.resetAt ? &second : &first;
    else if (second.createdAt < first.createdAt)
        history = &second;
    result.contributorId = history->contributorId;
    result.createdAt = history->createdAt;
    result.resetAt = std::max(first.resetAt, second.resetAt);

    result.updatedAt = std::max(first.updatedAt, second.updatedAt);
    const CleanupStatsEnvelope& choice = first.shareOptInUpdatedAt >= second.shareOptInUpdatedAt ? first : second;
    result.shareOptIn = choice.shareOptIn;
    result.shareOptInUpdatedAt = choice.shareOptInUpdatedAt;

    std::vector<CleanupEvent> events;
    events.reserve(first.events.size() + second.events.size());
    std::unordered_map<std::string, size_t> indexById;
    std::unordered_set<std::string> droppedForReset;
    for (const auto* envelope : {&first, &second}) {
        for (const CleanupEvent& event : envelope->events) {
            // Dropped before anything is merged with it: a roll-up from before
            // the reset must not take a later roll-up of its month with it.
            if (result.resetAt && event.committedAt < *result.resetAt) {
                // The test is strict, so an event dated exactly at the reset is kept.
                droppedForReset.insert(event.eventId);
                continue;
            }
            // The index offered is the place the event takes if its id is new; for a known id the
            // stored index stays. The indexes hold because this loop only appends or replaces in
            // place. After the erasing below, only the keys of indexById are still used.
            const auto [it, inserted] = indexById.try_emplace(event.eventId, events.size());
            if (inserted)
                events.push_back(event);
            else if (event.isRollup() && events[it->second].isRollup())
                events[it->second] = mergeRollups(events[it->second], event);
        }
    }

    // Gathered in a pass of its own, since a roll-up may stand after the commits it holds. If one
    // copy has commit A and the other a roll-up listing A, only the roll-up remains.
    std::unordered_set<std::string> folded;
    for (const CleanupEvent& event : events)
        if (event.isRollup())
            folded.insert(event.foldedEventIds.begin(), event.foldedEventIds.end());
    std::erase_if(events, [&](const CleanupEvent& event) {
        return !event.isRollup() && folded.contains(event.eventId);
    });
    sortEventsByDate(events);
    result.events = std::move(events);

    std::vector<std::string> pending = first.pendingShareEventIds;
    pending.insert(pending.end(), second.pendingShareEventIds.begin(), second.pendingShareEventIds.end());
    // A roll-up id may name both a dropped and a kept roll-up of one month.
    std::erase_if(pending,
                  [&](const std::string& id) { return droppedForReset.contains(id) && !indexById.contains(id); });
    // std::unique removes only neighbouring duplicates, so the sort has to come first.
    std::sort(pending.begin(), pending.end());
    pending.erase(std::unique(pending.begin(), pending.end()), pending.end());
    result.pendingShareEventIds = std::move(pending);
    return result;
}

} // namespace pq::stats
