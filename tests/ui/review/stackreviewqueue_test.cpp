/*
 * Runs the review queue, a list of stacks with one current position, through scripted steps and
 * checks its position, items, scopes and signals. The table test builds one queue per case,
 * performs its steps in order and then compares the end state. When the queue needs to go past its
 * last item, it asks a continuation function for the stacks of the next pending group, appends
 * them and carries on from there. The continuation and the decided check are fakes, the latter
 * reading the decision from the id, so a case's ids alone tell which stacks a step may stop at.
 */
#include "ui/review/stackreviewqueue.h"

#include <map>
#include <set>
#include <unordered_set>

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace pq::ui::review {
namespace {

using decisions::Rating;

// An id ending in "*" names a decided stack.
StackQueueItem item(const std::string& id, std::optional<std::string> groupTitle = std::nullopt)
{
    // Each stack gets two member paths made from its id: "a" holds a/1.jpg and a/2.jpg. The scope
    // test relies on these names.
    return StackQueueItem{id, {id + "/1.jpg", id + "/2.jpg"}, false, std::move(groupTitle)};
}

// Leaves the group title unset, as it is for the stacks a queue starts with.
std::vector<StackQueueItem> items(const std::vector<std::string>& ids)
{
    std::vector<StackQueueItem> out;
    for (const auto& id : ids)
        out.push_back(item(id));
    return out;
}

// A group as a case writes it. The test turns it into the queue's own group type and keeps the
// stack ids aside for the continuation to hand out.
struct Group {
    std::string id;
    std::string title;
    std::vector<std::string> stackIDs;
};

// One call on the queue with the result it should return. The delta counts only for a move and the
// id only for a select.
struct Step {
    enum Op { advance, move, select } op;
    int delta = 0;
    std::string id;
    bool expected = false;
};

Step advanceTo(bool expected) { return Step{Step::advance, 0, {}, expected}; }
Step moveBy(int delta, bool expected) { return Step{Step::move, delta, {}, expected}; }
Step selectID(std::string id, bool expected) { return Step{Step::select, 0, std::move(id), expected}; }

// One row of the table: the fields up to the steps are input, the rest is the state expected after
// the last step. Rows are filled by position, so a field added in the middle shifts the values
// after it in every row.
struct QueueCase {
    const char* name;
    std::vector<std::string> items;
    std::optional<std::string> startID;
    std::vector<Group> groups;
    bool withContinuation;
    bool withIsDecided;
    std::vector<Step> steps;
    // Afterwards.
    int index;
    std::optional<std::string> current;
    std::vector<std::string> ids;
    // Groups not yet pulled. A group that turned out to be empty counts as pulled.
    std::size_t pendingGroups;
};

class QueueTable : public ::testing::TestWithParam<QueueCase> {};

// Replays a case's steps on a fresh queue, then checks the position, the item list, the group
// titles and how often each group was asked for.
TEST_P(QueueTable, StepsAndFinalState)
{
    const QueueCase& c = GetParam();
    std::vector<StackQueueContinuationGroup> groups;
    std::map<std::string, std::vector<std::string>> stacksOfGroup;
    for (const Group& g : c.groups) {
        // The group's own photo path differs from those of its stacks, which follow the stack ids.
        groups.push_back(StackQueueContinuationGroup{g.id, g.title, {g.id + "/photo.jpg"}});
        stacksOfGroup[g.id] = g.stackIDs;
    }
    std::vector<std::string> asked;
    // Stays empty unless the case wants a continuation. The queue must then fail at its end and
    // leave the groups pending.
    StackReviewQueue::ContinuationItems continuation;
    if (c.withContinuation) {
        continuation = [&](const StackQueueContinuationGroup& group) {
            asked.push_back(group.id);
            std::vector<StackQueueItem> out;
            // Whatever title the function gives, the group's wins.
            for (const auto& id : stacksOfGroup[group.id])
                out.push_back(item(id, std::string("from the function")));
            return out;
        };
    }
    // Left empty, it makes every item count as undecided, whatever its id looks like.
    StackReviewQueue::IsDecided isDecided;
    if (c.withIsDecided)
        isDecided = [](const StackQueueItem& i) { return i.id.ends_with('*'); };

    // The queue is declared after the locals its continuation captures by reference, so it is
    // destroyed before them.
    StackReviewQueue queue(items(c.items), c.startID, groups, continuation, isDecided);
    for (std::size_t n = 0; n < c.steps.size(); ++n) {
        const Step& step = c.steps[n];
        bool result = false;
        switch (step.op) {
        // Goes to the next undecided item: from a in a, b*, c*, d it lands on index 3. If none is
        // left it returns false and the position stays, even when stacks were appended on the way.
        case Step::advance: result = queue.advance(); break;
        // Takes a single step in the direction of the sign and does not skip decided items: 5 from
        // index 0 gives 1, and -3 from index 3 gives 2. Zero is refused.
        case Step::move: result = queue.move(step.delta); break;
        // Finds the first item with the id, so selecting a in a, b, a goes to index 0. An unknown
        // id returns false and leaves the position alone.
        case Step::select: result = queue.select(step.id); break;
        }
        // A wrong result does not stop the test, so the final state is still reported along with
        // the number of the step, counted from zero.
        EXPECT_EQ(result, step.expected) << "step " << n;
    }

    EXPECT_EQ(queue.index(), c.index);
    const auto current = queue.current();
    EXPECT_EQ(current ? std::optional<std::string>(current->id) : std::nullopt, c.current);
    std::vector<std::string> ids;
    for (const auto& i : queue.items())
        ids.push_back(i.id);
    EXPECT_EQ(ids, c.ids);
    EXPECT_EQ(queue.pendingGroups().size(), c.pendingGroups);

    // Pulled items carry their group's title, and the queue tells the
    // group of the current one; the starting level's items have neither.
    const std::set<std::string> own(c.items.begin(), c.items.end());
    for (const auto& i : queue.items()) {
        if (own.contains(i.id)) {
            EXPECT_EQ(i.groupTitle, std::nullopt) << i.id;
            continue;
        }
        // Takes the first group that lists the id, which is unambiguous only while no two groups
        // of a case share a stack id.
        const auto group = std::find_if(c.groups.begin(), c.groups.end(), [&](const Group& g) {
            return std::find(g.stackIDs.begin(), g.stackIDs.end(), i.id) != g.stackIDs.end();
        });
        // Has to stop the test on failure, because the next line reads through the iterator.
        ASSERT_NE(group, c.groups.end()) << i.id;
        EXPECT_EQ(i.groupTitle, group->title) << i.id;
        if (current && current->id == i.id) {
            EXPECT_EQ(queue.currentGroupID(), std::optional<std::string>(group->id)) << i.id;
        }
    }
    if (current && own.contains(current->id)) {
        EXPECT_EQ(queue.currentGroupID(), std::nullopt);
    }
    // A group is asked for at most once.
    EXPECT_EQ(std::set<std::string>(asked.begin(), asked.end()).size(), asked.size());
}

// Traced for DecidedTailThenPendingGroupTitled: the advance from a passes b* and c*, pulls June,
// which puts d*, e and f at 3 to 5, passes d* and stops at 4. In
// AllPulledDecidedFailsKeepsAppended the same search finds only x* and y*, so the index stays 0
// while the list has grown to three. In EmptyGroupConsumedNextTried the first group yields nothing
// and the second is pulled within the same step.
const QueueCase queueCases[] = {
    {"EmptyItems", {}, std::nullopt, {}, true, true, {}, 0, std::nullopt, {}, 0},
    {"EmptyItemsNothingToPull", {}, std::nullopt, {}, true, true,
     {advanceTo(false), moveBy(1, false), moveBy(-1, false)}, 0, std::nullopt, {}, 0},
    {"NoStartIDStartsAtTheFirst", {"a", "b"}, std::nullopt, {}, true, true, {}, 0, "a", {"a", "b"}, 0},
    {"UnknownStartIDStartsAtTheFirst", {"a", "b"}, "zz", {}, true, true, {}, 0, "a", {"a", "b"}, 0},
    {"OpenedStackDecidedStaysCurrent", {"a", "b*", "c"}, "b*", {}, true, true, {}, 1, "b*", {"a", "b*", "c"}, 0},
    {"AdvanceSkipsDecided", {"a", "b*", "c*", "d"}, std::nullopt, {}, true, true, {advanceTo(true)}, 3, "d",
     {"a", "b*", "c*", "d"}, 0},
    {"EndOfQueue", {"a", "b"}, "b", {}, true, true, {advanceTo(false), moveBy(1, false)}, 1, "b", {"a", "b"}, 0},
    {"DecidedTailThenPendingGroupTitled", {"a", "b*", "c*"}, "a", {{"g1", "June", {"d*", "e", "f"}}}, true, true,
     {advanceTo(true)}, 4, "e", {"a", "b*", "c*", "d*", "e", "f"}, 0},
    {"EmptyGroupConsumedNextTried", {"a"}, std::nullopt, {{"g1", "Empty", {}}, {"g2", "July", {"x"}}}, true, true,
     {advanceTo(true)}, 1, "x", {"a", "x"}, 0},
    {"AllPulledDecidedFailsKeepsAppended", {"a"}, std::nullopt, {{"g1", "May", {"x*", "y*"}}}, true, true,
     {advanceTo(false)}, 0, "a", {"a", "x*", "y*"}, 0},
    {"MoveByFiveStepsOnce", {"a", "b", "c", "d"}, std::nullopt, {}, true, true, {moveBy(5, true)}, 1, "b",
     {"a", "b", "c", "d"}, 0},
    {"MoveByMinusThreeStepsOnce", {"a", "b", "c", "d"}, "d", {}, true, true, {moveBy(-3, true)}, 2, "c",
     {"a", "b", "c", "d"}, 0},
    {"MoveByZeroFails", {"a", "b"}, std::nullopt, {}, true, true, {moveBy(0, false)}, 0, "a", {"a", "b"}, 0},
    {"MoveBackAtTheFirstFails", {"a", "b"}, std::nullopt, {}, true, true, {moveBy(-1, false)}, 0, "a", {"a", "b"}, 0},
    {"MoveForwardPullsAGroupWithoutSkipping", {"a"}, std::nullopt, {{"g1", "Spring", {"x*", "y"}}}, true, true,
     {moveBy(1, true)}, 1, "x*", {"a", "x*", "y"}, 0},
    {"MoveForwardPastEmptyGroups", {"a"}, std::nullopt, {{"g1", "One", {}}, {"g2", "Two", {}}}, true, true,
     {moveBy(1, false)}, 0, "a", {"a"}, 0},
    {"DuplicatedIDSelectsTheFirst", {"a", "b", "a"}, "b", {}, true, true, {selectID("a", true)}, 0, "a",
     {"a", "b", "a"}, 0},
    {"DuplicatedStartIDStartsAtTheFirst", {"x", "a", "a"}, "a", {}, true, true, {}, 1, "a", {"x", "a", "a"}, 0},
    {"SelectUnknownFails", {"a", "b"}, "b", {}, true, true, {selectID("zz", false)}, 1, "b", {"a", "b"}, 0},
    {"SelectCurrentSucceeds", {"a", "b"}, "b", {}, true, true, {selectID("b", true)}, 1, "b", {"a", "b"}, 0},
    {"NoContinuationLeavesGroupsPending", {"a"}, std::nullopt, {{"g1", "June", {"x"}}}, false, true,
     {advanceTo(false), moveBy(1, false)}, 0, "a", {"a"}, 1},
    {"NoIsDecidedEveryItemUndecided", {"a", "b*"}, std::nullopt, {}, true, false, {advanceTo(true)}, 1, "b*",
     {"a", "b*"}, 0},
    {"AdvanceThroughTwoGroups", {"a"}, std::nullopt, {{"g1", "One", {"x*"}}, {"g2", "Two", {"y"}}}, true, true,
     {advanceTo(true), advanceTo(false)}, 2, "y", {"a", "x*", "y"}, 0},
};

// Uses the case name as the test's suffix. GoogleTest accepts only letters, digits and underscores
// there, and the names must be unique.
INSTANTIATE_TEST_SUITE_P(StackReviewQueue, QueueTable, ::testing::ValuesIn(queueCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The rails' scope of a group is made once: the stacks of one group share
// it, a stack of the next group has its own, and photos that leave make it
// anew without them. A stack holding a photo its group's lists do not name
// gets a scope of its own that holds it too.
TEST(StackReviewQueueTest, TheStacksOfAGroupShareOneRailsScope)
{
    std::vector<StackQueueContinuationGroup> groups{{"g", "Group", {"g/photo.jpg"}}};
    // No decided check is given, so every stack counts as undecided and the later advance stops at
    // the pulled x.
    StackReviewQueue queue(items({"a", "b"}), std::nullopt, groups,
                           [](const StackQueueContinuationGroup&) { return items({"x"}); });
    // Reads through the current item without a check, so it may be called only while the queue has
    // one.
    const auto scopeOfCurrent = [&] { return queue.currentGroupScope(queue.current()->memberURIs); };
    const auto first = scopeOfCurrent();
    // The scope covers the whole group: b's photo is in it although a is current.
    EXPECT_TRUE(first->contains("a/1.jpg") && first->contains("b/2.jpg"));
    ASSERT_TRUE(queue.move(1));
    EXPECT_EQ(scopeOfCurrent(), first) << "the next stack of the group made the scope again";

    const auto own = queue.currentGroupScope({"b/1.jpg", "elsewhere.jpg"});
    EXPECT_NE(own, first);
    EXPECT_TRUE(own->contains("elsewhere.jpg") && own->contains("a/1.jpg"));
    // The extra photo went into a separate scope; adding it to the shared one would have changed
    // what the other stacks see.
    EXPECT_FALSE(first->contains("elsewhere.jpg"));

    // b is the last item, so this pulls group g and makes x current. Its scope joins the group's
    // own photo with those of its stacks.
    ASSERT_TRUE(queue.advance());
    const auto next = scopeOfCurrent();
    EXPECT_NE(next, first);
    EXPECT_TRUE(next->contains("g/photo.jpg") && next->contains("x/1.jpg"));
    EXPECT_FALSE(next->contains("a/1.jpg"));

    queue.dropPhotos({"x/1.jpg"});
    // The scope is asked for with the current item's members, read anew. They must have lost the
    // dropped photo too, or the scope would take it in again.
    const auto after = scopeOfCurrent();
    EXPECT_NE(after, next);
    EXPECT_FALSE(after->contains("x/1.jpg"));
    EXPECT_TRUE(after->contains("x/2.jpg"));
}

TEST(StackReviewQueueTest, StartsWithAnEmptyUndoHistoryAndNoHandOver)
{
    // Also shows that the start id, the groups and both functions may be left out.
    StackReviewQueue queue(items({"a"}));
    EXPECT_FALSE(queue.undoStack().canUndo());
    EXPECT_TRUE(queue.undoStack().entries().empty());
    EXPECT_EQ(queue.pendingFocusURI(), std::nullopt);
}

TEST(StackReviewQueueTest, SignalsEveryChangeOfTheCurrentItem)
{
    // A failed advance may still append items; with no current item before,
    // the appended first item becomes current without a change of index.
    std::vector<StackQueueContinuationGroup> groups{{"g", "Group", {"p"}}};
    // Starts with no items and one group whose only stack is decided, so an advance appends that
    // stack and still finds nothing to stop at.
    StackReviewQueue queue({}, std::nullopt, groups,
                           [](const StackQueueContinuationGroup&) { return items({"x*"}); },
                           [](const StackQueueItem& i) { return i.id.ends_with('*'); });
    QSignalSpy current(&queue, &StackReviewQueue::currentChanged);
    QSignalSpy index(&queue, &StackReviewQueue::indexChanged);
    QSignalSpy grown(&queue, &StackReviewQueue::itemsChanged);
    EXPECT_FALSE(queue.advance());
    EXPECT_EQ(queue.currentIDText(), QStringLiteral("x*"));
    // The index is 0 both before and after, so a listener that followed only the index would miss
    // the new current item.
    EXPECT_EQ(index.count(), 0);
    EXPECT_EQ(grown.count(), 1);
    // Only a lower bound: a repeated announcement does no harm here, a missing one would.
    EXPECT_GE(current.count(), 1);

    // Selecting the current item writes nothing.
    current.clear();
    EXPECT_TRUE(queue.select("x*"));
    EXPECT_EQ(current.count(), 0);
}

} // namespace
} // namespace pq::ui::review
