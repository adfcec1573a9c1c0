// Running a QCoro task to its end in a test: a nested event loop until it
// finishes, then its value, or its error rethrown (a bare waitFor would not
// carry the error out).
#pragma once

#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

#include <qcoro/qcorotask.h>

#include "platform/core/kepttask.h"

namespace pq::test {

template <class T>
    requires(!std::is_void_v<T>)
T run(QCoro::Task<T> task)
{
    std::exception_ptr error;
    std::optional<T> value;
    auto wrapper = [&]() -> QCoro::Task<void> {
        try {
            value = co_await std::move(task);
        } catch (...) {
            error = std::current_exception();
        }
    };
    QCoro::waitFor(wrapper());
    if (error)
        std::rethrow_exception(error);
    return std::move(*value);
}

inline void run(QCoro::Task<void> task)
{
    std::exception_ptr error;
    auto wrapper = [&]() -> QCoro::Task<void> {
        try {
            co_await std::move(task);
        } catch (...) {
            error = std::current_exception();
        }
    };
    QCoro::waitFor(wrapper());
    if (error)
        std::rethrow_exception(error);
}

// A member coroutine's kept task runs the same way.
template <class T>
    requires(!std::is_void_v<T>)
T run(platform::KeptTask<T> task)
{
    return run(QCoro::Task<T>(std::move(task)));
}

inline void run(platform::KeptTask<void> task)
{
    run(QCoro::Task<void>(std::move(task)));
}

} // namespace pq::test
