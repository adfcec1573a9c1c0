/*
 * Checks how rows of a list become the items of a review queue, and which of them are marked for
 * manual review. The first test feeds hand-made rows to `queueItems`, one at a time and then
 * together. The fixture's tests instead give `continuationItems` a group, a scan snapshot and the
 * known photos, so the items there depend on how far the group's analysis has come.
 */
#include <gtest/gtest.h>

#include "support/listfixtures.h"
#include "ui/list/reviewqueueitems.h"

using namespace pq;
using namespace pq::ui::list;
using namespace pq::ui::list::test;
using kit::BrowserRow;
using ui::review::StackQueueItem;
using Phase = session::GroupScanPhase;

namespace {

// Photo URIs are built from the row's id, so rows with different ids share no photo, and `members`
// of 0 gives a row without photos. `manual` sets only the row's flag; the item expected may be
// manual without it, as for a single photo.
BrowserRow counted(const std::string& id, BrowserRow::Kind kind, int members, bool manual = false)
{
    std::vector<std::string> uris;
    for (int i = 0; i < members; ++i)
        uris.push_back(id + "/" + std::to_string(i));
    BrowserRow r = row(id, kind, uris);
    r.offersManualReview = manual;
    return r;
}

std::vector<std::string> idsOf(const std::vector<StackQueueItem>& items)
{
    std::vector<std::string> out;
    for (const auto& i : items)
        out.push_back(i.id);
    return out;
}

} // namespace

TEST(QueueItems, OneItemPerRowThatCanBeReviewedAsAStack)
{
    // The order of the cases counts: the list of ids at the end of the test follows it.
    struct Case {
        const char* name;
        BrowserRow row;
        std::optional<bool> manual; // none: no item
    };
    const std::vector<Case> cases{
        {"single photo", counted("single:a", BrowserRow::Kind::singleton, 1), true},
        {"group of one", counted("g1", BrowserRow::Kind::group, 1), true},
        {"group offered for manual review", counted("g2", BrowserRow::Kind::group, 4, true), true},
        {"group of several", counted("g3", BrowserRow::Kind::group, 4), std::nullopt},
        {"empty group", counted("g4", BrowserRow::Kind::group, 0, true), std::nullopt},
        {"stack", counted("a|b", BrowserRow::Kind::stack, 2), false},
        {"stack offered for manual review", counted("s2", BrowserRow::Kind::stack, 3, true), true},
        {"manual id without the flag", counted("manual:a|b", BrowserRow::Kind::stack, 2), true},
        {"stack of one", counted("s1", BrowserRow::Kind::stack, 1, true), std::nullopt},
    };
    for (const Case& c : cases) {
        const auto items = queueItems({c.row});
        if (!c.manual) {
            EXPECT_TRUE(items.empty()) << c.name;
            continue;
        }
        // The item takes over the row's id and photos unchanged, so only the manual flag is
        // decided by the case.
        EXPECT_EQ(items, (std::vector<StackQueueItem>{{c.row.id, c.row.memberAssetURIs, *c.manual, std::nullopt}}))
            << c.name;
    }

    std::vector<BrowserRow> all;
    for (const Case& c : cases)
        all.push_back(c.row);
    // Six of the nine rows give an item, in row order; g3, g4 and s1 drop out without leaving a
    // gap.
    EXPECT_EQ(idsOf(queueItems(all)),
              (std::vector<std::string>{"single:a", "g1", "g2", "a|b", "s2", "manual:a|b"}));
}

class ContinuationItems : public ::testing::Test {
protected:
    // Must stay declared before `group`, whose initializer reads it.
    sources::DedupAssetList ps = photos({"p1", "p2", "p3", "p4", "p5"});
    ui::review::StackQueueContinuationGroup group{"g", "June", urisOf(ps)};

    // Two stacks, p1 with p2 and p4 with p5, leave p3 in none, which is why it turns up as
    // `single:p3`.
    session::GroupScanSnapshot analysed() const
    {
        return snapshot("g", ps, Phase::ready(),
                        plan(ps, {stack({ps[0], ps[1]}, {ps[0]}), stack({ps[3], ps[4]}, {ps[4]})}));
    }
};

TEST_F(ContinuationItems, NeedsASnapshotAndKnownPhotos)
{
    const auto s = analysed();
    EXPECT_TRUE(continuationItems(group, nullptr, ps, false, false).empty());
    EXPECT_TRUE(continuationItems(group, &s, {}, false, false).empty());
}

TEST_F(ContinuationItems, AnAnalysedGroupGivesItsStacksAndPhotosInListOrder)
{
    const auto s = analysed();
    // With the fourth argument false the last photos come first; true turns the order of the items
    // round, but not that of the photos within one, so the id stays `p4|p5`.
    EXPECT_EQ(continuationItems(group, &s, ps, false, false),
              (std::vector<StackQueueItem>{{"p4|p5", {"p4", "p5"}, false, std::nullopt},
                                           {"single:p3", {"p3"}, true, std::nullopt},
                                           {"p1|p2", {"p1", "p2"}, false, std::nullopt}}));
    EXPECT_EQ(idsOf(continuationItems(group, &s, ps, true, false)),
              (std::vector<std::string>{"p1|p2", "single:p3", "p4|p5"}));
    // Duplicates only: the single photo goes before items are made.
    EXPECT_EQ(idsOf(continuationItems(group, &s, ps, false, true)), (std::vector<std::string>{"p4|p5", "p1|p2"}));
}

TEST_F(ContinuationItems, AGroupNotYetAnalysedGivesOnlyWhatItsOwnRowGives)
{
    const auto queued = snapshot("g", ps, Phase::queued());
    // Five photos still queued are like the group of several above: nothing to review yet.
    EXPECT_TRUE(continuationItems(group, &queued, ps, false, false).empty());

    // Known to hold no stack: offered as one stack.
    const auto empty = snapshot("g", ps, Phase::empty());
    EXPECT_EQ(idsOf(continuationItems(group, &empty, ps, false, false)),
              std::vector<std::string>{"manual:p1|p2|p3|p4|p5"});

    // A group of one photo is always worth a manual item.
    const ui::review::StackQueueContinuationGroup one{"one", "June", {"p1"}};
    const auto queuedOne = snapshot("one", {ps[0]}, Phase::queued());
    // The item keeps the group's own id, `one`, not `single:p1`, since it comes from the group's
    // row and not from an analysed plan.
    EXPECT_EQ(continuationItems(one, &queuedOne, {ps[0]}, false, false),
              (std::vector<StackQueueItem>{{"one", {"p1"}, true, std::nullopt}}));
}
