// What is read of damaged statistics text: the whole values of an array
// before the damage, and the events of a statistics file cut short.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "stats/cleanupstatscodec.h"
#include "stats/cleanupstatssalvage.h"
#include "stats/support/statstestsupport.h"

namespace pq::stats {
namespace {

// The views point into the parsed text, so they are copied to strings for comparison. A missing
// array becomes a marker text, which keeps it apart from an array that was found but holds no
// whole value.
std::vector<std::string> texts(const std::optional<std::vector<std::string_view>>& values)
{
    return values ? std::vector<std::string>(values->begin(), values->end()) : std::vector<std::string>{"<none>"};
}

TEST(CleanupStatsSalvage, WholeArrayValuesTable)
{
    // 5000 nested arrays form one single value, which has to be returned complete, with the value
    // after it still found.
    const std::string deep = std::string(5000, '[') + std::string(5000, ']');
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> values;
    };
    // A value counts as whole only when its end is certain. An object or string shows its own end,
    // but the 20 at the end of a cut text could be the start of 200, so only 10 is returned.
    // Brackets inside strings must not close the list, and a key of the same name inside another
    // value must not be taken for the outer one.
    const std::vector<Case> cases = {
        {"whole", R"({"a":1,"list":[{"x":"]"},2,"s"],"z":3})", {R"({"x":"]"})", "2", R"("s")"}},
        {"cut inside the second value", R"({"list":[{"x":1},{"x":"a\")" , {R"({"x":1})"}},
        {"cut after a comma", R"({"list":[1, 2,)", {"1", "2"}},
        {"a scalar cut by the end is not whole", R"({"list":[10, 20)", {"10"}},
        {"the key skipped over a nested value", R"({"other":{"list":[9]},"list":[1]})", {"1"}},
        {"a value nested deeply is passed over whole", R"({"list":[)" + deep + R"(,{"k":"v"}]})",
         {deep, R"({"k":"v"})"}},
        {"escaped quotes in keys and strings", R"({"a\"b":"c\\","list":["\"]"]})", {R"("\"]")"}},
        {"no such key", R"({"other":[1]})", {"<none>"}},
        {"not an object", R"([1,2])", {"<none>"}},
        {"the key's value is no array", R"({"list":{"a":1}})", {"<none>"}},
        {"cut before the array", R"({"other":"abc)", {"<none>"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(texts(wholeArrayValues(c.text, "list")), c.values);
    }
}

TEST(CleanupStatsSalvage, AFileCutShortKeepsItsWholeEventsAndHistory)
{
    CleanupStatsEnvelope written = CleanupStatsEnvelope::fresh(test::at("2025-06-01T00:00:00Z"));
    written.events = {test::event("A", "2025-07-01T00:00:00Z", 3), test::event("B", "2025-08-01T00:00:00Z", 4)};
    std::string text = encodeCleanupStatsEnvelope(written);
    // Cut inside the second event.
    const std::size_t second = text.find("\"B\"");
    ASSERT_NE(second, std::string::npos);
    const std::optional<CleanupStatsSalvage> cut = salvageCleanupStats(std::string_view(text).substr(0, second));
    ASSERT_TRUE(cut);
    EXPECT_EQ(test::idsOf(cut->events), std::vector<std::string>{"A"});
    // The history's id is readable although the JSON as a whole no longer parses.
    ASSERT_TRUE(cut->contributorId);
    EXPECT_EQ(*cut->contributorId, written.contributorId);

    // Cut by one byte: every event, in the file's history.
    text.pop_back();
    const std::optional<CleanupStatsSalvage> salvage = salvageCleanupStats(text);
    ASSERT_TRUE(salvage);
    // This machine has a newer history of its own. The salvaged file's contributor and creation
    // date must win over it, or the events would continue under another id.
    const CleanupStatsEnvelope mine = CleanupStatsEnvelope::fresh(test::at("2026-01-01T00:00:00Z"));
    const CleanupStatsEnvelope kept = salvagedEnvelope(*salvage, mine);
    EXPECT_EQ(kept.events, written.events);
    EXPECT_EQ(kept.contributorId, written.contributorId);
    EXPECT_EQ(kept.createdAt, written.createdAt);
    EXPECT_TRUE(kept.pendingShareEventIds.empty());

    EXPECT_FALSE(salvageCleanupStats("not json at all"));
}

} // namespace
} // namespace pq::stats
