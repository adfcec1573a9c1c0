// What a compare model's ratings conclude for its stack: the keepers, and the
// stack's decision, which the review-decision store files by its own rule.
// Reads the model only; lives no longer than it.
//
// Threads: main thread only.
#pragma once

#include <string>
#include <vector>

namespace pq::decisions {
class ReviewDecisionStore;
}

namespace pq::ui::review {

class StackCompareModel;

class StackCompareConclusion {
public:
    explicit StackCompareConclusion(const StackCompareModel& model);

    // Members kept or favourite, and rejected ones whose record says favourite;
    // in capture order.
    std::vector<std::string> keeperURIs() const;
    // Hands the ratings to the store, which files the stack's decision once
    // every member is rated; whether one was filed.
    bool persistDecisions(decisions::ReviewDecisionStore& store) const;

private:
    const StackCompareModel& m_model;
};

} // namespace pq::ui::review
