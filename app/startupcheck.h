// The start-up check (`pelloquintar --check-startup`): the window made as a
// user's start makes it, then waited on until it shows what a user would see
// first: the root level of the selected place (its groups built, or its
// empty state), or the photo-access prompt when there is no photo source.
// Fails when that does not happen within the limit or when the window's QML
// printed a warning meanwhile, so that a missing module or a broken screen
// fails a test on a fresh machine instead of a user's first start.
//
// Threads: main thread.
#pragma once

#include <chrono>
#include <functional>

#include <QString>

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

// Runs the event loop until the first screen shows or `limit` passes.
// `warnings` is asked at the end for the QML warnings printed meanwhile.
StartupCheckResult runStartupCheck(CompositionRoot& root, QQuickWindow& window, std::chrono::milliseconds limit,
                                   const std::function<QStringList()>& warnings);

} // namespace pq::app
