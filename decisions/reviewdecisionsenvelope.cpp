#include "decisions/reviewdecisionsenvelope.h"

#include <algorithm>
#include <limits>
#include <unordered_map>
#include <unordered_set>

#include <nlohmann/json.hpp>

#include "decisions/sequencejson.h"
#include "storage/json/jsonobjectreader.h"
#include "storage/json/storejson.h"
#include "storage/json/textkey.h"

namespace pq::decisions {

nlohmann::json ReviewDecisionsEnvelope::toJson() const
{
    nlohmann::json out = nlohmann::json::object();
    nlohmann::json assetArray = nlohmann::json::array();
    for (const auto& asset : assets)
        assetArray.push_back(asset.toJson());
    nlohmann::json stackArray = nlohmann::json::array();
    for (const auto& stack : stacks)
        stackArray.push_back(stack.toJson());
    out["assets"] = std::move(assetArray);
    out["deviceId"] = deviceId;
    out["schemaVersion"] = schemaVersion;
    out["seqCounter"] = seqCounter;
    out["sourceId"] = sourceId;
    out["stacks"] = std::move(stackArray);
    storage::setDate(out, "updatedAt", updatedAt);
    return out;
}

ReviewDecisionsEnvelope ReviewDecisionsEnvelope::fromJson(const nlohmann::json& value)
{
    const storage::JsonObjectReader reader(value);
    ReviewDecisionsEnvelope out;
    out.schemaVersion = reader.integer("schemaVersion");
    out.sourceId = reader.text("sourceId");
    out.updatedAt = reader.date("updatedAt");
    out.deviceId = reader.text("deviceId");
    out.seqCounter = readSequenceNumber(reader, value, "seqCounter");
    const nlohmann::json& assetArray = reader.array("assets");
    out.assets.reserve(assetArray.size());
    for (std::size_t i = 0; i < assetArray.size(); ++i)
        out.assets.push_back(PersistedAssetDecision::fromJson(assetArray[i], reader.elementWhere("assets", i)));
    const nlohmann::json& stackArray = reader.array("stacks");
    out.stacks.reserve(stackArray.size());
    for (std::size_t i = 0; i < stackArray.size(); ++i)
        out.stacks.push_back(PersistedStackRecord::fromJson(stackArray[i], reader.elementWhere("stacks", i)));
    return out;
}

std::string ReviewDecisionsEnvelope::encoded() const
{
    const std::string compact = storage::encodeStoreJson(toJson());
    // A "/" stands only inside strings in JSON text, so escaping every one
    // of them is exact.
    std::string out;
    out.reserve(compact.size() + compact.size() / 16);
    for (const char c : compact) {
        if (c == '/')
            out += "\\/";
        else
            out += c;
    }
    return out;
}

ReviewDecisionsEnvelope ReviewDecisionsEnvelope::decoded(std::string_view text)
{
    return fromJson(storage::parseStoreJson(text));
}

namespace {

constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

std::vector<DecisionIdentity> identitiesOf(const std::vector<PersistedAssetDecision>& decisions)
{
    std::vector<DecisionIdentity> out;
    out.reserve(decisions.size());
    for (const auto& decision : decisions)
        out.push_back(decision.identity);
    return out;
}

// The first copy's decisions by strong wire, for pairing in time linear in
// the number of wires: each wire's list holds the decisions that carry it,
// in list order, with a cursor past those already paired (a paired
// decision never becomes unpaired, so cursors only move forward).
class PairingIndex {
public:
    PairingIndex(const std::vector<PersistedAssetDecision>& decisions,
                 const std::unordered_set<std::string>& ambiguousWires)
        : m_ambiguous(ambiguousWires)
        , m_paired(decisions.size(), false)
    {
        m_lists.reserve(decisions.size() * 2);
        for (std::size_t i = 0; i < decisions.size(); ++i) {
            for (const auto& key : decisions[i].identity.strongKeys()) {
                if (m_ambiguous.contains(key))
                    continue;
                m_lists[key].entries.push_back(i);
            }
        }
    }

    // The earliest unpaired decision sharing a usable strong wire, marked
    // paired; kNone when there is none.
    std::size_t take(const DecisionIdentity& identity)
    {
        std::size_t best = kNone;
        for (const auto& key : identity.strongKeys()) {
            if (m_ambiguous.contains(key))
                continue;
            const auto it = m_lists.find(key);
            if (it == m_lists.end())
                continue;
            List& list = it->second;
            while (list.cursor < list.entries.size() && m_paired[list.entries[list.cursor]])
                ++list.cursor;
            if (list.cursor < list.entries.size())
                best = std::min(best, list.entries[list.cursor]);
        }
        if (best != kNone)
            m_paired[best] = true;
        return best;
    }

    bool isPaired(std::size_t index) const { return m_paired[index]; }

private:
    struct List {
        std::vector<std::size_t> entries;
        std::size_t cursor = 0;
    };
    const std::unordered_set<std::string>& m_ambiguous;
    std::unordered_map<std::string, List> m_lists;
    std::vector<bool> m_paired;
};

// Whether the candidate replaces the entry filed under the same key: the
// later decision wins, then the greater device identifier; the entry stays
// on a full tie.
bool replacesEntry(const PersistedStackRecord& candidate, const PersistedStackRecord& entry)
{
    if (candidate.updatedAt != entry.updatedAt)
        return candidate.updatedAt > entry.updatedAt;
    return storage::compareTexts(candidate.updatedByDeviceId, entry.updatedByDeviceId) > 0;
}

} // namespace

ReviewDecisionsEnvelope mergeReviewDecisionEnvelopes(const ReviewDecisionsEnvelope& first,
                                                     const ReviewDecisionsEnvelope& second)
{
    ReviewDecisionsEnvelope out;
    out.schemaVersion = ReviewDecisionsEnvelope::currentSchemaVersion;
    out.sourceId = first.sourceId.empty() ? second.sourceId : first.sourceId;
    out.updatedAt = std::max(first.updatedAt, second.updatedAt);
    out.deviceId = second.updatedAt > first.updatedAt ? second.deviceId : first.deviceId;
    out.seqCounter = std::max(first.seqCounter, second.seqCounter);

    // A relative path that two photos of one machine share names neither of
    // them. Computed per copy: the same card seen on two machines is one
    // photo, not an ambiguity.
    std::unordered_set<std::string> ambiguous = DecisionIdentity::sharedRelativePaths(identitiesOf(first.assets));
    for (auto& wire : DecisionIdentity::sharedRelativePaths(identitiesOf(second.assets)))
        ambiguous.insert(std::move(wire));

    PairingIndex index(first.assets, ambiguous);
    out.assets.reserve(first.assets.size() + second.assets.size());
    for (const auto& decision : second.assets) {
        const std::size_t match = index.take(decision.identity);
        if (match == kNone)
            out.assets.push_back(decision);
        else
            out.assets.push_back(mergeAssetDecisions(first.assets[match], decision));
    }
    for (std::size_t i = 0; i < first.assets.size(); ++i) {
        if (!index.isPaired(i))
            out.assets.push_back(first.assets[i]);
    }

    // Stacks in the order their keys were first entered.
    std::unordered_map<std::string, std::size_t> slotByKey;
    slotByKey.reserve(first.stacks.size() + second.stacks.size());
    auto enter = [&](const PersistedStackRecord& record) {
        PersistedStackRecord keyed = record;
        keyed.stackKey = record.effectiveKey();
        const auto [it, inserted] = slotByKey.try_emplace(storage::composedText(keyed.stackKey), out.stacks.size());
        if (inserted)
            out.stacks.push_back(std::move(keyed));
        else if (replacesEntry(keyed, out.stacks[it->second]))
            out.stacks[it->second] = std::move(keyed);
    };
    for (const auto& record : first.stacks)
        enter(record);
    for (const auto& record : second.stacks)
        enter(record);
    return out;
}

} // namespace pq::decisions
