/*
 * Turns scan snapshots into the plan and phase the session publishes, and picks a phase while no
 * group is active. Values change through setters that store first and then signal. Where both
 * change, the plan is set before the phase, so a phaseChanged listener reads the matching plan.
 */
#include "session/activegroupmirror.h"

#include <algorithm>

namespace pq::session {

void ActiveGroupMirror::setPhase(SessionPhase value)
{
    m_phase = std::move(value);
    Q_EMIT phaseChanged();
}

void ActiveGroupMirror::setPlan(std::optional<kit::ReviewPlan> value)
{
    m_plan = std::move(value);
    Q_EMIT planChanged();
}

void ActiveGroupMirror::setAnalyzedCount(qint64 value)
{
    m_analyzedCount = value;
    Q_EMIT analyzedCountChanged();
}

// Does not compare the snapshot with the active group; the caller has to pass the right one.
void ActiveGroupMirror::apply(const GroupScanSnapshot& snapshot)
{
    switch (snapshot.phase.kind()) {
    case GroupScanPhase::Kind::analyzing:
        setPlan(snapshot.plan);
        setPhase(SessionPhase::analyzing(snapshot.phase.done(), snapshot.phase.total()));
        break;
    case GroupScanPhase::Kind::failed:
        setPlan(std::nullopt);
        setPhase(SessionPhase::failed(snapshot.phase.message()));
        break;
    case GroupScanPhase::Kind::queued:
    case GroupScanPhase::Kind::deferred:
        setPlan(std::nullopt);
        // Five photos show as 0 of 5, an empty list as 0 of 1.
        setPhase(SessionPhase::analyzing(0, std::max<std::int64_t>(1, std::int64_t(snapshot.assets.size()))));
        break;
    case GroupScanPhase::Kind::ready:
    case GroupScanPhase::Kind::empty:
        setPlan(snapshot.plan);
        setPhase(SessionPhase::ready());
        break;
    }
}

void ActiveGroupMirror::updateIdlePhase(const GroupScanMap& published)
{
    if (m_groupID)
        return;
    const bool anyReady = std::any_of(published.begin(), published.end(), [](const auto& entry) {
        return entry.second.phase.kind() == GroupScanPhase::Kind::ready;
    });
    setPhase(anyReady ? SessionPhase::ready() : SessionPhase::idle());
}

void ActiveGroupMirror::clearIfInactive()
{
    if (m_groupID)
        return;
    setPlan(std::nullopt);
    setPhase(SessionPhase::idle());
}

void ActiveGroupMirror::reset()
{
    // Cleared before the setters signal, so listeners already see no active group.
    m_groupID.reset();
    setPlan(std::nullopt);
    setPhase(SessionPhase::idle());
}

} // namespace pq::session
