/*
 * Words the damage for what() first, then moves the value into m_damage.
 */
#include "decisions/decisiondamageerror.h"

namespace pq::decisions {

DecisionDamageError::DecisionDamageError(DecisionDamage damage)
    : storage::StoreJsonError(wordsOf(damage).toStdString())
    , m_damage(std::move(damage))
{
}

} // namespace pq::decisions
