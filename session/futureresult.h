// Awaiting a future whose failure the session drops: the value, or nothing
// when the work threw.
#pragma once

#include <optional>

#include <QFuture>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

namespace pq::session {

template <class T>
QCoro::Task<std::optional<T>> settled(QFuture<T> future)
{
    try {
        T value = co_await future;
        co_return std::optional<T>(std::move(value));
    } catch (...) {
        co_return std::nullopt;
    }
}

// Whether the work completed without throwing.
inline QCoro::Task<bool> settled(QFuture<void> future)
{
    try {
        co_await future;
        future.waitForFinished();
        co_return true;
    } catch (...) {
        co_return false;
    }
}

} // namespace pq::session
