// Awaiting a future whose failure the session drops: the value, or nothing
// when the work threw. The future of work started on a pool (runOn(), a
// store's perform()) is awaited as such, so that ThreadSanitizer sees the
// worker's writes ordered before the awaiting code; a plain QFuture (a
// thumbnail's decode) as it comes.
#pragma once

#include <optional>

#include <QFuture>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include "platform/core/executors.h"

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

template <class T>
QCoro::Task<std::optional<T>> settled(platform::PoolFuture<T> future)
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

inline QCoro::Task<bool> settled(platform::PoolFuture<void> future)
{
    try {
        co_await future; // rethrows the work's exception
        co_return true;
    } catch (...) {
        co_return false;
    }
}

} // namespace pq::session
