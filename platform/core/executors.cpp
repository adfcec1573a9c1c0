#include "platform/core/executors.h"

#include <QThread>

namespace pq::platform {

namespace {

QThreadPool* makePool(QThread::Priority priority, const char* name)
{
    auto* pool = new QThreadPool;
    pool->setObjectName(QString::fromLatin1(name));
    pool->setThreadPriority(priority);
    pool->setMaxThreadCount(std::max(2, QThread::idealThreadCount()));
    return pool;
}

} // namespace

QThreadPool& workerPool(TaskPriority priority)
{
    // Left to the end of the process on purpose: a pool destroyed during
    // static destruction would wait for work whose objects are gone.
    static QThreadPool* const utility = makePool(QThread::LowPriority, "utility");
    static QThreadPool* const userInitiated = makePool(QThread::NormalPriority, "userInitiated");
    return priority == TaskPriority::utility ? *utility : *userInitiated;
}

void waitForWorkerPools()
{
    workerPool(TaskPriority::utility).waitForDone();
    workerPool(TaskPriority::userInitiated).waitForDone();
}

} // namespace pq::platform
