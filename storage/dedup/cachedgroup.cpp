#include "storage/dedup/cachedgroup.h"

#include <algorithm>
#include <unordered_set>

#include "session/groupscansnapshot.h"
#include "storage/json/textkey.h"

namespace pq::storage {

namespace {

bool optionalTextsEqual(const std::optional<std::string>& a, const std::optional<std::string>& b)
{
    if (!a || !b)
        return !a && !b;
    return textsEqual(*a, *b);
}

} // namespace

std::optional<CachedGroup> CachedGroup::fromSnapshot(const session::GroupScanSnapshot& snapshot,
                                                     std::optional<std::string> scopeHint,
                                                     const CloudIdentifierMap& cloudIdentifiers,
                                                     const platform::Clock& clock)
{
    using Kind = session::GroupScanPhase::Kind;
    const Kind phase = snapshot.phase.kind();
    if (phase != Kind::ready && phase != Kind::empty)
        return std::nullopt;

    CachedGroup group;
    group.groupKey = snapshot.id;
    group.scopeHint = std::move(scopeHint);
    group.startDate = snapshot.startDate;
    group.endDate = snapshot.endDate;
    group.memberIds = primaryIdentityKeys(snapshot.assets, cloudIdentifiers);
    if (snapshot.plan) {
        for (const auto& stack : snapshot.plan->allStacks()) {
            if (stack.members().size() < 2)
                continue;
            CachedStack cached;
            cached.memberIds = primaryIdentityKeys(stack.members(), cloudIdentifiers);
            cached.recommendedIds = primaryIdentityKeys(stack.recommended(), cloudIdentifiers);
            cached.kind = cachedStackKind(stack.kind());
            cached.recoverableCount = std::max<std::int64_t>(
                0, static_cast<std::int64_t>(stack.members().size()) - static_cast<std::int64_t>(stack.recommended().size()));
            group.stacks.push_back(std::move(cached));
        }
    }
    group.updatedAt = kit::Date{clock.wallSecondsSince1970()};
    return group;
}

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
        std::unordered_set<std::string> members;
        for (const auto& id : stack.memberIds)
            members.insert(composedText(id));
        for (const auto& id : stack.recommendedIds) {
            if (!members.count(composedText(id)))
                return false;
        }
    }
    return true;
}

bool CachedGroup::operator==(const CachedGroup& other) const
{
    return textsEqual(groupKey, other.groupKey) && optionalTextsEqual(scopeHint, other.scopeHint)
           && startDate == other.startDate && endDate == other.endDate
           && textListsEqual(memberIds, other.memberIds) && stacks == other.stacks && updatedAt == other.updatedAt;
}

} // namespace pq::storage
