/*
 * Checks how two successive photo changes are folded into one. Both sides are built from plain URI
 * lists, the earlier with tag 1 and the later with tag 2, so that the creation date of a surviving
 * photo shows which side it came from. The table covers which URIs end up in which list, and the
 * other tests cover object identity, full reloads and empty changes.
 */
#include "sources/contracts/photosourcechange.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "support/assets.h"

namespace pq::sources {
namespace {

using test::photo;
using test::urisOf;

// The table rows fill this by position, so the order inserted, removed, updated must not change.
struct Lists {
    std::vector<std::string> inserted;
    std::vector<std::string> removed;
    std::vector<std::string> updated;
};

// Objects are told apart by a tag in their creation date.
PhotoSourceChange make(const Lists& lists, double tag)
{
    // The tag reaches the inserted and updated photos only, since removals are bare URIs.
    PhotoSourceChange c;
    for (const auto& uri : lists.inserted)
        c.inserted.push_back(photo(uri, tag));
    c.removedURIs = lists.removed;
    for (const auto& uri : lists.updated)
        c.updated.push_back(photo(uri, tag));
    return c;
}

std::vector<std::string> sorted(std::vector<std::string> v)
{
    // The argument is a copy, so the caller's list keeps its order. Only removals are compared
    // this way: their order does not matter to the test, while inserted and updated must match in
    // order.
    std::sort(v.begin(), v.end());
    return v;
}

TEST(PhotoSourceChange, Merge)
{
    struct Case {
        const char* what;
        Lists earlier;
        Lists later;
        Lists merged;
    };
    // Each row lists the earlier change, the later change and the expected result. When x is
    // removed and then inserted, the removal disappears and x is listed as both inserted and
    // updated. When one change both inserts and removes a URI, the removal wins: y in both lists
    // of the earlier change ends up only as removed.
    const Case cases[] = {
        {"disjoint changes add up; the later lists come first",
         {{"a"}, {"r1"}, {"u1"}}, {{"b"}, {"r2"}, {"u2"}}, {{"b", "a"}, {"r1", "r2"}, {"u2", "u1"}}},
        {"a later removal drops the earlier insert and update",
         {{"a", "b"}, {}, {"c"}}, {{}, {"a", "c"}, {}}, {{"b"}, {"a", "c"}, {}}},
        {"removed, then inserted again: the photo is back, not lost",
         {{}, {"x"}, {}}, {{"x"}, {}, {}}, {{"x"}, {}, {"x"}}},
        {"removed, then inserted and removed again in one change: gone",
         {{}, {"x"}, {}}, {{"x"}, {"x"}, {}}, {{}, {"x"}, {}}},
        {"removed and re-inserted in the earlier change stays removed-first",
         {{"y"}, {"y"}, {}}, {}, {{}, {"y"}, {}}},
        {"inserted twice: one entry", {{"a"}, {}, {}}, {{"a"}, {}, {}}, {{"a"}, {}, {}}},
        {"updated twice: one entry", {{}, {}, {"u"}}, {{}, {}, {"u"}}, {{}, {}, {"u"}}},
        {"repeats inside one change collapse", {{"a", "a"}, {"r", "r"}, {}}, {}, {{"a"}, {"r"}, {}}},
        {"an earlier removal stays while nothing brings it back",
         {{}, {"gone"}, {}}, {{"new"}, {}, {"other"}}, {{"new"}, {"gone"}, {"other"}}},
    };
    for (const Case& c : cases) {
        PhotoSourceChange merged = make(c.earlier, 1);
        merged.merge(make(c.later, 2));
        EXPECT_EQ(urisOf(merged.inserted), c.merged.inserted) << c.what;
        EXPECT_EQ(sorted(merged.removedURIs), sorted(c.merged.removed)) << c.what;
        EXPECT_EQ(urisOf(merged.updated), c.merged.updated) << c.what;
        // Merging ordinary changes must keep the detailed lists and not fall back to a full
        // reload.
        EXPECT_FALSE(merged.requiresFullReload) << c.what;
    }
}

TEST(PhotoSourceChange, TheLaterObjectWins)
{
    PhotoSourceChange merged = make({{"a"}, {}, {"u"}}, 1);
    merged.merge(make({{"a"}, {}, {"u"}}, 2));
    ASSERT_EQ(merged.inserted.size(), 1u);
    ASSERT_EQ(merged.updated.size(), 1u);
    EXPECT_EQ(merged.inserted[0]->creationDate(), kit::Date{2});
    EXPECT_EQ(merged.updated[0]->creationDate(), kit::Date{2});

    // A photo inserted again after its removal is listed by its new object.
    PhotoSourceChange again = make({{}, {"x"}, {"x"}}, 1);
    // The earlier change removed x and also updated it with tag 1. The insert with tag 2 has to
    // replace that stale update, and both lists then share one object.
    again.merge(make({{"x"}, {}, {}}, 2));
    ASSERT_EQ(again.updated.size(), 1u);
    EXPECT_EQ(again.updated[0]->creationDate(), kit::Date{2});
    EXPECT_EQ(again.updated[0].get(), again.inserted[0].get());
}

TEST(PhotoSourceChange, AFullReloadAbsorbsEverything)
{
    const Lists busy{{"a", "b"}, {"c"}, {"d"}};
    for (int side = 0; side < 2; ++side) {
        // Side 0 puts the full reload first and side 1 puts it last. In both orders the flag
        // survives and the lists are emptied.
        PhotoSourceChange merged = side == 0 ? PhotoSourceChange::fullReload() : make(busy, 1);
        merged.merge(side == 0 ? make(busy, 2) : PhotoSourceChange::fullReload());
        EXPECT_TRUE(merged.requiresFullReload);
        EXPECT_TRUE(merged.inserted.empty());
        EXPECT_TRUE(merged.removedURIs.empty());
        EXPECT_TRUE(merged.updated.empty());
    }
}

TEST(PhotoSourceChange, EmptyAndFullReloadValues)
{
    EXPECT_TRUE(PhotoSourceChange::empty().isEmpty());
    // A full reload must not count as empty, or a caller that skips empty changes would miss it.
    EXPECT_FALSE(PhotoSourceChange::fullReload().isEmpty());
    EXPECT_FALSE(make({{}, {"r"}, {}}, 1).isEmpty());

    PhotoSourceChange merged = PhotoSourceChange::empty();
    // Empty is the neutral value: merged with itself it stays empty, and merged with an insert of
    // a it gives just that insert.
    merged.merge(PhotoSourceChange::empty());
    EXPECT_TRUE(merged.isEmpty());
    merged.merge(make({{"a"}, {}, {}}, 1));
    EXPECT_EQ(urisOf(merged.inserted), std::vector<std::string>{"a"});
}

} // namespace
} // namespace pq::sources
