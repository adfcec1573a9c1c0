// The published map of group scans: a map's contents against a standard
// map under a run of edits, versions that share what an edit left alone,
// and values that stay readable while newer versions are made.
#include "session/groupscanmap.h"

#include <map>
#include <random>
#include <stdexcept>

#include <gtest/gtest.h>

namespace pq::session {
namespace {

GroupScanSnapshot snapshot(const std::string& id, GroupScanPhase phase = GroupScanPhase::deferred())
{
    GroupScanSnapshot made;
    made.id = id;
    made.title = QString::fromStdString("title of " + id);
    made.phase = std::move(phase);
    return made;
}

// Every entry of the map, by id, with its phase.
std::map<std::string, GroupScanPhase> contents(const GroupScanMap& map)
{
    std::map<std::string, GroupScanPhase> out;
    for (const auto& [id, value] : map) {
        EXPECT_EQ(value.id, id);
        EXPECT_TRUE(out.emplace(id, value.phase).second) << "listed twice: " << id;
    }
    return out;
}

TEST(GroupScanMap, AnEmptyMapHasNothingToFind)
{
    const GroupScanMap map;
    EXPECT_TRUE(map.empty());
    EXPECT_EQ(map.size(), 0u);
    EXPECT_EQ(map.begin(), map.end());
    EXPECT_EQ(map.find("a"), map.end());
    EXPECT_EQ(map.count("a"), 0u);
    EXPECT_EQ(map.share("a"), nullptr);
    EXPECT_THROW(map.at("a"), std::out_of_range);
}

// Random sets and erases over a few hundred ids (many sharing a bucket),
// checked against a standard map after every edit, each edit on the
// version before.
TEST(GroupScanMap, EditsAgreeWithAStandardMap)
{
    std::mt19937 random(7);
    std::map<std::string, GroupScanPhase> expected;
    GroupScanMap map;
    for (int round = 0; round < 200; ++round) {
        GroupScanMap::Editor editor(map);
        const int edits = 1 + int(random() % 20);
        for (int e = 0; e < edits; ++e) {
            const std::string id = "g" + std::to_string(random() % 600);
            if (random() % 4 == 0) {
                editor.erase(id);
                expected.erase(id);
            } else {
                const auto phase = GroupScanPhase::analyzing(std::int64_t(random() % 9), 9);
                editor.set(id, snapshot(id, phase));
                expected.insert_or_assign(id, phase);
            }
        }
        const GroupScanMap previous = map;
        const std::size_t previousSize = previous.size();
        map = editor.finish();
        ASSERT_EQ(map.size(), expected.size()) << "round " << round;
        ASSERT_EQ(contents(map), expected) << "round " << round;
        for (const auto& [id, phase] : expected) {
            ASSERT_NE(map.find(id), map.end());
            EXPECT_EQ(map.at(id).phase, phase);
            EXPECT_EQ(map.find(id)->second.id, id);
        }
        // The version before is untouched by the edit.
        EXPECT_EQ(previous.size(), previousSize);
    }
}

TEST(GroupScanMap, AnEditSharesWhatItLeftAloneAndCopiesNothingWithoutChanges)
{
    GroupScanMap::Editor first((GroupScanMap()));
    for (int i = 0; i < 5000; ++i)
        first.set("g" + std::to_string(i), snapshot("g" + std::to_string(i)));
    const GroupScanMap before = first.finish();

    GroupScanMap::Editor second(before);
    for (int i = 0; i < 10; ++i)
        second.set("g" + std::to_string(i), snapshot("g" + std::to_string(i), GroupScanPhase::ready()));
    second.erase("g4999");
    second.erase("not there");
    const GroupScanMap after = second.finish();

    EXPECT_EQ(before.size(), 5000u);
    EXPECT_EQ(after.size(), 4999u);
    EXPECT_EQ(before.at("g3").phase, GroupScanPhase::deferred());
    EXPECT_EQ(after.at("g3").phase, GroupScanPhase::ready());
    EXPECT_TRUE(before.contains("g4999"));
    EXPECT_FALSE(after.contains("g4999"));
    // Untouched groups are the very same snapshots in both versions.
    EXPECT_EQ(before.share("g100").get(), after.share("g100").get());
    EXPECT_NE(before.share("g3").get(), after.share("g3").get());

    // An editor that changed nothing gives the map it started from.
    GroupScanMap::Editor idle(after);
    idle.erase("never there");
    const GroupScanMap same = idle.finish();
    EXPECT_TRUE(same.isSameVersion(after));
    EXPECT_FALSE(same.isSameVersion(before));
}

TEST(GroupScanMap, ASharedSnapshotOutlivesEveryMapThatHeldIt)
{
    std::shared_ptr<const GroupScanSnapshot> kept;
    {
        GroupScanMap::Editor editor((GroupScanMap()));
        editor.set("a", snapshot("a", GroupScanPhase::ready()));
        GroupScanMap map = editor.finish();
        kept = map.share("a");
        GroupScanMap::Editor next(map);
        next.erase("a");
        map = next.finish();
        EXPECT_TRUE(map.empty());
    }
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->id, "a");
    EXPECT_EQ(kept->phase, GroupScanPhase::ready());
}

} // namespace
} // namespace pq::session
