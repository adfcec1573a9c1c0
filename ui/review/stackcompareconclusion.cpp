#include "ui/review/stackcompareconclusion.h"

#include <memory>
#include <unordered_set>

#include "decisions/reviewdecisionstore.h"
#include "decisions/stackoutcome.h"
#include "ui/review/stackcomparemodel.h"

namespace pq::ui::review {

namespace {

// The model holds only stacks of photo records (make() refuses others), and
// keeps its stack in step with the photos that leave it.
sources::DedupAssetList photoRecords(const kit::AssetList& assets)
{
    sources::DedupAssetList out;
    out.reserve(assets.size());
    for (const auto& asset : assets)
        out.push_back(std::static_pointer_cast<sources::DedupAsset>(asset));
    return out;
}

} // namespace

StackCompareConclusion::StackCompareConclusion(const StackCompareModel& model)
    : m_model(model)
{
}

std::vector<std::string> StackCompareConclusion::keeperURIs() const
{
    std::vector<std::string> keepers;
    std::unordered_set<std::string> seen;
    for (const auto& member : m_model.members()) {
        const auto r = m_model.rating(member->uri());
        if (!r)
            continue;
        if (decisions::isKeeper(*member, *r) && seen.insert(member->uri()).second)
            keepers.push_back(member->uri());
    }
    return keepers;
}

bool StackCompareConclusion::persistDecisions(decisions::ReviewDecisionStore& store) const
{
    const kit::DuplicateStack& stack = m_model.stack();
    return store.concludeStack(photoRecords(stack.members()), photoRecords(stack.recommended()), m_model.ratings());
}

} // namespace pq::ui::review
