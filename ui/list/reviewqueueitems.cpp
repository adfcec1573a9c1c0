/*
 * Turns browser rows into review queue items. queueItems filters and converts rows one by one;
 * continuationItems first builds the rows of a group as the list does, then passes them through
 * the same conversion.
 */
#include "ui/list/reviewqueueitems.h"

#include "ui/list/browserrows.h"

namespace pq::ui::list {

using kit::BrowserRow;

std::vector<review::StackQueueItem> queueItems(const std::vector<BrowserRow>& rows)
{
    std::vector<review::StackQueueItem> items;
    for (const BrowserRow& row : rows) {
        // Stays true for single photos and for the groups that pass; only stack rows work it out
        // anew.
        bool manual = true;
        switch (row.kind) {
        case BrowserRow::Kind::singleton:
            break;
        case BrowserRow::Kind::group:
            // A group of 1 passes, a group of 5 passes only when offered for manual review, and an
            // empty group never does. The continue moves on to the next row.
            if (row.memberCount != 1 && !(row.memberCount >= 2 && row.offersManualReview))
                continue;
            break;
        case BrowserRow::Kind::stack:
            if (row.memberCount < 2)
                continue;
            manual = row.offersManualReview || row.id.starts_with("manual:");
            break;
        }
        items.push_back({row.id, row.memberAssetURIs, manual, std::nullopt});
    }
    return items;
}

std::vector<review::StackQueueItem> continuationItems(const review::StackQueueContinuationGroup& group,
                                                      const session::GroupScanSnapshot* snapshot,
                                                      const sources::DedupAssetList& photos, bool oldestFirst,
                                                      bool duplicatesOnly)
{
    if (!snapshot || photos.empty())
        return {};
    // Built, sorted, then filtered, so the queue runs in the order of the list.
    std::vector<BrowserRow> rows = rowsInsideGroup(group.id, photos, snapshot, scanStatus(snapshot));
    rows = sortRows(std::move(rows), oldestFirst);
    rows = kit::BrowserRowFilter::rows(std::move(rows), duplicatesOnly);
    return queueItems(rows);
}

} // namespace pq::ui::list
