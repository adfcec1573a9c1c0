// A decisions file or journal line that does not read, thrown through the
// shared JSON reader's error so that the stores, which see only exceptions,
// set it aside as any file that does not decode. It carries the damage as a
// value; its what() is in the words installed above the decisions
// (DecisionFailure::setWording()).
//
// Threads: any.
#pragma once

#include "decisions/decisionproblem.h"
#include "storage/json/storejson.h"

namespace pq::decisions {

class DecisionDamageError : public storage::StoreJsonError {
public:
    explicit DecisionDamageError(DecisionDamage damage);

    const DecisionDamage& damage() const { return m_damage; }

private:
    DecisionDamage m_damage;
};

} // namespace pq::decisions
