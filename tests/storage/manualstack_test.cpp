/*
 * Checks that picked photos become the ordered member list of a manual stack, sorted by date and
 * then by uri, and that fewer than two photos give no stack.
 */
#include <gtest/gtest.h>

#include "kit/plainasset.h"
#include "storage/manualstack.h"

using namespace pq;

namespace {

kit::AssetRef asset(const std::string& uri, double seconds)
{
    kit::PlainAsset::Fields fields;
    fields.uri = uri;
    fields.creationDate = kit::Date{seconds};
    return kit::PlainAsset::make(std::move(fields));
}

std::vector<std::string> uris(const kit::AssetList& assets)
{
    std::vector<std::string> out;
    for (const auto& a : assets)
        out.push_back(a->uri());
    return out;
}

} // namespace

TEST(ManualStack, MembersAreOrderedByDateThenUri)
{
    EXPECT_FALSE(storage::manualStackMembers({}));
    EXPECT_FALSE(storage::manualStackMembers({asset("a", 1)}));
    // "a" and "b" share second 5, so their uris decide between them; "late" goes last by its date
    // although it was passed first.
    const auto members = storage::manualStackMembers({asset("late", 9), asset("b", 5), asset("a", 5)});
    ASSERT_TRUE(members);
    EXPECT_EQ(uris(*members), (std::vector<std::string>{"a", "b", "late"}));
    // Uris compare by code points: "é" (U+00E9) sorts after "z".
    const auto accented = storage::manualStackMembers({asset("z", 1), asset("\xC3\xA9", 1), asset("e", 1)});
    EXPECT_EQ(uris(*accented), (std::vector<std::string>{"e", "z", "\xC3\xA9"}));
}
