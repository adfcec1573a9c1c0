// A step that runs once after a delay on the injectable clock (an
// auto-advance, the end of a slide or of a flash): starting it again
// replaces the pending run, cancelling drops it. Views' controllers own one
// per kind of delayed step.
//
// Threads: the thread that made it (the main thread); the action runs there
// when the clock's timer fires.
#pragma once

#include <functional>
#include <memory>

#include "platform/core/clock.h"

namespace pq::ui {

class DelayedAction {
public:
    explicit DelayedAction(platform::Clock& clock);
    ~DelayedAction();
    DelayedAction(const DelayedAction&) = delete;
    DelayedAction& operator=(const DelayedAction&) = delete;

    // Runs `action` once, `delay` from now, unless started again or
    // cancelled first. The action may start this again.
    void start(platform::Duration delay, std::function<void()> action);
    void cancel();
    bool isPending() const;

private:
    std::unique_ptr<platform::ClockTimer> m_timer;
    std::function<void()> m_action;
};

} // namespace pq::ui
