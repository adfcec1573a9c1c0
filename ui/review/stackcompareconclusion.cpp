/*
 * Reads the compare model's ratings at each call and keeps no copy, so the keepers and the stack
 * handed to the review service reflect that moment.
 */
#include "ui/review/stackcompareconclusion.h"

#include <unordered_set>

#include "decisions/decisionstate.h"
#include "decisions/reviewdecisionreader.h"
#include "decisions/stackoutcome.h"
#include "session/reviewservice.h"
#include "ui/review/stackcomparemodel.h"

namespace pq::ui::review {

StackCompareConclusion::StackCompareConclusion(const StackCompareModel& model)
    : m_model(model)
{
}

std::vector<std::string> StackCompareConclusion::keeperURIs() const
{
    std::vector<std::string> keepers;
    std::unordered_set<std::string> seen;
    // Must outlive `live`, which refers to it when the model has no store.
    const decisions::LiveDecisions none;
    const decisions::ReviewDecisionReader* store = m_model.decisionStore();
    const decisions::LiveDecisions& live = store ? store->liveAssetDecisions() : none;
    for (const auto& member : m_model.members()) {
        const auto r = m_model.rating(member->uri());
        // An unrated member is skipped before its favourite flag is read, so a favourite without a
        // rating is no keeper.
        if (!r)
            continue;
        const bool favorite = decisions::flagsOf(live, *member).isFavorite();
        // The keeper test runs first, so `seen` holds keepers only; a URI listed twice is returned
        // once, at its first place.
        if (decisions::isKeeper(*r, favorite) && seen.insert(member->uri()).second)
            keepers.push_back(member->uri());
    }
    return keepers;
}

bool StackCompareConclusion::persistDecisions(session::ReviewService& review) const
{
    return review.concludeStack(m_model.stackMembers(), m_model.stackRecommended());
}

} // namespace pq::ui::review
