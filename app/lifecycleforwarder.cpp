/*
 * Turns application and power events into calls on the client, and the client's flush steps into
 * coroutines. Every flush ends in flush(): startFlush() posts it to the event loop, while
 * startQuitFlush() and handleAboutToQuit() spawn it with a shared FlushEnd that records how it
 * ended. m_runningFlushes goes up where a flush is requested and down at the end of flush(), so a
 * new way to start one must count it too.
 */
#include "app/lifecycleforwarder.h"

#include "storage/stores/storefolderlock.h"

#include <exception>

#include <QElapsedTimer>
#include <QGuiApplication>

#include "decisions/reviewdecisionpersistence.h"
#include "platform/core/mainthread.h"
#include "platform/power/powermonitor.h"
#include "session/dedupcachefront.h"
#include "session/pelloquintsession.h"
#include "stats/store/cleanupstatsstore.h"
#include "storage/dedupstore/dualdedupresultstore.h"

namespace pq::app {

std::vector<FlushStep> sessionFlushSteps(const std::shared_ptr<session::PelloquintSession>& session,
                                         stats::CleanupStatsStore* statistics)
{
    if (!session)
        return {};
    std::vector<FlushStep> steps;
    // Without a persistence object this step ends at once and counts as succeeded.
    steps.push_back({"review decisions save", [session]() -> QCoro::Task<> {
                         if (auto* persistence = session->decisions().persistence())
                             co_await persistence->saveNow();
                     }});
    steps.push_back({"dedup cache save", [session] { return session->dedupCache().saveNow(); }});
    // The store is made with the session and never replaced: without one
    // now there is none later either.
    if (session->dedupCache().store())
        steps.push_back({"dedup cache cloud write",
                         [session] { return session->dedupCache().store()->flushPendingCloudWrite(); }});
    if (statistics)
        steps.push_back({"statistics save", [statistics] { return statistics->flush(); }});
    return steps;
}

// Takes the steps by value so that they live in this coroutine's frame across the awaits. A step's
// lambda may itself be a coroutine whose captures sit in the lambda, so destroying the step early
// would take the captured session from under it.
QCoro::Task<int> runFlushSteps(std::vector<FlushStep> steps)
{
    int failed = 0;
    for (FlushStep& step : steps) {
        // An empty step is skipped and not counted as failed.
        if (!step.run)
            continue;
        // The call to run() is inside the try as well, so a step that throws before giving its
        // task is also caught. With four steps of which the second throws, the third and fourth
        // still run and the result is 1.
        try {
            co_await step.run();
        } catch (const std::exception& error) {
            ++failed;
            qWarning("Flush: %s failed: %s", step.name, error.what());
        } catch (...) {
            ++failed;
            qWarning("Flush: %s failed", step.name);
        }
    }
    co_return failed;
}

LifecycleForwarder::LifecycleForwarder(LifecycleClient& client, QObject* parent)
    : QObject(parent)
    , m_client(client)
{
}

void LifecycleForwarder::attachToApplication(QGuiApplication& application)
{
    connect(&application, &QGuiApplication::applicationStateChanged, this,
            &LifecycleForwarder::handleApplicationStateChanged);
    connect(&application, &QCoreApplication::aboutToQuit, this, [this] { handleAboutToQuit(); });
}

void LifecycleForwarder::watchPower(platform::PowerMonitor& monitor)
{
    if (m_power == &monitor)
        return;
    // Dropping the old connection first keeps a replaced monitor from still reaching the client;
    // on the first call there is none and this does nothing.
    disconnect(m_powerConnection);
    m_power = &monitor;
    m_powerConnection = connect(&monitor, &platform::PowerMonitor::powerStateChanged, this,
                                &LifecycleForwarder::handlePowerStateChanged);
}

void LifecycleForwarder::handleApplicationStateChanged(Qt::ApplicationState state)
{
    switch (state) {
    case Qt::ApplicationActive:
        m_client.handleAppBecameActive();
        return;
    case Qt::ApplicationInactive:
    case Qt::ApplicationHidden:
    case Qt::ApplicationSuspended:
        startFlush();
        return;
    }
    // A value this code does not know: nothing.
}

void LifecycleForwarder::handlePowerStateChanged()
{
    m_client.handleAppBecameActive();
}

void LifecycleForwarder::startFlush()
{
    // Counted at the event, so runningFlushes() includes a flush still waiting for the event loop.
    // If the forwarder goes before the loop gets to it, the steps are dropped without running.
    ++m_runningFlushes;
    std::vector<FlushStep> steps = m_client.flushSteps();
    // Begins from the event loop, like every task of the main thread, so the
    // event that asked for it returns first.
    platform::postToMainThread([self = QPointer<LifecycleForwarder>(this), steps = std::move(steps)]() mutable {
        if (self)
            platform::spawn(self->flush(std::move(steps), nullptr), "lifecycle flush");
    });
}

void LifecycleForwarder::startQuitFlush(QuitFlushEnded ended)
{
    // A second call ends here, and its `ended` is not called.
    if (m_quitFlush)
        return;
    ++m_runningFlushes;
    // Stored before the flush is spawned, so handleAboutToQuit() can find the record from then on.
    m_quitFlush = std::make_shared<FlushEnd>();
    m_quitFlush->told = std::move(ended);
    platform::spawn(flush(m_client.flushSteps(), m_quitFlush), "quit flush");
}

bool LifecycleForwarder::handleAboutToQuit(std::chrono::milliseconds limit)
{
    std::shared_ptr<FlushEnd> end = m_quitFlush;
    // The quit's own flush has run: nothing was decided since.
    if (end && end->done)
        return true;
    if (!end) {
        ++m_runningFlushes;
        end = std::make_shared<FlushEnd>();
        platform::spawn(flush(m_client.flushSteps(), end), "final flush");
    }
    QElapsedTimer took;
    took.start();
    QString waitedFor;
    // Saves that wait for another process's hold on the store end when it
    // lets go: quitting before would lose what they write.
    storage::StoreFolderLock::runEventsUntil([&] { return end->done; }, limit, [&](const QString& holder) {
        waitedFor = holder;
        qWarning("Final flush: waiting for %s to let the store go, so that nothing is lost", qPrintable(holder));
    });
    // Whole seconds, rounded down: 2900 ms is logged as 2.
    const auto seconds = static_cast<long long>(took.elapsed() / 1000);
    // The unfinished case comes first because `failed` is set only when the flush ends.
    if (!end->done)
        qWarning("Final flush: not finished after %lld s; quitting without it, what it had still to save is not saved",
                 seconds);
    else if (storage::StoreFolderLock::givesUpWaits() && end->failed > 0)
        qWarning("Final flush: ended without waiting for the store: %d of its saves were not made", end->failed);
    else if (!waitedFor.isEmpty())
        qInfo("Final flush: waited %lld s for %s to let the store go; %s", seconds, qPrintable(waitedFor),
              end->failed == 0 ? "everything saved" : "some saves failed (above)");
    // True means ended, not saved: if one step failed, this is still true and `failed` is 1.
    return end->done;
}

QCoro::Task<> LifecycleForwarder::flush(std::vector<FlushStep> steps, std::shared_ptr<FlushEnd> end)
{
    // The forwarder may go before the steps end; they hold what they save.
    QPointer<LifecycleForwarder> self(this);
    const int failed = co_await runFlushSteps(std::move(steps));
    if (end) {
        // Filled in before anyone is told, so a listener that leads back to handleAboutToQuit()
        // finds the quit's flush done.
        end->done = true;
        end->failed = failed;
    }
    if (self) {
        // Lowered before the signal, so its slots see a count without this flush.
        --self->m_runningFlushes;
        Q_EMIT self->flushFinished();
    }
    // Uses only the shared record, so the callback is told even when the forwarder is gone.
    if (end && end->told)
        end->told(failed);
}

} // namespace pq::app
