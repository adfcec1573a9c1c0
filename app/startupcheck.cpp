/*
 * Judges whether a start has reached a first screen and says in words what it found.
 * runStartupCheck() runs an event loop that polls firstScreenShown() until it answers or the time
 * is up, then counts QML warnings and environment changes as failures too, so one summary can
 * carry several reasons. EnvironmentSnapshot can tell those changes, and QuitDeadline watches a
 * quit from its own thread.
 */
#include "app/startupcheck.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

#include "app/compositionroot.h"
#include "app/contentcontroller.h"
#include "app/rootlist.h"
#include "ui/browser/browserwindowcontroller.h"
#include "ui/list/browserlevelmodel.h"
#include "ui/list/browserlevelpipeline.h"
#include "ui/list/browserlevelstructure.h"

namespace pq::app {

namespace {

// A visible item of that object name below `item`.
QQuickItem* visibleNamed(QQuickItem* item, const QString& name)
{
    // A hidden item rules out everything below it. An item with the right name but no size is
    // passed over, while its children are still searched, depth first.
    if (!item || !item->isVisible())
        return nullptr;
    if (item->objectName() == name && item->width() > 0 && item->height() > 0)
        return item;
    for (QQuickItem* child : item->childItems()) {
        if (QQuickItem* found = visibleNamed(child, name))
            return found;
    }
    return nullptr;
}

} // namespace

QString firstScreenShown(CompositionRoot& root, QQuickWindow& window)
{
    // Each empty answer means "not yet": the poll asks again, so a part that does not exist so far
    // is no failure here.
    if (!window.isExposed())
        return {};
    ContentController& content = root.content();
    ui::browser::BrowserWindowController* browser = content.browserWindow();
    if (!browser)
        return {};
    QQuickItem* top = window.contentItem();
    if (!browser->hasAnySource())
        return visibleNamed(top, QStringLiteral("photoAccessView")) ? QStringLiteral("the photo-access prompt")
                                                                    : QString();
    if (browser->detailState() != ui::browser::BrowserWindowController::DetailState::List
        && browser->detailState() != ui::browser::BrowserWindowController::DetailState::NoPhotos)
        return {};
    if (browser->detailState() == ui::browser::BrowserWindowController::DetailState::NoPhotos)
        return QStringLiteral("an empty place");
    const ui::list::BrowserLevelModel* level = content.rootList() ? content.rootList()->level() : nullptr;
    // The model has to be ready and, below, the page has to be visible with a size; either alone
    // could be true before the user sees any groups.
    if (!level || level->structure()->isBuildingStructure() || level->pipeline()->waitingForFirstRows())
        return {};
    if (!visibleNamed(top, QStringLiteral("rootLevelPage")))
        return {};
    return QStringLiteral("the root level with %1 groups").arg(level->structure()->structureGroupCount());
}

EnvironmentSnapshot EnvironmentSnapshot::now()
{
    EnvironmentSnapshot snapshot;
    snapshot.m_environment = QProcessEnvironment::systemEnvironment();
    return snapshot;
}

QStringList EnvironmentSnapshot::changedSince() const
{
    const QProcessEnvironment current = QProcessEnvironment::systemEnvironment();
    // Names from both moments are joined, so that removed variables are found as well as added
    // ones.
    QStringList names = m_environment.keys() + current.keys();
    names.removeDuplicates();
    QStringList changed;
    for (const QString& name : std::as_const(names)) {
        // value() gives an empty string for a missing variable too. One that was unset and is now
        // set to nothing differs only in contains().
        if (m_environment.contains(name) != current.contains(name) || m_environment.value(name) != current.value(name))
            changed.append(name);
    }
    changed.sort();
    return changed;
}

StartupCheckResult runStartupCheck(CompositionRoot& root, QQuickWindow& window, std::chrono::milliseconds limit,
                                   const std::function<QStringList()>& warnings,
                                   const std::function<QStringList()>& environmentChanges)
{
    StartupCheckResult result;
    const QDeadlineTimer deadline(limit);
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(20);
    // The screen is looked at before the deadline, and both only on a tick. Even a limit of 0 ms
    // therefore gets one look, about 20 ms in, and a screen found on the last tick passes.
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        result.summary = firstScreenShown(root, window);
        if (!result.summary.isEmpty() || deadline.hasExpired())
            loop.quit();
    });
    poll.start();
    loop.exec();
    result.passed = !result.summary.isEmpty();
    // Divided as a floating-point number, so 1500 ms reads as 1.5 s.
    if (!result.passed)
        result.summary = QStringLiteral("the window showed no first screen within %1 s").arg(limit.count() / 1000.0);
    const QStringList printed = warnings ? warnings() : QStringList();
    // Added to the summary, not put in its place: a check that failed here still tells which
    // screen was shown.
    if (!printed.isEmpty()) {
        result.passed = false;
        result.summary += QStringLiteral("; the window's QML printed %1 warning(s):\n  %2")
                              .arg(printed.size())
                              .arg(printed.join(QStringLiteral("\n  ")));
    }
    const QStringList written = environmentChanges ? environmentChanges() : QStringList();
    if (!written.isEmpty()) {
        result.passed = false;
        result.summary += QStringLiteral("; the environment was written once start-up had begun: %1")
                              .arg(written.join(QStringLiteral(", ")));
    }
    return result;
}

QuitDeadline::QuitDeadline(std::chrono::milliseconds limit, std::function<void()> expired)
    : m_thread([this, limit, expired = std::move(expired)] {
        std::unique_lock lock(m_mutex);
        // The predicate covers a wake without cause and a destructor that ran before the wait
        // began. `expired` is called with the mutex held, so the destructor blocks until it
        // returns.
        if (!m_done.wait_for(lock, limit, [this] { return m_finished; }))
            expired();
    })
{
}

QuitDeadline::~QuitDeadline()
{
    {
        // Set under the mutex, so the thread either sees the flag before it sleeps or is already
        // waiting for the notification; otherwise the join could last until the limit.
        std::lock_guard lock(m_mutex);
        m_finished = true;
    }
    m_done.notify_one();
    m_thread.join();
}

} // namespace pq::app
