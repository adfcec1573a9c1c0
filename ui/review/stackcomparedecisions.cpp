// The operations of the compare model that conclude a stack: deciding the
// photos left, the keepers, the stack decision written to the store, and
// following photos that leave the stack or are decided elsewhere.
#include <algorithm>

#include "decisions/reviewdecisionstore.h"
#include "kit/assetculling.h"
#include "ui/review/stackcomparemodel.h"

namespace pq::review {

namespace {

using sources::DedupAssetList;
using sources::DedupAssetRef;

bool recordSaysFavorite(const sources::DedupAsset& asset)
{
    const auto info = asset.imageInfo();
    return info && info->isFavorite.value_or(false);
}

std::unordered_set<std::string> uriSet(const DedupAssetList& assets)
{
    std::unordered_set<std::string> out;
    for (const auto& asset : assets)
        out.insert(asset->uri());
    return out;
}

} // namespace

bool StackCompareModel::allMembersRated() const
{
    return m_listFilter == kit::BrowserListFilter::everything && !m_members.empty()
        && std::all_of(m_members.begin(), m_members.end(),
                       [&](const DedupAssetRef& member) { return m_ratings.contains(member->uri()); });
}

std::vector<StackCompareModel::DecidedPhoto> StackCompareModel::finishStack()
{
    Changes changes(*this);
    std::vector<DecidedPhoto> decided;
    if (m_ratings.empty())
        return decided;
    for (const auto& member : m_members) {
        const std::string& uri = member->uri();
        if (m_ratings.contains(uri))
            continue;
        const int value = m_recommendedURIs.contains(uri) || recordSaysFavorite(*member) ? 0 : -1;
        storeRatingImpl(value, member);
        if (value == 0)
            moveToFront(m_keptOrdered, member, KeptDirty);
        else
            moveToFront(m_rejectedOrdered, member, RejectedDirty);
        decided.emplace_back(uri, value);
    }
    if (!decided.empty()) {
        rebuildRail(std::nullopt, false);
        refreshFinishedImpl();
    }
    return decided;
}

std::vector<std::string> StackCompareModel::keeperURIs() const
{
    std::vector<std::string> keepers;
    std::unordered_set<std::string> seen;
    for (const auto& member : m_members) {
        const auto r = rating(member->uri());
        if (!r)
            continue;
        const bool keeper = *r == 0 || *r == 1 || (*r == -1 && recordSaysFavorite(*member));
        if (keeper && seen.insert(member->uri()).second)
            keepers.push_back(member->uri());
    }
    return keepers;
}

bool StackCompareModel::persistDecisions(decisions::ReviewDecisionStore& store)
{
    if (m_ratings.empty())
        return false;
    bool anyRejected = false;
    for (const auto& member : m_members) {
        const auto r = rating(member->uri());
        if (!r)
            return false;
        anyRejected = anyRejected || *r == -1;
    }

    const std::vector<std::string> keepers = keeperURIs();
    const std::unordered_set<std::string> keep(keepers.begin(), keepers.end());
    const std::unordered_set<std::string> all = uriSet(m_members);
    if (keep == all && !anyRejected) {
        store.setStackDecision(decisions::StackDecision::keepAll(), m_stackMembers, m_stackRecommended);
        return true;
    }

    std::unordered_set<std::string> going;
    for (const auto& uri : all)
        if (!keep.contains(uri))
            going.insert(uri);
    std::unordered_set<std::string> notRecommended;
    for (const auto& asset : kit::AssetCulling::assets(m_stack.members(), m_stack.recommended()))
        notRecommended.insert(asset->uri());
    const bool recommendedKept = std::all_of(m_recommendedURIs.begin(), m_recommendedURIs.end(),
                                             [&](const std::string& uri) { return keep.contains(uri); });
    if (going == notRecommended && recommendedKept) {
        store.setStackDecision(decisions::StackDecision::acceptedRecommended(), m_stackMembers, m_stackRecommended);
        return true;
    }
    store.setStackDecision(decisions::StackDecision::customKeep(keepers), m_stackMembers, m_stackRecommended);
    return true;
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
        if (*recorded == -1)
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

} // namespace pq::review
