// The words and choices of a stack row drawn from the stack itself (as
// opposed to the generic row cell): its title, its caption, its cover photo,
// the mini thumbnails of its count badge and its check mark.
//
// Pure: any thread. Photos are read only through their own accessors.
#pragma once

#include <cstdint>
#include <string>

#include "decisions/stackdecision.h"
#include "kit/reviewplan.h"

namespace pq::ui::list::StackRow {

// The row's title by the kind of stack: a one-photo stack reads "Single"
// here, unlike the rows built inside a group.
std::string title(kit::DuplicateStackKind kind);

// "6 photos · keep 1", the plural for every count.
std::string caption(std::int64_t members, std::int64_t recommended);

// The given cover, else the first recommended photo; null when neither (the
// row then has no cover and no badge).
kit::AssetRef cover(const kit::DuplicateStack& stack, const kit::AssetRef& coverAsset);

// The badge's mini thumbnails: the members other than the cover (by uri), in
// member order, at most 3. Nothing without a cover, which has no badge.
kit::AssetList badgeMiniAssets(const kit::DuplicateStack& stack, const kit::AssetRef& cover);

// The green check: every photo ranked, or the stack has any decision but
// pending.
bool showsCheck(const decisions::StackDecision& decision, bool isFullyRanked);

// The count badge read aloud: "Duplicate stack of 6 photos".
std::string badgeAccessibilityLabel(std::int64_t count);

} // namespace pq::ui::list::StackRow
