// What can be kept of a "review-decisions.json" that does not decode: the
// asset decisions and stack records that stand whole before the damage (a
// file cut short, a byte gone wrong), each read as a load reads it. A record
// cut by the damage, or one that does not read, is lost; so is everything
// after the damage.
//
// Threads: a pure function.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "decisions/reviewdecisionsenvelope.h"

namespace pq::decisions {

// None when no entry is left whole, or when what is left names another
// source or another format version (that file is not this store's to
// salvage). Otherwise the envelope of the source in the current version: the
// header fields that are there and read are kept, a missing sequence counter
// is the highest sequence number kept, a missing date the latest entry's.
// With `anySource` a file that names another source is salvaged too, as
// the source's (a file an earlier version kept under another source's name).
std::optional<ReviewDecisionsEnvelope> salvageReviewDecisions(std::string_view text, const std::string& sourceId,
                                                              bool anySource = false);

// What of a decisions file kept aside is not used by the source's store: for
// whoever goes ahead without it.
struct UnusedDecisions {
    // The file did not decode: what stood whole in it was kept, and
    // `unread` counts the photo decisions begun in it that were not (a
    // lower bound: what the damage cut off cannot be counted).
    bool damaged = false;
    // Decisions not used: every one of a file of another source or
    // version, the lost ones of a damaged file.
    std::size_t unread = 0;
    // The photos those decisions kept (as their paths, where they name one),
    // as far as they could be read.
    std::vector<std::string> keptPhotos;
};
UnusedDecisions unusedDecisions(std::string_view text, const std::string& sourceId);

} // namespace pq::decisions
