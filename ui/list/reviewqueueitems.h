// The items of a stack review queue made from browser rows: one per row that
// can be reviewed as a stack, and the items of a group the review continues
// into once the level's own items run out.
//
// Pure: any thread. Photos are read only through their own accessors.
#pragma once

#include <vector>

#include "kit/browserrow.h"
#include "session/groupscansnapshot.h"
#include "sources/contracts/dedupasset.h"
#include "ui/review/stackqueueitem.h"

namespace pq::ui::list {

// In row order, at most one item per row: single photos, groups of one photo
// and groups offered for manual review give manual items; stack rows of two
// or more photos give items, manual when offered for manual review or made
// for it ("manual:" id). Other rows give none.
std::vector<review::StackQueueItem> queueItems(const std::vector<kit::BrowserRow>& rows);

// The items of a continuation group: its rows as the list would show them
// (the group's stacks once analysed, else its own row), in the list's order
// and under its filter, made into items. `snapshot` is the group's snapshot
// (none when the session never registered it) and `photos` its photos as the
// library holds them; either missing gives no items. Decided stacks are kept:
// the queue skips them itself.
std::vector<review::StackQueueItem> continuationItems(const review::StackQueueContinuationGroup& group,
                                                      const session::GroupScanSnapshot* snapshot,
                                                      const sources::DedupAssetList& photos, bool oldestFirst,
                                                      bool duplicatesOnly);

} // namespace pq::ui::list
