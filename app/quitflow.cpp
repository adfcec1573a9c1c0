/*
 * Carries the application from a wish to quit to the quit itself, in one direction only:
 * requestQuit() blocks input and starts the flush, then either flushEnded() or quitNow() reaches
 * finish(), which logs the outcome and calls the quit function. Meanwhile refresh() asks the store
 * lock whom it waits for and keeps the holder and the time waited. m_quitting and m_finished are
 * set and never cleared, so the first end wins and a later one returns early.
 */
#include "app/quitflow.h"

#include <algorithm>
#include <chrono>

#include <QCoreApplication>
#include <QEvent>

#include "app/lifecycleforwarder.h"
#include "platform/core/mainthread.h"
#include "platform/core/userinput.h"

namespace pq::app {

namespace {

// Cuts off the fraction: a wait of 2.9 s is logged as 2 s, one of 0.4 s as 0 s.
long long wholeSeconds(platform::Duration duration)
{
    return static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(duration).count());
}

} // namespace

QuitFlow::QuitFlow(LifecycleForwarder& lifecycle, platform::Clock& clock, Quit quit, QObject* parent)
    : QObject(parent)
    , m_lifecycle(lifecycle)
    , m_clock(clock)
    , m_quit(std::move(quit))
{
    // The posted call runs later, when the flow may be gone; the pointer is then null and the
    // refresh is skipped.
    const QPointer<QuitFlow> self(this);
    m_observation = storage::StoreFolderLock::observeWaits([self] {
        platform::postToMainThread([self] {
            if (self)
                self->refresh();
        });
    });
}

QuitFlow::~QuitFlow()
{
    // The filter is installed by requestQuit() only, and the application object may be gone before
    // the flow.
    if (m_quitting && QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
}

void QuitFlow::gate(QWindow* window)
{
    if (window)
        m_gated.emplace_back(window);
}

QString QuitFlow::textFor(const QString& holder)
{
    return QStringLiteral("Pelloquintar quits once your review decisions are saved, but %1 is using them now. Quit "
                          "Now to stop waiting: the decisions not yet saved are kept and saved at the next start.")
        .arg(holder);
}

QString QuitFlow::text() const
{
    return m_holder.isEmpty() ? QString() : textFor(m_holder);
}

platform::Duration QuitFlow::waited() const
{
    // The waits that ended plus the one still running: 3 s stored and a wait begun 2 s ago give 5
    // s.
    return m_waited + (m_waitBegan ? m_clock.now() - *m_waitBegan : platform::Duration{0});
}

void QuitFlow::requestQuit()
{
    if (m_quitting)
        return;
    // Set before refresh(), which times waits only while quitting; a wait already under way is
    // thus timed from here.
    m_quitting = true;
    // From here on nothing reaches the review: what the flush saves is all
    // there is.
    QCoreApplication::instance()->installEventFilter(this);
    refresh();
    Q_EMIT changed();
    const QPointer<QuitFlow> self(this);
    m_lifecycle.startQuitFlush([self](int failedSteps) {
        if (self)
            self->flushEnded(failedSteps);
    });
}

void QuitFlow::quitNow()
{
    if (!m_quitting || m_finished)
        return;
    // A change of the wait may still be queued for the main thread, so the holder and the time are
    // read anew before the waits are given up.
    refresh();
    // The saves under way give up, writing nothing over the holder's files;
    // the journal beside the store keeps what they would have written.
    storage::StoreFolderLock::giveUpWaits();
    const QString holder = m_waitedFor.isEmpty() ? QStringLiteral("another Pelloquintar process") : m_waitedFor;
    finish(QStringLiteral("Quit without saving after waiting %1 s for %2 to let the store go: the review decisions "
                          "not yet saved are left in the journal beside it, for the next start")
               .arg(wholeSeconds(waited()))
               .arg(holder),
           true);
}

void QuitFlow::flushEnded(int failedSteps)
{
    if (m_finished)
        return;
    refresh();
    const long long seconds = wholeSeconds(waited());
    const QString saved = failedSteps == 0
                              ? QStringLiteral("everything saved")
                              : QStringLiteral("%1 of the saves failed (logged above)").arg(failedSteps);
    // m_waitedFor keeps the last holder after its wait has ended, when m_holder is empty again, so
    // the log can still name it.
    if (m_waitedFor.isEmpty())
        finish(QStringLiteral("Quit: %1").arg(saved), failedSteps > 0);
    else
        finish(QStringLiteral("Quit after waiting %1 s for %2 to let the store go: %3").arg(seconds).arg(m_waitedFor, saved),
               failedSteps > 0);
}

void QuitFlow::finish(QString outcome, bool warn)
{
    // The running wait is closed first: refresh() leaves the times alone once m_finished is set,
    // and waited() would go on growing.
    if (m_waitBegan) {
        m_waited += m_clock.now() - *m_waitBegan;
        m_waitBegan.reset();
    }
    m_finished = true;
    m_outcome = std::move(outcome);
    if (warn)
        qWarning("%s", qPrintable(m_outcome));
    else
        qInfo("%s", qPrintable(m_outcome));
    Q_EMIT changed();
    if (m_quit)
        m_quit();
}

void QuitFlow::refresh()
{
    const std::optional<QString> holder = storage::StoreFolderLock::waitedFor();
    if (m_quitting && !m_finished) {
        // One wait lasts while there is any holder: if A's hold passes straight to B, the clock
        // runs on and B is the one logged.
        if (holder) {
            m_waitedFor = *holder;
            if (!m_waitBegan)
                m_waitBegan = m_clock.now();
        } else if (m_waitBegan) {
            m_waited += m_clock.now() - *m_waitBegan;
            m_waitBegan.reset();
        }
    }
    const QString now = holder.value_or(QString());
    // Before quitting, the holder is followed too, but a repeated notice of the same one signals
    // nothing.
    if (now == m_holder)
        return;
    m_holder = now;
    Q_EMIT changed();
}

bool QuitFlow::eventFilter(QObject* watched, QEvent* event)
{
    if (!m_quitting || !platform::isUserInput(event->type()))
        return false;
    // A shortcut would act on the review wherever its keys were pressed.
    if (event->type() == QEvent::Shortcut)
        return true;
    // Returning true swallows the event. A window destroyed since gate() leaves a null entry,
    // which matches nothing.
    return std::any_of(m_gated.begin(), m_gated.end(),
                       [watched](const QPointer<QWindow>& window) { return window && window == watched; });
}

} // namespace pq::app
