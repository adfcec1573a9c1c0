/*
 * Writes a stack's record as a JSON object and reads it back, handing the decision and each
 * identity to their own types for conversion. The reader is given the path of each nested value,
 * so that an error can name the place in the file. The stored key travels unchanged in both
 * directions; effectiveKey derives one only when asked and does not store it.
 */
#include "decisions/persistedstackrecord.h"

#include <nlohmann/json.hpp>

#include "storage/json/jsonobjectreader.h"
#include "storage/json/storejson.h"

namespace pq::decisions {

namespace {

nlohmann::json identitiesJson(const std::vector<DecisionIdentity>& identities)
{
    nlohmann::json out = nlohmann::json::array();
    for (const auto& identity : identities)
        out.push_back(identity.toJson());
    return out;
}

// Keeps the array's order and length; an element that cannot be read throws out of the whole
// record instead of being skipped.
std::vector<DecisionIdentity> identitiesFromJson(const storage::JsonObjectReader& reader, std::string_view key)
{
    const nlohmann::json& array = reader.array(key);
    std::vector<DecisionIdentity> out;
    out.reserve(array.size());
    for (std::size_t i = 0; i < array.size(); ++i)
        out.push_back(DecisionIdentity::fromJson(array[i], reader.elementWhere(key, i)));
    return out;
}

} // namespace

std::string PersistedStackRecord::effectiveKey() const
{
    // The namespace is spelled out because the member stackKey hides the free function of the same
    // name.
    return stackKey.empty() ? decisions::stackKey(memberIdentities) : stackKey;
}

nlohmann::json PersistedStackRecord::toJson() const
{
    nlohmann::json out = nlohmann::json::object();
    out["decision"] = decision.toJson();
    out["memberIdentities"] = identitiesJson(memberIdentities);
    out["recommendedIdentities"] = identitiesJson(recommendedIdentities);
    // Written as held, even when empty, so that a record read without a key compares equal after
    // another round trip.
    out["stackKey"] = stackKey;
    storage::setDate(out, "updatedAt", updatedAt);
    out["updatedByDeviceId"] = updatedByDeviceId;
    return out;
}

PersistedStackRecord PersistedStackRecord::fromJson(const nlohmann::json& value, const std::string& where)
{
    const storage::JsonObjectReader reader(value, where);
    PersistedStackRecord out;
    out.decision = PersistedStackDecision::fromJson(reader.object("decision"), reader.where("decision"));
    out.memberIdentities = identitiesFromJson(reader, "memberIdentities");
    out.recommendedIdentities = identitiesFromJson(reader, "recommendedIdentities");
    out.stackKey = reader.text("stackKey");
    out.updatedAt = reader.date("updatedAt");
    out.updatedByDeviceId = reader.text("updatedByDeviceId");
    return out;
}

} // namespace pq::decisions
