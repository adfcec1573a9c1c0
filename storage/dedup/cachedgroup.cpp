/*
 * Judges whether a cached group can be used and compares two groups. Both match texts through the
 * kit's helpers, so differently composed spellings count as the same.
 */
#include "storage/dedup/cachedgroup.h"

#include <algorithm>
#include <unordered_set>

#include "kit/textkey.h"

namespace pq::storage {

bool CachedGroup::isSound() const
{
    const auto plausible = [](const std::vector<std::string>& keys) {
        return std::all_of(keys.begin(), keys.end(), [](const std::string& key) { return isPlausibleIdentityKey(key); });
    };
    if (!plausible(memberIds))
        return false;
    for (const auto& stack : stacks) {
        if (stack.recoverableCount < 0 || !plausible(stack.memberIds) || !plausible(stack.recommendedIds))
            return false;
        // Both sides are composed before the lookup, because the set compares bytes: an "é" stored
        // as one code point would otherwise miss one stored as "e" with an accent. A stack without
        // recommendations passes.
        std::unordered_set<std::string> members;
        for (const auto& id : stack.memberIds)
            members.insert(kit::composedText(id));
        for (const auto& id : stack.recommendedIds) {
            if (!members.count(kit::composedText(id)))
                return false;
        }
    }
    return true;
}

bool CachedGroup::operator==(const CachedGroup& other) const
{
    return kit::textsEqual(groupKey, other.groupKey) && optionalTextsEqual(scopeHint, other.scopeHint)
           && startDate == other.startDate && endDate == other.endDate
           && textListsEqual(memberIds, other.memberIds) && stacks == other.stacks && updatedAt == other.updatedAt;
}

} // namespace pq::storage
