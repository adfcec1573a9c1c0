#include "storage/dedup/flattextmap.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "storage/dedup/identitykeymap.h"

namespace pq::storage {
namespace {

std::string keyOf(int i)
{
    return "path:/photos/IMG_" + std::to_string(i) + ".JPG";
}

// Every key of the list found with its number, every other key absent, and
// the entries listed in insertion order.
void expectHolds(const FlatTextMap<int>& map, const std::vector<int>& held, int upTo)
{
    std::vector<bool> isHeld(static_cast<std::size_t>(upTo), false);
    for (const int i : held)
        isHeld[static_cast<std::size_t>(i)] = true;
    for (int i = 0; i < upTo; ++i) {
        const int* value = map.find(keyOf(i));
        if (isHeld[static_cast<std::size_t>(i)]) {
            ASSERT_NE(value, nullptr) << keyOf(i);
            EXPECT_EQ(*value, i);
        } else {
            EXPECT_EQ(value, nullptr) << keyOf(i);
        }
    }
    EXPECT_EQ(map.size(), held.size());
    std::vector<int> listed;
    for (const auto& [key, value] : map) {
        EXPECT_EQ(key, keyOf(value));
        listed.push_back(value);
    }
    EXPECT_EQ(listed, held);
}

TEST(FlatTextMap, GrowsAndKeepsEntriesInInsertionOrder)
{
    FlatTextMap<int> map;
    EXPECT_TRUE(map.empty());
    EXPECT_EQ(map.find("anything"), nullptr);
    std::vector<int> held;
    // Past several growths of the table and several chunks of entries.
    for (int i = 0; i < 5000; ++i) {
        const auto [value, inserted] = map.tryEmplace(keyOf(i), int{i});
        ASSERT_TRUE(inserted);
        EXPECT_EQ(*value, i);
        held.push_back(i);
    }
    const int* first = map.find(keyOf(0));
    expectHolds(map, held, 6000);
    // Entries never move.
    EXPECT_EQ(map.find(keyOf(0)), first);

    // tryEmplace leaves a held value; assign replaces it.
    const auto [value, inserted] = map.tryEmplace(keyOf(7), 70);
    EXPECT_FALSE(inserted);
    EXPECT_EQ(*value, 7);
    map.assign(keyOf(7), 70);
    EXPECT_EQ(*map.find(keyOf(7)), 70);
    EXPECT_EQ(map.size(), 5000u);

    // Keys compare byte for byte; the empty text is a key like any other.
    EXPECT_EQ(map.find("PATH:/photos/IMG_1.JPG"), nullptr);
    map.assign("", -1);
    ASSERT_NE(map.find(""), nullptr);
    EXPECT_EQ(*map.find(""), -1);
}

// Erasing from the middle of probe runs must leave every other key
// findable; a search must not stop at the hole.
TEST(FlatTextMap, EraseLeavesEveryOtherKeyFindable)
{
    FlatTextMap<int> map;
    for (int i = 0; i < 3000; ++i)
        map.assign(keyOf(i), i);
    std::vector<int> held;
    for (int i = 0; i < 3000; ++i) {
        if (i % 3 == 1)
            map.erase(keyOf(i));
        else
            held.push_back(i);
    }
    map.erase(keyOf(1)); // already gone
    map.erase("not held");
    expectHolds(map, held, 3000);

    // Erased keys come back as new entries, at the end; growing the table
    // afterwards loses nothing.
    map.assign(keyOf(1), 1);
    held.push_back(1);
    for (int i = 3000; i < 9000; ++i) {
        map.assign(keyOf(i), i);
        held.push_back(i);
    }
    expectHolds(map, held, 9000);

    // Erasing everything empties the map.
    for (const int i : held)
        map.erase(keyOf(i));
    EXPECT_TRUE(map.empty());
    EXPECT_TRUE(map.begin() == map.end());
    expectHolds(map, {}, 9000);
}

TEST(FlatTextMap, CopiesOwnTheirKeysAndMovesLeaveAnEmptyMap)
{
    std::vector<int> held;
    auto original = std::make_unique<FlatTextMap<int>>();
    for (int i = 0; i < 2000; ++i) {
        original->assign(keyOf(i), i);
        if (i != 5)
            held.push_back(i);
    }
    original->erase(keyOf(5));

    FlatTextMap<int> copy = *original;
    original.reset();
    expectHolds(copy, held, 2000);

    FlatTextMap<int> moved = std::move(copy);
    expectHolds(moved, held, 2000);
    EXPECT_TRUE(copy.empty()); // NOLINT(bugprone-use-after-move): a moved-from map is empty and usable
    copy.assign(keyOf(1), 1);
    expectHolds(copy, {1}, 2000);
    expectHolds(moved, held, 2000);
}

TEST(IdentityKeyMap, EraseFindsTheKeyByCanonicalEquivalence)
{
    IdentityKeyMap<std::string> map;
    map.assign("name:caf\xc3\xa9.jpg", "A");
    map.assign("name:other.jpg", "B");
    map.erase("name:cafe\xcc\x81.jpg");
    EXPECT_EQ(map.find("name:caf\xc3\xa9.jpg"), nullptr);
    ASSERT_NE(map.find("name:other.jpg"), nullptr);
    EXPECT_EQ(map.size(), 1u);
}

} // namespace
} // namespace pq::storage
