#include "platform/core/executors.h"

#include <QCoreApplication>
#include <QEvent>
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

void finishWorkBeforeExit()
{
    // A delivered event may start more work; a few rounds settle it.
    for (int round = 0; round < 8; ++round) {
        waitForWorkerPools();
        if (!QCoreApplication::instance())
            return;
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (workerPool(TaskPriority::utility).activeThreadCount() == 0
            && workerPool(TaskPriority::userInitiated).activeThreadCount() == 0)
            return;
    }
    // A chain longer than the rounds (batches that each post the next) is
    // cut here: what the last round started must end before the caller
    // destroys what it uses, and nothing delivers its follow-up any more.
    waitForWorkerPools();
}

} // namespace pq::platform
