#include "platform/core/executors.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include <QCoreApplication>
#include <QEvent>
#include <QThread>

#include <sys/resource.h>
#include <unistd.h>

namespace pq::platform {

namespace {

// Background work's niceness above the window's thread: about a tenth of
// its share of a busy core.
constexpr int kUtilityNiceness = 10;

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

void adoptPriority(TaskPriority priority)
{
    // Per thread: a pool's threads serve that pool alone, so each is set
    // once; an unset one is at the process's own niceness.
    thread_local int adopted = -1;
    if (adopted == int(priority))
        return;
    thread_local const int base = getpriority(PRIO_PROCESS, 0);
    const int wanted = priority == TaskPriority::utility ? std::min(19, base + kUtilityNiceness) : base;
    // Lowering back needs a privilege a user does not have; then the thread
    // stays where it is.
    setpriority(PRIO_PROCESS, pid_t(gettid()), wanted);
    adopted = int(priority);
}

namespace {

std::mutex& exitPoolsMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Left to the end of the process, like the pools.
std::vector<QThreadPool*>& exitPools()
{
    static auto* pools = new std::vector<QThreadPool*>;
    return *pools;
}

void waitForRegisteredPools()
{
    std::lock_guard lock(exitPoolsMutex());
    for (QThreadPool* pool : exitPools())
        pool->waitForDone();
}

} // namespace

void registerPoolForExit(QThreadPool& pool)
{
    std::lock_guard lock(exitPoolsMutex());
    exitPools().push_back(&pool);
}

void unregisterPoolForExit(QThreadPool& pool)
{
    std::lock_guard lock(exitPoolsMutex());
    std::erase(exitPools(), &pool);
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
            break;
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (workerPool(TaskPriority::utility).activeThreadCount() == 0
            && workerPool(TaskPriority::userInitiated).activeThreadCount() == 0)
            break;
    }
    // A chain longer than the rounds (batches that each post the next) is
    // cut here: what the last round started must end before the caller
    // destroys what it uses, and nothing delivers its follow-up any more.
    // A registered pool's work may start more on ours: theirs first.
    waitForRegisteredPools();
    waitForWorkerPools();
}

} // namespace pq::platform
