/*
 * Builds the two phases that carry data; fields a phase does not use keep their defaults, so equal
 * phases compare equal.
 */
#include "session/sessionphase.h"

namespace pq::session {

SessionPhase SessionPhase::analyzing(std::int64_t done, std::int64_t total)
{
    SessionPhase phase(Kind::analyzing);
    phase.m_done = done;
    phase.m_total = total;
    return phase;
}

SessionPhase SessionPhase::failed(QString message)
{
    SessionPhase phase(Kind::failed);
    phase.m_message = std::move(message);
    return phase;
}

} // namespace pq::session
