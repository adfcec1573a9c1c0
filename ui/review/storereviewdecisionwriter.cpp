#include "ui/review/storereviewdecisionwriter.h"

#include "decisions/reviewdecisionstore.h"
#include "ui/review/stackcomparemodel.h"

namespace pq::review {

StoreReviewDecisionWriter::StoreReviewDecisionWriter(decisions::ReviewDecisionStore& store)
    : m_store(store)
{
}

void StoreReviewDecisionWriter::reject(const sources::DedupAssetRef& asset)
{
    m_store.reject(asset);
}

void StoreReviewDecisionWriter::keep(const sources::DedupAssetRef& asset, bool favorite)
{
    m_store.keep(asset, favorite);
}

void StoreReviewDecisionWriter::clearKeep(const std::string& uri)
{
    m_store.clearKeep(uri);
}

void StoreReviewDecisionWriter::clearReject(const std::string& uri)
{
    m_store.clearReject(uri);
}

void StoreReviewDecisionWriter::persistDecisions(StackCompareModel& model)
{
    model.persistDecisions(m_store);
}

} // namespace pq::review
