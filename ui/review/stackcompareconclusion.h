// What a compare model's stack concludes: the keepers, and the stack's
// decision, which the review-decision store files by its own rule from the
// ratings it holds. Reads the model only; lives no longer than it.
//
// Threads: main thread only.
#pragma once

#include <string>
#include <vector>

namespace pq::session {
class ReviewService;
}

namespace pq::ui::review {

class StackCompareModel;

class StackCompareConclusion {
public:
    explicit StackCompareConclusion(const StackCompareModel& model);

    // Members kept or favourite, and rejected ones whose record says favourite;
    // in capture order.
    std::vector<std::string> keeperURIs() const;
    // Hands the stack to the review service, which files its decision once
    // every member is rated; whether one was filed.
    bool persistDecisions(session::ReviewService& review) const;

private:
    const StackCompareModel& m_model;
};

} // namespace pq::ui::review
