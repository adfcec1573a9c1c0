#include "storage/dedup/cachedgroup.h"

#include <algorithm>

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

bool CachedGroup::operator==(const CachedGroup& other) const
{
    return textsEqual(groupKey, other.groupKey) && optionalTextsEqual(scopeHint, other.scopeHint)
           && startDate == other.startDate && endDate == other.endDate
           && textListsEqual(memberIds, other.memberIds) && stacks == other.stacks && updatedAt == other.updatedAt;
}

} // namespace pq::storage
