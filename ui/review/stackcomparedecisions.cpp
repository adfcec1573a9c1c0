// The operations of the compare model that conclude a stack: deciding the
// photos left, the keepers, handing the ratings to the store (which owns the
// rule that decides the stack), and following photos that leave the stack or
// are decided elsewhere.
#include <algorithm>

#include "decisions/reviewdecisionstore.h"
#include "decisions/stackoutcome.h"
#include "kit/assetculling.h"
#include "ui/review/stackcomparemodel.h"

namespace pq::ui::review {

namespace {

using sources::DedupAssetList;
using sources::DedupAssetRef;

// Missing image info and an unset favourite flag both count as not a favourite.
bool recordSaysFavorite(const sources::DedupAsset& asset)
{
    const auto info = asset.imageInfo();
    return info && info->isFavorite.value_or(false);
}

} // namespace

// Under a list filter other than everything the answer is false, even with a rating for each
// member. The empty check is needed because all_of is true for an empty list.
bool StackCompareModel::allMembersRated() const
{
    return m_listFilter == kit::BrowserListFilter::everything && !m_members.empty()
        && std::all_of(m_members.begin(), m_members.end(),
                       [&](const DedupAssetRef& member) { return m_ratings.contains(member->uri()); });
}

// Rates only the members that have no rating yet and returns just those, in member order. With A
// already rated, B recommended and C neither recommended nor a favourite, the result is B as Keep
// and C as Reject; A is left as it was.
std::vector<StackCompareModel::DecidedPhoto> StackCompareModel::finishStack()
{
    Changes changes(*this);
    std::vector<DecidedPhoto> decided;
    // Without a single rating nothing is filled in, so recommendations and favourite flags alone
    // do not decide a stack.
    if (m_ratings.empty())
        return decided;
    for (const auto& member : m_members) {
        const std::string& uri = member->uri();
        if (m_ratings.contains(uri))
            continue;
        // The || binds tighter than the ?:, so either being recommended or being a favourite is
        // enough for Keep.
        const Rating value = m_recommendedURIs.contains(uri) || recordSaysFavorite(*member) ? Rating::Keep : Rating::Reject;
        storeRatingImpl(value, member);
        if (value == Rating::Keep)
            moveToFront(m_keptOrdered, member, KeptDirty);
        else
            moveToFront(m_rejectedOrdered, member, RejectedDirty);
        decided.emplace_back(uri, value);
    }
    // The rail and the finished flag are worked out once, after the loop, from the complete
    // ratings.
    if (!decided.empty()) {
        rebuildRail(std::nullopt, false);
        refreshFinishedImpl();
    }
    return decided;
}

// Unrated members are skipped; for the rest isKeeper weighs the photo together with its rating.
// The result follows member order.
std::vector<std::string> StackCompareModel::keeperURIs() const
{
    std::vector<std::string> keepers;
    std::unordered_set<std::string> seen;
    for (const auto& member : m_members) {
        const auto r = rating(member->uri());
        if (!r)
            continue;
        // The uri is recorded as seen only once isKeeper has said yes, so a member that is no
        // keeper does not block a later one with the same uri.
        if (decisions::isKeeper(*member, *r) && seen.insert(member->uri()).second)
            keepers.push_back(member->uri());
    }
    return keepers;
}

// Hands over the stack's own member and recommended lists, which removeMembers keeps in step, and
// passes on the store's answer.
bool StackCompareModel::persistDecisions(decisions::ReviewDecisionStore& store)
{
    return store.concludeStack(m_stackMembers, m_stackRecommended, m_ratings);
}

void StackCompareModel::removeMembers(const std::unordered_set<std::string>& uris)
{
    Changes changes(*this);
    const auto gone = [&](const DedupAssetRef& asset) { return uris.contains(asset->uri()); };
    if (std::none_of(m_stackMembers.begin(), m_stackMembers.end(), gone)
        && std::none_of(m_stackRecommended.begin(), m_stackRecommended.end(), gone)
        && std::none_of(m_preferredOrder.begin(), m_preferredOrder.end(), gone))
        return;
    const auto focused = focusedMember();
    const std::optional<std::string> anchor = focused ? std::optional(focused->uri()) : std::nullopt;

    std::erase_if(m_stackMembers, gone);
    std::erase_if(m_stackRecommended, gone);
    kit::AssetList stackMembers(m_stackMembers.begin(), m_stackMembers.end());
    kit::AssetList stackRecommended(m_stackRecommended.begin(), m_stackRecommended.end());
    m_stack = kit::DuplicateStack(std::move(stackMembers), std::move(stackRecommended), m_stack.kind());
    m_recommendedURIs = uriSet(m_stackRecommended);
    std::erase_if(m_members, gone);
    std::erase_if(m_preferredOrder, gone);
    if (m_bestPick && gone(m_bestPick))
        m_bestPick = m_preferredOrder.empty() ? nullptr : m_preferredOrder.front();
    for (const auto& uri : uris)
        if (m_ratings.erase(uri) > 0)
            m_dirty |= RatingsDirty;
    if (std::erase_if(m_rejectedOrdered, gone) > 0)
        m_dirty |= RejectedDirty;
    if (std::erase_if(m_keptOrdered, gone) > 0)
        m_dirty |= KeptDirty;
    m_dirty |= MembersDirty;
    rebuildRail(anchor, false);
    refreshFinishedImpl();
}

// Fills gaps only: a rating already held wins over the recorded one. The focus is read before the
// lists change, so that the rail can be rebuilt around the same photo.
void StackCompareModel::adoptRecordedRatings()
{
    Changes changes(*this);
    const auto focused = focusedMember();
    bool adopted = false;
    for (const auto& member : m_members) {
        if (m_ratings.contains(member->uri()))
            continue;
        const auto recorded = recordedRating(*member);
        if (!recorded)
            continue;
        m_ratings[member->uri()] = *recorded;
        m_dirty |= RatingsDirty;
        if (*recorded == Rating::Reject)
            moveToFront(m_rejectedOrdered, member, RejectedDirty);
        else
            moveToFront(m_keptOrdered, member, KeptDirty);
        adopted = true;
    }
    if (!adopted)
        return;
    rebuildRail(focused ? std::optional(focused->uri()) : std::nullopt, false);
    refreshFinishedImpl();
}

} // namespace pq::ui::review
