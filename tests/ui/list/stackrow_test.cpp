/*
 * Checks the static helpers that turn a duplicate stack into what its row shows: title, caption,
 * cover, the small photos of the badge, and the check mark. The cover is chosen first and then
 * handed to the badge, which leaves that photo out, so the two are tested together. The helpers
 * are called directly on stacks built from short uris, without a model or a view.
 */
#include <gtest/gtest.h>

#include "support/listfixtures.h"
#include "ui/list/stackrow.h"

using namespace pq;
using namespace pq::ui::list;
using namespace pq::ui::list::test;
using decisions::StackDecision;
using kit::DuplicateStackKind;

namespace {

std::vector<std::string> urisOf(const kit::AssetList& assets)
{
    std::vector<std::string> out;
    for (const auto& a : assets)
        out.push_back(a->uri());
    return out;
}

} // namespace

TEST(StackRow, TitleAndCaption)
{
    EXPECT_EQ(StackRow::title(DuplicateStackKind::burstIdentifier), "Camera burst");
    EXPECT_EQ(StackRow::title(DuplicateStackKind::nearDuplicate), "Duplicate Stack");
    EXPECT_EQ(StackRow::title(DuplicateStackKind::singleton), "Single");
    EXPECT_EQ(StackRow::title(DuplicateStackKind::isolatedEvent), "Group");
    EXPECT_EQ(StackRow::caption(6, 1), "6 photos \u00b7 keep 1");
    // The caption has no singular form; "1 photos" is the expected text.
    EXPECT_EQ(StackRow::caption(1, 1), "1 photos \u00b7 keep 1");
    EXPECT_EQ(StackRow::badgeAccessibilityLabel(6), "Duplicate stack of 6 photos");
}

TEST(StackRow, CoverIsTheGivenPhotoElseTheFirstRecommended)
{
    const auto ps = photos({"a", "b", "c"});
    // The picks run against the photo order, which shows that the cover is the first pick, "c",
    // and not the first photo, "a".
    const auto withPicks = stack(ps, {ps[2], ps[1]});
    const auto without = stack(ps, {});
    const kit::AssetRef given = kitAssets({ps[0]}).front();
    EXPECT_EQ(StackRow::cover(withPicks, given), given);
    EXPECT_EQ(StackRow::cover(withPicks, nullptr)->uri(), "c");
    // Without picks there is no fallback to the first photo, so callers must expect null.
    EXPECT_EQ(StackRow::cover(without, nullptr), nullptr);
    EXPECT_TRUE(StackRow::badgeMiniAssets(without, nullptr).empty());
}

TEST(StackRow, BadgeMinisNeverRepeatTheCover)
{
    const auto two = photos({"a", "b"});
    const auto twoStack = stack(two, {two[1]});
    EXPECT_EQ(urisOf(StackRow::badgeMiniAssets(twoStack, StackRow::cover(twoStack, nullptr))),
              std::vector<std::string>{"a"});

    const auto six = photos({"a", "b", "c", "d", "e", "f"});
    const auto sixStack = stack(six, {six[1]});
    // At most three photos, in stack order: of a to f, the cover "b" is passed over and "a", "c",
    // "d" remain.
    EXPECT_EQ(urisOf(StackRow::badgeMiniAssets(sixStack, StackRow::cover(sixStack, nullptr))),
              (std::vector<std::string>{"a", "c", "d"}));
    // The cover is matched by uri, not by object.
    const auto coverCopy = photo("a", 1);
    EXPECT_EQ(urisOf(StackRow::badgeMiniAssets(sixStack, coverCopy)), (std::vector<std::string>{"b", "c", "d"}));
}

TEST(StackRow, CheckOnceRankedOrDecided)
{
    struct Case {
        StackDecision decision;
        bool fullyRanked;
        bool expected;
    };
    // Only a pending decision depends on the ranking; any other kind listed here shows the check
    // even before the stack is fully ranked.
    const std::vector<Case> cases{
        {StackDecision::pending(), false, false},
        {StackDecision::pending(), true, true},
        {StackDecision::skipped(), false, true},
        {StackDecision::keepAll(), false, true},
        {StackDecision::acceptedRecommended(), false, true},
        {StackDecision::customKeep({"a"}), false, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StackRow::showsCheck(c.decision, c.fullyRanked), c.expected) << decisions::kindName(c.decision.kind);
}
