#include "storage/dedup/cachedgroup.h"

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

bool CachedGroup::operator==(const CachedGroup& other) const
{
    return textsEqual(groupKey, other.groupKey) && optionalTextsEqual(scopeHint, other.scopeHint)
           && startDate == other.startDate && endDate == other.endDate
           && textListsEqual(memberIds, other.memberIds) && stacks == other.stacks && updatedAt == other.updatedAt;
}

} // namespace pq::storage
