// The decision store's live state as the decisions file holds it: the
// envelope a save writes, and the entries a journal keeps.
//
// Threads: those of the store (the main thread).
#pragma once

#include <algorithm>
#include <limits>

#include "decisions/liveassetdecision.h"
#include "decisions/persistedassetdecision.h"
#include "decisions/persistedstackrecord.h"
#include "decisions/reviewdecisionsenvelope.h"
#include "decisions/reviewdecisionstore.h"
#include "decisions/stackdecisionrecord.h"
#include "storage/dedup/identitykeys.h"

namespace pq::decisions {

PersistedAssetDecision persistedDecision(const LiveAssetDecision& live);
// The record by its members' identities (their wires, else "local:<uri>").
PersistedStackRecord persistedRecord(const StackDecisionRecord& record,
                                     const storage::CloudIdentifierMap& cloudTokenByLocal);
// Every decision the store holds, parked ones included, stamped `updatedAt`.
ReviewDecisionsEnvelope liveEnvelope(const ReviewDecisionStore& store, kit::Date updatedAt);
// Whether writing `a` back adds something to `b`: other counts, or a later
// asset decision, else a later stack record.
bool addsTo(const ReviewDecisionsEnvelope& a, const ReviewDecisionsEnvelope& b);

// The latest change among the entries; none: minus infinity.
template <class Entries>
kit::Date latestUpdate(const Entries& entries)
{
    kit::Date latest{-std::numeric_limits<double>::infinity()};
    for (const auto& entry : entries)
        latest = std::max(latest, entry.updatedAt);
    return latest;
}

} // namespace pq::decisions
