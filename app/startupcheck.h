// The start-up check (`pelloquintar --check-startup`): the window made as a
// user's start makes it, then waited on until it shows what a user would see
// first: the root level of the selected place (its groups built, or its
// empty state), or the photo-access prompt when there is no photo source.
// Fails when that does not happen within the limit, when the window's QML
// printed a warning meanwhile, or when the environment changed since main()
// began, so that a missing module or a broken screen fails a test on a
// fresh machine instead of a user's first start. Quitting afterwards is
// bounded by a QuitDeadline.
//
// Threads: main thread, but for QuitDeadline's own.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include "platform/core/ownthread.h"

class QQuickWindow;

namespace pq::app {

class CompositionRoot;

struct StartupCheckResult {
    bool passed = false;
    // What the window showed, or why the check failed.
    QString summary;
};

// What the window shows now, when it shows a user's first screen; empty
// while it is still on its way there.
QString firstScreenShown(CompositionRoot& root, QQuickWindow& window);

// The process's environment at one moment. Taken first thing in main(),
// while no other thread runs, it tells later whether anything wrote to the
// environment once threads ran: glibc's getenv reads without a lock, so a
// write then can crash a thread that reads (Qt's render thread does).
class EnvironmentSnapshot {
public:
    static EnvironmentSnapshot now();

    // The variables set, changed or removed since, by name, sorted.
    QStringList changedSince() const;

private:
    QProcessEnvironment m_environment;
};

// Runs the event loop until the first screen shows or `limit` passes.
// `warnings` is asked at the end for the QML warnings printed meanwhile,
// `environmentChanges` for the variables written since main() began.
StartupCheckResult runStartupCheck(CompositionRoot& root, QQuickWindow& window, std::chrono::milliseconds limit,
                                   const std::function<QStringList()>& warnings,
                                   const std::function<QStringList()>& environmentChanges = {});

// Bounds a quit: unless destroyed within `limit` of its making, calls
// `expired` on a thread of its own (main()'s prints why and ends the
// process with status 1), so that a window that waits for ever in its
// destructor fails the check instead of hanging it. Made once the check
// has its result; lives until main() returns.
class QuitDeadline {
public:
    QuitDeadline(std::chrono::milliseconds limit, std::function<void()> expired);
    // Ends the watch; waits only for an `expired` already running.
    ~QuitDeadline();

    QuitDeadline(const QuitDeadline&) = delete;
    QuitDeadline& operator=(const QuitDeadline&) = delete;

private:
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_finished = false;
    // Last: it stops before the rest goes.
    platform::OwnThread m_thread;
};

} // namespace pq::app
