/*
 * Equality for cached stacks and the text comparisons it shares with cached groups.
 */
#include "storage/dedup/cachedstack.h"

#include <algorithm>

#include "kit/textkey.h"

namespace pq::storage {

bool textListsEqual(const std::vector<std::string>& a, const std::vector<std::string>& b)
{
    // Passing both ends makes lists of different length unequal instead of reading past the
    // shorter one.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const std::string& x, const std::string& y) { return kit::textsEqual(x, y); });
}

bool optionalTextsEqual(const std::optional<std::string>& a, const std::optional<std::string>& b)
{
    // With one side missing the result is false, with both missing true.
    if (!a || !b)
        return !a && !b;
    return kit::textsEqual(*a, *b);
}

bool CachedStack::operator==(const CachedStack& other) const
{
    return textListsEqual(memberIds, other.memberIds) && textListsEqual(recommendedIds, other.recommendedIds)
           && kind == other.kind && recoverableCount == other.recoverableCount;
}

} // namespace pq::storage
