// The review screen's decisions written into a review-decision store (the
// session's).
//
// Threads: main thread only, like the store.
#pragma once

#include <memory>

#include "ui/review/reviewdecisionwriter.h"

namespace pq::decisions {
class ReviewDecisionStore;
}

namespace pq::ui::review {

class StoreReviewDecisionWriter final : public ReviewDecisionWriter {
public:
    // The store must outlive the writer.
    explicit StoreReviewDecisionWriter(decisions::ReviewDecisionStore& store);

    void rate(const sources::DedupAssetRef& asset, decisions::Rating rating) override;
    void clearKeep(const std::string& uri) override;
    void clearReject(const std::string& uri) override;
    void persistDecisions(StackCompareModel& model) override;

private:
    decisions::ReviewDecisionStore& m_store;
};

} // namespace pq::ui::review
