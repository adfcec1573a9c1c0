// What the review screen writes into the review decisions: each rating at
// once, the outcome of a stack once it is complete, and the withdrawal of a
// rating by undo. The application writes into the session's decision store
// (StoreReviewDecisionWriter); tests record the calls.
//
// Threads: main thread only.
#pragma once

#include <string>

#include "decisions/rating.h"
#include "sources/contracts/dedupasset.h"

namespace pq::ui::review {

class StackCompareModel;

class ReviewDecisionWriter {
public:
    virtual ~ReviewDecisionWriter() = default;

    virtual void rate(const sources::DedupAssetRef& asset, decisions::Rating rating) = 0;
    virtual void clearKeep(const std::string& uri) = 0;
    virtual void clearReject(const std::string& uri) = 0;
    // The stack's decision, once every photo of the model is rated.
    virtual void persistDecisions(StackCompareModel& model) = 0;
};

} // namespace pq::ui::review
