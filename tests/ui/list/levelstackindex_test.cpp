// The stacks of the published plans by photo: when the groups that count
// change (the session's work order), the photos of the stacks that start or
// stop counting are named, so a level overlays only their rows.
#include <set>

#include <gtest/gtest.h>

#include "support/listfixtures.h"
#include "ui/list/levelstackindex.h"

namespace pq::ui::list {
namespace {

using Phase = session::GroupScanPhase;
using test::photos;
using test::plan;
using test::snapshot;
using test::stack;

std::set<std::string> sorted(const std::unordered_set<std::string>& uris)
{
    return {uris.begin(), uris.end()};
}

TEST(LevelStackIndex, GroupsThatStartOrStopCountingNameThePhotosOfTheirStacks)
{
    const auto a = photos({"a1", "a2", "a3"});
    const auto b = photos({"b1", "b2"}, 2000);
    const auto c = photos({"c1", "c2"}, 3000);
    session::GroupScanMap::Editor editor{session::GroupScanMap()};
    editor.set("A", snapshot("A", a, Phase::ready(), plan(a, {stack({a[0], a[1]}, {a[0]})})));
    editor.set("B", snapshot("B", b, Phase::ready(), plan(b, {stack(b, {b[1]})})));
    editor.set("C", snapshot("C", c, Phase::ready()));
    LevelStackIndex index;
    index.reset(editor.finish());

    struct Case {
        std::string name;
        std::vector<std::string> counted;
        std::set<std::string> touched;
    };
    const std::vector<Case> cases = {
        {"from every group to A and C: B stops", {"A", "C"}, {"b1", "b2"}},
        {"the same again", {"A", "C"}, {}},
        {"the same groups in another order", {"C", "A"}, {}},
        {"a group without stacks comes and goes", {"A"}, {}},
        {"B starts and A stops", {"B"}, {"a1", "a2", "b1", "b2"}},
        {"back to every group: A starts", {}, {"a1", "a2"}},
    };
    for (const Case& c : cases) {
        std::unordered_set<std::string> touched;
        index.setCountedGroups(std::make_shared<const std::vector<std::string>>(c.counted), &touched);
        EXPECT_EQ(sorted(touched), c.touched) << c.name;
    }
}

} // namespace
} // namespace pq::ui::list
