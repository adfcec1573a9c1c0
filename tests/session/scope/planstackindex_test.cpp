/*
 * Publishes two hand-made scan groups through a map editor and checks that a duplicate stack can
 * be looked up by the set of its members' URIs. The index is brought up to date from the finished
 * map before each round of lookups, and a later map without one of the groups must drop that
 * group's stacks.
 */
#include "session/scope/planstackindex.h"

#include <gtest/gtest.h>

#include "session/scope/support/photofactory.h"

namespace pq::session {
namespace {

using kit::DuplicateStack;
using kit::DuplicateStackKind;
using scopetest::march5;
using scopetest::photo;

session::GroupScanSnapshot groupWith(const std::string& id, std::vector<DuplicateStack> stacks, const kit::AssetList& all)
{
    session::GroupScanSnapshot snapshot;
    snapshot.id = id;
    // The plan has a single cluster that holds all the given photos, whichever of them the stacks
    // name.
    snapshot.plan = kit::ReviewPlan({kit::ReviewCluster(all, std::move(stacks))}, kit::AssetClusterNode());
    return snapshot;
}

TEST(PlanStackIndex, FindsBySetAndKeepsTheFirstOfEqualSets)
{
    const kit::AssetList photos{photo("a", march5), photo("b", march5 + 1), photo("c", march5 + 2)};
    session::GroupScanMap::Editor editor{session::GroupScanMap()};
    editor.set("g1", groupWith("g1",
                               {DuplicateStack({photos[0], photos[1]}, {photos[0]}, DuplicateStackKind::burstIdentifier),
                                DuplicateStack({photos[0], photos[1]}, {photos[1]}, DuplicateStackKind::nearDuplicate)},
                               photos));
    editor.set("g2", groupWith("g2", {DuplicateStack(photos, {photos[2]}, DuplicateStackKind::nearDuplicate)}, photos));
    const session::GroupScanMap scans = editor.finish();

    PlanStackIndex index;
    index.update(scans);
    // Two stacks from g1 and one from g2: equal sets are both counted, though a lookup returns one
    // of them.
    EXPECT_EQ(index.size(), 3u);
    // The URIs are b, a, b: neither their order nor a repeat may matter.
    const DuplicateStack* pair = index.find({photos[1]->uri(), photos[0]->uri(), photos[1]->uri()});
    ASSERT_NE(pair, nullptr);
    // Within a plan, the first of two equal sets.
    EXPECT_EQ(pair->kind(), DuplicateStackKind::burstIdentifier);
    const DuplicateStack* all = index.find({photos[2]->uri(), photos[0]->uri(), photos[1]->uri()});
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(all->members().size(), 3u);
    // A subset or a superset is another set.
    EXPECT_EQ(index.find({photos[0]->uri()}), nullptr);
    EXPECT_EQ(index.find({photos[0]->uri(), photos[2]->uri()}), nullptr);
    EXPECT_EQ(index.find({}), nullptr);

    // Another publication is indexed anew.
    session::GroupScanMap::Editor next(scans);
    // The editor starts from the earlier map, so g1 stays and the size falls from 3 to 2.
    next.erase("g2");
    index.update(next.finish());
    EXPECT_EQ(index.find({photos[2]->uri(), photos[0]->uri(), photos[1]->uri()}), nullptr);
    EXPECT_EQ(index.size(), 2u);
}

} // namespace
} // namespace pq::session
