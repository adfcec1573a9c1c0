/*
 * Checks that a navigation target, which holds either a group or a stack, can be compared and
 * hashed by its full contents. Two helpers build a group and a stack with the same id and photos,
 * so that only the kind separates them. The tests then change one field at a time on a fresh copy
 * and expect a different target. They share no state and can run in any order.
 */
#include <unordered_set>

#include <gtest/gtest.h>

#include "ui/list/browsernavtarget.h"

using namespace pq::ui::list;
using pq::kit::BrowserRegroupAxis;

namespace {

BrowserNavTarget::Group group()
{
    return {"g1", "March", {"a", "b", "c"}, BrowserRegroupAxis::day, true};
}

BrowserNavTarget::Stack stack()
{
    return {"g1", {"a", "b", "c"}, false};
}

// Takes the target type, so a plain Group or Stack passed in is converted first and hashed as a
// target.
std::size_t hashOf(const BrowserNavTarget& target)
{
    return std::hash<BrowserNavTarget>{}(target);
}

} // namespace

TEST(BrowserNavTarget, AGroupAndAStackOfOneRowAreDifferentTargets)
{
    const BrowserNavTarget g = group();
    const BrowserNavTarget s = stack();
    EXPECT_EQ(g.identity(), "group:g1");
    EXPECT_EQ(s.identity(), "stack:g1");
    EXPECT_NE(g, s);
    EXPECT_TRUE(g.isGroup());
    EXPECT_TRUE(s.isStack());
    EXPECT_EQ(g.stack(), nullptr);
    // Stops the test on null, since the next line reads through the pointer.
    ASSERT_NE(s.stack(), nullptr);
    EXPECT_EQ(s.stack()->memberURIs, (std::vector<std::string>{"a", "b", "c"}));
}

TEST(BrowserNavTarget, EveryFieldTakesPartInEquality)
{
    struct Case {
        const char* name;
        BrowserNavTarget other;
    };
    // Each case starts from a new group and changes one field, so a failure points to the field
    // that equality leaves out. The name in the case is printed for that.
    auto changedGroup = [](auto change) {
        BrowserNavTarget::Group g = group();
        change(g);
        return BrowserNavTarget(g);
    };
    auto changedStack = [](auto change) {
        BrowserNavTarget::Stack s = stack();
        change(s);
        return BrowserNavTarget(s);
    };
    const std::vector<Case> groupCases{
        {"id", changedGroup([](auto& g) { g.id = "g2"; })},
        {"title", changedGroup([](auto& g) { g.title = "April"; })},
        {"uri order", changedGroup([](auto& g) { g.memberURIs = {"b", "a", "c"}; })},
        {"one uri fewer", changedGroup([](auto& g) { g.memberURIs.pop_back(); })},
        {"no axis against day", changedGroup([](auto& g) { g.childAxis.reset(); })},
        {"cascade", changedGroup([](auto& g) { g.childAllowsCascade = false; })},
    };
    for (const Case& c : groupCases)
        EXPECT_NE(BrowserNavTarget(group()), c.other) << c.name;

    const std::vector<Case> stackCases{
        {"id", changedStack([](auto& s) { s.id = "g2"; })},
        {"uri order", changedStack([](auto& s) { s.memberURIs = {"c", "b", "a"}; })},
        {"manual", changedStack([](auto& s) { s.manual = true; })},
    };
    for (const Case& c : stackCases)
        EXPECT_NE(BrowserNavTarget(stack()), c.other) << c.name;
}

TEST(BrowserNavTarget, NoChildAxisDiffersFromTheKitDefault)
{
    BrowserNavTarget::Group none = group();
    // No axis is an empty optional, while kitDefault is a value in it; treating the two alike
    // would merge two different targets.
    none.childAxis.reset();
    BrowserNavTarget::Group kitDefault = group();
    kitDefault.childAxis = BrowserRegroupAxis::kitDefault;
    EXPECT_NE(BrowserNavTarget(none), BrowserNavTarget(kitDefault));
    EXPECT_NE(hashOf(none), hashOf(kitDefault));
}

TEST(BrowserNavTarget, EqualTargetsHashEquallyAndTheFieldsSpreadTheHash)
{
    // Each call builds a new object, so equal hashes show that the contents count and not the
    // address.
    EXPECT_EQ(hashOf(group()), hashOf(group()));
    EXPECT_EQ(hashOf(stack()), hashOf(stack()));

    // Targets that differ in one field each land on different hashes.
    std::unordered_set<std::size_t> hashes;
    std::vector<BrowserNavTarget> targets{group(), stack()};
    for (BrowserRegroupAxis axis : pq::kit::BrowserRegroupAxes::allCases) {
        // group() already has this axis. Adding it again would give two equal targets with one
        // hash, and the set would end up smaller than the list.
        if (axis == group().childAxis)
            continue;
        BrowserNavTarget::Group g = group();
        g.childAxis = axis;
        targets.emplace_back(g);
    }
    BrowserNavTarget::Group reordered = group();
    reordered.memberURIs = {"c", "b", "a"};
    targets.emplace_back(reordered);
    BrowserNavTarget::Stack manual = stack();
    manual.manual = true;
    targets.emplace_back(manual);
    BrowserNavTarget::Group noCascade = group();
    noCascade.childAllowsCascade = false;
    targets.emplace_back(noCascade);
    for (const auto& t : targets)
        hashes.insert(hashOf(t));
    // The set drops repeated hashes, so equal sizes mean that no two targets collided.
    EXPECT_EQ(hashes.size(), targets.size());
}
