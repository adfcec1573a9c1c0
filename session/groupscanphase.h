// Where one group's scan stands: waiting, analysing, failed, or done with
// or without photos to review.
//
// Threads: a plain value, any thread.
#pragma once

#include <cstdint>
#include <utility>

#include <QString>

namespace pq::session {

class GroupScanPhase {
public:
    // In declared order.
    enum class Kind { analyzing, failed, queued, deferred, ready, empty };

    static GroupScanPhase analyzing(std::int64_t done, std::int64_t total)
    {
        GroupScanPhase phase(Kind::analyzing);
        phase.m_done = done;
        phase.m_total = total;
        return phase;
    }
    static GroupScanPhase failed(QString message)
    {
        GroupScanPhase phase(Kind::failed);
        phase.m_message = std::move(message);
        return phase;
    }
    static GroupScanPhase queued() { return GroupScanPhase(Kind::queued); }
    static GroupScanPhase deferred() { return GroupScanPhase(Kind::deferred); }
    static GroupScanPhase ready() { return GroupScanPhase(Kind::ready); }
    static GroupScanPhase empty() { return GroupScanPhase(Kind::empty); }

    Kind kind() const { return m_kind; }
    // Payload of analyzing; 0 otherwise.
    std::int64_t done() const { return m_done; }
    std::int64_t total() const { return m_total; }
    // Payload of failed; empty otherwise.
    const QString& message() const { return m_message; }

    bool isPending() const { return m_kind == Kind::queued || m_kind == Kind::deferred; }
    bool isActive() const { return m_kind == Kind::analyzing; }
    bool isFinal() const { return m_kind == Kind::failed || m_kind == Kind::ready || m_kind == Kind::empty; }

    // The same case with equal payloads.
    bool operator==(const GroupScanPhase& other) const
    {
        return m_kind == other.m_kind && m_done == other.m_done && m_total == other.m_total
               && m_message == other.m_message;
    }

private:
    explicit GroupScanPhase(Kind kind) : m_kind(kind) {}

    Kind m_kind;
    std::int64_t m_done = 0;
    std::int64_t m_total = 0;
    QString m_message;
};

} // namespace pq::session
