/*
 * Derives a stack row's texts, photos and check mark from the stack's kind, counts, members and
 * decision. The photo chosen by cover() is the one badgeMiniAssets() leaves out, so the two should
 * be given the same stack.
 */
#include "ui/list/stackrow.h"

namespace pq::ui::list::StackRow {

namespace {

constexpr std::size_t kMiniThumbnails = 3;

} // namespace

std::string title(kit::DuplicateStackKind kind)
{
    switch (kind) {
    case kit::DuplicateStackKind::burstIdentifier:
        return "Camera burst";
    case kit::DuplicateStackKind::nearDuplicate:
        return "Duplicate Stack";
    case kit::DuplicateStackKind::singleton:
        return "Single";
    case kit::DuplicateStackKind::isolatedEvent:
        return "Group";
    }
    // A kind without a case above gets an empty title.
    return {};
}

std::string caption(std::int64_t members, std::int64_t recommended)
{
    return std::to_string(members) + " photos \u00b7 keep " + std::to_string(recommended);
}

kit::AssetRef cover(const kit::DuplicateStack& stack, const kit::AssetRef& coverAsset)
{
    if (coverAsset)
        return coverAsset;
    return stack.recommended().empty() ? nullptr : stack.recommended().front();
}

kit::AssetList badgeMiniAssets(const kit::DuplicateStack& stack, const kit::AssetRef& cover)
{
    kit::AssetList minis;
    if (!cover)
        return minis;
    const std::string& coverURI = cover->uri();
    for (const kit::AssetRef& member : stack.members()) {
        // The limit counts photos taken, not members looked at: members A, B, C, D, E with cover B
        // give A, C, D.
        if (minis.size() == kMiniThumbnails)
            break;
        if (member->uri() != coverURI)
            minis.push_back(member);
    }
    return minis;
}

bool showsCheck(const decisions::StackDecision& decision, bool isFullyRanked)
{
    // Full ranking shows the check even while the decision is pending.
    return isFullyRanked || decision.isDecided();
}

std::string badgeAccessibilityLabel(std::int64_t count)
{
    return "Duplicate stack of " + std::to_string(count) + " photos";
}

} // namespace pq::ui::list::StackRow
