/*
 * Hands each decision on to the one store it refers to and keeps no state of its own, so a call
 * has its whole effect there.
 */
#include "ui/review/storereviewdecisionwriter.h"

#include "decisions/reviewdecisionstore.h"
#include "ui/review/stackcompareconclusion.h"
#include "ui/review/stackcomparemodel.h"

namespace pq::ui::review {

StoreReviewDecisionWriter::StoreReviewDecisionWriter(decisions::ReviewDecisionStore& store)
    : m_store(store)
{
}

void StoreReviewDecisionWriter::rate(const sources::DedupAssetRef& asset, decisions::Rating rating)
{
    m_store.rate(asset, rating);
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
    // The conclusion is a temporary built over the model for this call; it gets the store itself,
    // not this writer.
    StackCompareConclusion(model).persistDecisions(m_store);
}

} // namespace pq::ui::review
