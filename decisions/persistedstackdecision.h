// A stack decision as "review-decisions.json" holds it: the kept photos of
// a customKeep are named by wires instead of this machine's uris.
//
// Threads: a plain value.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "decisions/stackdecision.h"

namespace pq::decisions {

struct PersistedStackDecision {
    using Kind = StackDecision::Kind;

    Kind kind = Kind::pending;
    // Only for customKeep.
    std::vector<std::string> wires;

    bool operator==(const PersistedStackDecision&) const = default;

    // customKeep's uris become the map's wire for each, or "local:" and the
    // uri when the map has none; the other cases carry over.
    static PersistedStackDecision from(const StackDecision& decision,
                                       const std::unordered_map<std::string, std::string>& wireByURI);

    // {"kind": ...} and, for customKeep only, "wires".
    nlohmann::json toJson() const;
    // Throws StoreJsonError for an unknown kind or a customKeep without wires.
    static PersistedStackDecision fromJson(const nlohmann::json& value, const std::string& where = {});
};

} // namespace pq::decisions
