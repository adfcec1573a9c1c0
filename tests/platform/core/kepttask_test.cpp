// A member coroutine's task keeps its object alive while it runs: an object
// let go of while its coroutine waits lives until the coroutine has ended,
// the work finishes, and then the object goes.
#include "platform/core/kepttask.h"

#include <coroutine>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

#include <QCoreApplication>

#include <gtest/gtest.h>

#include "platform/core/executors.h"
#include "platform/core/mainthread.h"
#include "support/qtwait.h"
#include "support/taskrun.h"

namespace pq::platform {
namespace {

using test::processEventsUntil;

// A suspension the test ends by hand.
class KeptGate {
public:
    struct Awaiter {
        KeptGate* gate;
        // Once the gate is open nothing suspends here, so a coroutine that arrives after open()
        // runs straight through.
        bool await_ready() const noexcept { return gate->m_open; }
        void await_suspend(std::coroutine_handle<> waiting) { gate->m_waiting.push_back(waiting); }
        void await_resume() const noexcept {}
    };

    KeptGate() = default;
    KeptGate(const KeptGate&) = delete;
    KeptGate& operator=(const KeptGate&) = delete;

    Awaiter operator co_await() { return Awaiter{this}; }
    bool isWaitedOn() const { return !m_waiting.empty(); }
    void open()
    {
        m_open = true;
        // resume() runs the coroutine inline. The list is moved out and m_open set beforehand, so
        // a coroutine that awaits the gate again passes through and cannot change the vector being
        // walked, and no handle is resumed twice.
        for (const std::coroutine_handle<> waiting : std::exchange(m_waiting, {}))
            waiting.resume();
    }

private:
    bool m_open = false;
    std::vector<std::coroutine_handle<>> m_waiting;
};

// What a test sees of a store after the store is gone.
struct KeptTrace {
    std::vector<int> written;
    bool storeGone = false;
    // Whether the store was gone when whoever awaited its save went on.
    bool goneWhenAwaiterWent = false;
};

// The coroutines below reach m_gate, m_trace and m_offset through `this`, which does not own the
// store. Reading them after a suspension therefore needs somebody else to hold a share of it, so
// tests create it with make_shared.
class KeptStore : public std::enable_shared_from_this<KeptStore> {
public:
    KeptStore(KeptGate& gate, KeptTrace& trace) : m_gate(gate), m_trace(trace) {}
    ~KeptStore() { m_trace.storeGone = true; }

    KeptTask<> save(int value)
    {
        co_await m_gate;
        // This runs after the gate, when the test has already let go of its pointer. Value 1 is
        // written as 1 + 100 = 101.
        m_trace.written.push_back(value + m_offset);
    }

    KeptTask<int> saveOffThread(int value)
    {
        auto adding = runDetached(TaskPriority::userInitiated, [value] { return value + 1; });
        const int added = co_await adding;
        // The gate's list is a plain vector that the test polls from the main thread, so the
        // coroutine has to be back on that thread before it may wait at the gate.
        co_await resumeOnMainThread();
        co_await m_gate;
        m_trace.written.push_back(added + m_offset);
        // The argument 1 becomes 2 on the worker and 2 + 100 = 102 here.
        co_return added + m_offset;
    }

    KeptTask<int> failing()
    {
        co_await m_gate;
        throw std::runtime_error("the disk is full");
    }

private:
    KeptGate& m_gate;
    KeptTrace& m_trace;
    int m_offset = 100;
};

// A part of a larger object, kept by keeping the whole.
class KeptWhole;
class KeptPart {
public:
    KeptPart(KeptWhole& whole, KeptGate& gate) : m_whole(whole), m_gate(gate) {}
    std::shared_ptr<const void> keepAlive();
    KeptTask<int> count();

private:
    KeptWhole& m_whole;
    KeptGate& m_gate;
};

class KeptWhole : public std::enable_shared_from_this<KeptWhole> {
public:
    // m_part is given *this while the whole is still being built. That works because the part's
    // constructor just stores the reference; shared_from_this() cannot be used until a shared_ptr
    // owns the whole.
    KeptWhole(KeptGate& gate, KeptTrace& trace) : m_part(*this, gate), m_trace(trace) {}
    ~KeptWhole() { m_trace.storeGone = true; }
    KeptPart& part() { return m_part; }
    int total = 7;

private:
    KeptPart m_part;
    KeptTrace& m_trace;
};

std::shared_ptr<const void> KeptPart::keepAlive()
{
    // The part has no reference count of its own. The pointer returned shares ownership of the
    // whole, and m_part lives exactly as long as that.
    return m_whole.shared_from_this();
}

KeptTask<int> KeptPart::count()
{
    co_await m_gate;
    // Both m_whole and the object behind it are read after the suspension, so keeping the part's
    // memory alone would not do.
    co_return m_whole.total;
}

// `store` is taken by value so that this coroutine can give up its share itself. `trace` is a
// plain pointer and must outlive the coroutine.
QCoro::Task<> awaitKeptSave(std::shared_ptr<KeptStore> store, KeptTrace* trace, int value)
{
    auto saving = store->save(value);
    // With this share gone before the await, what keeps the store alive is the running save and
    // not its awaiter.
    store.reset();
    co_await saving;
    // By now the store must already have gone: the task lets go of it when the save ends, before
    // its awaiter continues.
    trace->goneWhenAwaiterWent = trace->storeGone;
}

TEST(KeptTask, AnObjectLetGoOfWhileItsCoroutineWaitsLivesUntilTheCoroutineEnds)
{
    enum class Ask { dropped, awaited, asQCoroTask };
    for (const Ask ask : {Ask::dropped, Ask::awaited, Ask::asQCoroTask}) {
        SCOPED_TRACE(int(ask));
        KeptGate gate;
        KeptTrace trace;
        auto store = std::make_shared<KeptStore>(gate, trace);
        switch (ask) {
        case Ask::dropped:
            spawn(store->save(1), "save");
            store.reset();
            break;
        case Ask::awaited:
            spawn(awaitKeptSave(std::move(store), &trace, 1), "await save");
            break;
        case Ask::asQCoroTask: {
            // The declared return type turns the KeptTask into a plain QCoro::Task, so this case
            // checks that keeping the object survives the conversion. The lambda refers to
            // `store`, so it has to be called before the reset below.
            const std::function<QCoro::Task<>()> saving = [&store] { return store->save(1); };
            spawn(saving(), "save");
            store.reset();
            break;
        }
        }
        EXPECT_FALSE(trace.storeGone);
        // No event loop runs between here and the checks, so the write and the store's end both
        // have to happen inside open().
        gate.open();
        EXPECT_EQ(trace.written, std::vector<int>{101});
        EXPECT_TRUE(trace.storeGone);
        if (ask == Ask::awaited) {
            EXPECT_TRUE(trace.goneWhenAwaiterWent);
        }
    }
}

TEST(KeptTask, KeepsItsObjectAcrossWorkOffTheMainThreadAndGivesItsResult)
{
    KeptGate gate;
    KeptTrace trace;
    auto store = std::make_shared<KeptStore>(gate, trace);
    KeptTask<int> saving = store->saveOffThread(1);
    store.reset();
    // The coroutine goes to a worker and back before it reaches the gate. Waiting for that puts
    // the checks after the thread changes, with the save suspended for the second time.
    ASSERT_TRUE(processEventsUntil([&] { return gate.isWaitedOn(); }));
    EXPECT_FALSE(trace.storeGone);
    gate.open();
    EXPECT_EQ(QCoro::waitFor(saving), 102);
    EXPECT_EQ(trace.written, std::vector<int>{102});
    // `saving` is still in scope here, so a finished task that somebody holds does not hold on to
    // the store.
    EXPECT_TRUE(trace.storeGone);
}

TEST(KeptTask, AFailureReachesWhoeverAwaitsAndStillLetsTheObjectGo)
{
    KeptGate gate;
    KeptTrace trace;
    auto store = std::make_shared<KeptStore>(gate, trace);
    QCoro::Task<int> failing = store->failing();
    store.reset();
    gate.open();
    // Nobody has awaited the task yet. The store goes when the coroutine ends by throwing, while
    // the exception stays in the task until the await below rethrows it.
    EXPECT_TRUE(trace.storeGone);
    EXPECT_THROW(test::run(std::move(failing)), std::runtime_error);
}

TEST(KeptTask, APartIsKeptByWhatItNamesInKeepAlive)
{
    KeptGate gate;
    KeptTrace trace;
    auto whole = std::make_shared<KeptWhole>(gate, trace);
    KeptTask<int> counting = whole->part().count();
    // This was the last pointer the test had. From here the whole lives through what keepAlive()
    // gave for the part's coroutine.
    whole.reset();
    EXPECT_FALSE(trace.storeGone);
    gate.open();
    EXPECT_TRUE(trace.storeGone);
    EXPECT_EQ(QCoro::waitFor(counting), 7);
}

} // namespace
} // namespace pq::platform
