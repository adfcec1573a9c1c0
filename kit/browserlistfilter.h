// Which rows the group browser list shows: only duplicates, duplicates and
// photos not yet ranked, or everything. Kept in the defaults store by raw
// value (the case name) and read by the browser, the list and the review
// screen. A plain value, any thread.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace pq::kit {

// Stored by raw value; keep the order (the order of allCases).
enum class BrowserListFilter { duplicatesOnly, unranked, everything };

namespace BrowserListFilters {

inline constexpr std::array<BrowserListFilter, 3> allCases{
    BrowserListFilter::duplicatesOnly, BrowserListFilter::unranked, BrowserListFilter::everything};

} // namespace BrowserListFilters

inline constexpr std::string_view rawValue(BrowserListFilter filter)
{
    switch (filter) {
    case BrowserListFilter::duplicatesOnly:
        return "duplicatesOnly";
    case BrowserListFilter::unranked:
        return "unranked";
    case BrowserListFilter::everything:
        return "everything";
    }
    return {};
}

// Nothing unless the text is exactly one of the three raw values (letter case
// included).
inline constexpr std::optional<BrowserListFilter> browserListFilterFromRaw(std::string_view raw)
{
    for (BrowserListFilter filter : BrowserListFilters::allCases)
        if (rawValue(filter) == raw)
            return filter;
    return std::nullopt;
}

} // namespace pq::kit

// Hashes like its raw value, so a filter and its stored text hash alike.
template <>
struct std::hash<pq::kit::BrowserListFilter> {
    std::size_t operator()(pq::kit::BrowserListFilter filter) const noexcept
    {
        return std::hash<std::string_view>{}(pq::kit::rawValue(filter));
    }
};
