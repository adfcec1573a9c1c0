/*
 * Runs work on a pool limited to one thread and marks that thread, while an item runs, with its
 * executor, which is what isCurrent() compares.
 */
#include "platform/core/serialexecutor.h"

namespace pq::platform {

namespace {

thread_local const SerialExecutor* t_current = nullptr;

} // namespace

SerialExecutor::SerialExecutor(const QString& name)
{
    m_pool.setObjectName(name);
    m_pool.setMaxThreadCount(1);
    // One thread for the executor's whole life: no idle expiry.
    m_pool.setExpiryTimeout(-1);
}

SerialExecutor::~SerialExecutor()
{
    m_pool.waitForDone();
}

bool SerialExecutor::isCurrent() const
{
    return t_current == this;
}

void SerialExecutor::waitForDone()
{
    m_pool.waitForDone();
}

SerialExecutor::Scope::Scope(const SerialExecutor* executor)
    : previous(t_current)
{
    t_current = executor;
}

SerialExecutor::Scope::~Scope()
{
    // Putting back the previous value, not null, keeps nested scopes right.
    t_current = previous;
}

} // namespace pq::platform
