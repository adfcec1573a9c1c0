/*
 * Converts a stack decision from the live form to the persisted one, and that form to and from
 * JSON. Wires accompany customKeep alone at each step, so writer and reader must keep testing the
 * same kind.
 */
#include "decisions/persistedstackdecision.h"

#include <nlohmann/json.hpp>

#include "storage/json/jsonobjectreader.h"

namespace pq::decisions {

PersistedStackDecision PersistedStackDecision::from(const StackDecision& decision,
                                                    const std::unordered_map<std::string, std::string>& wireByURI)
{
    PersistedStackDecision out;
    out.kind = decision.kind;
    if (decision.kind != Kind::customKeep)
        return out;
    out.wires.reserve(decision.uris.size());
    for (const auto& uri : decision.uris) {
        const auto it = wireByURI.find(uri);
        // One wire per uri, in the same order: with only "u1" mapped, to "cloud:A", the uris u1
        // and u2 give "cloud:A" and "local:u2".
        out.wires.push_back(it != wireByURI.end() ? it->second : "local:" + uri);
    }
    return out;
}

nlohmann::json PersistedStackDecision::toJson() const
{
    nlohmann::json out = nlohmann::json::object();
    out["kind"] = std::string(kindName(kind));
    if (kind == Kind::customKeep)
        out["wires"] = wires;
    return out;
}

PersistedStackDecision PersistedStackDecision::fromJson(const nlohmann::json& value, const std::string& where)
{
    const storage::JsonObjectReader reader(value, where);
    PersistedStackDecision out;
    out.kind = reader.rawValue<Kind>("kind", stackDecisionKindFromName);
    if (out.kind == Kind::customKeep)
        out.wires = reader.texts("wires");
    return out;
}

} // namespace pq::decisions
