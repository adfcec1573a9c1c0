// The serial executor of an actor: an object whose state is touched only by
// work submitted here runs that work one item at a time, in submission order,
// on one thread of its own. Work returns a QFuture that a task awaits.
#pragma once

#include <QString>
#include <QThreadPool>

#include "platform/core/executors.h"

namespace pq::platform {

class SerialExecutor {
public:
    explicit SerialExecutor(const QString& name = {});
    // Waits for the submitted work to finish.
    ~SerialExecutor();

    SerialExecutor(const SerialExecutor&) = delete;
    SerialExecutor& operator=(const SerialExecutor&) = delete;

    template <class F>
    auto submit(F&& work)
    {
        return runOn(m_pool, [this, work = std::forward<F>(work)]() mutable {
            const Scope scope(this);
            return work();
        });
    }

    // Whether the caller runs on this executor (for checks in the actor).
    bool isCurrent() const;
    void waitForDone();

private:
    struct Scope {
        explicit Scope(const SerialExecutor* executor);
        ~Scope();
        const SerialExecutor* previous;
    };

    QThreadPool m_pool;
};

} // namespace pq::platform
