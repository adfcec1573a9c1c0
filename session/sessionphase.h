// Where the session's analysis stands, as the session publishes it: the
// active group's phase, or that of the session as a whole.
//
// Threads: a plain value, any thread.
#pragma once

#include <cstdint>

#include <QMetaType>
#include <QString>

namespace pq::session {

// State of the active group, or of the session as a whole.
class SessionPhase {
public:
    // In declared order.
    enum class Kind { analyzing, failed, idle, grouping, ready };

    SessionPhase() = default; // idle
    static SessionPhase analyzing(std::int64_t done, std::int64_t total);
    static SessionPhase failed(QString message);
    static SessionPhase idle() { return SessionPhase(Kind::idle); }
    static SessionPhase grouping() { return SessionPhase(Kind::grouping); }
    static SessionPhase ready() { return SessionPhase(Kind::ready); }

    Kind kind() const { return m_kind; }
    std::int64_t done() const { return m_done; }
    std::int64_t total() const { return m_total; }
    const QString& message() const { return m_message; }

    bool operator==(const SessionPhase&) const = default;

private:
    explicit SessionPhase(Kind kind) : m_kind(kind) {}

    Kind m_kind = Kind::idle;
    std::int64_t m_done = 0;
    std::int64_t m_total = 0;
    QString m_message;
};

} // namespace pq::session

Q_DECLARE_METATYPE(pq::session::SessionPhase)
