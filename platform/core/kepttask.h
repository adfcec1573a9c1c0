// A task of a member coroutine that keeps its object alive until it ends. A
// save must finish even when whoever asked for it lets go of the store, and
// the coroutine's object must outlive every suspension: the task's promise
// takes the object the coroutine is called on and holds what keeps it alive
// until the body has returned, so no coroutine can forget to:
//
//     platform::KeptTask<> Store::save(Envelope envelope)
//     {
//         co_await m_writer.write(envelope);   // the store lives on here
//     }
//
// What keeps an object alive is what its class names in keepAlive() (a part
// of the session: the session), else its shared owner (weak_from_this() of
// std::enable_shared_from_this); an object that no shared_ptr owns is its
// owner's to keep. The object is let go of once the body has returned, before
// whoever awaits the task goes on, as a local held from the top would be.
//
// A KeptTask runs as a QCoro::Task does (at once, up to its first suspension;
// to its end when nobody awaits it); it is awaited like one and turns into
// one where a QCoro::Task is asked for (an override, a std::function).
//
// Threads: those of the coroutine; the object is let go of where the body
// returns.
#pragma once

#include <concepts>
#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

#include <qcoro/qcorotask.h>

namespace pq::platform {

template <class T = void>
class KeptTask;

// An object a KeptTask keeps: its class names what keeps it, or a shared_ptr
// may own it.
template <class Self>
concept KeptObject = requires(Self& self) {
    { self.keepAlive() } -> std::convertible_to<std::shared_ptr<const void>>;
} || requires(Self& self) {
    { self.weak_from_this().lock() } -> std::convertible_to<std::shared_ptr<const void>>;
};

template <KeptObject Self>
std::shared_ptr<const void> keepAliveOf(Self& self)
{
    if constexpr (requires { self.keepAlive(); })
        return self.keepAlive();
    else
        return self.weak_from_this().lock();
}

namespace detail {

// Lets go of the object before handing back, as a local of the body would
// be; then QCoro's own final step (which may destroy the frame: nothing of it
// is read after).
struct KeptFinalSuspend {
    QCoro::detail::TaskFinalSuspend next;
    std::shared_ptr<const void> kept;

    bool await_ready() const noexcept { return false; }
    template <class Promise>
    void await_suspend(std::coroutine_handle<Promise> finished) noexcept
    {
        kept.reset();
        next.await_suspend(finished);
    }
    void await_resume() const noexcept {}
};

// QCoro's base promise gives what a task awaits (futures, tasks, Qt's
// awaitables) and the hand-back to whoever awaits it.
template <class T>
class KeptPromiseBase : public QCoro::detail::TaskPromiseBase {
public:
    // The object is the first argument of a member coroutine's promise; a
    // coroutine that is no member of a kept object does not compile.
    template <KeptObject Self, class... Args>
    explicit KeptPromiseBase(Self& self, Args&...) : m_kept(keepAliveOf(self))
    {
    }

    void unhandled_exception() { m_result.template emplace<std::exception_ptr>(std::current_exception()); }

    auto final_suspend() noexcept { return KeptFinalSuspend{TaskPromiseBase::final_suspend(), std::move(m_kept)}; }

protected:
    void rethrowFailure()
    {
        if (auto* failure = std::get_if<std::exception_ptr>(&m_result))
            std::rethrow_exception(*failure);
    }

    std::shared_ptr<const void> m_kept;
    std::variant<std::monostate, std::conditional_t<std::is_void_v<T>, std::monostate, T>, std::exception_ptr>
        m_result;
};

template <class T>
class KeptPromise final : public KeptPromiseBase<T> {
public:
    using KeptPromiseBase<T>::KeptPromiseBase;

    KeptTask<T> get_return_object() noexcept;

    template <class U>
        requires std::constructible_from<T, U>
    void return_value(U&& value)
    {
        this->m_result.template emplace<1>(std::forward<U>(value));
    }

    T& result()
    {
        this->rethrowFailure();
        return std::get<1>(this->m_result);
    }
};

template <>
class KeptPromise<void> final : public KeptPromiseBase<void> {
public:
    using KeptPromiseBase<void>::KeptPromiseBase;

    KeptTask<void> get_return_object() noexcept;

    void return_void() noexcept {}

    void result() { rethrowFailure(); }
};

} // namespace detail

template <class T>
class KeptTask {
public:
    using promise_type = detail::KeptPromise<T>;
    using value_type = T;

    KeptTask() noexcept = default;
    explicit KeptTask(std::coroutine_handle<promise_type> coroutine) : m_coroutine(coroutine) {}
    KeptTask(const KeptTask&) = delete;
    KeptTask& operator=(const KeptTask&) = delete;
    KeptTask(KeptTask&& other) noexcept : m_coroutine(std::exchange(other.m_coroutine, nullptr)) {}
    KeptTask& operator=(KeptTask&& other) noexcept
    {
        if (this != &other) {
            release();
            m_coroutine = std::exchange(other.m_coroutine, nullptr);
        }
        return *this;
    }
    ~KeptTask() { release(); }

    bool isReady() const { return !m_coroutine || m_coroutine.done(); }

    auto operator co_await() const noexcept
    {
        class Awaiter : public QCoro::detail::TaskAwaiterBase<promise_type> {
        public:
            explicit Awaiter(std::coroutine_handle<promise_type> awaited)
                : QCoro::detail::TaskAwaiterBase<promise_type>(awaited)
            {
            }
            decltype(auto) await_resume()
            {
                if constexpr (std::is_void_v<T>)
                    this->mAwaitedCoroutine.promise().result();
                else
                    return std::move(this->mAwaitedCoroutine.promise().result());
            }
        };
        return Awaiter(m_coroutine);
    }

    // For what asks for a QCoro::Task: one that awaits this task.
    operator QCoro::Task<T>() && { return awaiting(std::move(*this)); }

private:
    static QCoro::Task<T> awaiting(KeptTask task)
    {
        if constexpr (std::is_void_v<T>)
            co_await task;
        else
            co_return co_await task;
    }

    // The frame goes with the task once the body has ended; until then the
    // body's own end destroys it (QCoro's protocol).
    void release()
    {
        if (m_coroutine && m_coroutine.promise().setDestroyHandle())
            m_coroutine.destroy();
        m_coroutine = nullptr;
    }

    std::coroutine_handle<promise_type> m_coroutine;
};

namespace detail {

template <class T>
KeptTask<T> KeptPromise<T>::get_return_object() noexcept
{
    return KeptTask<T>(std::coroutine_handle<KeptPromise>::from_promise(*this));
}

inline KeptTask<void> KeptPromise<void>::get_return_object() noexcept
{
    return KeptTask<void>(std::coroutine_handle<KeptPromise>::from_promise(*this));
}

} // namespace detail

} // namespace pq::platform
