// The group whose analysis the session mirrors into its published `phase`,
// `plan` and `analyzedCount`, and the phase of the session as a whole while
// no group is mirrored.
//
// Owns: the active group id (none until a screen makes a group active; a new
// scope clears it), `phase`, `plan`, `analyzedCount`.
//
// Threads: main thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <QObject>
#include <QString>

#include "kit/reviewplan.h"
#include "session/groupscanmap.h"
#include "session/groupscansnapshot.h"
#include "session/sessionphase.h"

namespace pq::session {

class ActiveGroupMirror final : public QObject {
    Q_OBJECT

public:
    const std::optional<std::string>& groupID() const { return m_groupID; }
    void setGroupID(std::optional<std::string> id) { m_groupID = std::move(id); }
    bool isActive(const std::string& id) const { return m_groupID == id; }

    // Published: each assignment notifies, changed or not.
    const SessionPhase& phase() const { return m_phase; }
    void setPhase(SessionPhase value);
    const std::optional<kit::ReviewPlan>& plan() const { return m_plan; }
    void setPlan(std::optional<kit::ReviewPlan> value);
    qint64 analyzedCount() const { return m_analyzedCount; }
    void setAnalyzedCount(qint64 value);

    // The snapshot's plan and phase; a pending group shows as analysing
    // from 0 of its photos (at least 1).
    void apply(const GroupScanSnapshot& snapshot);
    // Without an active group: ready when a published group is ready, else idle.
    void updateIdlePhase(const GroupScanMap& published);
    // The queue was dropped: without an active group, no plan and idle.
    void clearIfInactive();
    // A new scope: no active group, no plan, idle.
    void reset();

Q_SIGNALS:
    void phaseChanged();
    void planChanged();
    void analyzedCountChanged();

private:
    std::optional<std::string> m_groupID;
    SessionPhase m_phase;
    std::optional<kit::ReviewPlan> m_plan;
    qint64 m_analyzedCount = 0;
};

} // namespace pq::session
