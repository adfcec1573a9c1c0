// The persisted decision about one stack: its members and recommended
// keepers by identity, filed under the stack key of the member identities.
// One entry of the "stacks" array of "review-decisions.json".
//
// Threads: a plain value.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "decisions/decisionidentity.h"
#include "decisions/persistedstackdecision.h"
#include "kit/date.h"

namespace pq::decisions {

struct PersistedStackRecord {
    // stackKey(memberIdentities) as written; may be read empty.
    std::string stackKey;
    PersistedStackDecision decision;
    std::vector<DecisionIdentity> memberIdentities;
    std::vector<DecisionIdentity> recommendedIdentities;
    kit::Date updatedAt;
    std::string updatedByDeviceId;

    bool operator==(const PersistedStackRecord&) const = default;

    // The stored key, or the key of the member identities when it is empty.
    std::string effectiveKey() const;

    nlohmann::json toJson() const;
    // Every key required; throws StoreJsonError.
    static PersistedStackRecord fromJson(const nlohmann::json& value, const std::string& where = {});
};

} // namespace pq::decisions
