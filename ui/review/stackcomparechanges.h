// The change signals of one operation on a compare model and its parts,
// collected and sent once the outermost operation is complete,
// so that observers never see half of a change. Operations open a Scope;
// scopes nest, and the last one to close hands over to the owner's publish
// step, which takes the collected flags and sends their signals in its order.
//
// Threads: main thread only.
#pragma once

#include <functional>
#include <utility>

namespace pq::ui::review {

class StackCompareChanges {
public:
    enum Dirty : unsigned {
        MembersDirty = 1u << 0,
        RailDirty = 1u << 1,
        RejectedDirty = 1u << 2,
        KeptDirty = 1u << 3,
        FocusIndexDirty = 1u << 4,
        RatingsDirty = 1u << 5,
        CenterModeDirty = 1u << 6,
        ScaleDirty = 1u << 7,
        OffsetDirty = 1u << 8,
        StatusDirty = 1u << 9,
        FinishedDirty = 1u << 10,
        ZoomResetHint = 1u << 11,
        ZoomHint = 1u << 12,
    };

    class Scope {
    public:
        explicit Scope(StackCompareChanges& changes)
            : m_changes(changes)
        {
            ++m_changes.m_depth;
        }
        ~Scope()
        {
            if (--m_changes.m_depth == 0)
                m_changes.m_publish();
        }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        StackCompareChanges& m_changes;
    };

    explicit StackCompareChanges(std::function<void()> publish)
        : m_publish(std::move(publish))
    {
    }

    void mark(unsigned dirty) { m_dirty |= dirty; }
    // What was collected since the last take; starts afresh.
    unsigned take() { return std::exchange(m_dirty, 0u); }

private:
    std::function<void()> m_publish;
    unsigned m_dirty = 0;
    int m_depth = 0;
};

} // namespace pq::ui::review
