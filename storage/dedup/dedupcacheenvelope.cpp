/*
 * Keeps the cached groups of one source together with their dates, and merges two such caches.
 * Changes go through upsert() and removeGroups(), which move the envelope's updatedAt; merged()
 * relies on that date and on the groups' own to choose between two copies of a group. Keys are
 * matched in composed form throughout.
 */
#include "storage/dedup/dedupcacheenvelope.h"

#include <algorithm>
#include <unordered_map>

#include "kit/textkey.h"

namespace pq::storage {

namespace {

kit::Date presentInstant(const platform::Clock& clock)
{
    return kit::Date{clock.wallSecondsSince1970()};
}

} // namespace

DedupCacheEnvelope DedupCacheEnvelope::make(std::string sourceId, const platform::Clock& clock)
{
    DedupCacheEnvelope envelope;
    envelope.sourceId = std::move(sourceId);
    envelope.createdAt = presentInstant(clock);
    envelope.updatedAt = envelope.createdAt;
    return envelope;
}

bool DedupCacheEnvelope::isCurrent() const
{
    // One differing version is enough to make the whole cache stale.
    return schemaVersion == currentSchemaVersion && kitPeg == currentKitPeg
           && analysisVersion == currentAnalysisVersion;
}

bool DedupCacheEnvelope::isUsable(std::string_view source) const
{
    return isCurrent() && kit::textsEqual(sourceId, source);
}

std::size_t DedupCacheEnvelope::dropUnsoundGroups()
{
    const auto before = groups.size();
    std::erase_if(groups, [](const CachedGroup& group) { return !group.isSound(); });
    return before - groups.size();
}

// The pointer leads into `groups` and must not be kept across a change to them.
const CachedGroup* DedupCacheEnvelope::group(std::string_view groupKey) const
{
    for (const auto& group : groups) {
        if (kit::textsEqual(group.groupKey, groupKey))
            return &group;
    }
    return nullptr;
}

void DedupCacheEnvelope::upsert(CachedGroup group, const platform::Clock& clock)
{
    const kit::Date now = presentInstant(clock);
    // A date the caller set is kept, while the envelope's own date moves to the present in either
    // case.
    if (!group.updatedAt)
        group.updatedAt = now;
    const auto it = std::find_if(groups.begin(), groups.end(),
                                 [&](const CachedGroup& g) { return kit::textsEqual(g.groupKey, group.groupKey); });
    if (it != groups.end())
        *it = std::move(group);
    else
        groups.push_back(std::move(group));
    updatedAt = now;
}

void DedupCacheEnvelope::removeGroups(const std::unordered_set<std::string>& identityKeys, const platform::Clock& clock)
{
    if (identityKeys.empty())
        return;
    std::unordered_set<std::string> keys;
    keys.reserve(identityKeys.size());
    // Composed once here, so that each id below needs a single lookup.
    for (const auto& key : identityKeys)
        keys.insert(kit::composedText(key));
    const auto holdsAny = [&](const std::vector<std::string>& ids) {
        return std::any_of(ids.begin(), ids.end(), [&](const std::string& id) { return keys.contains(kit::composedText(id)); });
    };
    // Stacks are searched as well because isSound() does not require their members to be in the
    // group's memberIds.
    const auto removed = std::remove_if(groups.begin(), groups.end(), [&](const CachedGroup& group) {
        return holdsAny(group.memberIds)
               || std::any_of(group.stacks.begin(), group.stacks.end(),
                              [&](const CachedStack& stack) { return holdsAny(stack.memberIds); });
    });
    // With no match the date stays as it was, so a removal without effect does not make this cache
    // look newer.
    if (removed == groups.end())
        return;
    groups.erase(removed, groups.end());
    updatedAt = presentInstant(clock);
}

DedupCacheEnvelope DedupCacheEnvelope::merged(const DedupCacheEnvelope& first, const DedupCacheEnvelope& second)
{
    if (!kit::textsEqual(first.sourceId, second.sourceId))
        return first;

    struct Entry {
        // Points into the envelopes being merged; groups are copied only once the winners are
        // known.
        const CachedGroup* group;
        kit::Date stamp;
    };
    std::unordered_map<std::string, Entry> byKey;
    byKey.reserve(first.groups.size() + second.groups.size());
    const auto apply = [&](const DedupCacheEnvelope& envelope) {
        for (const auto& group : envelope.groups) {
            const kit::Date stamp = group.updatedAt.value_or(envelope.updatedAt);
            const auto [it, inserted] = byKey.try_emplace(kit::composedText(group.groupKey), Entry{&group, stamp});
            // The later stamp wins and a tie goes to the envelope applied last. Stamps 9 then 7
            // keep the first, 7 and 7 take the second.
            if (!inserted && stamp >= it->second.stamp)
                it->second = Entry{&group, stamp};
        }
    };
    // The older envelope goes first, so the newer one wins ties; with equal dates `second` does.
    if (first.updatedAt <= second.updatedAt) {
        apply(first);
        apply(second);
    } else {
        apply(second);
        apply(first);
    }

    std::vector<std::pair<const std::string*, const CachedGroup*>> sorted;
    sorted.reserve(byKey.size());
    // The map has no defined order, and operator== compares groups in order, so they are sorted by
    // key to give the same result each time.
    for (const auto& [key, entry] : byKey)
        sorted.emplace_back(&key, entry.group);
    // The keys are composed: byte order is the order of their code points.
    std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return *a.first < *b.first; });

    DedupCacheEnvelope result;
    result.sourceId = first.sourceId;
    // The fingerprint of `second` is preferred whenever it has one, whichever envelope is newer.
    result.libraryFingerprint = second.libraryFingerprint ? second.libraryFingerprint : first.libraryFingerprint;
    result.createdAt = std::min(first.createdAt, second.createdAt);
    result.updatedAt = std::max(first.updatedAt, second.updatedAt);
    result.groups.reserve(sorted.size());
    for (const auto& [key, group] : sorted)
        result.groups.push_back(*group);
    return result;
}

bool DedupCacheEnvelope::operator==(const DedupCacheEnvelope& other) const
{
    return schemaVersion == other.schemaVersion && kit::textsEqual(sourceId, other.sourceId)
           && optionalTextsEqual(libraryFingerprint, other.libraryFingerprint) && kit::textsEqual(kitPeg, other.kitPeg)
           && analysisVersion == other.analysisVersion && createdAt == other.createdAt
           && updatedAt == other.updatedAt && groups == other.groups;
}

} // namespace pq::storage
