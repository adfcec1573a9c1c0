/*
 * Turns the decisions held in memory into the envelope that is written to a file, and tells
 * whether one envelope has something to add to another. Parked decisions and stacks are copied as
 * they are, while live ones are converted one by one, with identities built from the photos where
 * a stack record carries none.
 */
#include "decisions/liveenvelope.h"

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace pq::decisions {

namespace {

std::vector<DecisionIdentity> assetIdentities(const sources::DedupAssetList& assets,
                                              const storage::CloudIdentifierMap& cloudTokenByLocal)
{
    std::vector<DecisionIdentity> identities;
    identities.reserve(assets.size());
    for (const auto& asset : assets)
        identities.push_back(DecisionIdentity::of(*asset, cloudTokenByLocal));
    return identities;
}

} // namespace

PersistedAssetDecision persistedDecision(const LiveAssetDecision& live)
{
    PersistedAssetDecision decision;
    decision.identity = live.identity;
    decision.rating = live.rating.stored();
    decision.seq = live.seq;
    decision.updatedAt = live.updatedAt;
    decision.updatedByDeviceId = live.updatedByDeviceId;
    decision.tombstone = live.tombstone;
    return decision;
}

PersistedStackRecord persistedRecord(const StackDecisionRecord& record,
                                     const storage::CloudIdentifierMap& cloudTokenByLocal)
{
    PersistedStackRecord persisted;
    // Identities already on the record win over ones built from its members, so what they hold is
    // not lost on saving.
    persisted.memberIdentities = record.memberIdentities.empty() ? assetIdentities(record.members, cloudTokenByLocal)
                                                                 : record.memberIdentities;
    if (!record.recommendedIdentities.empty()) {
        persisted.recommendedIdentities = record.recommendedIdentities;
    } else {
        // Filtered from the members, so the list keeps their order and a recommended uri that is
        // no member is left out.
        sources::DedupAssetList recommended;
        for (const auto& member : record.members) {
            if (record.recommendedURIs.contains(member->uri()))
                recommended.push_back(member);
        }
        persisted.recommendedIdentities = assetIdentities(recommended, cloudTokenByLocal);
    }
    std::unordered_map<std::string, std::string> wireByURI;
    // Members and identities are paired by position and must be in the same order. With three
    // members and two identities, the third member fails the size check and is written as "local:"
    // plus its uri, as is a member whose identity has no wires.
    for (std::size_t i = 0; i < record.members.size(); ++i) {
        const std::string& uri = record.members[i]->uri();
        const bool hasWire = i < persisted.memberIdentities.size() && !persisted.memberIdentities[i].wires.empty();
        wireByURI[uri] = hasWire ? persisted.memberIdentities[i].wires.front() : "local:" + uri;
    }
    persisted.decision = PersistedStackDecision::from(record.decision, wireByURI);
    // Computed from the identities being written, so the key always agrees with the members in the
    // same record.
    persisted.stackKey = stackKey(persisted.memberIdentities);
    persisted.updatedAt = record.updatedAt;
    persisted.updatedByDeviceId = record.updatedByDeviceId;
    return persisted;
}

ReviewDecisionsEnvelope liveEnvelope(const ReviewDecisionStore& store, kit::Date updatedAt)
{
    ReviewDecisionsEnvelope envelope;
    envelope.schemaVersion = ReviewDecisionsEnvelope::currentSchemaVersion;
    envelope.sourceId = store.sourceId();
    envelope.updatedAt = updatedAt;
    envelope.deviceId = store.deviceId();
    envelope.seqCounter = store.seqCounter();
    envelope.assets.reserve(store.parkedAssets().size() + store.liveAssetDecisions().size());
    envelope.assets.insert(envelope.assets.end(), store.parkedAssets().begin(), store.parkedAssets().end());
    // Tombstones are written too, so that a withdrawal reaches the other copies. The map has no
    // fixed order, so equal states may list their photos differently.
    for (const auto& [uri, live] : store.liveAssetDecisions())
        envelope.assets.push_back(persistedDecision(live));
    envelope.stacks.reserve(store.parkedStacks().size() + store.records().size());
    envelope.stacks.insert(envelope.stacks.end(), store.parkedStacks().begin(), store.parkedStacks().end());
    for (const auto& [key, record] : store.records())
        envelope.stacks.push_back(persistedRecord(record, store.cloudTokenByLocal()));
    return envelope;
}

// Compares counts and newest update times, not contents. Differing counts give true even when a is
// the smaller: 3 photos against 5 is enough. With equal counts, a must hold a later newest photo
// or stack update than b; equal times give false.
bool addsTo(const ReviewDecisionsEnvelope& a, const ReviewDecisionsEnvelope& b)
{
    if (a.assets.size() != b.assets.size() || a.stacks.size() != b.stacks.size())
        return true;
    if (latestUpdate(a.assets) > latestUpdate(b.assets))
        return true;
    return latestUpdate(a.stacks) > latestUpdate(b.stacks);
}

} // namespace pq::decisions
