/*
 * Keeps a simulated time that stands still until advance() walks it from one timer deadline to the
 * next. The clock and its timers share one State, whose single mutex guards the times, the timer
 * list and the scheduling fields inside each timer. Creating a timer registers it there, start()
 * gives it a deadline and a sequence number, and advance() picks the earliest, moves time to it
 * and fires it with the mutex released.
 */
#include "platform/core/manualclock.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace pq::platform {

class ManualTimer;

struct ManualClock::State {
    mutable std::mutex mutex;
    Instant now;
    WallTime wall;
    std::uint64_t sequence = 0;
    // Not owned: a timer adds itself on construction and takes itself out on destruction, so no
    // entry here dangles.
    std::vector<ManualTimer*> timers;
};

namespace {

// A repeating timer of interval zero would never let time pass.
constexpr Duration kMinimumRepeat = std::chrono::milliseconds(1);

} // namespace

// Timers share the clock's state, so a timer that outlives its clock is
// harmless.
class ManualTimer final : public ClockTimer {
public:
    explicit ManualTimer(std::shared_ptr<ManualClock::State> state)
        : m_state(std::move(state))
    {
        std::lock_guard lock(m_state->mutex);
        m_state->timers.push_back(this);
    }

    ~ManualTimer() override
    {
        std::lock_guard lock(m_state->mutex);
        auto& timers = m_state->timers;
        timers.erase(std::remove(timers.begin(), timers.end(), this), timers.end());
    }

    // A restart overwrites the old deadline and takes a new place in the order. A negative
    // interval counts as zero, so the timer is due at the current time, but it still needs
    // advance() to fire.
    void start(Duration interval) override
    {
        std::lock_guard lock(m_state->mutex);
        m_interval = interval;
        active = true;
        deadline = m_state->now + std::max(interval, Duration::zero());
        order = ++m_state->sequence;
    }

    void stop() override
    {
        std::lock_guard lock(m_state->mutex);
        active = false;
    }

    bool isActive() const override
    {
        std::lock_guard lock(m_state->mutex);
        return active;
    }

    void fire() { Q_EMIT timeout(); }

    // Guarded by the state's mutex.
    bool active = false;
    Instant deadline;
    std::uint64_t order = 0;

private:
    std::shared_ptr<ManualClock::State> m_state;
};

ManualClock::ManualClock()
    : ManualClock(WallTime(std::chrono::seconds(1767225600)))
{
}

ManualClock::ManualClock(WallTime start)
    : m_state(std::make_shared<State>())
{
    // Far from the steady clock's epoch, so that instants minus an interval
    // stay meaningful.
    m_state->now = Instant(std::chrono::hours(24 * 365));
    m_state->wall = start;
}

ManualClock::~ManualClock() = default;

Instant ManualClock::now() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->now;
}

WallTime ManualClock::wallNow() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->wall;
}

std::unique_ptr<ClockTimer> ManualClock::createTimer()
{
    return std::make_unique<ManualTimer>(m_state);
}

void ManualClock::advance(Duration duration)
{
    Instant target;
    {
        std::lock_guard lock(m_state->mutex);
        target = m_state->now + std::max(duration, Duration::zero());
    }
    // Each turn fires one timer and then searches anew, since a handler may start, stop or destroy
    // timers. With a repeating 10 ms timer just started, advance() by 25 ms fires at 10 and 20,
    // finds the next deadline, 30, beyond the target and ends at 25.
    for (;;) {
        ManualTimer* due = nullptr;
        {
            std::lock_guard lock(m_state->mutex);
            for (ManualTimer* t : m_state->timers) {
                if (!t->active || t->deadline > target)
                    continue;
                if (!due || t->deadline < due->deadline || (t->deadline == due->deadline && t->order < due->order))
                    due = t;
            }
            const Instant moveTo = due ? std::max(due->deadline, m_state->now) : target;
            m_state->wall += std::chrono::duration_cast<WallTime::duration>(moveTo - m_state->now);
            m_state->now = moveTo;
            if (!due)
                return;
            // The timer is re-armed before it fires, so a handler's own stop() or start() has the
            // last word. The next deadline counts from the previous one, not from the handler's
            // end, and the new sequence number puts the timer behind others due at the same
            // instant.
            if (due->isSingleShot()) {
                due->active = false;
            } else {
                due->deadline += std::max(due->interval(), kMinimumRepeat);
                due->order = ++m_state->sequence;
            }
        }
        // The receiver may destroy the timer; it is not touched afterwards.
        due->fire();
    }
}

void ManualClock::setWallNow(WallTime time)
{
    std::lock_guard lock(m_state->mutex);
    m_state->wall = time;
}

int ManualClock::activeTimerCount() const
{
    std::lock_guard lock(m_state->mutex);
    return static_cast<int>(std::count_if(m_state->timers.begin(), m_state->timers.end(),
                                          [](const ManualTimer* t) { return t->active; }));
}

std::optional<Instant> ManualClock::nextDeadline() const
{
    std::lock_guard lock(m_state->mutex);
    std::optional<Instant> next;
    for (const ManualTimer* t : m_state->timers) {
        if (t->active && (!next || t->deadline < *next))
            next = t->deadline;
    }
    return next;
}

} // namespace pq::platform
