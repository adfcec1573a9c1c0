/*
 * Checks that each list filter converts to its raw string and back, and that near misses convert
 * to nothing.
 */
#include <string>

#include <gtest/gtest.h>

#include "kit/browserlistfilter.h"

using namespace pq::kit;

namespace {

TEST(BrowserListFilter, RawValuesRoundTripInDeclarationOrder)
{
    const std::pair<BrowserListFilter, std::string_view> cases[] = {
        {BrowserListFilter::duplicatesOnly, "duplicatesOnly"},
        {BrowserListFilter::unranked, "unranked"},
        {BrowserListFilter::everything, "everything"},
    };
    // A filter added without a row here fails on the count, before the loop indexes both lists
    // with the same i.
    ASSERT_EQ(BrowserListFilters::allCases.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(BrowserListFilters::allCases[i], cases[i].first);
        EXPECT_EQ(rawValue(cases[i].first), cases[i].second);
        EXPECT_EQ(browserListFilterFromRaw(cases[i].second), cases[i].first);
        // The hash follows the raw string, not the position in the enum.
        EXPECT_EQ(std::hash<BrowserListFilter>{}(cases[i].first), std::hash<std::string_view>{}(cases[i].second));
    }
}

TEST(BrowserListFilter, OnlyExactRawValuesConvert)
{
    // Nothing is trimmed or case-folded.
    for (std::string_view raw : {"", "Unranked", "EVERYTHING", "duplicatesonly", " unranked", "unranked ", "all"})
        EXPECT_EQ(browserListFilterFromRaw(raw), std::nullopt) << raw;
}

} // namespace
