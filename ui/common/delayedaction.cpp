/*
 * Keeps one action beside a single-shot timer; start() replaces the action, and the timeout takes
 * it out and runs it.
 */
#include "ui/common/delayedaction.h"

#include <QObject>

namespace pq::ui {

DelayedAction::DelayedAction(platform::Clock& clock)
    : m_timer(clock.createTimer())
{
    m_timer->setSingleShot(true);
    // The timer is also the context object, so the connection ends with it.
    QObject::connect(m_timer.get(), &platform::ClockTimer::timeout, m_timer.get(), [this] {
        // Taken out first: the action may start the next run.
        auto action = std::exchange(m_action, nullptr);
        if (action)
            action();
    });
}

DelayedAction::~DelayedAction() = default;

void DelayedAction::start(platform::Duration delay, std::function<void()> action)
{
    m_action = std::move(action);
    m_timer->start(delay);
}

void DelayedAction::cancel()
{
    m_timer->stop();
    m_action = nullptr;
}

bool DelayedAction::isPending() const
{
    // False inside the running action, unless that has called start() again.
    return m_action != nullptr && m_timer->isActive();
}

} // namespace pq::ui
